/*
 * Exercises the workbench end to end with GoogleTest. Each fixture test fills a
 * TestWorkbenchAdvisor's body, and Run hands that advisor to PlatformUI, so the workbench starts,
 * runs the body from PostStartup and then closes. SetUp registers the test views, perspectives and
 * editor, clears the default data storage, removes saved "Workbench" settings and turns off clean
 * start, so each test begins from the same point. The checks look at the page, the Qt main
 * window's dock widgets, part listener events, and the storage and selection callbacks recorded by
 * TestView. TestView::Alive then shows whether every view was destroyed when the run ended.
 */
#include "WorkbenchTestHelpers.h"

#include "berryPageLayout.h"
#include "berryWorkbench.h"

#include <berryIQtStyleManager.h>
#include <ctkPluginContext.h>
#include <mitkIDataStorageService.h>
#include <mitkWorkbenchUtil.h>

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QSettings>

#include <gtest/gtest.h>

namespace
{
  class Workbench : public ::testing::Test
  {
  protected:
    // Runs before each test. RegisterTestExtensions does its work only on the first call, so
    // calling it every time adds nothing twice. The settings and clean-start resets undo what
    // LayoutIsSavedAndRestoredWhenAsked leaves behind.
    void SetUp() override
    {
      RegisterTestExtensions();
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
      QSettings().remove("Workbench");
      berry::SetWorkbenchCleanStart(false);
    }

    // Blocks until the workbench closes, which TestWorkbenchAdvisor::PostStartup requests right
    // after the body. The result is the workbench's exit code; these tests expect RETURN_OK or
    // RETURN_RESTART.
    int Run(TestWorkbenchAdvisor& advisor)
    {
      return berry::PlatformUI::CreateAndRunWorkbench(berry::PlatformUI::CreateDisplay(), &advisor);
    }

    // Assumes there is an active window and that its shell control is a QMainWindow; otherwise
    // qobject_cast gives null.
    static QMainWindow* MainWindow(berry::IWorkbench* workbench)
    {
      return qobject_cast<QMainWindow*>(workbench->GetActiveWorkbenchWindow()->GetShell()->GetControl());
    }

    // Gives null when no view with that id is open or its part is not a TestView. Callers
    // dereference the result directly, so they rely on the view being in the current layout.
    static TestView* View(berry::IWorkbenchPage::Pointer page, const QString& id)
    {
      return dynamic_cast<TestView*>(page->FindView(id).get());
    }
  };

  // Logs each part event as "<kind> <part id>" so that tests can compare the exact sequence. It
  // asks for all event types, so no event is filtered out before it reaches the handlers.
  class EventRecorder : public berry::IPartListener
  {
  public:
    QStringList events;
    Events::Types GetPartEventTypes() const override { return Events::ALL; }
    void PartActivated(const berry::IWorkbenchPartReference::Pointer& r) override { events << "activated " + r->GetId(); }
    void PartClosed(const berry::IWorkbenchPartReference::Pointer& r) override { events << "closed " + r->GetId(); }
    void PartOpened(const berry::IWorkbenchPartReference::Pointer& r) override { events << "opened " + r->GetId(); }
    void PartDeactivated(const berry::IWorkbenchPartReference::Pointer& r) override { events << "deactivated " + r->GetId(); }
  };
}

TEST(PageLayout, RecordsPlacementsInOrder)
{
  berry::PageLayout layout("p");
  EXPECT_EQ(layout.GetEditorArea(), berry::IPageLayout::ID_EDITOR_AREA);
  layout.AddView("a", berry::IPageLayout::LEFT, 0.25f, layout.GetEditorArea());
  layout.AddView("b", berry::IPageLayout::BOTTOM, 0.5f, "a");
  // A second AddView for "a" is expected to be ignored: the count stays at two, and placement 0
  // keeps LEFT and 0.25.
  layout.AddView("a", berry::IPageLayout::RIGHT, 0.9f, "b");
  // GetViewLayout hands back the layout object stored in the placement. Making "b" uncloseable
  // therefore shows in placement 1, while "a" stays closeable.
  layout.GetViewLayout("b")->SetCloseable(false);
  EXPECT_EQ(layout.GetViewLayout("c"), nullptr);
  ASSERT_EQ(layout.GetPlacements().size(), 2u);
  EXPECT_EQ(layout.GetPlacements()[0].relationship, berry::IPageLayout::LEFT);
  EXPECT_FLOAT_EQ(layout.GetPlacements()[0].ratio, 0.25f);
  EXPECT_EQ(layout.GetPlacements()[1].refId, "a");
  EXPECT_TRUE(layout.GetPlacements()[0].layout->GetCloseable());
  EXPECT_FALSE(layout.GetPlacements()[1].layout->GetCloseable());
}

TEST_F(Workbench, PerspectivePlacesViewsAroundTheEditorArea)
{
  TestWorkbenchAdvisor advisor;
  advisor.body = [](berry::IWorkbench* workbench) {
    auto page = workbench->GetActiveWorkbenchWindow()->GetActivePage();
    ASSERT_NE(page, nullptr);
    // TestPerspective stored the editor area id it was given, which shows that CreateInitialLayout
    // ran with the standard id.
    EXPECT_EQ(TestPerspective::EditorAreaSeen, berry::IPageLayout::ID_EDITOR_AREA);
    EXPECT_EQ(page->GetPerspective()->GetId(), "test.perspective");
    // The order follows the AddView calls in TestPerspective, not the positions on screen.
    EXPECT_EQ(ViewIds(page), (QStringList{"test.left", "test.right", "test.bottom"}));
    ASSERT_EQ(page->GetEditors().size(), 1);

    QMainWindow* window = MainWindow(workbench);
    EXPECT_EQ(window->windowTitle(), "Test");
    // findChild by object name relies on each view's dock widget being named after its view id.
    auto* left = window->findChild<QDockWidget*>("test.left");
    auto* right = window->findChild<QDockWidget*>("test.right");
    auto* bottom = window->findChild<QDockWidget*>("test.bottom");
    ASSERT_TRUE(left && right && bottom);
    EXPECT_EQ(window->dockWidgetArea(left), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window->dockWidgetArea(right), Qt::RightDockWidgetArea);
    // test.bottom was placed BOTTOM of test.left, not of the editor area. It therefore shares the
    // left dock area, sits below test.left at the same x, and does not get the bottom dock area.
    EXPECT_EQ(window->dockWidgetArea(bottom), Qt::LeftDockWidgetArea);
    EXPECT_GT(bottom->y(), left->y());
    EXPECT_EQ(bottom->x(), left->x());
    const QWidget* editorArea = window->centralWidget();
    EXPECT_LT(left->x(), editorArea->x());
    EXPECT_GT(right->x(), editorArea->x());
    // test.left was made uncloseable in the perspective, and its dock must lack the close feature;
    // test.right keeps the default.
    EXPECT_FALSE(left->features() & QDockWidget::DockWidgetClosable);
    EXPECT_TRUE(right->features() & QDockWidget::DockWidgetClosable);
  };
  EXPECT_EQ(Run(advisor), berry::PlatformUI::RETURN_OK);
  // Every TestView built during the run must have been destroyed by the time Run returns.
  EXPECT_EQ(TestView::Alive, 0);
}

TEST_F(Workbench, ShowViewOpensOrActivatesAndClosingDestroysTheView)
{
  TestWorkbenchAdvisor advisor;
  advisor.body = [](berry::IWorkbench* workbench) {
    auto window = workbench->GetActiveWorkbenchWindow();
    auto page = window->GetActivePage();
    EventRecorder recorder;
    window->GetPartService()->AddPartListener(&recorder);

    auto shown = page->ShowView("org.mitk.views.datamanager");
    ASSERT_NE(shown, nullptr);
    // The data manager view is not in the perspective, so ShowView creates it, makes it the active
    // part and focuses it. The recorder sees this as opened followed by activated.
    EXPECT_EQ(page->GetActivePart(), shown);
    EXPECT_TRUE(View(page, "org.mitk.views.datamanager")->focused);
    EXPECT_EQ(recorder.events, (QStringList{"opened org.mitk.views.datamanager", "activated org.mitk.views.datamanager"}));
    // Showing an open view again returns the same part rather than creating a second one.
    EXPECT_EQ(page->ShowView("org.mitk.views.datamanager"), shown);

    recorder.events.clear();
    EXPECT_EQ(page->ShowView("test.right"), page->FindView("test.right"));
    // For a view that is already open, ShowView only moves activation: there is no opened event,
    // and the previous part is deactivated first.
    EXPECT_EQ(recorder.events, (QStringList{"deactivated org.mitk.views.datamanager", "activated test.right"}));

    // The count is kept so that the failing ShowView calls below can be shown to leave no TestView
    // alive.
    const int alive = TestView::Alive;
    // test.unknown is not declared, and test.broken names a class that was never registered; both
    // give null.
    EXPECT_EQ(page->ShowView("test.unknown"), nullptr);
    EXPECT_EQ(page->ShowView("test.broken"), nullptr);
    EXPECT_EQ(TestView::Alive, alive);

    recorder.events.clear();
    page->HideView(page->FindView("test.right"));
    // Hiding the active view deactivates it before closing it.
    EXPECT_EQ(recorder.events, (QStringList{"deactivated test.right", "closed test.right"}));
    EXPECT_EQ(page->FindView("test.right"), nullptr);
    // The hidden view is destroyed at once, so one view fewer is alive, and its dock widget goes
    // with it.
    EXPECT_EQ(TestView::Alive, alive - 1);
    EXPECT_EQ(MainWindow(workbench)->findChild<QDockWidget*>("test.right"), nullptr);

    // The reset brings back all three perspective views, including the hidden test.right.
    page->ResetPerspective();
    EXPECT_EQ(ViewIds(page), (QStringList{"test.left", "test.right", "test.bottom"}));
    // The recorder lives on this lambda's stack, so it must be removed before the lambda returns.
    window->GetPartService()->RemovePartListener(&recorder);
  };
  Run(advisor);
  EXPECT_EQ(TestView::Alive, 0);
}

TEST_F(Workbench, StorageEventsRaisedInsideAViewsOwnHandlerDoNotReachThatView)
{
  TestWorkbenchAdvisor advisor;
  advisor.body = [](berry::IWorkbench* workbench) {
    auto page = workbench->GetActiveWorkbenchWindow()->GetActivePage();
    // Both views come from the initial perspective; the check below expects them to use the
    // default data storage.
    TestView* acting = View(page, "test.left");
    TestView* watching = View(page, "test.right");
    mitk::DataStorage::Pointer storage = acting->GetDataStorage();
    EXPECT_EQ(storage, mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage());

    // When "source" arrives, the acting view adds "child" under it from inside its own NodeAdded.
    acting->onAdded = [storage](const mitk::DataNode* node) {
      if (node->GetName() != "source")
        return;
      auto child = mitk::DataNode::New();
      child->SetName("child");
      // The callback only receives a const node, while Add is called here with a non-const parent.
      storage->Add(child, const_cast<mitk::DataNode*>(node));
    };
    acting->onRemoved = [storage](const mitk::DataNode* node) {
      if (node->GetName() == "source")
        storage->Remove(storage->GetNamedNode("child"));
    };
    auto source = mitk::DataNode::New();
    source->SetName("source");
    storage->Add(source);
    // The acting view hears only "source". The "child" added during its own handler does not come
    // back to it.
    EXPECT_EQ(acting->added, std::vector<std::string>{"source"});
    // The other view hears the nested addition first, inside the acting view's handler.
    EXPECT_EQ(watching->added, (std::vector<std::string>{"child", "source"}));

    watching->changed.clear();
    // Modified on a node that is already in the storage reaches the views as NodeChanged.
    source->Modified();
    EXPECT_EQ(watching->changed, std::vector<std::string>{"source"});

    storage->Remove(source);
    EXPECT_EQ(acting->removed, std::vector<std::string>{"source"});
    // The watching view hears two removals: "child", removed inside the acting view's handler, and
    // "source".
    EXPECT_EQ(watching->removed.size(), 2u);
    EXPECT_EQ(storage->GetAll()->Size(), 0u);

    // After the handler returned, the view hears the storage again.
    auto later = mitk::DataNode::New();
    later->SetName("later");
    storage->Add(later);
    EXPECT_EQ(acting->added.back(), "later");
  };
  Run(advisor);
}

// A closing view removes its nodes in its destructor; once it stopped node events it hears
// neither the removals nor the selections they cause, while the other views still do.
TEST_F(Workbench, AViewThatStopsNodeEventsInItsDestructorHearsNothingOfItsTeardown)
{
  // The test runs twice, with and without stopping node events before the teardown work. The
  // second case shows that the events would otherwise arrive.
  for (const bool stop : {true, false})
  {
    std::vector<std::string> heardWhileClosing;
    std::vector<std::string> heardByOther;
    TestWorkbenchAdvisor advisor;
    advisor.body = [&](berry::IWorkbench* workbench) {
      auto page = workbench->GetActiveWorkbenchWindow()->GetActivePage();
      TestView* closing = View(page, "test.right");
      TestView* other = View(page, "test.left");
      mitk::DataStorage::Pointer storage = closing->GetDataStorage();
      auto node = mitk::DataNode::New();
      node->SetName("result");
      storage->Add(node);

      // These lambdas capture this iteration's locals by reference. They are used only during Run,
      // which returns before those locals end.
      closing->onRemoved = [&](const mitk::DataNode* removed) { heardWhileClosing.push_back(removed->GetName()); };
      closing->onSelection = [&] { heardWhileClosing.push_back("selection"); };
      other->onRemoved = [&](const mitk::DataNode* removed) { heardByOther.push_back(removed->GetName()); };
      // Runs from ~TestView when HideView destroys test.right. It removes the node and fires an
      // empty data manager selection: a storage event and a selection, both caused during the
      // view's own teardown.
      closing->onDestroy = [&, storage, stop](TestView* self) {
        if (stop)
          self->StopNodeEvents();
        storage->Remove(storage->GetNamedNode("result"));
        View(self->GetSite()->GetPage(), "org.mitk.views.datamanager")->FireNodesSelected({});
        // Further StopNodeEvents calls, after events were already stopped or after the work was
        // done, are part of what the run must get through.
        self->StopNodeEvents();
        self->StopNodeEvents();
      };
      // The data manager view must be open because onDestroy fires the selection from it.
      page->ShowView("org.mitk.views.datamanager");
      page->HideView(page->FindView("test.right"));
      // The removal in the destructor has already run when HideView returns.
      EXPECT_EQ(storage->GetAll()->Size(), 0u);
    };
    Run(advisor);
    // Placed after Run, so the case label is attached only to the checks below.
    SCOPED_TRACE(stop ? "stopped first" : "not stopped");
    EXPECT_EQ(heardByOther, std::vector<std::string>{"result"});
    if (stop)
      EXPECT_TRUE(heardWhileClosing.empty());
    else
      EXPECT_EQ(heardWhileClosing, (std::vector<std::string>{"result", "selection"}));
  }
}

TEST_F(Workbench, NodeSelectionsReachTheOtherViewsInSelectionOrder)
{
  TestWorkbenchAdvisor advisor;
  advisor.body = [](berry::IWorkbench* workbench) {
    auto page = workbench->GetActiveWorkbenchWindow()->GetActivePage();
    page->ShowView("org.mitk.views.datamanager");
    TestView* manager = View(page, "org.mitk.views.datamanager");
    TestView* other = View(page, "test.left");
    auto first = mitk::DataNode::New();
    first->SetName("first");
    auto second = mitk::DataNode::New();
    second->SetName("second");

    // The nodes are passed in second, first order and must arrive in that same order.
    manager->FireNodesSelected({second, first});
    ASSERT_EQ(other->selections.size(), 1u);
    EXPECT_EQ(other->selections[0], (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(other->selectionSource, "org.mitk.views.datamanager");
    // The view that fires a selection does not receive it.
    EXPECT_TRUE(manager->selections.empty());
    // GetDataManagerSelection returns these nodes because they came from the view whose id is
    // org.mitk.views.datamanager.
    ASSERT_EQ(other->GetDataManagerSelection().size(), 2);
    EXPECT_EQ(other->GetDataManagerSelection()[0], second);

    // An empty selection is still delivered as an entry of its own.
    manager->FireNodesSelected({});
    ASSERT_EQ(other->selections.size(), 2u);
    EXPECT_TRUE(other->selections[1].empty());

    // A selection of another view is passed on but is not the data manager's.
    View(page, "test.right")->FireNodesSelected({first});
    EXPECT_EQ(other->selectionSource, "test.right");
    EXPECT_TRUE(other->GetDataManagerSelection().isEmpty());
  };
  Run(advisor);
}

TEST_F(Workbench, PreShutdownFalseKeepsTheWorkbenchRunning)
{
  TestWorkbenchAdvisor advisor;
  // Trace of the answers: the body's Close gets false, closing the main window gets the second
  // false, and the Close in PostStartup finds the queue empty and gets true. That makes three
  // calls in all.
  advisor.shutdownAnswers = {false, false};
  advisor.body = [&advisor](berry::IWorkbench* workbench) {
    QMainWindow* window = MainWindow(workbench);
    EXPECT_FALSE(workbench->Close());
    EXPECT_FALSE(workbench->IsClosing());
    // Closing the Qt window also goes through PreShutdown, and the refusal keeps the window shown.
    window->close();
    EXPECT_EQ(advisor.preShutdownCalls, 2);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(workbench->IsClosing());
  };
  EXPECT_EQ(Run(advisor), berry::PlatformUI::RETURN_OK);
  EXPECT_EQ(advisor.preShutdownCalls, 3);
  // Once Run has returned, PlatformUI no longer hands out a workbench.
  EXPECT_EQ(berry::PlatformUI::GetWorkbench(), nullptr);

  TestWorkbenchAdvisor restarting;
  // Restart from inside the body makes Run return RETURN_RESTART instead of RETURN_OK.
  restarting.body = [](berry::IWorkbench* workbench) { EXPECT_TRUE(workbench->Restart()); };
  EXPECT_EQ(Run(restarting), berry::PlatformUI::RETURN_RESTART);
}

TEST_F(Workbench, LayoutIsSavedAndRestoredWhenAsked)
{
  // SetUp runs once for this whole test, so what one run saves is still there for the next run.
  TestWorkbenchAdvisor first;
  first.saveAndRestore = true;
  first.body = [](berry::IWorkbench* workbench) {
    auto page = workbench->GetActiveWorkbenchWindow()->GetActivePage();
    page->HideView(page->FindView("test.right"));
    page->ShowView("org.mitk.views.datamanager");
  };
  Run(first);

  TestWorkbenchAdvisor second;
  second.saveAndRestore = true;
  second.body = [](berry::IWorkbench* workbench) {
    auto page = workbench->GetActiveWorkbenchWindow()->GetActivePage();
    EXPECT_EQ(page->GetPerspective()->GetId(), "test.perspective");
    // The hidden test.right stays gone, and the data manager view comes back after the views that
    // were restored from the perspective.
    EXPECT_EQ(ViewIds(page), (QStringList{"test.left", "test.bottom", "org.mitk.views.datamanager"}));
    // The perspective switch is what the third run must find restored.
    workbench->ShowPerspective("test.other", workbench->GetActiveWorkbenchWindow());
  };
  Run(second);

  TestWorkbenchAdvisor third;
  third.saveAndRestore = true;
  third.body = [](berry::IWorkbench* workbench) {
    auto page = workbench->GetActiveWorkbenchWindow()->GetActivePage();
    EXPECT_EQ(page->GetPerspective()->GetId(), "test.other");
    EXPECT_EQ(ViewIds(page), QStringList{"org.mitk.views.datamanager"});
  };
  Run(third);

  // Without save-and-restore, or with a clean start, the initial perspective comes back.
  for (bool clean : {false, true})
  {
    // In the first pass save-and-restore is off. In the second it is on, but clean start is set.
    // In both passes the test.other layout saved earlier must be ignored.
    TestWorkbenchAdvisor fresh;
    fresh.saveAndRestore = clean;
    berry::SetWorkbenchCleanStart(clean);
    fresh.body = [](berry::IWorkbench* workbench) {
      auto page = workbench->GetActiveWorkbenchWindow()->GetActivePage();
      EXPECT_EQ(ViewIds(page), (QStringList{"test.left", "test.right", "test.bottom"}));
    };
    Run(fresh);
  }
}

TEST_F(Workbench, RenderWindowPartLookupWithStrategies)
{
  TestWorkbenchAdvisor advisor;
  advisor.body = [](berry::IWorkbench* workbench) {
    auto page = workbench->GetActiveWorkbenchWindow()->GetActivePage();
    TestView* view = View(page, "test.left");
    auto editor = page->GetEditors().front();
    // With an editor open, the view finds it as its render window part, since TestEditor is a
    // QmitkAbstractRenderEditor.
    EXPECT_EQ(view->GetRenderWindowPart(), dynamic_cast<mitk::IRenderWindowPart*>(editor.get()));
    EXPECT_EQ(dynamic_cast<TestEditor*>(editor.get())->GetDataStorage(),
              mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage());

    page->ShowView("test.right");
    // The ACTIVATE strategy is expected to make the editor the active part again after test.right
    // took activation.
    view->GetRenderWindowPart(mitk::WorkbenchUtil::ACTIVATE);
    EXPECT_EQ(page->GetActivePart(), editor);

    // With no editor left, the plain lookup gives null, while the OPEN strategy opens a new one,
    // bringing the count back to one.
    page->CloseEditor(editor, false);
    EXPECT_EQ(view->GetRenderWindowPart(), nullptr);
    auto* reopened = view->GetRenderWindowPart(mitk::WorkbenchUtil::OPEN);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(page->GetEditors().size(), 1);
  };
  Run(advisor);
}

TEST_F(Workbench, StyleManagerServiceWhileTheWorkbenchRuns)
{
  TestWorkbenchAdvisor advisor;
  advisor.body = [](berry::IWorkbench*) {
    // A context with no plug-in behind it; the test expects the style manager service to be
    // reachable through it while the workbench runs.
    ctkPluginContext context(nullptr);
    auto reference = context.getServiceReference("org.blueberry.service.IQtStyleManager");
    auto* styles = context.getService<berry::IQtStyleManager>(reference);
    ASSERT_NE(styles, nullptr);
    EXPECT_TRUE(styles->SetStyle(":/org.blueberry.ui.qt/lightstyle.qss"));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    const QString sheet = qApp->styleSheet();
    // A missing file is refused and leaves both the applied sheet and the reported style
    // unchanged.
    EXPECT_FALSE(styles->SetStyle(":/no/such.qss"));
    EXPECT_EQ(qApp->styleSheet(), sheet);
    EXPECT_EQ(styles->GetStyle(), ":/org.blueberry.ui.qt/lightstyle.qss");
  };
  Run(advisor);
  ctkPluginContext context(nullptr);
  // Once the workbench has stopped, the service is no longer found.
  EXPECT_FALSE(context.getServiceReference("org.blueberry.service.IQtStyleManager"));
  // Clears the sheet so that later tests start without a style.
  qApp->setStyleSheet(QString());
}

TEST_F(Workbench, DepartmentLogoPreferenceNeedsAnExistingFile)
{
  // A stylesheet resource serves only as a file that exists.
  EXPECT_TRUE(mitk::WorkbenchUtil::SetDepartmentLogoPreference(":/org.blueberry.ui.qt/lightstyle.qss", nullptr));
  EXPECT_EQ(mitk::WorkbenchUtil::GetDepartmentLogoPreference(), ":/org.blueberry.ui.qt/lightstyle.qss");
  // A path that does not exist is refused, and the earlier value stays.
  EXPECT_FALSE(mitk::WorkbenchUtil::SetDepartmentLogoPreference(":/no/logo.png", nullptr));
  EXPECT_EQ(mitk::WorkbenchUtil::GetDepartmentLogoPreference(), ":/org.blueberry.ui.qt/lightstyle.qss");
}

int main(int argc, char** argv)
{
  // Both names are set before QApplication is created, so the default-constructed QSettings in
  // SetUp refers to a fixed place.
  QApplication::setOrganizationName("AxonelTests");
  QApplication::setApplicationName("WorkbenchTests");
  // The QApplication must exist before any test creates widgets, and it lives for the whole test
  // run.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
