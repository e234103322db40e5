/*
 * Renders only while the ready flag is set, otherwise raises the repaint request event.
 */
#include "QmitkVtkRenderWindow.h"

#include <vtkObjectFactory.h>

vtkStandardNewMacro(QmitkVtkRenderWindow);

void QmitkVtkRenderWindow::Render()
{
  if (this->GetReadyForRendering())
    this->Superclass::Render();
  else
    this->InvokeEvent(RenderRequestEvent, nullptr);
}
