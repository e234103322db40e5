/*
 * Tests the CommonView base through RecordingView, a subclass that records the node names passed
 * to NodeAdded and each selection passed to DMSelectionChanged. The fixture points every test at
 * the default data storage, which the tests fill before CallNodeAddedOnAllNodes replays it. The
 * geometry test makes named base renderers so that Reinit, GlobalReinit and IsReinited have a 3D
 * window to work on. The remaining tests check what the base returns with no workbench around it,
 * what its constructor writes into the editor preferences, and the plug-in's manifest,
 * registrations and resources once the plug-in framework starts.
 */
#include <CommonView.h>

#include <QmitkStdMultiWidgetEditor.h>
#include <berryTestingWorkbench.h>
#include <QmitkTestingWorkbench.h>
#include <berryExtensionType.h>
#include <ctkPluginFramework.h>
#include <mitkBaseRenderer.h>
#include <mitkIDataStorageService.h>
#include <mitkIPreferences.h>
#include <mitkProportionalTimeGeometry.h>
#include <mitkRenderingManager.h>
#include <mitkSurface.h>
#include <mitkTestingVtkData.h>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  // A product view that records what the base hands it.
  class RecordingView : public CommonView
  {
  public:
    // Names in the order NodeAdded was called, one entry per call.
    std::vector<std::string> added;
    // One list of names per DMSelectionChanged call, in call order; an empty selection still adds
    // an empty list.
    std::vector<std::vector<std::string>> selections;

    using CommonView::m_DataManager;
    using CommonView::OnSelectionChanged;

  protected:
    // Stores the parent and builds no controls, so these tests need no widgets.
    void CreateQtPartControl(QWidget* parent) override { m_Parent = parent; }
    void NodeAdded(const mitk::DataNode* node) override { added.push_back(node->GetName()); }
    void DMSelectionChanged(QList<mitk::DataNode::Pointer> nodes) override
    {
      std::vector<std::string> names;
      for (const auto& node : nodes)
        names.push_back(node->GetName());
      selections.push_back(names);
    }
  };

  // Without data the node stays empty, which is how the geometry test makes a node that IsReinited
  // must reject.
  mitk::DataNode::Pointer NamedNode(const char* name, mitk::BaseData* data = nullptr)
  {
    auto node = mitk::DataNode::New();
    node->SetName(name);
    if (data)
      node->SetData(data);
    return node;
  }

  // A cube with size voxels per side, spacing 1 and corner at (origin, origin, origin), every
  // voxel 1. Box(4, 0) and Box(6, 10) do not overlap, so their geometries differ.
  mitk::Image::Pointer Box(int size, double origin)
  {
    const int sizes[3] = {size, size, size};
    const double spacing[3] = {1, 1, 1};
    const double origins[3] = {origin, origin, origin};
    return mitk::test::MakeImage(sizes, spacing, origins, [](int, int, int) { return 1; });
  }

  class CommonViewTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Clears the default storage before fetching it, so the counts and replay order a test
      // checks are not mixed with nodes an earlier test added.
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
      storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
    }

    // The preference node of the standard multi-widget editor, where the constructor writes the
    // crosshair gap.
    static mitk::IPreferences* EditorPreferences()
    {
      return mitk::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node(
        "/org.mitk.editors.stdmultiwidget");
    }

    mitk::DataStorage::Pointer storage;
  };
}

TEST_F(CommonViewTest, ReplaysEveryNodeButCategoryAndHelperNodesInStorageOrder)
{
  // The expected replay is plain, undeletable false, helper false: a flag that is present but
  // false does not exclude a node.
  struct
  {
    const char* name;
    const char* key; // bool property set on the node, or null
    bool value;
    bool replayed;
  } const cases[] = {
    {"Tracts", "undeletable", true, false},
    {"plain", nullptr, false, true},
    {"helper", "helper object", true, false},
    {"undeletable false", "undeletable", false, true},
    {"helper false", "helper object", false, true},
    {"ROIs", "undeletable", true, false},
  };
  std::vector<std::string> expected;
  mitk::DataNode::Pointer parent;
  for (const auto& entry : cases)
  {
    auto node = NamedNode(entry.name);
    if (entry.key)
      node->SetBoolProperty(entry.key, entry.value);
    // Children of a category are replayed too: the whole storage is walked.
    storage->Add(node, parent);
    // The first node, Tracts, becomes the parent of every later node.
    if (!parent)
      parent = node;
    if (entry.replayed)
      expected.push_back(entry.name);
  }

  RecordingView view;
  view.CallNodeAddedOnAllNodes();
  EXPECT_EQ(view.added, expected);
  // The data manager still lists all six nodes, the skipped ones included.
  EXPECT_EQ(view.m_DataManager.GetAll(std::string()).size(), std::size(cases));
}

TEST_F(CommonViewTest, OnlyCategoryAndHelperNodesGiveNoReplay)
{
  // Each node carries only one of the two flags, so either flag alone is enough to skip a node.
  for (const char* key : {"undeletable", "helper object"})
  {
    auto node = NamedNode(key);
    node->SetBoolProperty(key, true);
    storage->Add(node);
  }
  RecordingView view;
  view.CallNodeAddedOnAllNodes();
  EXPECT_TRUE(view.added.empty());
}

TEST_F(CommonViewTest, IsReinitedComparesTheNodeWithThe3DWindowsGeometry)
{
  auto shown = NamedNode("shown", Box(4, 0));
  auto other = NamedNode("other", Box(6, 10));
  auto noData = NamedNode("no data");
  auto emptySurface = mitk::Surface::New();
  emptySurface->SetTimeGeometry(mitk::ProportionalTimeGeometry::New());
  auto noGeometry = NamedNode("no geometry", emptySurface);
  RecordingView view;

  // Without a 3D window nothing was initialised.
  EXPECT_FALSE(view.IsReinited(shown));

  // Adds a 2D window and a window that uses the standard 3D mapper; the geometry checks read the
  // 3D one.
  auto window2D = mitk::BaseRenderer::New("stdmulti.widget0");
  auto renderer3D = mitk::BaseRenderer::New("stdmulti.widget3");
  renderer3D->SetMapperID(mitk::BaseRenderer::Standard3D);
  // A 3D window that was never initialised has no geometry.
  EXPECT_FALSE(view.IsReinited(shown));

  view.Reinit(shown);
  struct
  {
    const mitk::DataNode* node;
    bool reinited;
  } const afterReinit[] = {{shown, true}, {other, false}, {noData, false}, {noGeometry, false}, {nullptr, false}};
  for (const auto& entry : afterReinit)
    EXPECT_EQ(view.IsReinited(entry.node), entry.reinited) << (entry.node ? entry.node->GetName() : "null");

  // Reinit replaces the window's geometry, so the node used before stops matching.
  view.Reinit(other);
  EXPECT_TRUE(view.IsReinited(other));
  EXPECT_FALSE(view.IsReinited(shown));
  // Nodes without data leave the windows as they were.
  view.Reinit(noData);
  EXPECT_TRUE(view.IsReinited(other));

  // The global initialisation takes the bounds of every visible object together.
  storage->Add(shown);
  storage->Add(other);
  // The joint bounds span both cubes, so they match neither cube on its own.
  view.GlobalReinit();
  EXPECT_FALSE(view.IsReinited(shown));
  EXPECT_FALSE(view.IsReinited(other));
}

TEST_F(CommonViewTest, SelectionsReachDMSelectionChangedInOrderAndEmptyOnesToo)
{
  RecordingView view;
  // The names must arrive in the order given, "b" before "a", not sorted.
  view.OnSelectionChanged(nullptr, {NamedNode("b"), NamedNode("a")});
  view.OnSelectionChanged(nullptr, {});
  ASSERT_EQ(view.selections.size(), 2u);
  EXPECT_EQ(view.selections[0], (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(view.selections[1].empty());
}

TEST_F(CommonViewTest, EveryConstructionSetsTheCrosshairGapToZero)
{
  // A different nonzero value is set before each construction, so the check shows that every
  // construction writes 0, not just the first.
  EditorPreferences()->PutInt("crosshair gap size", 12);
  {
    RecordingView first;
    EXPECT_EQ(EditorPreferences()->GetInt("crosshair gap size", -1), 0);
  }
  EditorPreferences()->PutInt("crosshair gap size", 7);
  RecordingView second;
  EXPECT_EQ(EditorPreferences()->GetInt("crosshair gap size", -1), 0);
}

TEST_F(CommonViewTest, WithoutAStandardDisplayThereIsNoMultiWidgetNoPlaneAndTimeStepZero)
{
  RecordingView view;
  // This view was never added to a workbench window.
  EXPECT_EQ(view.GetStdMultiWidget(), nullptr); // no site
  auto window = berry::test::MakeWindow();
  auto shared = std::make_shared<RecordingView>();
  berry::test::AddView(shared, "test.view", window);
  EXPECT_EQ(shared->GetStdMultiWidget(), nullptr); // no editor
  // An editor whose controls are not built yet has no multi-widget.
  auto editor = std::make_shared<QmitkStdMultiWidgetEditor>();
  berry::test::AddEditor(editor, QmitkStdMultiWidgetEditor::EDITOR_ID, window);
  EXPECT_EQ(shared->GetStdMultiWidget(), nullptr);
  EXPECT_EQ(shared->GetPlaneGeometry("stdmulti.widget0"), nullptr);
  EXPECT_EQ(view.GetPlaneGeometry("stdmulti.widget0"), nullptr);
  // Without a multi-widget the current time step falls back to 0.
  EXPECT_EQ(view.GetCurrentTimeStep(), 0u);
}

// The plug-in starts from the program's plug-in folder: every plug-in it requires is there.
TEST(CommonViewPlugin, StartsFromThePluginFolderWithItsRequirements)
{
  // Starts the plug-ins from the program's plug-in folder. PluginErrors collects load failures and
  // is printed when an assertion fails.
  QmitkTesting::StartPlugins();
  ctkPluginFramework* framework = ctkPluginFramework::instance();
  ASSERT_NE(framework, nullptr);
  // A missing plug-in usually means one of its Require-Plugin entries failed to load, which the
  // printed errors show.
  ctkPlugin* plugin = framework->getPlugin("org.orvek.common.view");
  ASSERT_NE(plugin, nullptr) << QmitkTesting::PluginErrors().join("\n").toStdString();
  const auto headers = plugin->getHeaders();
  EXPECT_EQ(headers.value("Plugin-Name"), "View");
  EXPECT_EQ(headers.value("Plugin-Vendor"), "Orvek");
  EXPECT_EQ(headers.value("Plugin-Version"), "1.0");
  EXPECT_EQ(headers.value("Require-Plugin"),
            "org.mitk.gui.qt.common,org.mitk.gui.qt.datamanager,org.mitk.gui.qt.stdmultiwidgeteditor,"
            "org.orvek.common.eager");
  EXPECT_FALSE(headers.value("Plugin-ContactAddress").isEmpty());
  // Starting it also starts its required plug-ins, which the start-order check below confirms for
  // one of them.
  ASSERT_TRUE(plugin->start()) << QmitkTesting::PluginErrors().join("\n").toStdString();
  EXPECT_EQ(plugin->getState(), ctkPlugin::ACTIVE);
  EXPECT_TRUE(framework->getStartOrder().contains("org.mitk.gui.qt.common"));

  // Its entries' classes, registered in order; the view base is not one of them.
  for (const char* name : {"LocateSurfaceAction", "LocateSelectionObjectAction", "MakeTimedSequenceAction",
                           "ReloadFromDiskAction", "ToggleRGBAction"})
    EXPECT_TRUE(berry::ExtensionType::isRegistered(name)) << name;
  EXPECT_FALSE(berry::ExtensionType::isRegistered("CommonView"));
  for (const char* resource : {":/org.orvek.common.view/plugin.xml", ":/org.orvek.common.view/META-INF/MANIFEST.MF"})
    EXPECT_TRUE(QFile::exists(resource)) << resource;
  // The locate icon must load from both resource paths.
  for (const char* icon : {":/org.orvek.common.view/resources/Locate.png", ":/org.orvek.common.view/Locate.png"})
    EXPECT_FALSE(QImage(icon).isNull()) << icon;
}
