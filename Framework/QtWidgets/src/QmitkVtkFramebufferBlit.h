#pragma once

class vtkGenericOpenGLRenderWindow;

// Renders the window with VTK's GL state saved and restored, copies VTK's frame into the given
// framebuffer object and makes the copied pixels opaque. Kept apart from Qt's GL headers.
void QmitkVtkRenderAndBlit(vtkGenericOpenGLRenderWindow* window, unsigned int targetFramebuffer,
                           int width, int height);
