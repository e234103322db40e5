#pragma once

#include <berryWorkbenchWindowAdvisor.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QToolBar;
class QmitkProgressBar;

namespace berry
{
  class WorkbenchAdvisor;
}

// The framework's window advisor: menus "&File", "&Edit", "Window" (with "&Open Perspective"
// and "Show &View") and "&Help", the file and view toolbars, the status bar with a progress bar
// and a memory indicator, and the window title. The File menu opens, saves and loads scenes
// through the framework's file services; files named on the command line and files dropped on
// the window are opened too.
class QmitkExtWorkbenchWindowAdvisor : public QObject, public berry::WorkbenchWindowAdvisor
{
  Q_OBJECT

public:
  QmitkExtWorkbenchWindowAdvisor(berry::WorkbenchAdvisor* workbenchAdvisor,
                                 berry::IWorkbenchWindowConfigurer::Pointer configurer);
  ~QmitkExtWorkbenchWindowAdvisor() override;

  void PostWindowCreate() override;
  void PostWindowOpen() override;
  bool PreWindowShellClose() override;

  void ShowViewToolbar(bool show);
  void ShowPerspectiveToolbar(bool show);
  void ShowVersionInfo(bool show);
  void ShowMitkVersionInfo(bool show);
  void ShowViewMenuItem(bool show);
  void ShowNewWindowMenuItem(bool show);
  void ShowClosePerspectiveMenuItem(bool show);
  void ShowMemoryIndicator(bool show);
  bool GetShowClosePerspectiveMenuItem() const { return m_ShowClosePerspectiveMenuItem; }
  bool GetShowMemoryIndicator() const { return m_ShowMemoryIndicator; }

  // Ids left out of the "&Open Perspective" menu and the perspective toolbar.
  void SetPerspectiveExcludeList(const QList<QString>& excludeList);
  QList<QString> GetPerspectiveExcludeList() const { return m_PerspectiveExcludeList; }
  // Ids left out of the "Show &View" menu and the view toolbar.
  void SetViewExcludeList(const QList<QString>& excludeList);
  QList<QString> GetViewExcludeList() const { return m_ViewExcludeList; }

  // Shown at the start of the window title.
  void SetProductName(const QString& product);
  // Window icon file (a path or a resource).
  void SetWindowIcon(const QString& windowIcon);

  // Loads the files into the data storage (file services loaded first); each file that fails
  // shows its error in a message box and adds nothing.
  void OpenFiles(const QStringList& fileNames);
  // Loads a scene file into the data storage; on failure the storage is left as it was.
  bool OpenScene(const QString& fileName);
  // Saves the user's nodes of the storage (not the helper objects and what derives from them)
  // into a scene file; false (shown) on failure.
  bool SaveScene(const QString& fileName);

  // The framework's version, shown when ShowMitkVersionInfo is on.
  static QString FrameworkVersion();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

  QMainWindow* GetMainWindow() const;
  berry::WorkbenchAdvisor* GetWorkbenchAdvisor() const { return m_WorkbenchAdvisor; }

private:
  void CreateFileMenu(QMainWindow* window);
  void CreateEditMenu(QMainWindow* window);
  void CreateWindowMenu(QMainWindow* window);
  void CreateHelpMenu(QMainWindow* window);
  void CreateToolBars(QMainWindow* window);
  void CreateStatusBar(QMainWindow* window);
  void UpdateTitle();
  void UpdateMemoryIndicator();
  void OnOpenFile();
  void OnOpenScene();
  void OnSave();
  void OnSaveScene();
  // Runs the work with the busy indicator; the text of its exception, or an empty string.
  QString RunBusy(const std::function<void()>& work);

  berry::WorkbenchAdvisor* m_WorkbenchAdvisor;
  bool m_ShowViewToolbar = true;
  bool m_ShowPerspectiveToolbar = false;
  bool m_ShowVersionInfo = true;
  bool m_ShowMitkVersionInfo = true;
  bool m_ShowViewMenuItem = true;
  bool m_ShowNewWindowMenuItem = false;
  bool m_ShowClosePerspectiveMenuItem = true;
  bool m_ShowMemoryIndicator = true;
  QList<QString> m_PerspectiveExcludeList;
  QList<QString> m_ViewExcludeList;
  QString m_ProductName;
  QString m_WindowIcon;
  QPointer<QLabel> m_MemoryIndicator;
  QPointer<QmitkProgressBar> m_ProgressBar;
};
