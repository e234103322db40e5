/*
 * Tests the fibers manager through the Engine fixture. Nodes added to the data storage are filed
 * under the Anatomies, ROIs and Tracts category roots. Property triggers set on nodes (Save, Cut,
 * MirrorFibers, ShuffleFibers, Create, EditActiveROIs and others) are acted on and then read back
 * an idle value. Tract groups are built either directly through the manager's m_Filtering or
 * through the CreateNewTractGroup and EditActiveROIs triggers, with
 * ActiveROIsDialogBox::LinesToAutoSetup pointing at a map that supplies the dialog's answer; tests
 * that set that static pointer reset it to null at their end. Later tests cover removal, category
 * nodes brought by scenes, and a scene save and load into a second engine.
 */
#include "OrvekActiveROIsDialogBox.h"
#include "OrvekFiberEngineFixture.h"
#include "OrvekFiberSaver.h"

#include <DataStorageSingleton.h>

#include <mitkImage.h>
#include <mitkImageWriteAccessor.h>
#include <mitkPlaneGeometryData.h>
#include <mitkRuntimeModuleLoader.h>
#include <mitkSceneIO.h>
#include <mitkSurface.h>
#include <mitkVtkResliceInterpolationProperty.h>

#include <vtkPolyData.h>

#include <QSet>
#include <QTemporaryDir>

#include <functional>

using namespace Orvek::Fiber;
using OrvekFiberTest::Engine;

namespace
{
  // Reads a bool property, globally or for one renderer; the default false is what an absent
  // property reads as.
  bool BoolOf(const mitk::DataNode* node, const char* key, const mitk::BaseRenderer* renderer = nullptr)
  {
    bool value = false;
    node->GetBoolProperty(key, value, renderer);
    return value;
  }

  int IntOf(const mitk::DataNode* node, const char* key)
  {
    // -99 lets an absent property be told apart from the idle values 0 and -1 that the triggers
    // below are expected to return to.
    int value = -99;
    node->GetIntProperty(key, value);
    return value;
  }

  std::string StringOf(const mitk::DataNode* node, const char* key)
  {
    // The sentinel keeps an absent property from ever matching the empty string that Save, Cut and
    // Create read when idle.
    std::string value = "<absent>";
    node->GetStringProperty(key, value);
    return value;
  }

  // Keeps the input order, so the expectations below check the order of roots and children as well
  // as their names.
  std::vector<std::string> Names(const std::vector<mitk::DataNode*>& nodes)
  {
    std::vector<std::string> names;
    for (const mitk::DataNode* node : nodes)
      names.push_back(node->GetName());
    return names;
  }

  // Builds the set type of m_VisibleFibers so visible fiber ids can be compared directly.
  QSet<long long> Ids(std::initializer_list<long long> ids) { return QSet<long long>(ids.begin(), ids.end()); }

  // A tract group node under the dataset whose one active region is the given region.
  mitk::DataNode::Pointer MakeTractGroup(FibersManager& manager, mitk::DataNode* dataset, mitk::DataNode* region)
  {
    auto group = mitk::DataNode::New();
    group->SetName("group");
    group->SetStringProperty(GroupPropertyName, TractGroupName);
    // Looks up, or starts, the engine's record of this group for the dataset; the region is keyed
    // by its data object, not its node.
    TractGroup& lines = manager.m_Filtering.GetTractGroup(dataset, group);
    lines.m_Lines[region->GetData()].m_Active = true;
    // The group is flagged as changed before it is handed back to UpdateTractGroup. The returned
    // node is not put in the storage; callers that need it there add it under the dataset.
    lines.m_Changed = true;
    manager.m_Filtering.UpdateTractGroup(dataset, lines);
    return group;
  }
} // namespace

// Adds one node of each kind and checks which category each lands in and which display properties
// filing gives it.
TEST_F(Engine, NodesAreFiledUnderTheirCategory)
{
  MakeRenderers();
  auto anatomy = Add(ImageNode("anatomy", false));
  auto mask = Add(ImageNode("mask", true));
  auto cuboid = AddCuboid("cuboid");
  auto surface = Add(OrvekFiberTest::MakeNode(mitk::Surface::New(), "surface"));
  auto fibers = AddBundle("fibers");
  auto helper = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 0, 0}, {1, 0, 0}, 2)}), "helper");
  helper->SetBoolProperty("helper object", true);
  Add(helper);
  auto hidden = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeObject<mitk::Cuboid>({0, 0, 0}, {1, 1, 1}), "hidden");
  hidden->SetBoolProperty("hidden object", true);
  Add(hidden);

  // The three categories come first, and a helper object stays at the root instead of being filed.
  EXPECT_EQ(Names(Roots()), (std::vector<std::string>{"Anatomies", "ROIs", "Tracts", "helper"}));
  EXPECT_EQ(Names(Children(m_Groups.m_Anatomies)), (std::vector<std::string>{"anatomy"}));
  // A hidden object is still filed under ROIs, though further down it is not marked as a selection
  // ROI.
  EXPECT_EQ(Names(Children(m_Groups.m_ROIs)), (std::vector<std::string>{"mask", "cuboid", "surface", "hidden"}));
  EXPECT_EQ(Names(Children(m_Groups.m_Tracts)), (std::vector<std::string>{"fibers"}));

  for (const auto& region : {mask, cuboid, surface})
  {
    SCOPED_TRACE(region->GetName());
    // Every region gets the fixed layer 899, the selection flag and a non-empty UUID.
    EXPECT_EQ(IntOf(region, "layer"), 899);
    EXPECT_TRUE(BoolOf(region, "fixedLayer"));
    EXPECT_TRUE(BoolOf(region, "SelectionROI"));
    EXPECT_FALSE(StringOf(region, "UUID").empty());
  }
  EXPECT_TRUE(BoolOf(mask, "segmentation"));
  EXPECT_TRUE(BoolOf(mask, "org.mitk.views.segmentation.ismask"));
  // A mask image is resliced with nearest-neighbour interpolation, so its label values are not
  // blended.
  auto* interpolation = dynamic_cast<mitk::VtkResliceInterpolationProperty*>(mask->GetProperty("reslice interpolation"));
  ASSERT_NE(interpolation, nullptr);
  EXPECT_EQ(interpolation->GetInterpolation(), mitk::VtkResliceInterpolationProperty::Nearest);
  EXPECT_FALSE(BoolOf(anatomy, "segmentation"));
  EXPECT_FALSE(BoolOf(hidden, "SelectionROI"));
  EXPECT_EQ(IntOf(hidden, "layer"), 899);
  // The surface gets a line width of 7 in each of the three renderers made by MakeRenderers.
  for (int i = 0; i < 3; ++i)
  {
    float width = 0;
    EXPECT_TRUE(surface->GetFloatProperty("line width", width, m_Renderers[i]));
    EXPECT_EQ(width, 7.0f);
  }

  // m_FiberNodes holds only the bundles the manager handles; the helper bundle is not among them.
  EXPECT_TRUE(m_Manager->m_FiberNodes.contains(fibers));
  EXPECT_FALSE(m_Manager->m_FiberNodes.contains(helper));
  EXPECT_EQ(helper->GetProperty("Save"), nullptr) << "a helper bundle gets no trigger";
  // A newly filed bundle shows every fiber; the default bundle here has the ids 0, 1 and 2.
  EXPECT_EQ(BundleOf(fibers)->m_VisibleFibers, Ids({0, 1, 2}));

  // A tract group node gets its "Save" and "Cut" triggers.
  auto group = mitk::DataNode::New();
  group->SetStringProperty(GroupPropertyName, TractGroupName);
  Add(group, fibers);
  // Both triggers exist and read their idle empty value, not the absent sentinel.
  EXPECT_EQ(StringOf(group, "Save"), "");
  EXPECT_EQ(StringOf(group, "Cut"), "");
  EXPECT_EQ(Parent(group), fibers.GetPointer()) << "a tract group stays under its dataset";
}

// Removes the ROIs category and checks that the next region filed puts it back first.
TEST_F(Engine, AMissingCategoryIsPutBackBeforeTheNodeIsFiled)
{
  AddCuboid("first");
  m_Storage->Remove(m_Groups.m_ROIs);
  EXPECT_FALSE(m_Storage->Exists(m_Groups.m_ROIs));

  auto plane = Add(OrvekFiberTest::MakeNode(mitk::PlaneGeometryData::New(), "plane"));
  // A plane geometry node is added without the category check, so ROIs is still missing
  // afterwards.
  EXPECT_FALSE(m_Storage->Exists(m_Groups.m_ROIs)) << "slice planes do not run the check";

  auto second = AddCuboid("second");
  EXPECT_TRUE(m_Storage->Exists(m_Groups.m_ROIs));
  EXPECT_EQ(Parent(second), m_Groups.m_ROIs.GetPointer());
  // The recreated ROIs root is appended after the plane, not returned to its earlier place.
  EXPECT_EQ(Names(Roots()), (std::vector<std::string>{"Anatomies", "Tracts", "plane", "ROIs"}));
  EXPECT_EQ(Names(Children(m_Groups.m_ROIs)), (std::vector<std::string>{"second"}));
}

// The first node added creates the three categories after it, and later additions do not create
// them again.
TEST_F(Engine, EnsureAllGroupsExistAddsTheRootsOnceInOrder)
{
  auto dataNode = Add(mitk::DataNode::New());
  EXPECT_EQ(Names(Roots()), (std::vector<std::string>{"", "Anatomies", "ROIs", "Tracts"}));
  dataNode->SetName("other");
  Add(mitk::DataNode::New());
  // Two plain nodes plus three categories make five; a duplicate set of categories would give
  // eight.
  EXPECT_EQ(m_Storage->GetAll()->Size(), 5u);

  // Registered once: one request, one selection object.
  m_Groups.m_ROIs->SetStringProperty("Create", "Ellipsoid");
  // m_Created records each Create request the fixture's callback received; exactly one entry shows
  // the handler was registered once.
  EXPECT_EQ(m_Created, (std::vector<std::string>{"Ellipsoid"}));
  EXPECT_EQ(StringOf(m_Groups.m_ROIs, "Create"), "");
  EXPECT_NE(m_Storage->GetNamedNode("Ellipsoid"), nullptr);
}

// Every trigger of the engine that this library registers: the request, its effect and the
// value the property reads afterwards.
TEST_F(Engine, TriggerPropertiesActAndReturnToIdle)
{
  // Three renderers are needed for the per-renderer visibility and line width checks.
  MakeRenderers();
  auto anatomy = AddAnatomy();
  auto fibers = AddBundle("fibers", 3, 0, 4);
  auto other = AddBundle("other", 2, 10, 14);
  auto box = AddCuboid("box");
  auto group = MakeTractGroup(*m_Manager, fibers, box);
  Add(group, fibers);
  m_Manager->UpdateAllFibers();
  auto surfaceNode = OrvekFiberTest::MakeNode(mitk::Surface::New(), "surface");
  surfaceNode->SetColor(1.0f, 1.0f, 1.0f);
  auto surface = Add(surfaceNode);
  QmitkTesting::MessageBoxAnswerer boxes;
  // The anatomy's centre in y is the axis that the MirrorFibers row is checked against.
  const double centreY = anatomy->GetData()->GetGeometry()->GetCenter()[1];
  // Modification time of each tract bundle's poly data, in child order, used to count which
  // bundles were recoloured.
  auto times = [this] {
    std::vector<vtkMTimeType> result;
    for (mitk::DataNode* node : Children(m_Groups.m_Tracts))
      result.push_back(BundleOf(node)->GetFiberPolyData()->GetMTime());
    return result;
  };
  // Counts the bundles whose time went up; both vectors must come from the same children in the
  // same order.
  auto changed = [](const std::vector<vtkMTimeType>& before, const std::vector<vtkMTimeType>& after) {
    int n = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
      n += after[i] > before[i];
    return n;
  };
  std::vector<vtkMTimeType> before;

  // Counts nodes with the given name across the whole storage, so saved or cut outputs can be
  // counted.
  auto countNamed = [this](const char* name) {
    int n = 0;
    const mitk::DataStorage::SetOfObjects::ConstPointer all = m_Storage->GetAll();
    for (const auto& node : *all)
      n += node->GetName() == name;
    return n;
  };

  // The row number only labels the trace. Rows run in list order and share state, so later rows
  // depend on earlier ones; for example, the count of Fiber bundle nodes goes 1, 2, 3 across the
  // three Save rows.
  struct Row
  {
    int row;
    std::function<void()> request;
    std::function<void()> check;
  };
  const std::vector<Row> rows{
    {1,
     [&] { fibers->SetStringProperty("Save", "dm"); },
     [&] {
       EXPECT_EQ(countNamed("Fiber bundle"), 1);
       EXPECT_EQ(StringOf(fibers, "Save"), "");
       fibers->SetStringProperty("Save", "");
       EXPECT_EQ(countNamed("Fiber bundle"), 1) << "the idle value runs nothing";
     }},
    {2,
     [&] { group->SetStringProperty("Save", "dm"); },
     [&] {
       EXPECT_EQ(countNamed("Fiber bundle"), 2);
       EXPECT_EQ(StringOf(group, "Save"), "");
     }},
    {3,
     [&] {
       // The box carries the CutWithMeSenpai! flag only while the two Cut requests run; the Inside
       // request in the check runs without it.
       box->SetBoolProperty("CutWithMeSenpai!", true);
       fibers->SetStringProperty("Cut", "outside");
       group->SetStringProperty("Cut", "Outside");
       box->SetBoolProperty("CutWithMeSenpai!", false);
     },
     [&] {
       // Two cut outputs, one per request, both named after the dataset.
       EXPECT_EQ(countNamed("fibers cut"), 2) << "named after the dataset, also for a tract group";
       // "outside" is not "Outside": the inside pieces are kept.
       double bounds[6];
       BundleOf(m_Storage->GetNamedNode("fibers cut"))->GetFiberPolyData()->GetBounds(bounds);
       // Bounds are x min, x max, ...; the kept pieces lie between x = 1 and x = 3, within 1e-4.
       EXPECT_GE(bounds[0], 1.0 - 1e-4);
       EXPECT_LE(bounds[1], 3.0 + 1e-4);
       EXPECT_EQ(StringOf(fibers, "Cut"), "");
       EXPECT_EQ(StringOf(group, "Cut"), "");
       // Without a flagged region: a warning, nothing cut, the trigger idle again.
       fibers->SetStringProperty("Cut", "Inside");
       EXPECT_EQ(countNamed("fibers cut"), 2);
       EXPECT_EQ(StringOf(fibers, "Cut"), "");
     }},
    {4,
     [&] { fibers->SetIntProperty("MirrorFibers", 1); },
     [&] {
       // The mirror trigger reads -1 once it has acted.
       EXPECT_EQ(IntOf(fibers, "MirrorFibers"), -1);
       double p[3];
       BundleOf(fibers)->GetFiberPolyData()->GetPoint(2, p);
       // A mirror about centreY maps y to 2 * centreY - y, so a point at y = 1 lands at 2 *
       // centreY - 1.
       EXPECT_NEAR(p[1], 2 * centreY - 1, 1e-5) << "y mirrored about the anatomy's centre";
     }},
    {5,
     [&] { fibers->SetBoolProperty("ShuffleFibers", true); },
     [&] { EXPECT_FALSE(BoolOf(fibers, "ShuffleFibers")); }},
    {6,
     [&] { fibers->SetVisibility(false); },
     [&] {
       // Hiding a dataset hides its tract group, and showing it shows the group again.
       EXPECT_FALSE(BoolOf(group, "visible")) << "hiding a dataset hides its subtree";
       fibers->SetVisibility(true);
       EXPECT_TRUE(BoolOf(group, "visible"));
     }},
    {7,
     [&] { m_Groups.m_ROIs->SetVisibility(false); },
     [&] {
       // The ROIs category hides and shows every region under it, the surface included.
       EXPECT_FALSE(BoolOf(box, "visible"));
       EXPECT_FALSE(BoolOf(surface, "visible"));
       m_Groups.m_ROIs->SetVisibility(true);
       EXPECT_TRUE(BoolOf(box, "visible"));
       EXPECT_TRUE(BoolOf(surface, "visible"));
     }},
    {8,
     [&] { m_Groups.m_Tracts->SetVisibility(false); },
     [&] {
       // Hiding the Tracts category also clears each bundle's per-renderer visibility in all three
       // renderers.
       for (const auto& node : {fibers, other})
       {
         EXPECT_FALSE(BoolOf(node, "visible"));
         for (int i = 0; i < 3; ++i)
           EXPECT_FALSE(BoolOf(node, "visible", m_Renderers[i]));
       }
       m_Groups.m_Tracts->SetVisibility(true);
       // Only the global visibility is checked on showing; the per-renderer values are left alone,
       // as a later test shows.
       EXPECT_TRUE(BoolOf(fibers, "visible"));
     }},
    {9,
     [&] { m_Groups.m_Tracts->SetStringProperty("Save", "dm"); },
     [&] {
       EXPECT_EQ(StringOf(m_Groups.m_Tracts, "Save"), "");
       // The category's Save stores the visible fibers of the datasets as a third Fiber bundle
       // node.
       EXPECT_EQ(countNamed("Fiber bundle"), 3);
     }},
    {10,
     [&] { m_Groups.m_ROIs->SetStringProperty("Create", "Cuboid"); },
     [&] {
       EXPECT_EQ(m_Created, (std::vector<std::string>{"Cuboid"}));
       EXPECT_EQ(StringOf(m_Groups.m_ROIs, "Create"), "");
     }},
    {22,
     [&] { m_Groups.m_Tracts->SetIntProperty("ShuffleColor", 2); },
     [&] {
       // ShuffleColor 2 on Tracts sets uniform colouring, and the trigger idles at 0.
       EXPECT_EQ(BundleOf(fibers)->m_Coloring, mitk::FilteredFiberBundle::UNIFORM);
       EXPECT_EQ(IntOf(m_Groups.m_Tracts, "ShuffleColor"), 0);
     }},
    {23,
     [&] { m_Groups.m_Tracts->SetColor(1.0f, 0.0f, 0.0f); },
     [&] {
       float rgb[3];
       m_Groups.m_Tracts->GetColor(rgb);
       // The colour given to the category is passed to the bundles, and the category's own colour
       // is reset to -1 so that the same colour can be requested again.
       EXPECT_EQ(rgb[0], -1.0f);
       other->GetColor(rgb);
       EXPECT_EQ(rgb[0], 1.0f);
     }},
    {24,
     [&] { m_Groups.m_Tracts->SetIntProperty("ColorType", mitk::FilteredFiberBundle::ANATOMY); },
     [&] {
       // ColorType on the category applies to every bundle and idles at -1.
       EXPECT_EQ(BundleOf(other)->m_Coloring, mitk::FilteredFiberBundle::ANATOMY);
       EXPECT_EQ(IntOf(m_Groups.m_Tracts, "ColorType"), -1);
     }},
    {19,
     [&] {
       // The snapshot is taken inside the request, so the check counts only what this row changed.
       before = times();
       auto lut = mitk::LookupTable::New();
       lut->SetType(mitk::LookupTable::JET);
       anatomy->SetProperty("LookupTable", mitk::LookupTableProperty::New(lut));
     },
     [&] { EXPECT_EQ(changed(before, times()), int(before.size())) << "every bundle coloured by the anatomy"; }},
    {20,
     [&] {
       before = times();
       // A level-window change while dragging recolours only the bundle recoloured last, so the
       // count is 1, not the number of bundles.
       anatomy->SetProperty("levelwindow", mitk::LevelWindowProperty::New(mitk::LevelWindow(40, 60)));
     },
     [&] { EXPECT_EQ(changed(before, times()), 1) << "only the bundle recoloured last follows live"; }},
    {21,
     [&] {
       before = times();
       // The end of a level-window change recolours nothing more here, and unlike the other
       // triggers this property is not reset.
       anatomy->SetBoolProperty("LevelWindowChangeEnded", true);
     },
     [&] {
       EXPECT_EQ(changed(before, times()), 0) << "small bundles were recoloured live already";
       EXPECT_TRUE(BoolOf(anatomy, "LevelWindowChangeEnded")) << "not reset";
     }},
    {25,
     [&] { m_Groups.m_ROIs->SetIntProperty("ShuffleColor", 1); },
     [&] { EXPECT_EQ(IntOf(m_Groups.m_ROIs, "ShuffleColor"), 0); }},
    {26,
     [&] { other->SetColor(0.0f, 0.0f, 1.0f); },
     [&] {
       // Giving a bundle a colour switches it to uniform colouring; its ColorType reads the idle
       // -1.
       EXPECT_EQ(BundleOf(other)->m_Coloring, mitk::FilteredFiberBundle::UNIFORM);
       EXPECT_EQ(IntOf(other, "ColorType"), -1);
     }},
    {27,
     [&] { other->SetIntProperty("ColorType", mitk::FilteredFiberBundle::END_POINTS); },
     [&] {
       EXPECT_EQ(BundleOf(other)->m_Coloring, mitk::FilteredFiberBundle::END_POINTS);
       EXPECT_EQ(IntOf(other, "ColorType"), -1);
     }},
    {28,
     [&] { surface->SetColor(0.3f, 0.3f, 0.3f); },
     [&] {
       // Colouring a surface turns off its scalar visibility, so the colour shows.
       EXPECT_FALSE(BoolOf(surface, "scalar visibility"));
       EXPECT_EQ(IntOf(surface, "ColorType"), -1);
     }},
  };
  // Rows run in list order, not in row-number order: rows 22 to 24 come before 19 to 21.
  for (const Row& row : rows)
  {
    SCOPED_TRACE("row " + std::to_string(row.row));
    row.request();
    row.check();
  }
  // None of the rows opened a message box.
  EXPECT_TRUE(boxes.Texts().empty());
  (void)anatomy;
}

// The tract-group rows of the trigger table, through the manager's node events.
TEST_F(Engine, TractGroupTriggerPropertiesActAndReturnToIdle)
{
  auto fibers = AddBundle("fibers", 3, 0, 4);
  auto box = AddCuboid("box", {2, 0, 0}, {1, 0.5, 1});
  // With presets pointing at the box, creating or editing a group takes the box as its only active
  // region without asking. The map is read at each request, so a later row changes it in place.
  auto mask = Add(ImageNode("mask", true)); // every voxel from x = 1 on: every fiber crosses it
  std::map<mitk::DataNode*, TractGroup::Line> presets;
  presets[box].m_Active = true;
  ActiveROIsDialogBox::LinesToAutoSetup = &presets;
  auto visible = [&] { return BundleOf(fibers)->m_VisibleFibers; };
  auto groups = [&] { return Children(fibers); };
  // Filled by the first row and used by the rows after it; a fatal failure stops the loop, so a
  // null pointer is never reached.
  mitk::DataNode* group = nullptr;
  mitk::DataNode* active = nullptr;

  struct Row
  {
    int row;
    std::function<void()> request;
    std::function<void()> check;
  };
  const std::vector<Row> rows{
    {14,
     [&] { fibers->SetBoolProperty("CreateNewTractGroup", true); },
     [&] {
       EXPECT_FALSE(BoolOf(fibers, "CreateNewTractGroup"));
       ASSERT_EQ(Names(groups()), (std::vector<std::string>{"NewTractGroup"}));
       group = groups().front();
       ASSERT_EQ(Names(Children(group)), (std::vector<std::string>{"box"}));
       active = Children(group).front();
       // Only fiber 0 crosses the box at x = 2, y from -0.5 to 0.5.
       EXPECT_EQ(visible(), Ids({0}));
     }},
    {11,
     [&] { box->SetName("renamed"); },
     [&] { EXPECT_EQ(active->GetName(), "renamed"); }},
    {18,
     [&] { active->SetVisibility(false); },
     [&] {
       EXPECT_EQ(visible(), Ids({0, 1, 2})) << "no active region left: the whole dataset";
       active->SetVisibility(true);
       EXPECT_EQ(visible(), Ids({0}));
     }},
    {15,
     [&] { group->SetVisibility(false); },
     [&] {
       // Hiding the group drops its filter just as hiding its active region does.
       EXPECT_EQ(visible(), Ids({0, 1, 2}));
       group->SetVisibility(true);
       EXPECT_EQ(visible(), Ids({0}));
     }},
    {13,
     [&] {
       fibers->SetVisibility(false);
       OrvekFiberTest::MoveTo(dynamic_cast<mitk::BoundingObject*>(box->GetData()), {2, 2, 0});
       // The release is raised by hand while the dataset is hidden, so the move is seen but not
       // applied.
       m_Manager->SelectionObjectReleased(dynamic_cast<mitk::BoundingObject*>(box->GetData()));
     },
     [&] {
       EXPECT_EQ(visible(), Ids({0})) << "a hidden dataset is not re-filtered";
       fibers->SetVisibility(true);
       // Showing the dataset applies the moved box, now around y = 2, which only fiber 2 crosses.
       EXPECT_EQ(visible(), Ids({2})) << "showing it catches up";
     }},
    {16,
     [&] {
       presets.clear();
       presets[mask].m_Active = true;
       // The presets are replaced before the request, so editing swaps the box for the mask.
       group->SetBoolProperty("EditActiveROIs", true);
     },
     [&] {
       EXPECT_FALSE(BoolOf(group, "EditActiveROIs"));
       EXPECT_EQ(Names(Children(group)), (std::vector<std::string>{"mask"}));
       EXPECT_EQ(visible(), Ids({0, 1, 2}));
     }},
    {12,
     [&] {
       auto* image = dynamic_cast<mitk::Image*>(mask->GetData());
       mitk::ImageWriteAccessor access(image);
       auto* voxels = static_cast<unsigned char*>(access.GetData());
       // Zeroes all 8 x 8 x 8 voxels of the mask; Modified then notifies the engine so the group
       // is re-filtered.
       std::fill(voxels, voxels + 8 * 8 * 8, 0);
       image->Modified();
     },
     [&] { EXPECT_TRUE(visible().isEmpty()) << "an emptied mask selects no fiber"; }},
    {17,
     [&] { group->SetBoolProperty("Duplicate", true); },
     [&] {
       EXPECT_FALSE(BoolOf(group, "Duplicate"));
       // The copy is named "Dup " followed by the group's name, sits under the same dataset and
       // starts hidden.
       mitk::DataNode* copy = m_Storage->GetNamedNode("Dup NewTractGroup");
       ASSERT_NE(copy, nullptr);
       EXPECT_EQ(Parent(copy), fibers.GetPointer());
       EXPECT_FALSE(BoolOf(copy, "visible"));
     }},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE("row " + std::to_string(row.row));
    row.request();
    row.check();
    if (::testing::Test::HasFatalFailure())
      break;
  }
  // Reset so that later tests' dialogs are not answered from this test's presets.
  ActiveROIsDialogBox::LinesToAutoSetup = nullptr;
}

// Three requests: with no region, with only a surface and no anatomy, and with a cuboid where the
// dialog is shown and cancelled.
TEST_F(Engine, NewTractGroupIsRefusedWithoutUsableRegions)
{
  auto fibers = AddBundle("fibers");
  QmitkTesting::MessageBoxAnswerer boxes;
  const std::string noRegion = "Axonel: Can't create a tractGroup because there's no ROI.";
  const std::string onlySurfaces = "Axonel: Can't create a tractGroup because the only available ROIs are Surfaces "
                                   "and you must load a reference anatomy to filter with a surface.";

  fibers->SetBoolProperty("CreateNewTractGroup", true);
  auto surfaceNode = OrvekFiberTest::MakeNode(mitk::Surface::New(), "surface");
  Add(surfaceNode);
  fibers->SetBoolProperty("CreateNewTractGroup", true);
  AddCuboid("box");
  {
    // A usable region: the dialog asks, and is cancelled.
    QmitkTesting::ModalScript script({[](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); }});
    fibers->SetBoolProperty("CreateNewTractGroup", true);
  }
  // The first two requests each show their message; the cancelled dialog adds none.
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{noRegion, onlySurfaces}));
  EXPECT_FALSE(BoolOf(fibers, "CreateNewTractGroup"));
  EXPECT_TRUE(Children(fibers).empty()) << "no region was chosen: no group";
}

TEST_F(Engine, MovingARegionRefiltersOnlyTheDatasetsThatUseIt)
{
  auto fibers = AddBundle("fibers", 3, 0, 4);
  auto used = AddCuboid("used", {2, 0, 0}, {1, 0.5, 1});
  auto unused = AddCuboid("unused", {2, 1, 0}, {1, 0.5, 1});
  Add(MakeTractGroup(*m_Manager, fibers, used), fibers);
  m_Manager->UpdateAllFibers();
  ASSERT_EQ(BundleOf(fibers)->m_VisibleFibers, Ids({0}));
  int stats = 0;
  // Counts DisplayStats emissions to see which calls re-filter.
  QObject::connect(m_Manager.get(), &FibersManager::DisplayStats, [&stats] { ++stats; });
  auto object = [](const mitk::DataNode* node) { return dynamic_cast<mitk::BoundingObject*>(node->GetData()); };

  OrvekFiberTest::MoveTo(object(unused), {2, 2, 0});
  m_Manager->SelectionObjectMoved(object(unused));
  // Moving a region that no group uses emits nothing.
  EXPECT_EQ(stats, 0);
  m_Manager->SelectionObjectReleased(object(unused));
  EXPECT_EQ(stats, 1);
  m_Manager->SelectionObjectReleased(nullptr);
  // A release with no object is ignored.
  EXPECT_EQ(stats, 1);
  // The unused box is in no tract group, so its release leaves the visible set as it was.
  EXPECT_EQ(BundleOf(fibers)->m_VisibleFibers, Ids({0}));

  // Dragging changes what is drawn only; the release writes the visible set.
  OrvekFiberTest::MoveTo(object(used), {2, 2, 0});
  m_Manager->SelectionObjectMoved(object(used));
  EXPECT_EQ(stats, 1);
  EXPECT_EQ(BundleOf(fibers)->m_VisibleFibers, Ids({0}));
  m_Manager->SelectionObjectReleased(object(used));
  EXPECT_EQ(BundleOf(fibers)->m_VisibleFibers, Ids({2}));
  // At least one more emission for the release of a used region; the exact count is not fixed
  // here.
  EXPECT_GE(stats, 2);
}

TEST_F(Engine, SavingNothingVisibleShowsTheMessage)
{
  auto fibers = AddBundle("fibers");
  // A length range of 100 to 200 removes every fiber of the default bundle.
  m_Manager->m_Filtering.SetLengths(100, 200);
  m_Manager->UpdateAllFibers();
  ASSERT_TRUE(BundleOf(fibers)->m_VisibleFibers.isEmpty());

  QmitkTesting::MessageBoxAnswerer boxes;
  // Saving with nothing visible shows the message, stores no node and still resets the trigger.
  m_Groups.m_Tracts->SetStringProperty("Save", "dm");
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Dadez Evuziduz: There's no visible fiber on the screen."}));
  EXPECT_EQ(m_Storage->GetNamedNode("Fiber bundle"), nullptr);
  EXPECT_EQ(StringOf(m_Groups.m_Tracts, "Save"), "");
}

TEST_F(Engine, MirrorAndShuffleRefreshTheRegionResults)
{
  AddAnatomy(); // 8 voxels of 1 mm: mirroring along x maps x to 7 - x
  auto fibers = AddBundle("fibers", 3, 0, 1);
  // Before the mirror, no fiber reaches the box at x = 6.5; after it, all three do.
  auto right = AddCuboid("right", {6.5, 1, 0}, {1, 10, 1});
  auto group = MakeTractGroup(*m_Manager, fibers, right);
  Add(group, fibers);
  m_Manager->UpdateAllFibers();
  ASSERT_TRUE(BundleOf(fibers)->m_VisibleFibers.isEmpty());

  // The value picks the axis: 0 here mirrors x, while 1 in the trigger table mirrored y.
  fibers->SetIntProperty("MirrorFibers", 0);
  EXPECT_EQ(BundleOf(fibers)->m_VisibleFibers, Ids({0, 1, 2})) << "results follow the mirrored points";

  // A box around the fiber at y = 0 only: after a shuffle the visible id is wherever it went.
  auto low = AddCuboid("low", {6.5, 0, 0}, {1, 0.5, 1});
  auto group2 = MakeTractGroup(*m_Manager, fibers, low);
  // With the first group gone, only the low box filters, so exactly one fiber stays visible.
  m_Manager->m_Filtering.DeleteTractGroup(fibers, group);
  m_Manager->UpdateAllFibers();
  ASSERT_EQ(BundleOf(fibers)->m_VisibleFibers.size(), 1);
  // The shuffle reorders the fiber ids, so the single visible id must follow the fiber at y = 0
  // each time.
  for (int attempt = 0; attempt < 5; ++attempt)
  {
    fibers->SetBoolProperty("ShuffleFibers", true);
    const QSet<long long> visible = BundleOf(fibers)->m_VisibleFibers;
    ASSERT_EQ(visible.size(), 1);
    double p[3];
    vtkPolyData* poly = BundleOf(fibers)->GetFiberPolyData();
    poly->GetPoint(poly->GetCell(*visible.begin())->GetPointId(0), p);
    EXPECT_NEAR(p[1], 0.0, 1e-6);
  }
  (void)group2;
}

TEST_F(Engine, MirrorWithoutAnatomyIsRefused)
{
  auto fibers = AddBundle("fibers");
  double before[3], after[3];
  BundleOf(fibers)->GetFiberPolyData()->GetPoint(2, before);
  // With no anatomy there is no centre to mirror about: the points stay put and the trigger still
  // idles at -1.
  fibers->SetIntProperty("MirrorFibers", 0);
  BundleOf(fibers)->GetFiberPolyData()->GetPoint(2, after);
  EXPECT_EQ(std::vector<double>(before, before + 3), std::vector<double>(after, after + 3));
  EXPECT_EQ(IntOf(fibers, "MirrorFibers"), -1);
}

// A region whose tract group went first still has results cached on the bundle; removing the
// region must drop them, or the next mirror recomputes a result for freed data.
TEST_F(Engine, ARegionRemovedAfterItsTractGroupLeavesNoResultBehind)
{
  AddAnatomy();
  auto fibers = AddBundle("fibers", 3, 0, 1);
  auto region = AddCuboid("region", {6.5, 1, 0}, {1, 10, 1});
  const mitk::BaseData* data = region->GetData();
  auto group = MakeTractGroup(*m_Manager, fibers, region);
  Add(group, fibers);
  m_Manager->UpdateAllFibers();
  // The result for the region is cached on the dataset under the region's data pointer.
  ASSERT_EQ(m_Manager->m_Filtering.GetDatasets().at(fibers).m_Results.count(data), 1u);

  m_Storage->Remove(group);
  m_Storage->Remove(region);
  // Dropping the test's reference lets the region's data be freed, which is what makes a leftover
  // cache entry harmful.
  region = nullptr;
  EXPECT_EQ(m_Manager->m_Filtering.GetDatasets().at(fibers).m_Results.count(data), 0u);
  fibers->SetIntProperty("MirrorFibers", 0);
  // With no group left, the mirror ends with the whole dataset visible.
  EXPECT_EQ(BundleOf(fibers)->m_VisibleFibers.size(), 3);
}

// Removing a dataset clears the manager's records and removes its tract group and active-region
// node; removing an anatomy removes its direct child images.
TEST_F(Engine, RemovingNodesTakesTheirEngineStateAndDependantsAlong)
{
  auto fibers = AddBundle("fibers");
  auto group = mitk::DataNode::New();
  group->SetStringProperty(GroupPropertyName, TractGroupName);
  Add(group, fibers);
  auto active = mitk::DataNode::New();
  active->SetStringProperty(GroupPropertyName, ActiveROIName);
  Add(active, group);
  auto anatomy = Add(ImageNode("anatomy", false));
  auto derived = AddUnfiled(ImageNode("derived", false), anatomy);
  auto derivedSurface = AddUnfiled(OrvekFiberTest::MakeNode(mitk::Surface::New(), "s"), anatomy);

  m_Storage->Remove(fibers);
  EXPECT_FALSE(m_Manager->m_FiberNodes.contains(fibers));
  EXPECT_EQ(m_Manager->m_Filtering.GetDatasets().count(fibers), 0u);
  EXPECT_FALSE(m_Storage->Exists(group));
  EXPECT_FALSE(m_Storage->Exists(active));

  // The manager removes the direct child images itself; the owner removes the rest.
  m_Storage->RemoveNodeEvent.RemoveListener(Delegate(this, &Engine::OnRemoved));
  m_Manager->NodeRemoved(anatomy);
  m_Storage->RemoveNodeEvent.AddListener(Delegate(this, &Engine::OnRemoved));
  EXPECT_FALSE(m_Storage->Exists(anatomy));
  EXPECT_FALSE(m_Storage->Exists(derived));
  // The surface under the anatomy is not an image and stays.
  EXPECT_TRUE(m_Storage->Exists(derivedSurface));
}

TEST_F(Engine, NodesToTransformAreTheGivenOnesOrAllManaged)
{
  auto a = AddBundle("a"), b = AddBundle("b");
  auto stranger = mitk::DataNode::New();
  // An empty request returns every managed bundle, in no set order, hence the sort on both sides.
  std::vector<const mitk::DataNode*> all = m_Manager->FibersNodesToTransform({});
  std::sort(all.begin(), all.end());
  std::vector<const mitk::DataNode*> expected{a.GetPointer(), b.GetPointer()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
  const std::vector<const mitk::DataNode*> given{stranger.GetPointer(), a.GetPointer()};
  // A non-empty request is returned as given, even with a node the manager does not handle.
  EXPECT_EQ(m_Manager->FibersNodesToTransform(given), given);
}

TEST_F(Engine, TheSaverForgetsTheMapWithTheManager)
{
  AddBundle("a");
  EXPECT_GT(Saver::Instance().TotalNbPoints(), 0u);
  // Tearing the fixture down destroys the manager, which empties the saver's shared map. SetUp
  // restores the fixture so that gtest's own TearDown still has a valid one.
  TearDown();
  EXPECT_EQ(Saver::Instance().TotalNbPoints(), 0u);
  SetUp();
}

// Scene files bring their own category nodes, in any order relative to the other nodes.
TEST_F(Engine, LoadedCategoriesReplaceTheDefaultOnes)
{
  auto earlier = AddBundle("earlier");
  auto group = mitk::DataNode::New();
  group->SetStringProperty(GroupPropertyName, TractGroupName);
  Add(group, earlier);
  mitk::DataNode::Pointer defaultTracts = m_Groups.m_Tracts;

  // A second set of category nodes built from the fixture's callback and data manager, as a loaded
  // scene would bring.
  GroupNodes scene(m_Callback, m_DataManager);
  Add(scene.m_Tracts);
  // Adding the loaded Tracts node makes it the fixture's Tracts category and removes the default
  // one.
  EXPECT_EQ(m_Groups.m_Tracts, scene.m_Tracts);
  EXPECT_FALSE(m_Storage->Exists(defaultTracts));
  EXPECT_EQ(Names(Children(scene.m_Tracts)), (std::vector<std::string>{"earlier"}));
  EXPECT_EQ(Parent(group), earlier.GetPointer()) << "the subtree moves along";
  EXPECT_TRUE(m_Manager->m_FiberNodes.contains(earlier)) << "moved nodes stay managed";

  // The old node's handlers are gone; the new node's act.
  defaultTracts->SetIntProperty("ShuffleColor", 1);
  // The old node no longer acts: the bundle keeps orientation colouring until the new node's
  // ShuffleColor makes it uniform.
  EXPECT_EQ(BundleOf(earlier)->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION);
  scene.m_Tracts->SetIntProperty("ShuffleColor", 1);
  EXPECT_EQ(BundleOf(earlier)->m_Coloring, mitk::FilteredFiberBundle::UNIFORM);
  EXPECT_EQ(IntOf(scene.m_Tracts, "ShuffleColor"), 0);

  // A loaded bundle under the loaded category stays there.
  auto loaded = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 0, 0}, {1, 0, 0}, 2)}), "loaded");
  Add(loaded, scene.m_Tracts);
  EXPECT_EQ(Parent(loaded), scene.m_Tracts.GetPointer());
  // Six nodes in all: three categories, the earlier bundle, its group and the loaded bundle.
  EXPECT_EQ(m_Storage->GetSubset(nullptr)->Size(), 6u);
}

TEST_F(Engine, CategoriesLoadedFirstAreTheOnlyOnes)
{
  // When the categories arrive first, no default set is created, and m_Groups ends up referring to
  // these nodes.
  GroupNodes scene(m_Callback, m_DataManager);
  for (const auto& node : {scene.m_Anatomies, scene.m_ROIs, scene.m_Tracts})
    Add(node);
  auto loaded = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 0, 0}, {1, 0, 0}, 2)}), "loaded");
  Add(loaded, scene.m_Tracts);
  AddCuboid("box");
  EXPECT_EQ(Names(Roots()), (std::vector<std::string>{"Anatomies", "ROIs", "Tracts"}));
  EXPECT_EQ(Parent(loaded), scene.m_Tracts.GetPointer());
  EXPECT_EQ(Names(Children(scene.m_ROIs)), (std::vector<std::string>{"box"}));
  m_Groups.m_ROIs->SetStringProperty("Create", "Cone");
  EXPECT_EQ(m_Created, (std::vector<std::string>{"Cone"}));
}

TEST_F(Engine, CategoryRequestsWithoutAKnownCategory)
{
  struct Case
  {
    const char* category;
    bool result;
  };
  // No CategoryGroup gives false. Any value, even an unknown or lowercase one, gives true, yet
  // nothing is added to the storage.
  for (const Case& c : {Case{nullptr, false}, Case{"Other", true}, Case{"tracts", true}})
  {
    auto node = mitk::DataNode::New();
    if (c.category)
      node->SetStringProperty("CategoryGroup", c.category);
    EXPECT_EQ(m_Manager->UpdateGroupIfRequired(node), c.result);
  }
  EXPECT_EQ(m_Storage->GetAll()->Size(), 0u);
  EXPECT_FALSE(m_Manager->UpdateGroupIfRequired(nullptr));
}

TEST_F(Engine, HidingTractsWithoutSettingsWidgetLeavesTheirShowingIn2DAlone)
{
  // Hiding the Tracts category clears per-renderer visibility, but showing it restores only the
  // global flag.
  MakeRenderers();
  auto fibers = AddBundle("fibers");
  for (int i = 0; i < 3; ++i)
    fibers->SetVisibility(true, m_Renderers[i]);
  m_Groups.m_Tracts->SetVisibility(false);
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(BoolOf(fibers, "visible", m_Renderers[i]));

  m_Groups.m_Tracts->SetVisibility(true);
  EXPECT_TRUE(BoolOf(fibers, "visible"));
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(BoolOf(fibers, "visible", m_Renderers[i])) << "no widget: a warning, nothing else";
}

namespace
{
  // A second engine on its own storage, for what a scene brings back.
  class LoadingEngine : public Engine
  {
  public:
    // Runs the fixture's SetUp and TearDown itself so that a second engine can live inside another
    // test; TestBody is empty because the object is never run as a test.
    LoadingEngine() { SetUp(); }
    ~LoadingEngine() override { TearDown(); }
    void TestBody() override {}

    // The tract group nodes found through the loaded engine's data manager.
    std::vector<mitk::DataNode*> TractGroups() { return m_DataManager.GetAll(GetTractGroupPredicate().GetPointer()); }
    mitk::DataNode* Named(const std::string& name) { return m_Storage->GetNamedNode(name); }
    // The selection object of that name (its active-region nodes bear the name too).
    mitk::DataNode* Region(const std::string& name)
    {
      // Looks among cuboid-typed nodes only, so active-region nodes bearing the same name are
      // skipped.
      for (mitk::DataNode* node : m_DataManager.GetAll("Cuboid"))
        if (node->GetName() == name)
          return node;
      return nullptr;
    }
  };
}

// A tract group left without active regions is kept by a scene: loading finishes, the group is
// the engine's again and keeps its handlers, also in a scene that holds no other group.
TEST_F(Engine, SceneRoundTripKeepsTractGroupsWithoutActiveRegions)
{
  // Sets the modules that the runtime module loader loads for the fiber readers and writers used
  // by the scene.
  mitk::RuntimeModuleLoader::SetModuleNames({"TractIO", "OrvekIO"});
  // Scenes keep fiber bundles as TrackVis files: the anatomy gives their header, and reading
  // them needs the published storage.
  AddAnatomy();
  // Points the shared storage at this engine's storage.
  DataStorageSingleton::dataStorage = m_Storage;
  auto fibers = AddBundle("fibers", 3, 0, 4);
  auto box = AddCuboid("box", {2, 0, 0}, {1, 0.5, 1});
  std::map<mitk::DataNode*, TractGroup::Line> presets;
  presets[box].m_Active = true;
  ActiveROIsDialogBox::LinesToAutoSetup = &presets;
  fibers->SetBoolProperty("CreateNewTractGroup", true);
  // Two requests with the same presets give two groups, each with the box as active region.
  fibers->SetBoolProperty("CreateNewTractGroup", true);
  ASSERT_EQ(Children(fibers).size(), 2u);
  mitk::DataNode* used = Children(fibers).at(0);
  mitk::DataNode* empty = Children(fibers).at(1);
  used->SetName("used");
  empty->SetName("empty");
  presets[box].m_Active = false;
  // With the box now inactive in the presets, editing leaves this group with no active region.
  empty->SetBoolProperty("EditActiveROIs", true);
  ASSERT_TRUE(Children(empty).empty());
  ASSERT_EQ(BundleOf(fibers)->m_VisibleFibers, Ids({0}));

  QTemporaryDir folder;
  // Saves every node of the storage to a scene in the temporary folder and returns its path; a
  // node that fails to save fails the check.
  const auto save = [&](const char* name) {
    const std::string path = folder.filePath(name).toStdString();
    // Some display properties have no serializer ("3DClipping", "LookupTable"); every node's
    // data must be stored.
    auto scene = mitk::SceneIO::New();
    scene->SaveScene(m_Storage->GetAll(), m_Storage, path);
    EXPECT_TRUE(scene->GetFailedNodes()->empty()) << name;
    return path;
  };
  // Checks in the loaded engine that the empty group is known to the engine again and that its
  // EditActiveROIs handler works.
  const auto expectEquipped = [&](LoadingEngine& loaded, const char* scene) {
    SCOPED_TRACE(scene);
    mitk::DataNode* dataset = loaded.Named("fibers");
    mitk::DataNode* group = loaded.Named("empty");
    ASSERT_NE(dataset, nullptr);
    ASSERT_NE(group, nullptr);
    const auto& datasets = loaded.m_Manager->m_Filtering.GetDatasets();
    ASSERT_EQ(datasets.count(dataset), 1u);
    EXPECT_EQ(datasets.at(dataset).m_TractGroups.count(group), 1u) << "the engine knows the empty group";
    // Its handlers came back: editing it gives it the loaded box.
    std::map<mitk::DataNode*, TractGroup::Line> again;
    ASSERT_NE(loaded.Region("box"), nullptr);
    again[loaded.Region("box")].m_Active = true;
    ActiveROIsDialogBox::LinesToAutoSetup = &again;
    group->SetBoolProperty("EditActiveROIs", true);
    EXPECT_FALSE(BoolOf(group, "EditActiveROIs"));
    EXPECT_EQ(loaded.Children(group).size(), 1u);
    EXPECT_TRUE(BoolOf(group, "visible"));
    EXPECT_EQ(BundleOf(dataset)->m_VisibleFibers, Ids({0}));
  };

  // The first scene holds both groups.
  const std::string both = save("both.mitk");
  {
    LoadingEngine loaded;
    // The published storage is switched to the loading engine's before the scene is read.
    DataStorageSingleton::dataStorage = loaded.m_Storage;
    ASSERT_NO_THROW(mitk::SceneIO::New()->LoadScene(both, loaded.m_Storage, false));
    ASSERT_EQ(loaded.TractGroups().size(), 2u);
    EXPECT_EQ(BundleOf(loaded.Named("fibers"))->m_VisibleFibers, Ids({0})) << "the used group filters again";
    expectEquipped(loaded, "with a used group");
  }

  // Switched back before the source storage is changed and saved again.
  DataStorageSingleton::dataStorage = m_Storage;
  // Without the used group, the second scene holds only the empty one.
  m_Storage->Remove(used);
  ASSERT_EQ(Children(fibers).size(), 1u);
  const std::string alone = save("alone.mitk");
  {
    LoadingEngine loaded;
    DataStorageSingleton::dataStorage = loaded.m_Storage;
    ASSERT_NO_THROW(mitk::SceneIO::New()->LoadScene(alone, loaded.m_Storage, false));
    ASSERT_EQ(loaded.TractGroups().size(), 1u);
    expectEquipped(loaded, "only the empty group");
  }
  // Both statics are reset so that later tests start without presets or a published storage.
  ActiveROIsDialogBox::LinesToAutoSetup = nullptr;
  DataStorageSingleton::dataStorage = nullptr;
}
