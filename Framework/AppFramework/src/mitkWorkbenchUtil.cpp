/*
 * Helpers that plugins use to reach the shared data storage, a render-window editor, the
 * department-logo preference and file loading. The data storage service is one static instance
 * that creates its default storage on first request. Loading a file puts it into that storage and,
 * when anything loaded, ensures a render-window editor is open and resets the views to the loaded
 * data. The logo path is kept as a preference under a fixed node of the preferences tree.
 */
#include "mitkWorkbenchUtil.h"

#include "QmitkAbstractRenderEditor.h"
#include "berryWorkbench.h"
#include "mitkIDataStorageService.h"
#include "mitkIPreferences.h"
#include "mitkIRenderWindowPart.h"

#include <mitkIOUtil.h>
#include <mitkProgressBar.h>
#include <mitkRenderingManager.h>
#include <mitkRuntimeModuleLoader.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

namespace mitk
{
  const QString WorkbenchUtil::PREFERENCES_NODE = "/org.mitk.editors.stdmultiwidget";
  const QString WorkbenchUtil::DEPARTMENT_LOGO_KEY = "DepartmentLogo";

  IDataStorageService* IDataStorageService::GetInstance()
  {
    static IDataStorageService service;
    return &service;
  }

  DataStorage::Pointer IDataStorageService::GetDefaultDataStorage()
  {
    // Only the first request creates a storage; a storage set through SetDefaultDataStorage is
    // returned from then on.
    if (m_Storage.IsNull())
      m_Storage = DataStorage::New();
    return m_Storage;
  }

  void IDataStorageService::SetDefaultDataStorage(DataStorage* storage)
  {
    m_Storage = storage;
  }

  IRenderWindowPart* WorkbenchUtil::GetRenderWindowPart(const berry::IWorkbenchPage::Pointer& page,
                                                        IRenderWindowPartStrategies strategies)
  {
    if (!page)
      return nullptr;
    berry::IEditorPart::Pointer found;
    // The active editor is preferred, then the first editor that is a render-window part.
    if (auto active = page->GetActiveEditor(); active && dynamic_cast<IRenderWindowPart*>(active.get()))
      found = active;
    if (!found)
      for (const auto& editor : page->GetEditors())
        if (dynamic_cast<IRenderWindowPart*>(editor.get()))
        {
          found = editor;
          break;
        }
    if (!found)
      return (strategies & OPEN) ? OpenRenderWindowPart(page, strategies & ACTIVATE) : nullptr;
    // ACTIVATE wins over BRING_TO_FRONT when both are set.
    if (strategies & ACTIVATE)
      page->Activate(found);
    else if (strategies & BRING_TO_FRONT)
      page->BringToTop(found);
    return dynamic_cast<IRenderWindowPart*>(found.get());
  }

  IRenderWindowPart* WorkbenchUtil::OpenRenderWindowPart(const berry::IWorkbenchPage::Pointer& page, bool activatedEditor)
  {
    auto* workbench = berry::Workbench::GetInstance();
    if (!page || !workbench)
      return nullptr;
    const berry::EditorDescriptor* descriptor = workbench->GetEditorRegistry()->GetDefaultEditor();
    if (!descriptor)
      return nullptr;
    // The new editor shows the default data storage, creating it if needed.
    auto input = std::make_shared<QmitkDataStorageEditorInput>(
      IDataStorageService::GetInstance()->GetDefaultDataStorage());
    auto editor = page->OpenEditor(input, descriptor->id, activatedEditor);
    return dynamic_cast<IRenderWindowPart*>(editor.get());
  }

  bool WorkbenchUtil::SetDepartmentLogoPreference(const QString& logoResource, ctkPluginContext*)
  {
    // QFile::exists also accepts Qt resource paths, so a ":/" logo passes this check.
    if (!QFile::exists(logoResource))
      return false;
    IPreferences* node = CoreServices::GetPreferencesService()->GetSystemPreferences()->Node(PREFERENCES_NODE.toStdString());
    node->Put(DEPARTMENT_LOGO_KEY.toStdString(), logoResource.toStdString());
    return true;
  }

  QString WorkbenchUtil::GetDepartmentLogoPreference()
  {
    IPreferences* node = CoreServices::GetPreferencesService()->GetSystemPreferences()->Node(PREFERENCES_NODE.toStdString());
    // Gives an empty string when no logo has been set.
    return QString::fromStdString(node->Get(DEPARTMENT_LOGO_KEY.toStdString(), ""));
  }

  QStringList WorkbenchUtil::LoadFiles(const QStringList& fileNames, const berry::IWorkbenchWindow::Pointer& window)
  {
    QStringList loaded;
    if (fileNames.isEmpty())
      return loaded;
    QWidget* parent = window ? window->GetShell()->GetControl() : nullptr;
    // Status messages are shown only when the window's control is a QMainWindow.
    auto* mainWindow = qobject_cast<QMainWindow*>(parent);
    RuntimeModuleLoader::LoadFileServiceModules();
    DataStorage::Pointer storage = IDataStorageService::GetInstance()->GetDefaultDataStorage();
    for (const QString& fileName : fileNames)
    {
      if (mainWindow)
        mainWindow->statusBar()->showMessage(QObject::tr("Loading %1...").arg(fileName));
      QString error;
      {
        // The user waits for the file; its error box comes after, with the window idle.
        const ProgressBar::BusyScope busy;
        try
        {
          IOUtil::Load(fileName.toStdString(), *storage);
          loaded.push_back(fileName);
        }
        catch (const std::exception& e)
        {
          error = QString::fromLocal8Bit(e.what());
        }
      }
      // A failed file does not stop the loop; each failure gets its own dialog and the remaining
      // files are still tried.
      if (!error.isEmpty())
        QMessageBox::critical(parent, QObject::tr("Error opening file"),
                              QObject::tr("Could not open \"%1\":\n%2").arg(fileName, error));
    }
    if (mainWindow)
      mainWindow->statusBar()->showMessage(
        loaded.isEmpty() ? QObject::tr("Nothing was loaded") : QObject::tr("Loaded %1 file(s)").arg(loaded.size()), 5000);
    if (!loaded.isEmpty())
    {
      if (window)
        GetRenderWindowPart(window->GetActivePage(), OPEN);
      RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
    }
    return loaded;
  }
}
