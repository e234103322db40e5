#pragma once

#include "berryIWorkbenchPage.h"
#include "berryIWorkbenchWindow.h"

#include <QStringList>

class ctkPluginContext;

namespace mitk
{
  class IRenderWindowPart;

  class WorkbenchUtil
  {
  public:
    // How GetRenderWindowPart may change the page.
    enum IRenderWindowPartStrategy
    {
      NONE = 0x00000000,           // only look
      BRING_TO_FRONT = 0x00000001, // bring the part found to the front
      ACTIVATE = 0x00000002,       // make it the active part
      OPEN = 0x00000004            // open the default editor when there is none
    };
    Q_DECLARE_FLAGS(IRenderWindowPartStrategies, IRenderWindowPartStrategy)

    static const QString PREFERENCES_NODE;         // "/org.mitk.editors.stdmultiwidget"
    static const QString DEPARTMENT_LOGO_KEY;      // "DepartmentLogo"

    // The active editor when it holds render windows, else the first editor of the page that
    // does, else (with OPEN) the page's default editor opened anew; null when none.
    static IRenderWindowPart* GetRenderWindowPart(const berry::IWorkbenchPage::Pointer& page,
                                                  IRenderWindowPartStrategies strategies);
    static IRenderWindowPart* OpenRenderWindowPart(const berry::IWorkbenchPage::Pointer& page, bool activatedEditor = true);

    // Stores the logo file in the preference DEPARTMENT_LOGO_KEY of PREFERENCES_NODE; false,
    // with nothing stored, when the file does not exist.
    static bool SetDepartmentLogoPreference(const QString& logoResource, ctkPluginContext* context);
    static QString GetDepartmentLogoPreference();

    // Loads the files into the workbench's data storage; errors are shown in a message box
    // over the window, and a file that fails adds nothing. Returns the paths that loaded.
    static QStringList LoadFiles(const QStringList& fileNames, const berry::IWorkbenchWindow::Pointer& window);

    WorkbenchUtil() = delete;
  };
}

Q_DECLARE_OPERATORS_FOR_FLAGS(mitk::WorkbenchUtil::IRenderWindowPartStrategies)
