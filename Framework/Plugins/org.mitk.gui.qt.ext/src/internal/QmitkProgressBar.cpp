#include "QmitkProgressBar.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace
{
  bool IsUserInput(QEvent::Type type)
  {
    switch (type)
    {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        return false;
    }
  }
}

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
  if (m_InBusyState)
  {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
  }
}

void QmitkProgressBar::Reset()
{
  m_Total = 0;
  m_Done = 0;
  reset();
  Show();
}

void QmitkProgressBar::AddStepsToDo(unsigned int steps)
{
  m_Total += steps;
  Show();
}

void QmitkProgressBar::Progress(unsigned int steps)
{
  m_Done += steps;
  if (m_Done >= m_Total)
    Reset();
  else
    Show();
}

void QmitkProgressBar::SetBusy(bool busy)
{
  if (busy)
    ++m_Busy;
  else if (m_Busy > 0)
    --m_Busy;
  Show();
}

void QmitkProgressBar::Show()
{
  if (m_Total > 0)
  {
    setRange(0, static_cast<int>(m_Total));
    setValue(static_cast<int>(m_Done));
  }
  else if (m_Busy > 0)
    setRange(0, 0);
  setVisible(m_Total > 0 || m_Busy > 0);
  // Steps alone (no busy scope) only move the bar: running the event loop then would let input
  // act in the middle of the work.
  if (m_Busy > 0)
  {
    EnterBusyState();
    QApplication::processEvents();
  }
  else
    LeaveBusyState();
}

void QmitkProgressBar::EnterBusyState()
{
  if (m_InBusyState)
    return;
  m_InBusyState = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  qApp->installEventFilter(this);
}

void QmitkProgressBar::LeaveBusyState()
{
  if (!m_InBusyState)
    return;
  // Input that came in during the work's last stretch is dropped too, before the window takes
  // input again.
  QApplication::processEvents();
  // Meanwhile new work may have started (it keeps the state), or started and ended (it left the
  // state and restored the cursor already).
  if (!m_InBusyState || m_Busy > 0)
    return;
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
  m_InBusyState = false;
}

bool QmitkProgressBar::eventFilter(QObject* watched, QEvent* event)
{
  if (!m_InBusyState || !(watched->isWidgetType() || watched->isWindowType()))
    return false;
  QWidget* modal = QApplication::activeModalWidget();
  // A close from the window manager (the title bar's button) waits for no work: it would end the
  // program under it. It is ignored, as a click would be; a box the work opened still closes.
  if (event->type() == QEvent::Close && event->spontaneous())
  {
    if (modal && (watched == modal || watched == static_cast<QObject*>(modal->windowHandle())))
      return false;
    event->ignore();
    return true;
  }
  return IsUserInput(event->type()) && !modal;
}
