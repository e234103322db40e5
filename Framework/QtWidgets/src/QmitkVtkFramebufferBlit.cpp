/*
 * Renders a VTK window into VTK's own display framebuffer. It then copies that frame's color
 * pixels, at the same pixel size, into a target framebuffer and sets their alpha to one.
 */
#include "QmitkVtkFramebufferBlit.h"

#include <vtk_glew.h>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLState.h>

void QmitkVtkRenderAndBlit(vtkGenericOpenGLRenderWindow* window, unsigned int targetFramebuffer,
                           int width, int height)
{
  if (!window || width <= 0 || height <= 0)
    return;

  vtkOpenGLState* state = window->GetState();
  state->Reset();
  state->Push();
  state->vtkglDepthMask(GL_TRUE);
  // Rendering is allowed only between these two calls, so Render() draws here instead of raising a
  // request event. The GL state is pushed before and popped after, so VTK's changes stay inside.
  window->SetReadyForRendering(true);
  window->Render();
  window->SetReadyForRendering(false);
  state->Pop();

  vtkOpenGLFramebufferObject* display = window->GetDisplayFramebuffer();
  // A missing display framebuffer or an index of zero leaves nothing to copy.
  if (!display || !display->GetFBOIndex())
    return;

  state->PushDrawFramebufferBinding();
  state->vtkglBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer);
  state->PushReadFramebufferBinding();
  display->Bind(GL_READ_FRAMEBUFFER);
  display->ActivateReadBuffer(0);

  state->vtkglDisable(GL_SCISSOR_TEST);
  state->vtkglViewport(0, 0, width, height);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);

  // VTK clears with alpha 0; make the widget opaque.
  state->vtkglColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  state->vtkglClearColor(0.0, 0.0, 0.0, 1.0);
  state->vtkglClear(GL_COLOR_BUFFER_BIT);
  state->vtkglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  // Bindings are popped in the reverse order of their pushes.
  state->PopReadFramebufferBinding();
  state->PopDrawFramebufferBinding();
}
