/*
 * Wraps the designer form. The constructor builds the form and ties OK's enabled state to the name
 * field. The getters read the field and the check box once exec has returned. The form is held by
 * a raw pointer and deleted in the destructor.
 */
#include "MakeTimedSequenceDialog.h"

#include "ui_MakeTimedSequenceDialog.h"

#include <QPushButton>

MakeTimedSequenceDialog::MakeTimedSequenceDialog(QWidget* parent)
  : QDialog(parent), m_Controls(new Ui_MakeTimedSequenceDialog)
{
  m_Controls->setupUi(this);
  // A sequence needs a name: OK waits until one is typed.
  QPushButton* ok = m_Controls->buttonBox->button(QDialogButtonBox::Ok);
  const auto enableOk = [ok](const QString& name) { ok->setEnabled(!name.trimmed().isEmpty()); };
  connect(m_Controls->EditName, &QLineEdit::textChanged, ok, enableOk);
  // Called once by hand because textChanged fires only on later edits; an empty starting name
  // leaves OK disabled.
  enableOk(m_Controls->EditName->text());
}

MakeTimedSequenceDialog::~MakeTimedSequenceDialog()
{
  delete m_Controls;
}

QString MakeTimedSequenceDialog::getName() const
{
  return m_Controls->EditName->text();
}

bool MakeTimedSequenceDialog::getEraseAll() const
{
  return m_Controls->chkEraseAll->checkState() == Qt::Checked;
}
