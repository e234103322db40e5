/*
 * Builds the main window's menus, toolbars and status bar once the workbench has made the window,
 * and runs the File menu's actions against the default data storage. The Show and Exclude setters
 * must be called before PostWindowCreate, because the menus and toolbars read those flags only
 * while they are being built; PostWindowOpen then opens any files named on the command line. Scene
 * loading and saving run inside RunBusy, which turns an exception into text for a message box. The
 * file dialogs start in the LastFileOpenDirectory preference and store the chosen directory back
 * into it. Files dropped on the window are caught by the event filter and opened from the event
 * loop.
 */
#include "QmitkExtWorkbenchWindowAdvisor.h"

#include "internal/QmitkProgressBar.h"

#include <mitkProgressBar.h>

#include <QmitkIOUtil.h>
#include <berryIWorkbench.h>
#include <berryPlatform.h>
#include <berryPlatformUI.h>
#include <berryQtShowViewAction.h>
#include <mitkDataNodeSelection.h>
#include <mitkIDataStorageService.h>
#include <mitkIPreferences.h>
#include <mitkNodePredicateProperty.h>
#include <mitkProperties.h>
#include <mitkPropertyKeys.h>
#include <mitkRenderingManager.h>
#include <mitkRuntimeModuleLoader.h>
#include <mitkSceneIO.h>
#include <mitkWorkbenchUtil.h>

#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <set>

namespace
{
  // Used by both scene dialogs; OnSaveScene also sets "mitk" as the default suffix.
  const char* const SceneFilter = "Scene files (*.mitk)";

  // Resident memory of the process in bytes, 0 when unknown.
  qint64 ResidentMemory()
  {
    // Only exists on Linux; anywhere else open fails and the result is 0.
    QFile file("/proc/self/statm");
    if (!file.open(QIODevice::ReadOnly))
      return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    // The second field counts resident pages, taken here as 4096 bytes each. For example, "100
    // 12800 ..." gives 52428800 bytes, which UpdateMemoryIndicator shows as 50 MB. Fewer than two
    // fields give 0.
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
  }

  QString StartDirectory()
  {
    // Gives an empty string when no directory has been stored yet.
    return QString::fromStdString(mitk::CoreServices::GetPreferencesService()
                                    ->GetSystemPreferences()
                                    ->Node("/General")
                                    ->Get("LastFileOpenDirectory", ""));
  }

  // What a save that stored not everything tells the user: each node stored without its data, by
  // name and with the reason (the first MaxNamedFailures of them).
  QString SaveErrorsText(const QString& fileName, const mitk::SceneIO& sceneIO)
  {
    // With 12 failures, 10 are named in their own paragraphs and one last line says that the data
    // of 2 more objects was not stored.
    constexpr std::size_t MaxNamedFailures = 10;
    QString text = QObject::tr("Some objects or properties could not be stored in \"%1\".").arg(fileName);
    const auto& failures = sceneIO.GetNodeFailures();
    for (std::size_t i = 0; i < failures.size() && i < MaxNamedFailures; ++i)
      text += "\n\n" + QObject::tr("The data of \"%1\" was not stored: %2")
                         .arg(QString::fromStdString(failures[i].nodeName),
                              QString::fromStdString(failures[i].reason).simplified());
    if (failures.size() > MaxNamedFailures)
      text += "\n\n" + QObject::tr("The data of %1 more objects was not stored (see the log).")
                         .arg(failures.size() - MaxNamedFailures);
    return text;
  }

  // The user's nodes, as the data manager lists them: helper objects (the render windows'
  // planes, results a view makes again) and their derivations are left out.
  mitk::DataStorage::SetOfObjects::ConstPointer UserNodes(const mitk::DataStorage* storage)
  {
    // A node counts as a helper only when its HelperObject property is true.
    const auto isHelper =
      mitk::NodePredicateProperty::New(mitk::PropertyKeys::HelperObject, mitk::BoolProperty::New(true));
    // The set holds each pointer once, even a node that is both a helper and derived from one.
    std::set<const mitk::DataNode*> left;
    const auto helpers = storage->GetSubset(isHelper);
    for (const auto& helper : *helpers)
    {
      left.insert(helper);
      const auto derived = storage->GetDerivations(helper, nullptr, false);
      // The derivations of each helper are left out along with the helper itself.
      left.insert(derived->begin(), derived->end());
    }
    const auto all = storage->GetAll();
    auto nodes = mitk::DataStorage::SetOfObjects::New();
    // Keeps the order of GetAll for the nodes that remain.
    for (const auto& node : *all)
      if (!left.count(node))
        nodes->push_back(node);
    return nodes.GetPointer();
  }

  void RememberDirectory(const QString& file)
  {
    // Stores the folder of the file, not the file itself, for StartDirectory to use next time.
    mitk::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("/General")->Put(
      "LastFileOpenDirectory", QFileInfo(file).absolutePath().toStdString());
  }
}

QmitkExtWorkbenchWindowAdvisor::QmitkExtWorkbenchWindowAdvisor(berry::WorkbenchAdvisor* workbenchAdvisor,
                                                               berry::IWorkbenchWindowConfigurer::Pointer configurer)
  : berry::WorkbenchWindowAdvisor(configurer), m_WorkbenchAdvisor(workbenchAdvisor)
{
}

QmitkExtWorkbenchWindowAdvisor::~QmitkExtWorkbenchWindowAdvisor() = default;

// Read by the About box and by UpdateTitle when ShowMitkVersionInfo is on.
QString QmitkExtWorkbenchWindowAdvisor::FrameworkVersion()
{
  return "2026.07";
}

// The setters only store their value. The menus, toolbars and status bar read them just once, in
// PostWindowCreate. The version flags and the product name are read again on each UpdateTitle.
void QmitkExtWorkbenchWindowAdvisor::ShowViewToolbar(bool show) { m_ShowViewToolbar = show; }
void QmitkExtWorkbenchWindowAdvisor::ShowPerspectiveToolbar(bool show) { m_ShowPerspectiveToolbar = show; }
void QmitkExtWorkbenchWindowAdvisor::ShowVersionInfo(bool show) { m_ShowVersionInfo = show; }
void QmitkExtWorkbenchWindowAdvisor::ShowMitkVersionInfo(bool show) { m_ShowMitkVersionInfo = show; }
void QmitkExtWorkbenchWindowAdvisor::ShowViewMenuItem(bool show) { m_ShowViewMenuItem = show; }
void QmitkExtWorkbenchWindowAdvisor::ShowNewWindowMenuItem(bool show) { m_ShowNewWindowMenuItem = show; }
void QmitkExtWorkbenchWindowAdvisor::ShowClosePerspectiveMenuItem(bool show) { m_ShowClosePerspectiveMenuItem = show; }
void QmitkExtWorkbenchWindowAdvisor::ShowMemoryIndicator(bool show) { m_ShowMemoryIndicator = show; }
void QmitkExtWorkbenchWindowAdvisor::SetPerspectiveExcludeList(const QList<QString>& list) { m_PerspectiveExcludeList = list; }
void QmitkExtWorkbenchWindowAdvisor::SetViewExcludeList(const QList<QString>& list) { m_ViewExcludeList = list; }
void QmitkExtWorkbenchWindowAdvisor::SetProductName(const QString& product) { m_ProductName = product; }
void QmitkExtWorkbenchWindowAdvisor::SetWindowIcon(const QString& windowIcon) { m_WindowIcon = windowIcon; }

QMainWindow* QmitkExtWorkbenchWindowAdvisor::GetMainWindow() const
{
  // Gives null when there is no window, or when the shell's control is not a QMainWindow; callers
  // pass that as a dialog parent or return early.
  auto window = GetWindowConfigurer()->GetWindow();
  return window ? qobject_cast<QMainWindow*>(window->GetShell()->GetControl()) : nullptr;
}

void QmitkExtWorkbenchWindowAdvisor::PostWindowCreate()
{
  QMainWindow* window = GetMainWindow();
  if (!window)
    return;
  // The icon is also set for the application, so that other top-level windows get it.
  if (!m_WindowIcon.isEmpty())
  {
    window->setWindowIcon(QIcon(m_WindowIcon));
    qApp->setWindowIcon(QIcon(m_WindowIcon));
  }
  window->setAcceptDrops(true);
  // Needed together with setAcceptDrops, so that drag and drop reach eventFilter.
  window->installEventFilter(this);
  CreateFileMenu(window);
  CreateEditMenu(window);
  CreateWindowMenu(window);
  CreateHelpMenu(window);
  // Must follow CreateFileMenu, because the toolbar picks up the open and save actions from the
  // menu bar by their object names.
  CreateToolBars(window);
  CreateStatusBar(window);
  UpdateTitle();
}

void QmitkExtWorkbenchWindowAdvisor::PostWindowOpen()
{
  QStringList files;
  // Every argument that does not start with '-' is taken as a file; for "-x scan.nrrd" only
  // "scan.nrrd" is opened.
  for (const QString& arg : berry::Platform::GetApplicationArgs())
    if (!arg.startsWith('-'))
      files.push_back(arg);
  if (!files.isEmpty())
    OpenFiles(files);
}

bool QmitkExtWorkbenchWindowAdvisor::PreWindowShellClose()
{
  // Never holds up closing the window.
  return true;
}

void QmitkExtWorkbenchWindowAdvisor::CreateFileMenu(QMainWindow* window)
{
  QMenu* menu = window->menuBar()->addMenu(tr("&File"));
  menu->setObjectName("FileMenu");
  QAction* open = menu->addAction(QIcon::fromTheme("document-open"), tr("&Open File..."), this,
                                  &QmitkExtWorkbenchWindowAdvisor::OnOpenFile);
  // CreateToolBars looks this name up, along with "FileSaveAction", to put the same action on the
  // file toolbar.
  open->setObjectName("FileOpenAction");
  open->setShortcut(QKeySequence::Open);
  QAction* save = menu->addAction(QIcon::fromTheme("document-save"), tr("&Save..."), this,
                                  &QmitkExtWorkbenchWindowAdvisor::OnSave);
  save->setObjectName("FileSaveAction");
  save->setShortcut(QKeySequence::Save);
  menu->addSeparator();
  menu->addAction(tr("Open &Project..."), this, &QmitkExtWorkbenchWindowAdvisor::OnOpenScene)
    ->setObjectName("FileOpenSceneAction");
  menu->addAction(tr("Save P&roject..."), this, &QmitkExtWorkbenchWindowAdvisor::OnSaveScene)
    ->setObjectName("FileSaveSceneAction");
  menu->addSeparator();
  QAction* exit = menu->addAction(tr("E&xit"), this, []() {
    // Closes the whole workbench, not just this window; nothing happens when there is no
    // workbench.
    if (auto* workbench = berry::PlatformUI::GetWorkbench())
      workbench->Close();
  });
  exit->setObjectName("FileExitAction");
  exit->setShortcut(QKeySequence::Quit);
}

void QmitkExtWorkbenchWindowAdvisor::CreateEditMenu(QMainWindow* window)
{
  QMenu* menu = window->menuBar()->addMenu(tr("&Edit"));
  menu->setObjectName("EditMenu");
  // The framework keeps no undo history: both stay disabled.
  menu->addAction(QIcon::fromTheme("edit-undo"), tr("&Undo"))->setEnabled(false);
  menu->addAction(QIcon::fromTheme("edit-redo"), tr("&Redo"))->setEnabled(false);
}

void QmitkExtWorkbenchWindowAdvisor::CreateWindowMenu(QMainWindow* window)
{
  auto workbenchWindow = GetWindowConfigurer()->GetWindow();
  berry::IWorkbench* workbench = workbenchWindow->GetWorkbench();
  QMenu* menu = window->menuBar()->addMenu(tr("Window"));
  menu->setObjectName("WindowMenu");

  QMenu* perspectives = menu->addMenu(tr("&Open Perspective"));
  // An action group is exclusive by default, so only one perspective can be checked at a time.
  auto* group = new QActionGroup(perspectives);
  const auto page = workbenchWindow->GetActivePage();
  for (const auto& perspective : workbench->GetPerspectiveRegistry()->GetPerspectives())
  {
    if (m_PerspectiveExcludeList.contains(perspective->GetId()))
      continue;
    QAction* action = perspectives->addAction(perspective->GetImageDescriptor(), perspective->GetLabel());
    action->setCheckable(true);
    // Checks the active page's perspective; with no active page or no perspective, nothing is
    // checked.
    action->setChecked(page && page->GetPerspective() && page->GetPerspective()->GetId() == perspective->GetId());
    action->setData(perspective->GetId());
    group->addAction(action);
    const QString id = perspective->GetId();
    // The id is captured by value, because the descriptor loop variable is gone by the time the
    // action fires.
    connect(action, &QAction::triggered, this, [this, id]() {
      if (auto* workbench = berry::PlatformUI::GetWorkbench())
        workbench->ShowPerspective(id, GetWindowConfigurer()->GetWindow());
      UpdateTitle();
    });
  }

  if (m_ShowViewMenuItem)
  {
    QMenu* views = menu->addMenu(tr("Show &View"));
    auto descriptors = workbench->GetViewRegistry()->GetViews();
    // Sorts by the label in the user's locale; views with equal labels keep registry order. The
    // view toolbar uses registry order unsorted.
    std::stable_sort(descriptors.begin(), descriptors.end(),
                     [](const auto& a, const auto& b) { return a->GetLabel().localeAwareCompare(b->GetLabel()) < 0; });
    for (const auto& descriptor : descriptors)
      if (!m_ViewExcludeList.contains(descriptor->GetId()))
      {
        auto* action = new berry::QtShowViewAction(workbenchWindow, descriptor);
        // Parented to the menu, so the action is deleted along with it.
        action->setParent(views);
        views->addAction(action);
      }
  }
  menu->addSeparator();
  menu->addAction(tr("&Reset Perspective"), this, [this]() {
    if (auto page = GetWindowConfigurer()->GetWindow()->GetActivePage())
      page->ResetPerspective();
  });
  if (m_ShowClosePerspectiveMenuItem)
    menu->addAction(tr("&Close Perspective"), this, [this]() {
      // Hides every view of the active page; the perspective itself stays open.
      if (auto page = GetWindowConfigurer()->GetWindow()->GetActivePage())
        for (const auto& view : page->GetViews())
          page->HideView(view);
    });
}

void QmitkExtWorkbenchWindowAdvisor::CreateHelpMenu(QMainWindow* window)
{
  QMenu* menu = window->menuBar()->addMenu(tr("&Help"));
  menu->setObjectName("HelpMenu");
  menu->addAction(tr("&About"), this, [this]() {
    // Without a product name, the About box shows the application name instead, as the title does.
    QString text = m_ProductName.isEmpty() ? QCoreApplication::applicationName() : m_ProductName;
    text += "\n" + tr("Built on the framework version %1").arg(FrameworkVersion());
    QMessageBox::about(GetMainWindow(), tr("About"), text);
  });
}

void QmitkExtWorkbenchWindowAdvisor::CreateToolBars(QMainWindow* window)
{
  QToolBar* fileBar = window->addToolBar(tr("File"));
  fileBar->setObjectName("FileToolBar");
  // findChildren searches the whole tree, so it finds the actions that the menus own. The toolbar
  // shares those same QAction objects, including their shortcuts.
  for (QAction* action : window->menuBar()->findChildren<QAction*>())
    if (action->objectName() == "FileOpenAction" || action->objectName() == "FileSaveAction")
      fileBar->addAction(action);

  auto workbenchWindow = GetWindowConfigurer()->GetWindow();
  berry::IWorkbench* workbench = workbenchWindow->GetWorkbench();
  if (m_ShowViewToolbar)
  {
    QToolBar* viewBar = window->addToolBar(tr("Views"));
    viewBar->setObjectName("ViewToolBar");
    for (const auto& descriptor : workbench->GetViewRegistry()->GetViews())
      if (!m_ViewExcludeList.contains(descriptor->GetId()))
      {
        auto* action = new berry::QtShowViewAction(workbenchWindow, descriptor);
        action->setParent(viewBar);
        viewBar->addAction(action);
      }
  }
  if (m_ShowPerspectiveToolbar)
  {
    QToolBar* perspectiveBar = window->addToolBar(tr("Perspectives"));
    perspectiveBar->setObjectName("PerspectiveToolBar");
    for (const auto& perspective : workbench->GetPerspectiveRegistry()->GetPerspectives())
    {
      if (m_PerspectiveExcludeList.contains(perspective->GetId()))
        continue;
      const QString id = perspective->GetId();
      // Like the perspective menu entries, switching perspective here refreshes the title, so its
      // perspective suffix changes too.
      perspectiveBar->addAction(perspective->GetImageDescriptor(), perspective->GetLabel(), this, [this, id]() {
        if (auto* workbench = berry::PlatformUI::GetWorkbench())
          workbench->ShowPerspective(id, GetWindowConfigurer()->GetWindow());
        UpdateTitle();
      });
    }
  }
}

void QmitkExtWorkbenchWindowAdvisor::CreateStatusBar(QMainWindow* window)
{
  // The progress bar is always added, whatever the flags; QPointer clears itself if the status bar
  // deletes it.
  m_ProgressBar = new QmitkProgressBar(window->statusBar());
  window->statusBar()->addPermanentWidget(m_ProgressBar);
  if (m_ShowMemoryIndicator)
  {
    m_MemoryIndicator = new QLabel(window->statusBar());
    m_MemoryIndicator->setObjectName("MemoryIndicator");
    window->statusBar()->addPermanentWidget(m_MemoryIndicator);
    // The timer is owned by the label, so it stops when the label goes. It fires every 2000 ms,
    // and the call right after it fills the label at once, without waiting for the first timeout.
    auto* timer = new QTimer(m_MemoryIndicator);
    connect(timer, &QTimer::timeout, this, &QmitkExtWorkbenchWindowAdvisor::UpdateMemoryIndicator);
    timer->start(2000);
    UpdateMemoryIndicator();
  }
}

void QmitkExtWorkbenchWindowAdvisor::UpdateMemoryIndicator()
{
  // m_MemoryIndicator is a QPointer, so it is null when the indicator was never made or has been
  // deleted.
  if (!m_MemoryIndicator)
    return;
  const qint64 bytes = ResidentMemory();
  // Integer division: 52428800 bytes shows as 50 MB, anything below 1 MB shows as 0 MB, and an
  // unknown size (0) clears the text.
  m_MemoryIndicator->setText(bytes > 0 ? tr("Memory: %1 MB").arg(bytes / (1024 * 1024)) : QString());
}

void QmitkExtWorkbenchWindowAdvisor::UpdateTitle()
{
  QMainWindow* window = GetMainWindow();
  if (!window)
    return;
  // With no configured title, a product "Workbench", application version "1.2", both version flags
  // on and perspective "Visualization", the title reads "Workbench 1.2 (framework <version>) -
  // Visualization".
  QString title = GetWindowConfigurer()->GetTitle();
  if (title.isEmpty())
    title = m_ProductName.isEmpty() ? QCoreApplication::applicationName() : m_ProductName;
  if (m_ShowVersionInfo && !QCoreApplication::applicationVersion().isEmpty())
    title += " " + QCoreApplication::applicationVersion();
  if (m_ShowMitkVersionInfo)
    title += " (" + tr("framework %1").arg(FrameworkVersion()) + ")";
  if (auto page = GetWindowConfigurer()->GetWindow()->GetActivePage())
    if (auto perspective = page->GetPerspective())
      title += " - " + perspective->GetLabel();
  window->setWindowTitle(title);
}

void QmitkExtWorkbenchWindowAdvisor::OpenFiles(const QStringList& fileNames)
{
  // Both the command line and dropped files take this path, as well as the Open File dialog.
  mitk::WorkbenchUtil::LoadFiles(fileNames, GetWindowConfigurer()->GetWindow());
}

QString QmitkExtWorkbenchWindowAdvisor::RunBusy(const std::function<void()>& work)
{
  // The busy indicator is held for the whole scope, so it ends even when the work throws.
  const mitk::ProgressBar::BusyScope busy;
  try
  {
    work();
  }
  catch (const std::exception& e)
  {
    // Only std::exception is caught; any other exception leaves RunBusy.
    return QString::fromLocal8Bit(e.what());
  }
  return QString();
}

bool QmitkExtWorkbenchWindowAdvisor::OpenScene(const QString& fileName)
{
  // The file services must be loaded before the scene can read any data.
  mitk::RuntimeModuleLoader::LoadFileServiceModules();
  mitk::DataStorage::Pointer storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
  auto sceneIO = mitk::SceneIO::New();
  const QString error = RunBusy([&]() { sceneIO->LoadScene(fileName.toStdString(), storage, false); });
  if (!error.isEmpty())
  {
    QMessageBox::critical(GetMainWindow(), tr("Error opening project"),
                          QmitkIOUtil::FailureText(tr("Could not open"), fileName, error));
    return false;
  }
  // Objects that could not be read only give a warning; their nodes stay in the storage, and the
  // scene still counts as opened.
  if (const auto* failed = sceneIO->GetFailedNodes(); failed && failed->Size() > 0)
    QMessageBox::warning(GetMainWindow(), tr("Project opened with errors"),
                         tr("%1 object(s) of \"%2\" could not be read; their nodes were added without data.")
                           .arg(failed->Size())
                           .arg(fileName));
  if (QMainWindow* window = GetMainWindow())
    window->statusBar()->showMessage(tr("Opened %1").arg(fileName), 5000);
  // Opens a render window part if none is there yet, then fits the views to the bounds of
  // everything in the storage.
  mitk::WorkbenchUtil::GetRenderWindowPart(GetWindowConfigurer()->GetWindow()->GetActivePage(),
                                           mitk::WorkbenchUtil::OPEN);
  mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
  return true;
}

bool QmitkExtWorkbenchWindowAdvisor::SaveScene(const QString& fileName)
{
  mitk::RuntimeModuleLoader::LoadFileServiceModules();
  mitk::DataStorage::Pointer storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
  // Stays false when SaveScene throws; the error branch returns before it is read.
  bool complete = false;
  auto sceneIO = mitk::SceneIO::New();
  const QString error =
    RunBusy([&]() { complete = sceneIO->SaveScene(UserNodes(storage), storage, fileName.toStdString()); });
  if (!error.isEmpty())
  {
    QMessageBox::critical(GetMainWindow(), tr("Error saving project"),
                          QmitkIOUtil::FailureText(tr("Could not save"), fileName, error));
    return false;
  }
  // A partial save warns with the failed nodes but still returns true.
  if (!complete)
    QMessageBox::warning(GetMainWindow(), tr("Project saved with errors"), SaveErrorsText(fileName, *sceneIO));
  if (QMainWindow* window = GetMainWindow())
    window->statusBar()->showMessage(tr("Saved %1").arg(fileName), 5000);
  return true;
}

void QmitkExtWorkbenchWindowAdvisor::OnOpenFile()
{
  QFileDialog dialog(GetMainWindow(), tr("Open"), StartDirectory());
  dialog.setObjectName("OpenFileDialog");
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Qt's own dialog is used, and its object name is set.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Nothing happens when the dialog is cancelled or no file is chosen.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  // Only the folder of the first chosen file is stored.
  RememberDirectory(dialog.selectedFiles().front());
  OpenFiles(dialog.selectedFiles());
}

void QmitkExtWorkbenchWindowAdvisor::OnOpenScene()
{
  QFileDialog dialog(GetMainWindow(), tr("Open Project"), StartDirectory(), tr(SceneFilter));
  dialog.setObjectName("OpenSceneDialog");
  // Unlike Open File, a single existing file.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  RememberDirectory(dialog.selectedFiles().front());
  OpenScene(dialog.selectedFiles().front());
}

void QmitkExtWorkbenchWindowAdvisor::OnSaveScene()
{
  QFileDialog dialog(GetMainWindow(), tr("Save Project"), StartDirectory(), tr(SceneFilter));
  dialog.setObjectName("SaveSceneDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Appended when the user types a name without a suffix.
  dialog.setDefaultSuffix("mitk");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  RememberDirectory(dialog.selectedFiles().front());
  SaveScene(dialog.selectedFiles().front());
}

void QmitkExtWorkbenchWindowAdvisor::OnSave()
{
  auto window = GetWindowConfigurer()->GetWindow();
  // Uses the selection that the data manager view publishes under its id.
  auto selection = std::dynamic_pointer_cast<const mitk::DataNodeSelection>(
    window->GetSelectionService()->GetSelection("org.mitk.views.datamanager"));
  QList<mitk::DataNode::Pointer> nodes;
  if (selection)
    for (const auto& node : selection->GetSelectedDataNodes())
      if (node.IsNotNull() && node->GetData())
        nodes.push_back(node);
  if (nodes.isEmpty())
  {
    QMessageBox::information(GetMainWindow(), tr("Save"), tr("Select the data to save in the data manager."));
    return;
  }
  mitk::RuntimeModuleLoader::LoadFileServiceModules();
  // Each node is saved on its own, under its node name, starting in the remembered directory.
  for (const auto& node : nodes)
    QmitkIOUtil::Save(node->GetData(), QString::fromStdString(node->GetName()), StartDirectory(), GetMainWindow());
}

bool QmitkExtWorkbenchWindowAdvisor::eventFilter(QObject* watched, QEvent* event)
{
  // Only events of the main window are handled here; everything else goes to the base class.
  if (watched == GetMainWindow())
  {
    if (event->type() == QEvent::DragEnter)
    {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      // Accepts the drag only when it carries URLs; a drag without URLs goes on to the base class.
      if (drag->mimeData()->hasUrls())
      {
        drag->acceptProposedAction();
        return true;
      }
    }
    else if (event->type() == QEvent::Drop)
    {
      auto* drop = static_cast<QDropEvent*>(event);
      QStringList files;
      // URLs that are not local files are skipped without a message.
      for (const QUrl& url : drop->mimeData()->urls())
        if (url.isLocalFile())
          files.push_back(url.toLocalFile());
      drop->acceptProposedAction();
      // After the drop returns: loading may show message boxes.
      QTimer::singleShot(0, this, [this, files]() { OpenFiles(files); });
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
