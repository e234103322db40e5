/*
 * Hosts a VTK render window in a Qt OpenGL widget: Qt owns the context and the framebuffer, and
 * VTK draws into them only during paintGL. Observers answer VTK's questions about the current
 * context with Qt's context. Any Render call made outside paint, and any interactor render, turns
 * into update(), and Qt then schedules paintGL. Every size given to VTK is in device pixels, the
 * widget size times the device pixel ratio. PrepareApplication sets the default format and the
 * shared-context attribute, so it runs before the QApplication is created.
 */
#include "QmitkVtkOpenGLWidget.h"

#include "QmitkVtkFramebufferBlit.h"
#include "QmitkVtkRenderWindow.h"

#include <QApplication>
#include <QOpenGLContext>

#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>

QmitkVtkOpenGLWidget::QmitkVtkOpenGLWidget(QWidget* parent, Qt::WindowFlags f)
  : QOpenGLWidget(parent, f)
{
  setFocusPolicy(Qt::StrongFocus);
  // Each paint redraws the whole frame through the blit, so earlier framebuffer content is not
  // needed.
  setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
  setMouseTracking(true);

  m_RenderWindow = vtkSmartPointer<QmitkVtkRenderWindow>::New();
  // VTK keeps its frame in its own framebuffer and QmitkVtkRenderAndBlit copies it. Multisampling
  // is off to match the zero samples in DefaultFormat. The window starts not ready, so outside
  // Render calls only request a repaint.
  m_RenderWindow->SetFrameBlitModeToNoBlit();
  m_RenderWindow->SetMultiSamples(0);
  m_RenderWindow->SetReadyForRendering(false);

  // With these events VTK asks whether a context is current, or makes it current, and asks for
  // repaints; OnVtkEvent handles all of them.
  for (unsigned long id : std::initializer_list<unsigned long>{vtkCommand::WindowMakeCurrentEvent, vtkCommand::WindowIsCurrentEvent,
                           vtkCommand::WindowSupportsOpenGLEvent, vtkCommand::WindowIsDirectEvent,
                           vtkCommand::WindowFrameEvent, QmitkVtkRenderWindow::RenderRequestEvent})
  {
    m_RenderWindow->AddObserver(id, this, &QmitkVtkOpenGLWidget::OnVtkEvent);
  }

  m_Interactor = vtkSmartPointer<vtkGenericRenderWindowInteractor>::New();
  m_Interactor->SetRenderWindow(m_RenderWindow);
  // The interactor does not render by itself; its RenderEvent is observed below and becomes
  // update().
  m_Interactor->EnableRenderOff();
  m_Interactor->AddObserver(vtkCommand::RenderEvent, this, &QmitkVtkOpenGLWidget::OnVtkEvent);
  m_Interactor->Initialize();
}

QmitkVtkOpenGLWidget::~QmitkVtkOpenGLWidget()
{
  // Disconnecting first means a later destruction of the context cannot call back into this
  // widget.
  if (m_ContextConnection)
    QObject::disconnect(m_ContextConnection);
  ReleaseGraphicsResources();
  m_Interactor->RemoveAllObservers();
  m_RenderWindow->RemoveAllObservers();
}

QSurfaceFormat QmitkVtkOpenGLWidget::DefaultFormat()
{
  QSurfaceFormat fmt;
  fmt.setRenderableType(QSurfaceFormat::OpenGL);
  fmt.setVersion(3, 2);
  fmt.setProfile(QSurfaceFormat::CoreProfile);
  fmt.setOption(QSurfaceFormat::DeprecatedFunctions, true);
  fmt.setRedBufferSize(8);
  fmt.setGreenBufferSize(8);
  fmt.setBlueBufferSize(8);
  fmt.setAlphaBufferSize(8);
  fmt.setDepthBufferSize(24);
  fmt.setStencilBufferSize(8);
  fmt.setSamples(0);
  fmt.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return fmt;
}

void QmitkVtkOpenGLWidget::PrepareApplication()
{
  QSurfaceFormat::setDefaultFormat(DefaultFormat());
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

vtkGenericOpenGLRenderWindow* QmitkVtkOpenGLWidget::GetVtkRenderWindow() const
{
  return m_RenderWindow;
}

vtkGenericRenderWindowInteractor* QmitkVtkOpenGLWidget::GetVtkInteractor() const
{
  return m_Interactor;
}

void QmitkVtkOpenGLWidget::initializeGL()
{
  if (m_ContextConnection)
    QObject::disconnect(m_ContextConnection);
  // When Qt destroys the context, VTK's GL objects are released while it still exists; a direct
  // connection runs this before destruction. initializeGL can run again for a new context, hence
  // the disconnect above.
  m_ContextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                                [this]() { ReleaseGraphicsResources(); }, Qt::DirectConnection);

  const qreal dpr = devicePixelRatioF();
  // Example: a 400x300 widget at ratio 1.5 gives VTK a 600x450 pixel size.
  m_RenderWindow->SetSize(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
  // VTK uses the context that Qt made current instead of creating its own.
  m_RenderWindow->SetOwnContext(0);
  m_RenderWindow->OpenGLInit();
}

void QmitkVtkOpenGLWidget::resizeGL(int w, int h)
{
  const qreal dpr = devicePixelRatioF();
  const int pw = static_cast<int>(w * dpr);
  const int ph = static_cast<int>(h * dpr);
  m_RenderWindow->SetSize(pw, ph);
  m_Interactor->UpdateSize(pw, ph);
}

void QmitkVtkOpenGLWidget::paintGL()
{
  // Guards against re-entering paint while a frame is being drawn.
  if (m_InPaint)
    return;
  m_InPaint = true;
  const qreal dpr = devicePixelRatioF();
  const int pw = static_cast<int>(width() * dpr);
  const int ph = static_cast<int>(height() * dpr);
  int* size = m_RenderWindow->GetSize();
  // Brings VTK's size in line here too, in case the pixel size differs from what resizeGL last
  // set.
  if (size[0] != pw || size[1] != ph)
  {
    m_RenderWindow->SetSize(pw, ph);
    m_Interactor->UpdateSize(pw, ph);
  }

  this->PrepareRender();
  QmitkVtkRenderAndBlit(m_RenderWindow, defaultFramebufferObject(), pw, ph);
  m_InPaint = false;
}

void QmitkVtkOpenGLWidget::ReleaseGraphicsResources()
{
  // GL objects can be deleted only with their context current, so the context is made current
  // around the release.
  if (!m_RenderWindow || !context())
    return;
  makeCurrent();
  m_RenderWindow->ReleaseGraphicsResources(m_RenderWindow);
  doneCurrent();
}

void QmitkVtkOpenGLWidget::OnVtkEvent(vtkObject*, unsigned long eventId, void* callData)
{
  switch (eventId)
  {
    case vtkCommand::WindowMakeCurrentEvent:
      // makeCurrent is called only when Qt's context is not already the current one.
      if (context() && QOpenGLContext::currentContext() != context())
        makeCurrent();
      break;
    case vtkCommand::WindowIsCurrentEvent:
      // VTK passes a pointer for the answer, which is true only when Qt's context is current.
      if (callData)
        *static_cast<bool*>(callData) = context() && QOpenGLContext::currentContext() == context();
      break;
    case vtkCommand::WindowSupportsOpenGLEvent:
      if (callData)
        *static_cast<int*>(callData) = 1;
      break;
    case vtkCommand::WindowIsDirectEvent:
      if (callData)
        *static_cast<int*>(callData) = 1;
      break;
    case vtkCommand::WindowFrameEvent:
      // Qt swaps the buffers after paintGL.
      break;
    // Several requests before the next paint lead to one paintGL, because update() only schedules
    // it.
    case vtkCommand::RenderEvent:
    case QmitkVtkRenderWindow::RenderRequestEvent:
      update();
      break;
    default:
      break;
  }
}
