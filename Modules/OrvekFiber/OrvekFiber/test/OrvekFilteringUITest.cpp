/*
 * Tests the tract-group filtering actions from the user's side, using a Scene that holds the
 * storage, the UI handlers and the filtering engine. A fiber dataset gets a group either through
 * the active-regions dialog, answered by a ModalScript, or through the static preset
 * ActiveROIsDialogBox::LinesToAutoSetup, which answers it with no user. Each test then checks
 * three things together: the group and active-region nodes in storage, the group's lines in
 * scene.filtering, and which fiber indices stay visible. The last tests add nodes as a scene file
 * would, in several orders, and expect one rebuild once every node is present.
 */
#include "OrvekActiveROIsDialogBox.h"
#include "OrvekFiberGuiTestHelpers.h"
#include "OrvekFiberTestVolumes.h"

#include <mitkTestingVtkData.h>

#include <OrvekDataNodeGroup.h>

#include <mitkSurface.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Orvek::Fiber;
using namespace OrvekFiberTest;

namespace
{
  // Fibers: 0 inside region A, 1 inside region B, 2 from A to B, 3 far from both.
  std::vector<Polyline> TwoRegionFibers()
  {
    // The tests rely on these positions: region A alone keeps fibers {0, 2}, B alone keeps {1, 2},
    // A and B together keep only {2}, and fiber 3 is kept only when no active group filters the
    // dataset.
    return {Line({-5, 0, 0}, {5, 0, 0}, 3), Line({45, 50, 50}, {55, 50, 50}, 3), Line({0, 0, 0}, {50, 50, 50}, 2),
            Line({300, 300, 300}, {310, 300, 300}, 2)};
  }

  // The expected visible set when nothing filters the dataset: every fiber index of
  // TwoRegionFibers.
  const std::set<long long> All{0, 1, 2, 3};

  // A dataset with regions A (around fibers 0 and 2), B (1 and 2) and C (none).
  class TractGroups : public testing::Test
  {
  protected:
    // Regions are added after the dataset. C sits at x = -200, away from every fiber, so any group
    // that needs C keeps no fiber.
    TractGroups()
    {
      dataset = scene.AddDataset(TwoRegionFibers());
      a = scene.AddRegion(MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10}), "A");
      b = scene.AddRegion(MakeObject<mitk::Cuboid>({50, 50, 50}, {8, 8, 8}), "B");
      c = scene.AddRegion(MakeObject<mitk::Cuboid>({-200, 0, 0}, {5, 5, 5}), "C");
    }

    // The preset is a pointer to a local map in CreateGroup, so clearing it here keeps a dangling
    // preset from answering dialogs in later tests if a test stops early.
    ~TractGroups() override { ActiveROIsDialogBox::LinesToAutoSetup = nullptr; }

    // Creates a group without a window, with these regions active.
    mitk::DataNode* CreateGroup(std::vector<mitk::DataNode*> active, SelectionMode mode = ANY_PART)
    {
      // One preset line per requested region, all in the same selection mode; regions left out of
      // the map are not made active.
      std::map<mitk::DataNode*, TractGroup::Line> preset;
      for (mitk::DataNode* region : active)
        preset[region] = {nullptr, true, mode, false};
      // The static points at the local map only while the trigger runs and is cleared at once
      // afterwards, before the map goes out of scope.
      ActiveROIsDialogBox::LinesToAutoSetup = &preset;
      // The group list is taken before the trigger so the new group can be found by difference; if
      // the action created nothing, nullptr is returned.
      const auto before = scene.TractGroups();
      // The action runs inside this call, so its result shows up in scene.TractGroups() as soon as
      // it returns.
      Scene::Trigger(dataset, "CreateNewTractGroup");
      ActiveROIsDialogBox::LinesToAutoSetup = nullptr;
      for (mitk::DataNode* group : scene.TractGroups())
        if (std::find(before.begin(), before.end(), group) == before.end())
          return group;
      return nullptr;
    }

    // at() throws if the dataset has left the engine; a group that the engine does not hold gives
    // nullptr, which the removal tests check for.
    const TractGroup* EngineGroup(const mitk::DataNode* group) const
    {
      const auto& info = scene.filtering.GetDatasets().at(dataset);
      const auto found = info.m_TractGroups.find(group);
      return found == info.m_TractGroups.end() ? nullptr : &found->second;
    }

    // Reads whichever node `dataset` holds at the time, so it follows the swap in the two-dataset
    // test.
    std::set<long long> VisibleFibers() const { return Visible(Scene::BundleOf(dataset)); }

    // If the property is missing or is not an unsigned int, the failure is reported and 0 is
    // returned.
    static unsigned int NbActiveROIs(const mitk::DataNode* group)
    {
      unsigned int count = 0;
      EXPECT_TRUE(group->GetUIntProperty("NbActiveROIs", count)) << "NbActiveROIs is an unsigned int";
      return count;
    }

    Scene scene;
    mitk::DataNode* dataset;
    mitk::DataNode* a;
    mitk::DataNode* b;
    mitk::DataNode* c;
  };

  // An active top-level window, so that the actions open their dialogs.
  struct ActiveWindow
  {
    // Showing the window first and then activating it gives the actions an active top-level window
    // to open their dialogs over.
    ActiveWindow()
    {
      window.show();
      Activate();
    }
    // Message boxes may leave no window active when they close.
    void Activate() { QApplication::setActiveWindow(&window); }
    QWidget window;
  };

  using Step = QmitkTesting::ModalScript::Step;

  // Ticks and unticks the rows of these regions in the active-regions dialog, then confirms.
  Step TickAndConfirm(std::vector<const mitk::DataNode*> tick, std::vector<const mitk::DataNode*> untick = {})
  {
    // The lists are captured by value because the step runs later, when the script meets the
    // dialog. Ticks are applied before unticks, so a node listed in both ends up unticked.
    return [tick, untick](QWidget* modal) {
      auto* dialog = dynamic_cast<ActiveROIsDialogBox*>(modal);
      // An ASSERT inside the lambda only leaves the lambda; the class name shows which window
      // opened in place of the dialog.
      ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
      for (const mitk::DataNode* node : tick)
        dialog->GetUILines().at(node).m_Active->setChecked(true);
      for (const mitk::DataNode* node : untick)
        dialog->GetUILines().at(node).m_Active->setChecked(false);
      // Clicks the first QPushButton child the dialog holds, which the tests use as the confirm
      // button.
      QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
    };
  }

  Step Reject()
  {
    // Used for both the creation and the edit dialogs; reject() closes the dialog as if cancelled.
    return [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); };
  }

  // Answers a message box titled "Axonel" with OK and keeps its text.
  Step ReadMessage(QString* text)
  {
    // Both the message box type and its title are checked before the box is answered.
    return [text](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr) << modal->metaObject()->className();
      EXPECT_EQ(box->windowTitle(), "Axonel");
      QmitkTesting::AnswerMessageBox("OK", text)(box);
    };
  }

  // Sets the trigger while the steps answer the windows it opens, one step per window.
  void Answered(std::vector<Step> steps, mitk::DataNode* node, const char* key)
  {
    // The script has to exist before the trigger fires so that it is in place when the first modal
    // window opens. It goes out of scope after the trigger returns.
    QmitkTesting::ModalScript script(std::move(steps));
    Scene::Trigger(node, key);
  }
} // namespace

TEST_F(TractGroups, NewGroupHoldsOneActiveRegionNodePerActiveRegion)
{
  mitk::DataNode* group = CreateGroup({a, b});
  ASSERT_NE(group, nullptr);
  // The trigger property reads false again once the action has finished.
  EXPECT_FALSE(BoolOf(dataset, "CreateNewTractGroup")) << "the trigger is idle again";
  EXPECT_EQ(group->GetName(), "NewTractGroup");
  EXPECT_EQ(scene.dataManager.GetParent(group), dataset);
  EXPECT_EQ(StringOf(group, "group_name"), "TractGroup");
  EXPECT_TRUE(BoolOf(group, "visible"));
  // Two regions were preset, so the group counts two active regions and has two child nodes.
  EXPECT_EQ(NbActiveROIs(group), 2u);

  const auto actives = scene.Children(group);
  ASSERT_EQ(actives.size(), 2u);
  for (mitk::DataNode* active : actives)
  {
    mitk::DataNode* region = scene.ui.GetROILinkedTo(active);
    ASSERT_TRUE(region == a || region == b);
    EXPECT_EQ(active->GetName(), region->GetName());
    EXPECT_EQ(StringOf(active, "group_name"), "ActiveROI");
    EXPECT_EQ(StringOf(active, "ROI_UUID"), StringOf(region, "UUID"));
    EXPECT_TRUE(BoolOf(active, "fixedName") && BoolOf(active, "visible") && !BoolOf(active, "NOT"));
    int mode = -1;
    EXPECT_TRUE(active->GetIntProperty("SegmentSelection", mode));
    EXPECT_EQ(mode, ANY_PART);
    // The engine keys each line by the region's data object, and the line points back at this
    // active-region node.
    EXPECT_EQ(EngineGroup(group)->m_Lines.at(region->GetData()).m_ActiveROINode, active);
  }
  // A keeps {0, 2} and B keeps {1, 2}; with both active only their common fiber 2 stays visible.
  EXPECT_EQ(VisibleFibers(), (std::set<long long>{2})) << "fibers through A and B";
  EXPECT_GE(scene.statsRequests, 1);
}

TEST_F(TractGroups, GroupsAreRefusedWithoutUsableRegions)
{
  // Without a window the refusals are logged; with one they are message boxes.
  ActiveWindow window;
  // A separate scene with no region at all, so the refusal can be read from a message box.
  Scene lonely;
  mitk::DataNode* fibers = lonely.AddDataset(TwoRegionFibers());
  QString text;
  Answered({ReadMessage(&text)}, fibers, "CreateNewTractGroup");
  EXPECT_EQ(text, "Can't create a tractGroup because there's no ROI.");
  EXPECT_TRUE(lonely.TractGroups().empty());
  EXPECT_FALSE(BoolOf(fibers, "CreateNewTractGroup"));

  // With only a surface region and no reference anatomy loaded, creation is refused again, with
  // the surface message.
  lonely.AddRegion(mitk::Surface::New(), "surface");
  Answered({ReadMessage(&text)}, fibers, "CreateNewTractGroup");
  EXPECT_EQ(text, "Can't create a tractGroup because the only available ROIs are Surfaces and you must load a "
                   "reference anatomy to filter with a surface.");
  EXPECT_TRUE(lonely.TractGroups().empty());

  // A surface that is no region (a helper) does not make the cuboid count as a surface.
  Scene mixed;
  mitk::DataNode* more = mixed.AddDataset(TwoRegionFibers());
  mitk::DataNode* cuboid = mixed.AddRegion(MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10}), "A");
  // The helper surface goes through SetROIProperties, yet the dialog still opens for the cuboid,
  // with no message box step first.
  auto helper = MakeNode(mitk::Surface::New(), "helper surface");
  helper->SetBoolProperty("helper object", true);
  mixed.storage->Add(helper);
  mixed.ui.SetROIProperties(helper);
  // Message boxes may leave no window active, so the window is activated again before the dialog
  // is expected.
  window.Activate();
  Answered({TickAndConfirm({cuboid})}, more, "CreateNewTractGroup");
  EXPECT_EQ(mixed.TractGroups().size(), 1u);
}

TEST_F(TractGroups, TheDialogAsksAlsoWhenNoWindowIsActive)
{
  // As after another top-level window closed: only a test's preset answers in the user's place.
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  ASSERT_EQ(ActiveROIsDialogBox::LinesToAutoSetup, nullptr);
  Answered({Reject()}, dataset, "CreateNewTractGroup");
  EXPECT_TRUE(scene.TractGroups().empty());
  EXPECT_TRUE(scene.filtering.GetDatasets().at(dataset).m_TractGroups.empty()) << "no group left in the engine";
  EXPECT_FALSE(BoolOf(dataset, "CreateNewTractGroup"));
  // Rejecting the dialog leaves no group in storage or in the engine, and every fiber stays shown.
  EXPECT_EQ(VisibleFibers(), All);

  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  Answered({TickAndConfirm({a})}, dataset, "CreateNewTractGroup");
  EXPECT_EQ(scene.TractGroups().size(), 1u);
  // Confirming with only A ticked gives one group keeping {0, 2}.
  EXPECT_EQ(VisibleFibers(), (std::set<long long>{0, 2})) << "fibers through A";
}

TEST_F(TractGroups, DialogCreatesCancelsOrDropsNewGroups)
{
  ActiveWindow window;
  struct Case
  {
    const char* what;
    Step answer;
    std::size_t groups;
  };
  // The cases run in order on the same fixture, so the counts are running totals. A confirm with
  // nothing ticked drops the new group, and only the last case adds one.
  const std::vector<Case> cases{
    {"cancelled", Reject(), 0},
    {"confirmed unchanged", TickAndConfirm({}), 0},
    {"confirmed with two of three", TickAndConfirm({a, c}), 1},
  };
  for (const Case& k : cases)
  {
    // Activated again before each case, since an earlier dialog may leave no window active.
    window.Activate();
    Answered({k.answer}, dataset, "CreateNewTractGroup");
    EXPECT_EQ(scene.TractGroups().size(), k.groups) << k.what;
    EXPECT_EQ(scene.filtering.GetDatasets().at(dataset).m_TractGroups.size(), k.groups) << k.what;
  }
  // front() is the single group made by the last case.
  mitk::DataNode* group = scene.TractGroups().front();
  EXPECT_EQ(NbActiveROIs(group), 2u);
  // A keeps {0, 2} and C keeps none, so the group keeps no fiber.
  EXPECT_EQ(VisibleFibers(), std::set<long long>{}) << "A and C select no common fiber";
}

TEST_F(TractGroups, EditingReplacesTheActiveRegionNodes)
{
  ActiveWindow window;
  Answered({TickAndConfirm({a})}, dataset, "CreateNewTractGroup");
  mitk::DataNode* group = scene.TractGroups().at(0);
  // A smart pointer keeps the old node alive after the edit removes it from storage, so it can
  // still be compared with the new child and checked with Exists.
  const mitk::DataNode::Pointer oldActive = scene.Children(group).at(0);
  EXPECT_EQ(VisibleFibers(), (std::set<long long>{0, 2}));
  // A hidden group stops filtering, so the whole dataset shows.
  group->SetBoolProperty("visible", false);
  EXPECT_EQ(VisibleFibers(), All);

  window.Activate();
  // B is ticked and A unticked, so the edit leaves B as the only active region.
  Answered({TickAndConfirm({b}, {a})}, group, "EditActiveROIs");
  EXPECT_FALSE(BoolOf(group, "EditActiveROIs"));
  EXPECT_TRUE(BoolOf(group, "visible")) << "an edited group is shown";
  const auto actives = scene.Children(group);
  ASSERT_EQ(actives.size(), 1u);
  // The edit makes a new active-region node instead of reusing the old one.
  EXPECT_NE(actives[0], oldActive.GetPointer());
  EXPECT_EQ(scene.ui.GetROILinkedTo(actives[0]), b);
  EXPECT_FALSE(scene.storage->Exists(oldActive));
  EXPECT_EQ(NbActiveROIs(group), 1u);
  EXPECT_EQ(EngineGroup(group)->m_Lines.size(), 1u);
  // Only B is active now: {1, 2}.
  EXPECT_EQ(VisibleFibers(), (std::set<long long>{1, 2}));

  // Cancelling an edit keeps everything.
  window.Activate();
  Answered({Reject()}, group, "EditActiveROIs");
  // After a cancelled edit the child list is the same vector of nodes.
  EXPECT_EQ(scene.Children(group), actives);
  EXPECT_EQ(EngineGroup(group)->m_Lines.size(), 1u);

  // Confirming with no region left active disables the group and shows the whole dataset.
  window.Activate();
  // Unticking B leaves no active region; the group stays in storage, empty and hidden.
  Answered({TickAndConfirm({}, {b})}, group, "EditActiveROIs");
  EXPECT_TRUE(scene.storage->Exists(group));
  EXPECT_TRUE(scene.Children(group).empty());
  EXPECT_FALSE(BoolOf(group, "visible"));
  EXPECT_EQ(NbActiveROIs(group), 0u);
  EXPECT_EQ(VisibleFibers(), All);
  EXPECT_FALSE(BoolOf(group, "EditActiveROIs"));
}

TEST_F(TractGroups, RegionsKeepTheirOtherHandlers)
{
  auto surface = mitk::Surface::New();
  mitk::DataNode* surfaceNode = scene.AddRegion(surface, "surface");
  int colourRuns = 0;
  // The colour is set before the handler is added, so only the later change can run it.
  surfaceNode->SetColor(1, 1, 1);
  scene.callback.Add("color", surfaceNode, [&colourRuns](mitk::DataNode*) { ++colourRuns; });

  CreateGroup({a});
  ASSERT_EQ(scene.TractGroups().size(), 1u);
  // The second creation registers handlers on A again; the colour handler added by the test has to
  // outlive that.
  CreateGroup({a, b}); // registers the regions' handlers a second time
  surfaceNode->SetColor(1, 0, 0);
  EXPECT_EQ(colourRuns, 1) << "the surface's colour handler survived";

  // Renaming region A renames every active-region node linked to A, in both groups.
  a->SetName("Renamed");
  for (mitk::DataNode* group : scene.TractGroups())
    for (mitk::DataNode* active : scene.Children(group))
      if (scene.ui.GetROILinkedTo(active) == a)
      {
        EXPECT_EQ(active->GetName(), "Renamed");
      }
}

TEST_F(TractGroups, HidingActiveRegionsDisablesThem)
{
  mitk::DataNode* group = CreateGroup({a, b});
  mitk::DataNode* activeA = nullptr;
  mitk::DataNode* activeB = nullptr;
  for (mitk::DataNode* active : scene.Children(group))
    (scene.ui.GetROILinkedTo(active) == a ? activeA : activeB) = active;
  ASSERT_TRUE(activeA && activeB);

  const auto updates = scene.updates.size();
  activeB->SetBoolProperty("visible", false);
  // One visibility change gives exactly one update, so the change was handled once.
  EXPECT_EQ(scene.updates.size(), updates + 1) << "one handler, one update";
  EXPECT_FALSE(EngineGroup(group)->m_Lines.at(b->GetData()).m_Active);
  EXPECT_EQ(VisibleFibers(), (std::set<long long>{0, 2}));

  activeA->SetBoolProperty("visible", false);
  // Hiding the last visible active region hides the group, and the dataset is shown whole.
  EXPECT_FALSE(BoolOf(group, "visible")) << "the group's last active region hides the group";
  EXPECT_EQ(VisibleFibers(), All);

  activeA->SetBoolProperty("visible", true);
  // Showing the region again shows the group, and filtering by A returns {0, 2}.
  EXPECT_TRUE(BoolOf(group, "visible")) << "showing an active region shows its ancestors";
  EXPECT_EQ(VisibleFibers(), (std::set<long long>{0, 2}));
}

TEST_F(TractGroups, DuplicateIsAHiddenCopyEquippedOnce)
{
  mitk::DataNode* group = CreateGroup({a, b});
  // The copy is expected at index 1, after the source, as the second group under the same dataset.
  Scene::Trigger(group, "Duplicate");
  EXPECT_FALSE(BoolOf(group, "Duplicate"));
  ASSERT_EQ(scene.TractGroups().size(), 2u);
  mitk::DataNode* copy = scene.TractGroups().at(1);
  EXPECT_EQ(copy->GetName(), "Dup NewTractGroup");
  EXPECT_EQ(scene.dataManager.GetParent(copy), dataset);
  EXPECT_FALSE(BoolOf(copy, "visible"));
  EXPECT_EQ(NbActiveROIs(copy), 2u);
  // Duplicating must not set off the scene-load rebuild.
  EXPECT_EQ(scene.rebuilds, 0) << "the copy is not taken for a loaded scene";

  const auto copies = scene.Children(copy);
  ASSERT_EQ(copies.size(), 2u);
  for (mitk::DataNode* active : copies)
  {
    // The copy and its active-region nodes start hidden and their lines inactive, so the copy
    // filters nothing yet.
    EXPECT_FALSE(BoolOf(active, "visible"));
    const TractGroup::Line& line = EngineGroup(copy)->m_Lines.at(scene.ui.GetROILinkedTo(active)->GetData());
    EXPECT_EQ(line.m_ActiveROINode, active);
    EXPECT_FALSE(line.m_Active);
  }
  // The source is unchanged.
  EXPECT_EQ(NbActiveROIs(group), 2u);
  for (const auto& [region, line] : EngineGroup(group)->m_Lines)
    EXPECT_TRUE(line.m_Active && scene.dataManager.GetParent(line.m_ActiveROINode) == group);
  // The hidden copy leaves the result at the source's {2}.
  EXPECT_EQ(VisibleFibers(), (std::set<long long>{2}));

  // Showing the copy enables its regions; each node reacts once.
  copy->SetBoolProperty("visible", true);
  for (const auto& [region, line] : EngineGroup(copy)->m_Lines)
    EXPECT_TRUE(line.m_Active);
  for (mitk::DataNode* node : {group, copy})
  {
    const auto updates = scene.updates.size();
    // One child per group is hidden, and each gives exactly one update, so no node was given its
    // handlers twice.
    scene.Children(node).at(0)->SetBoolProperty("visible", false);
    EXPECT_EQ(scene.updates.size(), updates + 1) << node->GetName();
  }

  // A copy can be duplicated in turn.
  Scene::Trigger(copy, "Duplicate");
  EXPECT_EQ(scene.TractGroups().size(), 3u);
  // The "Dup " prefix is added again to a copy's name.
  EXPECT_EQ(scene.TractGroups().at(2)->GetName(), "Dup Dup NewTractGroup");
}

TEST_F(TractGroups, RemovingActiveRegionsAndRegionsCleansUp)
{
  // Held as a smart pointer so the node is still valid as a lookup key after storage removes the
  // group.
  const mitk::DataNode::Pointer group = CreateGroup({a, b});
  mitk::DataNode* activeB = nullptr;
  for (mitk::DataNode* active : scene.Children(group))
    if (scene.ui.GetROILinkedTo(active) == b)
      activeB = active;
  // Removing B's active-region node drops B's line and lowers the count to one; A alone keeps {0,
  // 2}.
  scene.storage->Remove(activeB);
  EXPECT_EQ(NbActiveROIs(group), 1u);
  EXPECT_EQ(EngineGroup(group)->m_Lines.count(b->GetData()), 0u);
  EXPECT_EQ(VisibleFibers(), (std::set<long long>{0, 2}));

  // Removing the last active-region node removes the group, from storage and from the engine.
  scene.storage->Remove(scene.Children(group).at(0));
  EXPECT_FALSE(scene.storage->Exists(group)) << "the last active region takes its group along";
  EXPECT_EQ(EngineGroup(group), nullptr);
  EXPECT_EQ(VisibleFibers(), All);

  // A region used by groups on two datasets.
  mitk::DataNode* second = scene.AddDataset(TwoRegionFibers(), "second");
  const mitk::DataNode::Pointer first = CreateGroup({a, b});
  // The swap makes CreateGroup build on the second dataset; swapping back restores the fixture's
  // dataset.
  std::swap(dataset, second);
  const mitk::DataNode::Pointer other = CreateGroup({a});
  std::swap(dataset, second);
  ASSERT_TRUE(first && other);
  EXPECT_EQ(Visible(Scene::BundleOf(second)), (std::set<long long>{0, 2}));
  scene.updates.clear();
  // Removing region A leaves `first` with B only, and `other`, whose only region was A, is
  // removed.
  EXPECT_NO_THROW(scene.storage->Remove(a));
  EXPECT_TRUE(scene.storage->Exists(first));
  EXPECT_EQ(scene.Children(first).size(), 1u);
  EXPECT_EQ(NbActiveROIs(first), 1u);
  EXPECT_FALSE(scene.storage->Exists(other)) << "a group left without regions goes";
  // The first dataset now filters by B alone, {1, 2}; the second is no longer filtered.
  EXPECT_EQ(VisibleFibers(), (std::set<long long>{1, 2}));
  EXPECT_EQ(Visible(Scene::BundleOf(second)), All);
}

TEST_F(TractGroups, RemovingAGroupRemovesItsActiveRegions)
{
  mitk::DataNode* group = CreateGroup({a, b});
  const auto actives = scene.Children(group);
  // Removing the group removes its active-region nodes and its engine entry.
  scene.storage->Remove(group);
  for (mitk::DataNode* active : actives)
    EXPECT_FALSE(scene.storage->Exists(active));
  EXPECT_TRUE(scene.filtering.GetDatasets().at(dataset).m_TractGroups.empty());
  EXPECT_EQ(VisibleFibers(), All);

  // Removing the dataset removes its groups after the dataset has left the engine.
  CreateGroup({a});
  const mitk::DataNode::Pointer second = CreateGroup({b});
  const auto secondActives = scene.Children(second);
  // Removing the dataset removes both of its groups without throwing, after its engine entry is
  // gone.
  EXPECT_NO_THROW(scene.storage->Remove(dataset));
  EXPECT_TRUE(scene.TractGroups().empty());
  EXPECT_FALSE(scene.storage->Exists(secondActives.at(0)));
  EXPECT_EQ(scene.filtering.GetDatasets().count(dataset), 0u);
}

TEST_F(TractGroups, EditedMaskRefiltersItsDatasets)
{
  // Mask voxels 0..19 on a 1 mm grid from (-10, -10, -10): only the block around fiber 0.
  const int size[3] = {20, 20, 20};
  // With voxel i at world -10 + i, the true voxels span x from -6 to 6 and y, z from -2 to 2:
  // fiber 0 (x from -5 to 5 on the axis) lies inside, and fiber 2 starts at the origin inside.
  const double spacing[3] = {1, 1, 1}, origin[3] = {-10, -10, -10};
  auto mask = mitk::test::MakeImage(size, spacing, origin, [](int x, int y, int z) {
    return x >= 4 && x <= 16 && y >= 8 && y <= 12 && z >= 8 && z <= 12 ? 1 : 0;
  });
  auto maskNode = MakeNode(mask, "mask");
  maskNode->SetBoolProperty("binary", true);
  scene.storage->Add(maskNode);
  scene.ui.SetROIProperties(maskNode);
  // The group takes the binary mask node as its one region.
  CreateGroup({maskNode.GetPointer()});
  const std::set<long long> before = VisibleFibers();
  EXPECT_EQ(before, (std::set<long long>{0, 2}));

  // Clear the mask.
  auto* voxels = static_cast<unsigned char*>(mask->GetData());
  // Clears all 20 * 20 * 20 = 8000 voxels.
  std::fill(voxels, voxels + 20 * 20 * 20, 0);
  scene.updates.clear();
  // Marking the mask modified refilters only the dataset that uses it, and now no fiber passes.
  mask->Modified();
  EXPECT_EQ(scene.updates, std::vector<mitk::DataNode*>{dataset});
  EXPECT_EQ(VisibleFibers(), std::set<long long>{});
}

TEST_F(TractGroups, ShowingDatasetOrTractsCatchesUpStaleResults)
{
  // A parent node with the tracts actions; the fixture's `dataset` is replaced by one placed under
  // it.
  auto tracts = MakeNode(nullptr, "Tracts");
  tracts->SetBoolProperty("visible", true);
  scene.storage->Add(tracts);
  scene.ui.AddActionsToTractsCategory(tracts);
  dataset = scene.AddDataset(TwoRegionFibers(), "fibers in Tracts", tracts);
  CreateGroup({a});

  // The same check runs with the dataset hidden and then with its parent hidden.
  for (mitk::DataNode* hidden : {dataset, tracts.GetPointer()})
  {
    hidden->SetBoolProperty("visible", false);
    // Moving A onto B's position changes which fibers A selects.
    MoveTo(dynamic_cast<mitk::BoundingObject*>(a->GetData()), {50, 50, 50});
    scene.filtering.UpdateResults(a->GetData(), true); // a hidden dataset is skipped
    // While hidden the update is skipped, so the visible set is still the stale {0, 2}.
    EXPECT_EQ(VisibleFibers(), (std::set<long long>{0, 2})) << hidden->GetName();
    hidden->SetBoolProperty("visible", true);
    // Showing the node again catches up with the moved region: {1, 2}.
    EXPECT_EQ(VisibleFibers(), (std::set<long long>{1, 2})) << hidden->GetName();
    // A is moved back and every dataset refiltered, so the next pass starts from {0, 2}.
    MoveTo(dynamic_cast<mitk::BoundingObject*>(a->GetData()), {0, 0, 0});
    scene.filtering.UpdateResults(a->GetData(), true);
    for (const auto& [node, info] : scene.filtering.GetDatasets())
      scene.Refilter(node);
  }
}

TEST_F(TractGroups, SecondSurfaceOfAMaskTakesOverTheFirst)
{
  auto first = mitk::Surface::New();
  mitk::DataNode* firstNode = scene.AddRegion(first, "first surface");
  // Both surfaces carry the same mask link.
  firstNode->SetStringProperty("MASK_UUID", "mask-1");
  CreateGroup({firstNode});

  auto replacement = mitk::Surface::New();
  auto secondNode = MakeNode(replacement, "second surface");
  secondNode->SetStringProperty("MASK_UUID", "mask-1");
  scene.storage->Add(secondNode);
  scene.updates.clear();
  // The second surface's data replaces the first node's data, the group's line is keyed by the new
  // data, and only the dataset is refiltered.
  EXPECT_TRUE(scene.ui.SurfaceNodeUpdated(secondNode, replacement));
  EXPECT_EQ(firstNode->GetData(), replacement.GetPointer());
  EXPECT_EQ(EngineGroup(scene.TractGroups().at(0))->m_Lines.count(replacement), 1u);
  EXPECT_EQ(scene.updates, std::vector<mitk::DataNode*>{dataset});

  auto lone = MakeNode(mitk::Surface::New(), "lone");
  lone->SetStringProperty("MASK_UUID", "mask-2");
  scene.storage->Add(lone);
  // A surface whose mask link matches no other node has nothing to take over; with no link at all
  // the result is the same.
  EXPECT_FALSE(scene.ui.SurfaceNodeUpdated(lone, mitk::Surface::New()));
  auto unlinked = MakeNode(mitk::Surface::New(), "unlinked");
  scene.storage->Add(unlinked);
  EXPECT_FALSE(scene.ui.SurfaceNodeUpdated(unlinked, mitk::Surface::New())) << "no mask link, no relatives";
}

// ---- Scene loading

namespace
{
  // The nodes a scene file brings for one dataset with one group of two active regions.
  struct LoadedScene
  {
    // None of the nodes is in storage yet; each test adds them itself, in its own order.
    LoadedScene()
    {
      dataset = MakeNode(MakeBundle(TwoRegionFibers()), "fibers");
      dataset->SetBoolProperty("visible", true);
      a = MakeNode(MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10}), "A");
      b = MakeNode(MakeObject<mitk::Cuboid>({50, 50, 50}, {8, 8, 8}), "B");
      a->SetStringProperty("UUID", "uuid-a");
      b->SetStringProperty("UUID", "uuid-b");
      // The group is recognised by its group_name and carries the count the file stored.
      group = MakeNode(Orvek::Common::DataNodeGroup::New(), "NewTractGroup");
      group->SetStringProperty("group_name", "TractGroup");
      group->SetUIntProperty("NbActiveROIs", 2);
      group->SetBoolProperty("visible", true);
      activeA = Active("A", "uuid-a");
      activeB = Active("B", "uuid-b");
      activeB->SetIntProperty("SegmentSelection", 7); // damaged: no such mode
    }

    // Links the node to its region by ROI_UUID, which must equal the region's UUID property.
    static mitk::DataNode::Pointer Active(const char* name, const char* uuid)
    {
      auto node = MakeNode(Orvek::Common::DataNodeGroup::New(), name);
      node->SetStringProperty("group_name", "ActiveROI");
      node->SetStringProperty("ROI_UUID", uuid);
      node->SetBoolProperty("visible", true);
      return node;
    }

    mitk::DataNode::Pointer dataset, a, b, group, activeA, activeB;
  };
} // namespace

TEST(OrvekFilteringUISceneLoad, GroupsAreRebuiltOnceInAnyNodeOrder)
{
  // Parents come before their children; the rest varies.
  const std::vector<std::vector<const char*>> orders{
    {"dataset", "a", "b", "group", "activeA", "activeB"},
    {"dataset", "group", "activeA", "activeB", "a", "b"},
    {"a", "dataset", "group", "activeB", "b", "activeA"},
    {"dataset", "group", "activeA", "a", "activeB", "b"},
  };
  for (const auto& order : orders)
  {
    Scene scene;
    LoadedScene loaded;
    // Each name maps to its node and its parent in storage; the regions and the dataset have none.
    const std::map<std::string, std::pair<mitk::DataNode*, mitk::DataNode*>> nodes{
      {"dataset", {loaded.dataset, nullptr}}, {"a", {loaded.a, nullptr}},
      {"b", {loaded.b, nullptr}},             {"group", {loaded.group, loaded.dataset}},
      {"activeA", {loaded.activeA, loaded.group}}, {"activeB", {loaded.activeB, loaded.group}}};
    std::string trace;
    for (const char* name : order)
    {
      trace += std::string(name) + " ";
      auto [node, parent] = nodes.at(name);
      // No rebuild may run before the last node arrives.
      EXPECT_EQ(scene.rebuilds, 0) << trace;
      ASSERT_NO_THROW(scene.storage->Add(node, parent)) << trace;
      // Datasets and regions are equipped right after being added, as the loading code would do.
      if (node == loaded.dataset)
        scene.EquipDataset(node);
      if (node == loaded.a || node == loaded.b)
        scene.ui.SetROIProperties(node);
    }
    // Exactly one rebuild, in every order.
    EXPECT_EQ(scene.rebuilds, 1) << trace;

    const auto& info = scene.filtering.GetDatasets().at(loaded.dataset);
    const TractGroup& group = info.m_TractGroups.at(loaded.group);
    ASSERT_EQ(group.m_Lines.size(), 2u) << trace;
    EXPECT_EQ(group.m_Lines.at(loaded.a->GetData()).m_ActiveROINode, loaded.activeA.GetPointer());
    // Region B's stored mode 7 is read as ANY_PART.
    EXPECT_EQ(group.m_Lines.at(loaded.b->GetData()).m_Mode, ANY_PART) << "an unknown mode reads as \"Any part\"";
    EXPECT_EQ(Visible(Scene::BundleOf(loaded.dataset)), (std::set<long long>{2})) << trace;

    // Each node reacts once; a later addition rebuilds nothing.
    const auto updates = scene.updates.size();
    // Hiding B's node leaves A alone, {0, 2}, with one update.
    loaded.activeB->SetBoolProperty("visible", false);
    EXPECT_EQ(scene.updates.size(), updates + 1) << trace;
    EXPECT_EQ(Visible(Scene::BundleOf(loaded.dataset)), (std::set<long long>{0, 2})) << trace;
    // Hiding the group gives one more update and shows every fiber.
    loaded.group->SetBoolProperty("visible", false);
    EXPECT_EQ(scene.updates.size(), updates + 2) << trace;
    EXPECT_EQ(Visible(Scene::BundleOf(loaded.dataset)), All) << trace;
    // A node added after the rebuild does not start another.
    scene.storage->Add(MakeNode(nullptr, "later"));
    EXPECT_EQ(scene.rebuilds, 1) << trace;
  }
}

TEST(OrvekFilteringUISceneLoad, IncompleteScenesWaitWithoutErrors)
{
  Scene scene;
  LoadedScene loaded;
  scene.storage->Add(loaded.dataset);
  scene.EquipDataset(loaded.dataset);
  scene.storage->Add(loaded.a);
  scene.storage->Add(loaded.group, loaded.dataset);
  scene.storage->Add(loaded.activeA, loaded.group);
  scene.storage->Add(loaded.activeB, loaded.group);
  // No rebuild while region B is missing.
  EXPECT_EQ(scene.rebuilds, 0) << "region B is missing";

  // A tract group whose parent is no dataset is skipped with a warning.
  auto orphan = MakeNode(nullptr, "orphan");
  orphan->SetStringProperty("group_name", "TractGroup");
  // The orphan group has no dataset parent; adding it must not throw or block the rebuild.
  EXPECT_NO_THROW(scene.storage->Add(orphan));
  scene.storage->Add(loaded.b);
  // Adding B completes the scene: one rebuild.
  EXPECT_EQ(scene.rebuilds, 1);
}

TEST(OrvekFilteringUISceneLoad, LoadingNextToExistingGroupsEquipsThemOnce)
{
  Scene scene;
  mitk::DataNode* runtime = scene.AddDataset(TwoRegionFibers(), "runtime");
  mitk::DataNode* region = scene.AddRegion(MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10}), "R");
  // Same preset sequence as the fixture's CreateGroup, with the static cleared right after the
  // trigger.
  std::map<mitk::DataNode*, TractGroup::Line> preset{{region, {nullptr, true, ANY_PART, false}}};
  ActiveROIsDialogBox::LinesToAutoSetup = &preset;
  Scene::Trigger(runtime, "CreateNewTractGroup");
  ActiveROIsDialogBox::LinesToAutoSetup = nullptr;
  ASSERT_EQ(scene.TractGroups().size(), 1u);
  mitk::DataNode* group = scene.TractGroups().at(0);
  mitk::DataNode* active = scene.Children(group).at(0);

  LoadedScene loaded;
  scene.storage->Add(loaded.dataset);
  scene.EquipDataset(loaded.dataset);
  for (mitk::DataNode* node : {loaded.a.GetPointer(), loaded.b.GetPointer()})
  {
    scene.storage->Add(node);
    scene.ui.SetROIProperties(node);
  }
  scene.storage->Add(loaded.group, loaded.dataset);
  scene.storage->Add(loaded.activeA, loaded.group);
  scene.storage->Add(loaded.activeB, loaded.group);
  // The loaded scene is rebuilt once, and the rebuild also goes over the runtime group.
  ASSERT_EQ(scene.rebuilds, 1);

  // The rebuild went over the existing group too; its nodes still react once.
  auto updates = scene.updates.size();
  // One update for one visibility change: the existing group's nodes were not equipped twice.
  active->SetBoolProperty("visible", false);
  EXPECT_EQ(scene.updates.size(), updates + 1);
  EXPECT_FALSE(BoolOf(group, "visible")) << "hidden with its last active region";
  EXPECT_EQ(Visible(Scene::BundleOf(runtime)), All);
  updates = scene.updates.size();
  group->SetBoolProperty("visible", true);
  EXPECT_EQ(scene.updates.size(), updates + 1);
  // The shown group filters by R again, keeping {0, 2}.
  EXPECT_EQ(Visible(Scene::BundleOf(runtime)), (std::set<long long>{0, 2}));
  region->SetName("R2");
  EXPECT_EQ(active->GetName(), "R2") << "the region's rename handler survived the rebuild";
}
