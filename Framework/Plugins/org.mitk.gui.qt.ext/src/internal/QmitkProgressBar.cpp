#include "QmitkProgressBar.h"

#include <QApplication>

QmitkProgressBar::QmitkProgressBar(QWidget* parent) : QProgressBar(parent)
{
  setMaximumWidth(200);
  setTextVisible(false);
  hide();
  mitk::ProgressBar::GetInstance()->RegisterImplementationInstance(this);
}

QmitkProgressBar::~QmitkProgressBar()
{
  mitk::ProgressBar::GetInstance()->UnregisterImplementationInstance(this);
}

void QmitkProgressBar::Reset()
{
  m_Total = 0;
  m_Done = 0;
  reset();
  hide();
}

void QmitkProgressBar::AddStepsToDo(unsigned int steps)
{
  m_Total += steps;
  ShowSteps();
}

void QmitkProgressBar::Progress(unsigned int steps)
{
  m_Done += steps;
  if (m_Done >= m_Total)
    Reset();
  else
    ShowSteps();
}

void QmitkProgressBar::ShowSteps()
{
  if (m_Total == 0)
    return;
  setRange(0, static_cast<int>(m_Total));
  setValue(static_cast<int>(m_Done));
  show();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QmitkProgressBar::SetBusy(bool busy)
{
  if (busy)
  {
    setRange(0, 0);
    show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  else if (m_Total == 0)
  {
    Reset();
  }
  else
  {
    ShowSteps();
  }
}
