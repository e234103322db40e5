#include "QmitkProgressBar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QShortcut>
#include <QWindow>

#include <algorithm>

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

  // The widgets a key shortcut belongs to: an action's (its menus, tool bars and windows), a
  // shortcut object's parent; none for anything else.
  QList<QWidget*> ShortcutOwners(QObject* receiver)
  {
    QList<QWidget*> owners;
    if (auto* action = qobject_cast<QAction*>(receiver))
    {
      for (QObject* object : action->associatedObjects())
        if (object->isWidgetType())
          owners.push_back(static_cast<QWidget*>(object));
    }
    else if (auto* shortcut = qobject_cast<QShortcut*>(receiver))
    {
      if (QWidget* parent = shortcut->parentWidget())
        owners.push_back(parent);
    }
    return owners;
  }

  // Whether the widget lies inside the window, also from a popup that opens from it: a menu is a
  // window of its own, whose parent is the menu bar, menu or widget it opens from.
  bool LiesInside(const QWidget* widget, const QWidget* window)
  {
    for (; widget; widget = widget->parentWidget())
    {
      if (widget == window)
        return true;
      if (widget->isWindow() && widget->windowType() != Qt::Popup)
        return false;
    }
    return false;
  }

  // A shortcut of a window the work opened (its owners all inside that window).
  bool BelongsTo(QObject* receiver, QWidget* modal)
  {
    const QList<QWidget*> owners = ShortcutOwners(receiver);
    if (!modal || owners.isEmpty())
      return false;
    return std::all_of(owners.begin(), owners.end(), [modal](QWidget* owner) { return LiesInside(owner, modal); });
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
  if (!m_InBusyState)
    return false;
  QWidget* modal = QApplication::activeModalWidget();
  // A key bound to an action (a menu entry, Ctrl+Q, Ctrl+O) reaches the action itself, not a
  // widget: it would run the entry in the middle of the work. A window the work opened keeps its
  // own shortcuts.
  if (event->type() == QEvent::Shortcut && !watched->isWidgetType())
    return !BelongsTo(watched, modal);
  if (!(watched->isWidgetType() || watched->isWindowType()))
    return false;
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
