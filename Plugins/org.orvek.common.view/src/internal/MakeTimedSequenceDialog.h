#pragma once

#include <QDialog>
#include <QString>

class Ui_MakeTimedSequenceDialog;

// Asks for the name of a new time sequence and whether its source volumes leave the storage.
// OK stays disabled while the name is empty or blank.
class MakeTimedSequenceDialog : public QDialog
{
  Q_OBJECT

public:
  explicit MakeTimedSequenceDialog(QWidget* parent = nullptr);
  ~MakeTimedSequenceDialog() override;

  QString getName() const;
  // True only when "Remove source volumes from data manager" is fully checked.
  bool getEraseAll() const;

private:
  Ui_MakeTimedSequenceDialog* m_Controls;
};
