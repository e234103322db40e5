#pragma once

#include "QmitkVtkOpenGLWidget.h"

#include <mitkBaseRenderer.h>
#include <mitkDisplayInteractor.h>

class vtkInteractorStyle;

// A render window: an OpenGL widget with its framework renderer. Mouse, wheel and key events
// go to the renderer's dispatcher (data interactors, then the display interaction); in the
// 3D window events that no interactor took turn the camera.
class QmitkRenderWindow : public QmitkVtkOpenGLWidget
{
  Q_OBJECT

public:
  explicit QmitkRenderWindow(QWidget* parent = nullptr, const QString& name = "unnamed renderwindow");
  ~QmitkRenderWindow() override;

  mitk::BaseRenderer* GetRenderer() const { return m_Renderer; }
  vtkRenderWindow* GetRenderWindow() const;
  mitk::SliceNavigationController* GetSliceNavigationController() const;
  QString GetName() const { return m_Name; }

  // Display coordinates (pixels, origin at the lower left) of a widget position.
  mitk::Point2D GetDisplayPosition(const QPointF& widgetPosition) const;

protected:
  void PrepareRender() override;
  void paintGL() override;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool Dispatch(mitk::InteractionEvent* event);
  void ForwardToVtk(unsigned long vtkEvent, const mitk::Point2D& position, Qt::KeyboardModifiers modifiers);

  QString m_Name;
  mitk::BaseRenderer::Pointer m_Renderer;
  mitk::DisplayInteractor m_DisplayInteractor;
  vtkSmartPointer<vtkInteractorStyle> m_Style;
};
