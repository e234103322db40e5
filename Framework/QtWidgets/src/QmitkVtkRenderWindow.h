#pragma once

#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>

// The VTK window of a render window widget. Render() calls from outside the widget's paint
// (VTK widgets, application code) become a request event that schedules a repaint.
class QmitkVtkRenderWindow : public vtkGenericOpenGLRenderWindow
{
public:
  static QmitkVtkRenderWindow* New();
  vtkTypeMacro(QmitkVtkRenderWindow, vtkGenericOpenGLRenderWindow);

  static constexpr unsigned long RenderRequestEvent = vtkCommand::UserEvent + 4711;

  void Render() override;

protected:
  QmitkVtkRenderWindow() = default;
  ~QmitkVtkRenderWindow() override = default;
};
