#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace QmitkTesting
{
  // Chooses `path` in a shown (non-native) file dialog as a user would: its folder, then its
  // name typed into the file name field, then Accept. QFileDialog::selectFile() is not enough:
  // it leaves the file name field alone while that field has the keyboard focus, so whether it
  // works depends on when the window gets the focus, and Accept then finds nothing to take.
  // Returns whether the dialog took the choice; false leaves the dialog open.
  inline bool ChooseInFileDialog(QFileDialog* dialog, const QString& path)
  {
    auto* nameEdit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!nameEdit)
      return false;
    const QFileInfo chosen(path);
    if (dialog->fileMode() == QFileDialog::Directory)
    {
      dialog->setDirectory(chosen.absoluteFilePath());
      nameEdit->clear();
    }
    else
    {
      dialog->setDirectory(chosen.absolutePath());
      nameEdit->setText(chosen.fileName());
    }
    static_cast<QDialog*>(dialog)->accept();
    return dialog->result() == QDialog::Accepted;
  }
}
