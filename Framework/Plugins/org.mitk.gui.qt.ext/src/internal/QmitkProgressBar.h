#pragma once

#include <mitkProgressBar.h>

#include <QProgressBar>

// The status bar's progress bar: shows the framework's progress steps, or a busy indicator
// while work of unknown length runs (between steps too). Hidden when idle.
//
// While work the user waits for runs (a busy scope lives), the window is busy: the cursor says
// so, and the user's clicks, keys and drops are dropped (a modal window the work opens still takes
// them), as is a close from the window manager. Each update lets the event loop run once, so the
// window repaints; input that arrived meanwhile is dropped then, and once more when the work
// ends, so nothing the user did while waiting acts later on a tree or a view the work has
// changed. Steps announced outside a busy scope only move the bar.
class QmitkProgressBar : public QProgressBar, public mitk::ProgressBarImplementation
{
  Q_OBJECT

public:
  explicit QmitkProgressBar(QWidget* parent = nullptr);
  ~QmitkProgressBar() override;

  void Reset() override;
  void AddStepsToDo(unsigned int steps) override;
  void Progress(unsigned int steps) override;
  void SetBusy(bool busy) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Shows the steps, the busy indicator or nothing, and enters or leaves the busy state.
  void Show();
  void EnterBusyState();
  void LeaveBusyState();

  unsigned int m_Total = 0;
  unsigned int m_Done = 0;
  unsigned int m_Busy = 0;
  bool m_InBusyState = false;
};
