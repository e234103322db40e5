/*
 * Declares the parts and the advisor that the workbench tests run with. TestView records every
 * node, selection and focus callback in public fields and exposes protected QmitkAbstractView
 * helpers. TestEditor is a render editor with no render windows, and the two perspective factories
 * build the initial layouts. TestWorkbenchAdvisor sets save-and-restore and the window title, runs
 * a test's body in PostStartup, then closes the workbench, answering PreShutdown from a queue.
 * Tests assign callbacks on views before acting, and the statics Alive and EditorAreaSeen carry
 * results out of a run.
 */
#pragma once

#include <QmitkAbstractRenderEditor.h>
#include <QmitkAbstractView.h>
#include <berryIPerspectiveFactory.h>
#include <berryPlatformUI.h>
#include <berryQtWorkbenchAdvisor.h>
#include <berryWorkbenchWindowAdvisor.h>

#include <QStringList>

#include <deque>
#include <functional>
#include <string>
#include <vector>

// A view that records what the framework tells it. Its NodeAdded can be given work that
// changes the storage, to see which events come back.
class TestView : public QmitkAbstractView
{
  Q_OBJECT

public:
  TestView() { ++Alive; }
  ~TestView() override
  {
    // onDestroy runs before the base QmitkAbstractView part is destroyed, so it can still use the
    // view's storage and site.
    if (onDestroy)
      onDestroy(this);
    --Alive;
  }
  static int Alive;

  // Node names in arrival order, one list each for NodeAdded, NodeRemoved and NodeChanged.
  std::vector<std::string> added, removed, changed;
  // One entry per OnSelectionChanged, holding the node names in the order they were given.
  std::vector<std::vector<std::string>> selections;
  // Site id of the part that sent the last selection; empty when that part or its site is null.
  QString selectionSource;
  std::function<void(const mitk::DataNode*)> onAdded;
  std::function<void(const mitk::DataNode*)> onRemoved;
  std::function<void()> onSelection;
  // Runs first in the destructor, as a derived view's own teardown would.
  std::function<void(TestView*)> onDestroy;
  bool focused = false;

  // Lets a test see that the workbench focused the view, for example after ShowView.
  void SetFocus() override { focused = true; }
  using QmitkAbstractView::FireNodesSelected;
  using QmitkAbstractView::GetDataManagerSelection;
  using QmitkAbstractView::GetDataStorage;
  using QmitkAbstractView::GetRenderWindowPart;
  using QmitkAbstractView::StopNodeEvents;

protected:
  void CreateQtPartControl(QWidget*) override {}
  // The name is recorded before the callback runs, so any storage change the callback makes comes
  // after this entry.
  void NodeAdded(const mitk::DataNode* node) override
  {
    added.push_back(node->GetName());
    if (onAdded)
      onAdded(node);
  }
  void NodeRemoved(const mitk::DataNode* node) override
  {
    removed.push_back(node->GetName());
    if (onRemoved)
      onRemoved(node);
  }
  void NodeChanged(const mitk::DataNode* node) override { changed.push_back(node->GetName()); }
  void OnSelectionChanged(berry::IWorkbenchPart::Pointer part, const QList<mitk::DataNode::Pointer>& nodes) override
  {
    selectionSource = part && part->GetSite() ? part->GetSite()->GetId() : QString();
    std::vector<std::string> names;
    for (const auto& node : nodes)
      names.push_back(node->GetName());
    selections.push_back(names);
    if (onSelection)
      onSelection();
  }
};

// An editor without render windows.
class TestEditor : public QmitkAbstractRenderEditor
{
  Q_OBJECT

public:
  // Every render window query answers with null or an empty result.
  QmitkRenderWindow* GetActiveQmitkRenderWindow() const override { return nullptr; }
  QHash<QString, QmitkRenderWindow*> GetQmitkRenderWindows() const override { return {}; }
  QmitkRenderWindow* GetQmitkRenderWindow(const QString&) const override { return nullptr; }
  mitk::Point3D GetSelectedPosition(const QString&) const override { return mitk::Point3D(); }
  void SetSelectedPosition(const mitk::Point3D&, const QString&) override {}
  mitk::TimeNavigationController* GetTimeNavigationController() const override { return nullptr; }
  void RequestUpdate() override {}
  void ForceImmediateUpdate() override {}
  void SetFocus() override {}
  using QmitkAbstractRenderEditor::GetDataStorage;

protected:
  void CreateQtPartControl(QWidget*) override {}
};

// Left of the editor area: "test.left" (not closeable), "test.bottom" below it; "test.right"
// right of the editor area.
class TestPerspective : public QObject, public berry::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(berry::IPerspectiveFactory)

public:
  static QString EditorAreaSeen;
  // test.bottom is placed relative to test.left, so it is added after test.left.
  void CreateInitialLayout(berry::IPageLayout::Pointer layout) override
  {
    const QString editorArea = layout->GetEditorArea();
    // Stored so that a test can check which editor area id the workbench handed out.
    EditorAreaSeen = editorArea;
    layout->AddView("test.left", berry::IPageLayout::LEFT, 0.25f, editorArea);
    layout->GetViewLayout("test.left")->SetCloseable(false);
    layout->AddView("test.right", berry::IPageLayout::RIGHT, 0.6f, editorArea);
    layout->AddView("test.bottom", berry::IPageLayout::BOTTOM, 0.5f, "test.left");
  }
};

class OtherPerspective : public QObject, public berry::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(berry::IPerspectiveFactory)

public:
  void CreateInitialLayout(berry::IPageLayout::Pointer layout) override
  {
    // Used after a perspective switch; it holds only the data manager view, placed above the
    // editor area.
    layout->AddView("org.mitk.views.datamanager", berry::IPageLayout::TOP, 0.3f, layout->GetEditorArea());
  }
};

// Runs its test body once the workbench started; answers PreShutdown from a queue (true
// when empty).
class TestWorkbenchAdvisor : public berry::QtWorkbenchAdvisor
{
public:
  // Called with the running workbench from PostStartup; may be left empty.
  std::function<void(berry::IWorkbench*)> body;
  // One answer is taken from the front per PreShutdown call. For example, {false, false} refuses
  // twice and then allows.
  std::deque<bool> shutdownAnswers;
  int preShutdownCalls = 0;
  bool saveAndRestore = false;
  QString perspective = "test.perspective";

  void Initialize(berry::IWorkbenchConfigurer::Pointer configurer) override
  {
    // The base Initialize runs first, then the field's value is applied.
    berry::QtWorkbenchAdvisor::Initialize(configurer);
    configurer->SetSaveAndRestore(saveAndRestore);
  }
  berry::WorkbenchWindowAdvisor* CreateWorkbenchWindowAdvisor(berry::IWorkbenchWindowConfigurer::Pointer configurer) override
  {
    configurer->SetTitle("Test");
    // The title set here is what the main window shows.
    return new berry::WorkbenchWindowAdvisor(configurer);
  }
  QString GetInitialWindowPerspectiveId() override { return perspective; }
  void PostStartup() override
  {
    if (body)
      body(berry::PlatformUI::GetWorkbench());
    // Closing here is what makes Run return after the body; this Close passes through PreShutdown
    // like any other.
    berry::PlatformUI::GetWorkbench()->Close();
  }
  bool PreShutdown() override
  {
    ++preShutdownCalls;
    // An empty queue allows shutdown, so tests that set no answers close normally.
    if (shutdownAnswers.empty())
      return true;
    const bool answer = shutdownAnswers.front();
    shutdownAnswers.pop_front();
    return answer;
  }
};

// Registers the test classes and declares the test views, perspectives and editor once.
void RegisterTestExtensions();
// Site ids of the page's views, in the order GetViews returns them.
QStringList ViewIds(const berry::IWorkbenchPage::Pointer& page);
