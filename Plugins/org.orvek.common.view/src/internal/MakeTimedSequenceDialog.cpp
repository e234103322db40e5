#include "MakeTimedSequenceDialog.h"

#include "ui_MakeTimedSequenceDialog.h"

MakeTimedSequenceDialog::MakeTimedSequenceDialog(QWidget* parent)
  : QDialog(parent), m_Controls(new Ui_MakeTimedSequenceDialog)
{
  m_Controls->setupUi(this);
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
