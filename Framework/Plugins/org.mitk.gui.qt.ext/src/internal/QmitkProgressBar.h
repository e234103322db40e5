#pragma once

#include <mitkProgressBar.h>

#include <QProgressBar>

// The status bar's progress bar: shows the framework's progress steps, or a busy indicator
// while work of unknown length runs. Hidden when idle.
class QmitkProgressBar : public QProgressBar, public mitk::ProgressBarImplementation
{
  Q_OBJECT

public:
  explicit QmitkProgressBar(QWidget* parent = nullptr);
  ~QmitkProgressBar() override;

  void Reset() override;
  void AddStepsToDo(unsigned int steps) override;
  void Progress(unsigned int steps) override;
  void SetBusy(bool busy);

private:
  void ShowSteps();
  unsigned int m_Total = 0;
  unsigned int m_Done = 0;
};
