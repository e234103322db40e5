/*
 * Hosts one mitk::BaseRenderer in a Qt OpenGL widget and turns Qt mouse, wheel and key input into
 * MITK interaction events for the renderer's dispatcher. Mouse and wheel events the dispatcher
 * does not consume are passed to a VTK trackball camera style, but only for 3D renderers. A redraw
 * function registered with the rendering manager turns render requests into Qt repaints or
 * updates, and each finished paint is reported back to the manager.
 */
#include "QmitkRenderWindow.h"

#include <mitkInteractionKeyEvent.h>
#include <mitkMouseDoubleClickEvent.h>
#include <mitkMouseMoveEvent.h>
#include <mitkMousePressEvent.h>
#include <mitkMouseReleaseEvent.h>
#include <mitkMouseWheelEvent.h>
#include <mitkRenderingManager.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkInteractorStyleTrackballCamera.h>

namespace
{
  // Combines all currently held buttons into MITK button flags; buttons other than left, right and
  // middle are dropped.
  int Buttons(Qt::MouseButtons buttons)
  {
    int result = mitk::InteractionEvent::NoButton;
    if (buttons & Qt::LeftButton)
      result |= mitk::InteractionEvent::LeftMouseButton;
    if (buttons & Qt::RightButton)
      result |= mitk::InteractionEvent::RightMouseButton;
    if (buttons & Qt::MiddleButton)
      result |= mitk::InteractionEvent::MiddleMouseButton;
    return result;
  }

  // Maps the single button that caused the event; any other button becomes NoButton.
  mitk::InteractionEvent::MouseButtons Button(Qt::MouseButton button)
  {
    switch (button)
    {
      case Qt::LeftButton:
        return mitk::InteractionEvent::LeftMouseButton;
      case Qt::RightButton:
        return mitk::InteractionEvent::RightMouseButton;
      case Qt::MiddleButton:
        return mitk::InteractionEvent::MiddleMouseButton;
      default:
        return mitk::InteractionEvent::NoButton;
    }
  }

  // Only Shift, Control and Alt are translated; other modifiers are dropped.
  int Modifiers(Qt::KeyboardModifiers modifiers)
  {
    int result = mitk::InteractionEvent::NoKey;
    if (modifiers & Qt::ShiftModifier)
      result |= mitk::InteractionEvent::ShiftKey;
    if (modifiers & Qt::ControlModifier)
      result |= mitk::InteractionEvent::ControlKey;
    if (modifiers & Qt::AltModifier)
      result |= mitk::InteractionEvent::AltKey;
    return result;
  }

  // Named keys map to fixed strings, with Return and Enter both giving "Enter"; other keys use
  // their text, which is empty for keys that produce none.
  std::string KeyName(const QKeyEvent* event)
  {
    switch (event->key())
    {
      case Qt::Key_Up:
        return "Up";
      case Qt::Key_Down:
        return "Down";
      case Qt::Key_Left:
        return "Left";
      case Qt::Key_Right:
        return "Right";
      case Qt::Key_PageUp:
        return "PageUp";
      case Qt::Key_PageDown:
        return "PageDown";
      case Qt::Key_Escape:
        return "Escape";
      case Qt::Key_Delete:
        return "Delete";
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return "Enter";
      default:
        return event->text().toStdString();
    }
  }
}

QmitkRenderWindow::QmitkRenderWindow(QWidget* parent, const QString& name)
  : QmitkVtkOpenGLWidget(parent), m_Name(name)
{
  m_Renderer = mitk::BaseRenderer::New(name.toStdString().c_str(), GetVtkRenderWindow());
  // The display interactor receives dispatched events for as long as the window lives; the
  // destructor removes it.
  m_Renderer->GetDispatcher()->AddInteractionEventObserver(&m_DisplayInteractor);
  m_Style = vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New();
  GetVtkInteractor()->SetInteractorStyle(m_Style);
  // An immediate request on a visible widget repaints synchronously; otherwise an update is queued
  // and Qt coalesces repeated requests.
  mitk::RenderingManager::GetInstance()->SetRedrawFunction(GetVtkRenderWindow(), [this](bool immediate) {
    if (immediate && isVisible())
      repaint();
    else
      update();
  });
}

QmitkRenderWindow::~QmitkRenderWindow()
{
  // Clears the redraw callback before destruction so the manager never calls into a destroyed
  // widget.
  mitk::RenderingManager::GetInstance()->SetRedrawFunction(GetVtkRenderWindow(), {});
  m_Renderer->GetDispatcher()->RemoveInteractionEventObserver(&m_DisplayInteractor);
}

vtkRenderWindow* QmitkRenderWindow::GetRenderWindow() const
{
  return GetVtkRenderWindow();
}

mitk::SliceNavigationController* QmitkRenderWindow::GetSliceNavigationController() const
{
  return m_Renderer->GetSliceNavigationController();
}

void QmitkRenderWindow::PrepareRender()
{
  m_Renderer->PrepareRender();
}

void QmitkRenderWindow::paintGL()
{
  QmitkVtkOpenGLWidget::paintGL();
  // Reported after the base class has drawn, so the manager learns this window finished rendering.
  mitk::RenderingManager::GetInstance()->RenderingDone(GetVtkRenderWindow());
}

mitk::Point2D QmitkRenderWindow::GetDisplayPosition(const QPointF& widgetPosition) const
{
  // Flips y to a bottom-left origin and scales by the device pixel ratio; for height 100 and ratio
  // 2, y 0 becomes 198 and y 99 becomes 0.
  const qreal dpr = devicePixelRatioF();
  mitk::Point2D p;
  p[0] = widgetPosition.x() * dpr;
  p[1] = (height() - widgetPosition.y() - 1) * dpr;
  return p;
}

bool QmitkRenderWindow::Dispatch(mitk::InteractionEvent* event)
{
  // True means an observer consumed the event, which stops forwarding to VTK.
  return m_Renderer->GetDispatcher()->ProcessEvent(event);
}

void QmitkRenderWindow::ForwardToVtk(unsigned long vtkEvent, const mitk::Point2D& position,
                                     Qt::KeyboardModifiers modifiers)
{
  // 2D renderers never forward to VTK, so camera interaction happens only in 3D views.
  if (m_Renderer->Is2D())
    return;
  auto* interactor = GetVtkInteractor();
  // Control and Shift are passed as 0/1 flags together with the integer-truncated position.
  interactor->SetEventInformation(static_cast<int>(position[0]), static_cast<int>(position[1]),
                                  (modifiers & Qt::ControlModifier) ? 1 : 0, (modifiers & Qt::ShiftModifier) ? 1 : 0);
  interactor->SetAltKey((modifiers & Qt::AltModifier) ? 1 : 0);
  interactor->InvokeEvent(vtkEvent, nullptr);
  // Schedules a repaint because the camera style may have moved the camera.
  update();
}

void QmitkRenderWindow::mousePressEvent(QMouseEvent* event)
{
  // Takes keyboard focus on click so later key presses reach this window.
  setFocus();
  const mitk::Point2D p = GetDisplayPosition(event->position());
  auto e = mitk::MousePressEvent::New(m_Renderer, p, Buttons(event->buttons()), Modifiers(event->modifiers()),
                                      Button(event->button()));
  if (Dispatch(e))
    return;
  switch (event->button())
  {
    case Qt::LeftButton:
      ForwardToVtk(vtkCommand::LeftButtonPressEvent, p, event->modifiers());
      break;
    case Qt::RightButton:
      ForwardToVtk(vtkCommand::RightButtonPressEvent, p, event->modifiers());
      break;
    case Qt::MiddleButton:
      ForwardToVtk(vtkCommand::MiddleButtonPressEvent, p, event->modifiers());
      break;
    default:
      break;
  }
}

void QmitkRenderWindow::mouseMoveEvent(QMouseEvent* event)
{
  const mitk::Point2D p = GetDisplayPosition(event->position());
  auto e = mitk::MouseMoveEvent::New(m_Renderer, p, Buttons(event->buttons()), Modifiers(event->modifiers()));
  if (Dispatch(e))
    return;
  ForwardToVtk(vtkCommand::MouseMoveEvent, p, event->modifiers());
}

void QmitkRenderWindow::mouseReleaseEvent(QMouseEvent* event)
{
  const mitk::Point2D p = GetDisplayPosition(event->position());
  auto e = mitk::MouseReleaseEvent::New(m_Renderer, p, Buttons(event->buttons()), Modifiers(event->modifiers()),
                                        Button(event->button()));
  Dispatch(e);
  // The camera style always sees releases so that it never stays in a drag.
  switch (event->button())
  {
    case Qt::LeftButton:
      ForwardToVtk(vtkCommand::LeftButtonReleaseEvent, p, event->modifiers());
      break;
    case Qt::RightButton:
      ForwardToVtk(vtkCommand::RightButtonReleaseEvent, p, event->modifiers());
      break;
    case Qt::MiddleButton:
      ForwardToVtk(vtkCommand::MiddleButtonReleaseEvent, p, event->modifiers());
      break;
    default:
      break;
  }
}

void QmitkRenderWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
  const mitk::Point2D p = GetDisplayPosition(event->position());
  auto e = mitk::MouseDoubleClickEvent::New(m_Renderer, p, Buttons(event->buttons()), Modifiers(event->modifiers()),
                                            Button(event->button()));
  // Double clicks go to MITK observers only and are never forwarded to VTK.
  Dispatch(e);
}

void QmitkRenderWindow::wheelEvent(QWheelEvent* event)
{
  const mitk::Point2D p = GetDisplayPosition(event->position());
  // Vertical wheel motion is preferred, and horizontal motion is used only when there is none; a
  // zero delta is dispatched but not forwarded.
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  auto e = mitk::MouseWheelEvent::New(m_Renderer, p, Buttons(event->buttons()), Modifiers(event->modifiers()), delta);
  if (Dispatch(e))
    return;
  if (delta > 0)
    ForwardToVtk(vtkCommand::MouseWheelForwardEvent, p, event->modifiers());
  else if (delta < 0)
    ForwardToVtk(vtkCommand::MouseWheelBackwardEvent, p, event->modifiers());
}

void QmitkRenderWindow::keyPressEvent(QKeyEvent* event)
{
  auto e = mitk::InteractionKeyEvent::New(m_Renderer, KeyName(event), Modifiers(event->modifiers()));
  // Key presses go to MITK observers only and are never forwarded to VTK.
  Dispatch(e);
}
