/*
 * Finds the active editor through the workbench, its active window and that window's active page,
 * each of which may be null. Only when that editor is the standard multi-widget editor does it set
 * the selected position to the point and return true. Any other case logs a warning and returns
 * false.
 */
#include "Locate.h"

#include <QmitkStdMultiWidgetEditor.h>
#include <berryIWorkbench.h>
#include <berryPlatformUI.h>
#include <mitkLogMacros.h>

namespace Orvek::CommonView
{
  bool MoveCrosshairTo(const mitk::Point3D& point)
  {
    berry::IWorkbench* workbench = berry::PlatformUI::GetWorkbench();
    berry::IWorkbenchWindow::Pointer window = workbench ? workbench->GetActiveWorkbenchWindow() : nullptr;
    berry::IWorkbenchPage::Pointer page = window ? window->GetActivePage() : nullptr;
    berry::IEditorPart::Pointer editor = page ? page->GetActiveEditor() : nullptr;
    auto* display = dynamic_cast<QmitkStdMultiWidgetEditor*>(editor.get());
    if (!display)
    {
      MITK_WARN << "Locate: the standard display is not the active editor";
      return false;
    }
    display->SetSelectedPosition(point, QString());
    return true;
  }
}
