#pragma once

#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include <vtkSmartPointer.h>

class vtkGenericOpenGLRenderWindow;
class vtkGenericRenderWindowInteractor;
class vtkObject;

// A Qt 6 OpenGL widget that drives a vtkGenericOpenGLRenderWindow. VTK renders into its own
// framebuffer during paintGL; the result is blitted into the widget's framebuffer.
class QmitkVtkOpenGLWidget : public QOpenGLWidget
{
  Q_OBJECT

public:
  explicit QmitkVtkOpenGLWidget(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
  ~QmitkVtkOpenGLWidget() override;

  // The surface format VTK needs: OpenGL 3.2 core with deprecated functions (wide lines).
  static QSurfaceFormat DefaultFormat();
  // Sets the default surface format and shared contexts; call before the application object.
  static void PrepareApplication();

  vtkGenericOpenGLRenderWindow* GetVtkRenderWindow() const;
  vtkGenericRenderWindowInteractor* GetVtkInteractor() const;

protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

  // Called inside paintGL right before VTK renders (the context is current).
  virtual void PrepareRender() {}

private:
  void ReleaseGraphicsResources();
  void OnVtkEvent(vtkObject* caller, unsigned long eventId, void* callData);

  vtkSmartPointer<vtkGenericOpenGLRenderWindow> m_RenderWindow;
  vtkSmartPointer<vtkGenericRenderWindowInteractor> m_Interactor;
  QMetaObject::Connection m_ContextConnection;
  bool m_InPaint = false;
};
