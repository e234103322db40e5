/*
 * Exercises the data manager view inside a test workbench. A plugin contribution declares context
 * menu entries for three node descriptors, and small action classes record every call they get
 * into shared globals. Each test adds nodes to the default storage, selects them, and checks
 * either the outline of the context menu or what the entries ran. The fixture adds the
 * contribution, the extension types and the descriptors before the view is made, and takes them
 * all away in TearDown. The globals are cleared in SetUp, so each test starts from the same
 * registry and an empty record.
 */
#include <QmitkDataManagerView.h>
#include <mitkIContextMenuAction.h>

#include <QmitkDataStorageTreeModel.h>
#include <QmitkNodeDescriptorManager.h>
#include <berryExtensionType.h>
#include <berryPlatform.h>
#include <berryTestingWorkbench.h>
#include <mitkDataNodeSelection.h>
#include <mitkIDataStorageService.h>
#include <mitkIPreferences.h>
#include <mitkLog.h>
#include <mitkNodePredicateDataType.h>
#include <mitkNodePredicateProperty.h>
#include <mitkRenderingManager.h>
#include <mitkStringProperty.h>
#include <mitkSurface.h>
#include <mitkTestingData.h>
#include <QmitkTestingWorkbench.h>

#include <QApplication>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include <itkCommand.h>

#include <gtest/gtest.h>

namespace
{
  // Contributor id under which SetUp adds the XML and by which TearDown removes it again.
  const char* const Contributor = "org.test.datamanager";
  // TestCategory1 and TestCategory2 both match nodes whose category is "Tracts", and TestSurface
  // matches surfaces. SetUp adds no descriptor named "Unknown", yet the tests expect its entry for
  // every selection. "Broken" names a class that is never registered, and "Plain object" names one
  // that does not implement the action interface.
  const char* const PluginXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plugin>
  <extension point="org.mitk.gui.qt.datamanager.contextMenuActions">
    <subMenu label="Coloring" icon="resources/Coloring.png"/>
    <contextMenuAction nodeDescriptorName="TestCategory1" label="Save all" class="RecordingAction"
                       condition="HasChildren" where="both" when="hover" DnD="false" idx="2"/>
    <contextMenuAction nodeDescriptorName="TestCategory2" label="Local Coloring" class="RecordingAction"
                       subMenu="Coloring" condition="HasChildren"/>
    <contextMenuAction nodeDescriptorName="TestSurface" label="Locate" class="RecordingAction"/>
    <contextMenuAction nodeDescriptorName="TestCategory2" label="Uniform Coloring" class="RecordingAction"
                       subMenu="Coloring"/>
    <contextMenuAction nodeDescriptorName="Unknown" label="Toggle" class="RecordingAction"/>
    <contextMenuAction nodeDescriptorName="TestCategory1" label="Create" class="RecordingAction"
                       where="both" when="always" DnD="false" idx="3"/>
    <contextMenuAction nodeDescriptorName="TestSurface" label="Broken" class="NotRegisteredAction"/>
    <contextMenuAction nodeDescriptorName="TestSurface" label="Plain object" class="PlainObject"/>
    <contextMenuAction nodeDescriptorName="TestSurface" label="Long work" class="ProgressAction"
                       subMenu="Coloring"/>
    <contextMenuAction nodeDescriptorName="TestSurface" label="Failing" class="FailingAction"/>
  </extension>
</plugin>
)";

  // Names of the calls made on any action, in the order they happen; shared by all action objects.
  std::vector<std::string> g_Calls;
  // Nodes handed to the last Run, so a test can check both their set and their order.
  QList<mitk::DataNode::Pointer> g_RunNodes;
  // Number of RecordingAction objects made, FailingAction included since it derives from it; used
  // to check that each entry makes its object only once.
  int g_Instances = 0;

  // Action that records every interface call. The setters note whether they got the default
  // storage and a data manager view; a wrong argument shows up as "(other)" in g_Calls.
  class RecordingAction : public QObject, public mitk::IContextMenuAction
  {
    Q_OBJECT
    Q_INTERFACES(mitk::IContextMenuAction)

  public:
    RecordingAction() { ++g_Instances; }
    void Run(const QList<mitk::DataNode::Pointer>& nodes) override
    {
      g_Calls.push_back("Run");
      g_RunNodes = nodes;
      where = property("where").toString();
      // The declared attributes arrive as dynamic properties of the object. They are copied into
      // statics because the test cannot reach the instance the view made.
      idx = property("idx").toString();
    }
    void SetDataStorage(mitk::DataStorage* storage) override
    {
      // Compares pointers with the storage that SetUp read from the same service.
      g_Calls.push_back(storage == mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage().GetPointer()
                          ? "SetDataStorage"
                          : "SetDataStorage(other)");
    }
    // A true argument is recorded with "(true)", so the expected sequence in the tests shows that
    // the view passes false to both setters.
    void SetSmoothed(bool smoothed) override { g_Calls.push_back(smoothed ? "SetSmoothed(true)" : "SetSmoothed"); }
    void SetDecimated(bool decimated) override
    {
      g_Calls.push_back(decimated ? "SetDecimated(true)" : "SetDecimated");
    }
    void SetFunctionality(berry::QtViewPart* part) override
    {
      // Any part that is not a QmitkDataManagerView is recorded as "(other)".
      g_Calls.push_back(dynamic_cast<QmitkDataManagerView*>(part) ? "SetFunctionality" : "SetFunctionality(other)");
    }
    static QString where;
    static QString idx;
  };
  QString RecordingAction::where;
  QString RecordingAction::idx;

  // Shows progress as a long entry does: the event loop runs between its steps.
  class ProgressAction : public QObject, public mitk::IContextMenuAction
  {
    Q_OBJECT
    Q_INTERFACES(mitk::IContextMenuAction)

  public:
    // Counts the menus still visible when Run starts, then runs the event loop 20 times without
    // user input, as a progress dialog would. The test expects the count to be zero, because the
    // view should only start the entry after its menus have closed.
    void Run(const QList<mitk::DataNode::Pointer>& nodes) override
    {
      menusOpenDuringRun = 0;
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(widget) && widget->isVisible())
          ++menusOpenDuringRun;
      for (int step = 0; step < 20; ++step)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      g_Calls.push_back("Run");
      g_RunNodes = nodes;
    }
    void SetDataStorage(mitk::DataStorage*) override {}
    void SetSmoothed(bool) override {}
    void SetDecimated(bool) override {}
    void SetFunctionality(berry::QtViewPart*) override {}
    static int menusOpenDuringRun;
  };
  // Starts at -1, so a test can tell "never ran" apart from "ran while no menu was open".
  int ProgressAction::menusOpenDuringRun = -1;

  // Inherits the recording setters and the instance count, but its Run throws; the view is
  // expected to show the exception text to the user and log one error.
  class FailingAction : public RecordingAction
  {
    Q_OBJECT

  public:
    void Run(const QList<mitk::DataNode::Pointer>&) override { throw std::runtime_error("no room left"); }
  };

  // Registered under a class name, but it is no IContextMenuAction, so the view cannot use it as
  // an action.
  class PlainObject : public QObject
  {
    Q_OBJECT
  };

  // "label" for actions, "label[...]" for sub-menus, separators left out.
  QStringList Outline(const QMenu* menu)
  {
    // Recurses into sub-menus. For example, a menu holding "Remove", a separator and a "Coloring"
    // sub-menu with "A" and "B" gives {"Remove", "Coloring[A,B]"}.
    QStringList items;
    for (QAction* action : menu->actions())
    {
      if (action->isSeparator())
        continue;
      if (action->menu())
        items << action->text() + "[" + Outline(action->menu()).join(",") + "]";
      else
        items << action->text();
    }
    return items;
  }

  // Depth first in menu order: the first action with the text wins, even inside a sub-menu, and
  // nullptr is returned when none has it.
  QAction* FindAction(const QMenu* menu, const QString& text)
  {
    for (QAction* action : menu->actions())
    {
      if (action->text() == text)
        return action;
      if (action->menu())
        if (QAction* inner = FindAction(action->menu(), text))
          return inner;
    }
    return nullptr;
  }

  // Fixture that gives each test a fresh view in a test window, together with the descriptors and
  // the contribution it reads its entries from.
  class DataManagerView : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
      // The actions' SetDataStorage compares against this same default storage.
      storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
      QString error;
      // A failing ASSERT ends SetUp early, and the error text of the registry is printed.
      ASSERT_TRUE(berry::Platform::GetExtensionRegistry()->AddContribution(PluginXml, Contributor, &error))
        << error.toStdString();
      // The names match the class attributes of the XML. NotRegisteredAction is left out on
      // purpose, for the "Broken" entry.
      berry::registerExtensionType<RecordingAction>("RecordingAction");
      berry::registerExtensionType<PlainObject>("PlainObject");
      berry::registerExtensionType<ProgressAction>("ProgressAction");
      berry::registerExtensionType<FailingAction>("FailingAction");
      auto* manager = QmitkNodeDescriptorManager::GetInstance();
      // Both category descriptors share one predicate, so a single Tracts node matches two
      // descriptors at once.
      auto category = mitk::NodePredicateProperty::New("category", mitk::StringProperty::New("Tracts"));
      for (const char* name : {"TestCategory1", "TestCategory2"})
        descriptors.push_back(new QmitkNodeDescriptor(name, QString(), category, nullptr));
      descriptors.push_back(
        new QmitkNodeDescriptor("TestSurface", QString(), mitk::NodePredicateDataType::New("Surface"), nullptr));
      // The manager only gets the pointers; TearDown removes them from it and then deletes them.
      for (auto* d : descriptors)
        manager->AddDescriptor(d);
      g_Calls.clear();
      g_RunNodes.clear();
      g_Instances = 0;

      // The view is added to the window before CreatePartControl, so its selection reaches the
      // window's selection service.
      window = berry::test::MakeWindow();
      view = std::make_shared<QmitkDataManagerView>();
      berry::test::AddView(view, QmitkDataManagerView::VIEW_ID, window);
      // Like the workbench, hand over a container that has its layout already.
      parent.setLayout(new QVBoxLayout);
      parent.resize(300, 400);
      // Built last, once the container has its layout and size, which the first test measures
      // against.
      view->CreatePartControl(&parent);
    }

    void TearDown() override
    {
      // The view is released first, while the descriptors, the contribution and the types it was
      // built from still exist.
      view.reset();
      for (auto* d : descriptors)
      {
        QmitkNodeDescriptorManager::GetInstance()->RemoveDescriptor(d);
        delete d;
      }
      berry::Platform::GetExtensionRegistry()->RemoveContributions(Contributor);
      berry::ExtensionType::unregisterType("RecordingAction");
      berry::ExtensionType::unregisterType("PlainObject");
      berry::ExtensionType::unregisterType("ProgressAction");
      berry::ExtensionType::unregisterType("FailingAction");
      // Clears the preference node that RemoveHonoursTheGlobalReinitPreference writes, so later
      // tests see it unset.
      mitk::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("/org.mitk.views.datamanager")->Clear();
    }

    // A node without data that has only the category property, so it matches both category
    // descriptors and not TestSurface.
    mitk::DataNode::Pointer AddCategory(const char* name)
    {
      auto node = mitk::test::MakeNode(nullptr, name);
      node->SetStringProperty("category", "Tracts");
      storage->Add(node);
      return node;
    }

    // With a parent node the surface is added as its derivation, which gives the tree a child row.
    mitk::DataNode::Pointer AddSurface(const char* name, mitk::DataNode* parentNode = nullptr)
    {
      auto node = mitk::test::MakeNode(mitk::Surface::New(), name);
      storage->Add(node, parentNode);
      return node;
    }

    // The caller owns the menu the view makes; the unique_ptr deletes it after each check.
    std::unique_ptr<QMenu> Menu() { return std::unique_ptr<QMenu>(view->CreateContextMenu()); }

    // Fields are destroyed in reverse order, so the container goes first, after TearDown has
    // already released the view.
    mitk::DataStorage::Pointer storage;
    std::vector<QmitkNodeDescriptor*> descriptors;
    std::shared_ptr<berry::test::Window> window;
    std::shared_ptr<QmitkDataManagerView> view;
    QWidget parent;
  };
}

TEST_F(DataManagerView, TreeFillsTheContainerAndShowsTheStorage)
{
  auto a = AddSurface("a");
  AddSurface("b", a);
  parent.show();
  QApplication::processEvents();
  // The layout's margins leave the tree a little less than the container's 300 by 400.
  EXPECT_GT(view->GetTreeView()->width(), 250);
  EXPECT_GT(view->GetTreeView()->height(), 350);
  // The derived node counts as well: two nodes in all.
  EXPECT_EQ(view->GetModel()->GetNodes().size(), 2u);
  // Derived rows are in sight.
  EXPECT_TRUE(view->GetTreeView()->isExpanded(view->GetModel()->GetIndex(a)));
}

TEST_F(DataManagerView, ContextMenuOfANodeMatchingTwoDescriptors)
{
  auto tracts = AddCategory("Tracts");
  auto surface = AddSurface("surface");

  // Without children the "HasChildren" entries are missing, and so is the sub-menu entry.
  view->SetSelectedNodes({tracts});
  // With no child, the condition "HasChildren" drops "Save all" and "Local Coloring". The Coloring
  // sub-menu then shows only "Uniform Coloring".
  EXPECT_EQ(Outline(Menu().get()), QStringList({"Remove", "Coloring[Uniform Coloring]", "Toggle", "Create"}));

  // With a child: the entries of both descriptors, the coloring ones grouped in their
  // sub-menu at the place of its first entry, in declaration order.
  AddSurface("bundle", tracts);
  auto menu = Menu();
  // "Save all" comes from TestCategory1 and the coloring entries from TestCategory2. The sub-menu
  // sits where its first entry, "Local Coloring", would be.
  EXPECT_EQ(Outline(menu.get()),
            QStringList({"Remove", "Save all", "Coloring[Local Coloring,Uniform Coloring]", "Toggle", "Create"}));
  QAction* create = FindAction(menu.get(), "Create");
  ASSERT_NE(create, nullptr);
  // Every attribute of the declaration shows up as a string property of the QAction; an attribute
  // that is not declared gives an invalid property.
  EXPECT_EQ(create->property("where").toString(), "both");
  EXPECT_EQ(create->property("when").toString(), "always");
  EXPECT_EQ(create->property("DnD").toString(), "false");
  EXPECT_EQ(create->property("idx").toString(), "3");
  EXPECT_FALSE(create->property("condition").isValid());
  EXPECT_EQ(FindAction(menu.get(), "Save all")->property("condition").toString(), "HasChildren");

  // A surface gets its own entries and the ones of "Unknown".
  view->SetSelectedNodes({surface});
  // "Broken" and "Plain object" are still listed; their classes only fail when the entry is run.
  EXPECT_EQ(Outline(Menu().get()),
            QStringList({"Remove", "Locate", "Toggle", "Broken", "Plain object", "Coloring[Long work]", "Failing"}));

  // Several nodes: only entries whose descriptor matches every one of them.
  view->SetSelectedNodes({tracts, surface});
  // Only "Remove" and the "Unknown" entry "Toggle" are offered for both a Tracts node and a
  // surface.
  EXPECT_EQ(Outline(Menu().get()), QStringList({"Remove", "Toggle"}));

  // Nothing selected, nothing offered.
  view->SetSelectedNodes({});
  EXPECT_TRUE(Menu()->isEmpty());
}

TEST_F(DataManagerView, RightClickPopsUpTheMenuOnlyWithASelection)
{
  auto surface = AddSurface("surface");
  parent.show();
  QApplication::processEvents();
  // Counts the visible menus and closes them, so each call leaves no popup behind for the next
  // one.
  auto popups = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
      {
        ++count;
        menu->close();
      }
    QApplication::processEvents();
    return count;
  };
  // The signal is emitted directly, as a right click would, at a point inside the tree.
  emit view->GetTreeView()->customContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(popups(), 0);
  view->SetSelectedNodes({surface});
  emit view->GetTreeView()->customContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(popups(), 1);
}

// A right click and a click on the entry of a sub-menu, as a user does: the entry runs once the
// menus have closed, so that the event loop it runs (progress) cannot take its menu away while
// the menu is still handling the click.
TEST_F(DataManagerView, AnEntryClickedInASubMenuRunsAfterTheMenusClosed)
{
  auto surface = AddSurface("surface");
  parent.show();
  // Three rounds show that opening the menu and running an entry can be repeated with the same
  // result.
  for (int round = 0; round < 3; ++round)
  {
    g_Calls.clear();
    ProgressAction::menusOpenDuringRun = -1;
    // Returns false when the menu does not offer the entry, as checked below for "Save all" on a
    // surface.
    ASSERT_TRUE(QmitkTesting::RunContextMenuEntry(view.get(), {surface}, "Long work"));
    EXPECT_EQ(g_Calls, std::vector<std::string>{"Run"});
    EXPECT_EQ(g_RunNodes, QList<mitk::DataNode::Pointer>({surface}));
    EXPECT_EQ(ProgressAction::menusOpenDuringRun, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  // An entry the menu does not offer runs nothing and leaves no menu open.
  g_Calls.clear();
  EXPECT_FALSE(QmitkTesting::RunContextMenuEntry(view.get(), {surface}, "Save all"));
  EXPECT_TRUE(g_Calls.empty());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  // "Remove" too runs from the event loop.
  ASSERT_TRUE(QmitkTesting::RunContextMenuEntry(view.get(), {surface}, "Remove"));
  EXPECT_FALSE(storage->Exists(surface));
}

TEST_F(DataManagerView, AnEntryThatFailsIsToldToTheUser)
{
  auto surface = AddSurface("surface");
  parent.show();
  mitk::ScopedLogCapture capture;
  QmitkTesting::MessageBoxAnswerer answerer;
  ASSERT_TRUE(QmitkTesting::RunContextMenuEntry(view.get(), {surface}, "Failing"));
  // The box names the entry label, repeats it in quotes, and adds the text of the exception.
  EXPECT_EQ(answerer.Texts(), std::vector<std::string>{"Failing: \"Failing\" failed: no room left"});
  ASSERT_EQ(capture.Lines(mitk::LogLevel::Error).size(), 1u);
}

TEST_F(DataManagerView, ActionsAreCalledInOrderWithTheNodesInSelectionOrder)
{
  auto a = AddSurface("a");
  auto b = AddSurface("b");
  auto c = AddSurface("c");

  // Selecting with the selection model keeps the order of the clicks, not of the rows.
  QItemSelectionModel* selection = view->GetTreeView()->selectionModel();
  // c, a and b are selected in this click order, which differs from their row order a, b, c.
  selection->select(view->GetModel()->GetIndex(c), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(view->GetModel()->GetIndex(a), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(view->GetModel()->GetIndex(b), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(view->GetSelectedNodes(), QList<mitk::DataNode::Pointer>({c, a, b}));
  // Deselecting a and then selecting it again moves it to the end: c, b, a.
  selection->select(view->GetModel()->GetIndex(a), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  selection->select(view->GetModel()->GetIndex(a), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(view->GetSelectedNodes(), QList<mitk::DataNode::Pointer>({c, b, a}));

  parent.show();
  ASSERT_TRUE(QmitkTesting::RunContextMenuEntry(view.get(), view->GetSelectedNodes(), "Toggle"));
  // The four setters come before Run, in this order, each time an entry runs.
  const std::vector<std::string> expected{"SetDataStorage", "SetSmoothed", "SetDecimated", "SetFunctionality", "Run"};
  EXPECT_EQ(g_Calls, expected);
  EXPECT_EQ(g_RunNodes, QList<mitk::DataNode::Pointer>({c, b, a}));

  // The object of an entry is made once and keeps the declared attributes.
  g_Calls.clear();
  ASSERT_TRUE(QmitkTesting::RunContextMenuEntry(view.get(), {b}, "Toggle"));
  EXPECT_EQ(g_Calls, expected);
  EXPECT_EQ(g_RunNodes, QList<mitk::DataNode::Pointer>({b}));
  // Toggle ran twice but made its object once.
  EXPECT_EQ(g_Instances, 1);
  auto t = AddCategory("t");
  AddSurface("child", t);
  ASSERT_TRUE(QmitkTesting::RunContextMenuEntry(view.get(), {t}, "Save all"));
  // "Save all" is another entry, so it makes a second object, which keeps its own declared
  // attributes.
  EXPECT_EQ(g_Instances, 2);
  EXPECT_EQ(RecordingAction::where, "both");
  EXPECT_EQ(RecordingAction::idx, "2");
}

// Failing to make an entry's object logs an error and runs nothing, yet the entry counts as found.
TEST_F(DataManagerView, EntriesWhoseClassCannotBeMadeOnlyLogAnError)
{
  auto surface = AddSurface("surface");
  parent.show();
  mitk::ScopedLogCapture capture;
  EXPECT_TRUE(QmitkTesting::RunContextMenuEntry(view.get(), {surface}, "Broken"));
  EXPECT_TRUE(QmitkTesting::RunContextMenuEntry(view.get(), {surface}, "Plain object"));
  EXPECT_TRUE(g_Calls.empty());
  const auto errors = capture.Lines(mitk::LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  // The first error names the unregistered class; the second says the object is no action.
  EXPECT_NE(errors[0].find("NotRegisteredAction"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("is not a context menu action"), std::string::npos) << errors[1];
}

TEST_F(DataManagerView, SelectionIsPublishedToOtherViewsInSelectionOrder)
{
  auto a = AddSurface("a");
  auto b = AddSurface("b");
  view->SetSelectedNodes({b, a});
  auto published = std::dynamic_pointer_cast<const mitk::DataNodeSelection>(
    window->m_SelectionService.GetSelection(QmitkDataManagerView::VIEW_ID));
  ASSERT_TRUE(published);
  EXPECT_EQ(published->GetSelectedDataNodes(), QList<mitk::DataNode::Pointer>({b, a}));

  // A removed node leaves the published selection.
  storage->Remove(b);
  published = std::dynamic_pointer_cast<const mitk::DataNodeSelection>(
    window->m_SelectionService.GetSelection(QmitkDataManagerView::VIEW_ID));
  EXPECT_EQ(published->GetSelectedDataNodes(), QList<mitk::DataNode::Pointer>({a}));
  EXPECT_EQ(view->GetSelectedNodes(), QList<mitk::DataNode::Pointer>({a}));
}

TEST_F(DataManagerView, RemoveHonoursTheGlobalReinitPreference)
{
  // Counts RenderingManagerViewsInitializedEvent through a C-style ITK command, with the counter
  // passed as client data.
  int initialized = 0;
  auto counter = itk::CStyleCommand::New();
  counter->SetClientData(&initialized);
  counter->SetCallback([](itk::Object*, const itk::EventObject&, void* data) { ++*static_cast<int*>(data); });
  auto* rendering = mitk::RenderingManager::GetInstance();
  const auto tag = rendering->AddObserver(mitk::RenderingManagerViewsInitializedEvent(), counter);
  auto* preferences =
    mitk::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("/org.mitk.views.datamanager");

  struct Case
  {
    const char* value; // null: preference not set
    int reinits;
  };
  // Each case gives the preference value, or null for unset, and the number of global reinits
  // expected.
  for (const Case& c : {Case{nullptr, 0}, Case{"false", 0}, Case{"true", 1}})
  {
    preferences->Clear();
    if (c.value)
      preferences->PutBool("Call global reinit if node is deleted", std::string(c.value) == "true");
    auto keep = AddSurface("keep");
    auto parentNode = AddSurface("parent");
    auto child = AddSurface("child", parentNode);
    auto other = AddSurface("other");
    // The selected parent has a child that is not selected; the test expects only the selected
    // nodes to go.
    view->SetSelectedNodes({other, parentNode});
    initialized = 0;
    view->RemoveSelectedNodes();
    EXPECT_EQ(initialized, c.reinits) << (c.value ? c.value : "unset");
    EXPECT_FALSE(storage->Exists(other));
    EXPECT_FALSE(storage->Exists(parentNode));
    EXPECT_TRUE(storage->Exists(child));
    EXPECT_TRUE(storage->Exists(keep));
    EXPECT_TRUE(view->GetSelectedNodes().isEmpty());
    // The nodes that remain are removed, so the next round starts again from four new nodes.
    storage->Remove(child);
    storage->Remove(keep);
  }
  // The observer is removed, so the lambda does not outlive the counter on the stack.
  rendering->RemoveObserver(tag);
}

#include "QmitkDataManagerViewTest.moc"
