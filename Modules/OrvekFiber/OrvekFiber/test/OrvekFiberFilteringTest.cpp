/*
 * Exercises the Filtering engine end to end. Datasets are registered with AddDataset, and tract
 * groups hold lines that pair a region (cuboid, ellipsoid, mask image or surface) with a selection
 * mode and a NOT flag. UpdateResults and UpdateTractGroup compute Result sets per region, and
 * FilterDataset joins them into the bundle's visible fibers and the FiberMapperData index list
 * that is drawn. Expected ids come from hand-traced geometry in small cases, and from brute-force
 * point tests or cell reads for random walks. The last tests check that background point-grid
 * builds end before the engine goes and let go of the bundle's data when their dataset is dropped.
 */
#include "OrvekFiberFiltering.h"
#include "OrvekFiberTestBundles.h"

#include <mitkTestingVtkData.h>

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <tuple>

using namespace Orvek::Fiber;
using namespace OrvekFiberTest;

namespace
{
  std::set<long long> Ids(const FiberIdSet& set)
  {
    // Collects the ids into an ordered std::set so expected sets compare directly.
    std::set<long long> ids;
    set.ForEach([&ids](long long id) { ids.insert(id); });
    return ids;
  }

  std::set<long long> Ids(const QSet<long long>& set) { return std::set<long long>(set.begin(), set.end()); }

  // Fibers around a cuboid centred at the origin with half size 10:
  // 0 a single point inside; 1 a segment through it between two outside points; 2 only its
  // last point inside; 3 inside except its two ends; 4 wholly inside; 5 far away.
  std::vector<Polyline> CuboidFibers()
  {
    // Points: fiber 1 at x = -15, 15; fiber 2 at x = -31, -18, -5; fiber 3 at x = -20, -6.67,
    // 6.67, 20; fiber 4 at x = -5, 0, 5; fiber 5 from (50, 50, 50) to (60, 60, 60).
    return {Line({0, 0, 0}, {0, 0, 0}, 1),      Line({-15, 0, 0}, {15, 0, 0}, 2),
            Line({-31, 0, 2}, {-5, 0, 2}, 3),   Line({-20, 1, 1}, {20, 1, 1}, 4),
            Line({-5, 3, 3}, {5, 3, 3}, 3),     Line({50, 50, 50}, {60, 60, 60}, 3)};
  }

  // One engine over one dataset, with helpers to build tract groups.
  struct Engine
  {
    // Members are built in declaration order, so nodes exists before filtering takes a reference
    // to it.
    explicit Engine(const std::vector<Polyline>& fibers)
      : bundle(MakeBundle(fibers)), dataset(MakeNode(bundle, "fibers")), filtering(nodes)
    {
      // The length window keeps every fiber, and with the last flag true the subset ignores the
      // fraction and cap passed, as tested below.
      filtering.SetLengths(0, 1e9f);
      filtering.SetSkipParameters(1.0f, 0xFFFFFFFFu, true);
      filtering.AddDataset(dataset, bundle);
    }

    mitk::DataNode::Pointer NewGroup()
    {
      groups.push_back(mitk::DataNode::New());
      return groups.back();
    }

    void AddLine(mitk::DataNode* group, const mitk::BaseData* region, SelectionMode mode, bool isNot)
    {
      // GetTractGroup and m_Lines[region] both create their entry on first use, so a fresh group
      // needs no setup.
      TractGroup& g = filtering.GetTractGroup(dataset, group);
      TractGroup::Line& line = g.m_Lines[region];
      line.m_Mode = mode;
      line.m_Not = isNot;
      // Mode and NOT flag are set before the region is enabled in the group.
      filtering.EnableROIInTractGroup(dataset, group, region);
    }

    std::set<long long> Filter(bool updateVisible = true)
    {
      // Filtering with updateVisible true also rewrites the bundle's m_VisibleFibers, which is
      // read back.
      filtering.FilterDataset(dataset, bundle, updateVisible);
      return Ids(bundle->m_VisibleFibers);
    }

    // operator[] creates the node's entry if the engine has not filled it yet.
    FiberMapperData& IndexData() { return *nodes[dataset.GetPointer()].m_MapperData; }

    mitk::FilteredFiberBundle::Pointer bundle;
    mitk::DataNode::Pointer dataset;
    FiberNodeMap nodes;
    Filtering filtering;
    std::vector<mitk::DataNode::Pointer> groups;
  };
} // namespace

TEST(OrvekFiberFiltering, SelectionModesOfACuboidFollowTheirDefinitions)
{
  struct Case
  {
    SelectionMode mode;
    std::set<long long> expected;
  };
  // ANY_PART takes fiber 1 through its segment although none of its points is inside. EITHER_END
  // takes fiber 2 by its last point, and BOTH_END keeps only fibers 0 and 4, all of whose points
  // are inside. NO_END keeps fibers 1 and 3, whose ends lie outside.
  const Case cases[] = {{ANY_PART, {0, 1, 2, 3, 4}}, {EITHER_END, {0, 2, 4}}, {BOTH_END, {0, 4}}, {NO_END, {1, 3}}};
  for (const Case& c : cases)
  {
    // A fresh engine per mode, so no result of an earlier mode is reused.
    Engine engine(CuboidFibers());
    auto cuboid = MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10});
    engine.AddLine(engine.NewGroup(), cuboid, c.mode, false);
    EXPECT_EQ(engine.Filter(), c.expected) << "mode " << c.mode;
  }
}

TEST(OrvekFiberFiltering, CrossingFibersJoinOnlyWithThePreciseTest)
{
  Engine engine(CuboidFibers());
  auto cuboid = MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10});
  engine.AddLine(engine.NewGroup(), cuboid, ANY_PART, false);
  engine.Filter();

  // A drag step: point test only, drawn set changes, visible set does not.
  MoveTo(cuboid, {0.5, 0, 0});
  // With the cuboid at x -9.5..10.5 the point test finds fibers 0, 2, 3 and 4; fiber 1's only
  // points, at x = ±15, are both outside.
  EXPECT_TRUE(engine.filtering.UpdateResults(cuboid, false));
  EXPECT_EQ(engine.filtering.LinkedDatasets(cuboid), std::vector<const mitk::DataNode*>{engine.dataset});
  // With updateVisible false only the drawn part changes; m_VisibleFibers still holds the exact
  // result from before the move.
  EXPECT_TRUE(engine.filtering.FilterDataset(engine.dataset, engine.bundle, false));
  EXPECT_EQ(Ids(engine.IndexData().m_Parts.begin()->second.m_FiberIds), (std::set<long long>{0, 2, 3, 4}));
  EXPECT_EQ(Ids(engine.bundle->m_VisibleFibers), (std::set<long long>{0, 1, 2, 3, 4}));

  // Release without a further move: the fast result is not good enough for the exact pass.
  EXPECT_TRUE(engine.filtering.UpdateResults(cuboid, true));
  // The exact pass restores fiber 1, whose segment still crosses the moved cuboid.
  EXPECT_EQ(engine.Filter(), (std::set<long long>{0, 1, 2, 3, 4}));
  // Nothing moved since: no recomputation.
  EXPECT_FALSE(engine.filtering.UpdateResults(cuboid, true));
}

TEST(OrvekFiberFiltering, NotLinesExcludeWhatTheirRegionSelects)
{
  auto inner = MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10});
  auto far = MakeObject<mitk::Ellipsoid>({55, 55, 55}, {8, 8, 8});
  {
    Engine engine(CuboidFibers());
    engine.AddLine(engine.NewGroup(), inner, ANY_PART, true);
    EXPECT_EQ(engine.Filter(), (std::set<long long>{5})) << "only NOT lines: every fiber none selects";
  }
  {
    Engine engine(CuboidFibers());
    auto group = engine.NewGroup();
    // The centre cuboid spans -1..1; only fiber 0, a single point at the origin, has both ends in
    // it, so only fiber 0 is removed.
    auto centre = MakeObject<mitk::Cuboid>({0, 0, 0}, {1, 1, 1});
    engine.AddLine(group, inner, ANY_PART, false);
    engine.AddLine(group, centre, BOTH_END, true);
    EXPECT_EQ(engine.Filter(), (std::set<long long>{1, 2, 3, 4}));
  }
  {
    Engine engine(CuboidFibers());
    auto group = engine.NewGroup();
    engine.AddLine(group, inner, ANY_PART, false);
    // The far ellipsoid holds fiber 5's middle point (55, 55, 55), which the inner cuboid never
    // reaches, so the two lines select disjoint fibers.
    engine.AddLine(group, far, ANY_PART, false);
    EXPECT_EQ(engine.Filter(), std::set<long long>{}) << "positive lines that do not overlap select nothing";
  }
  {
    Engine engine(CuboidFibers());
    engine.AddLine(engine.NewGroup(), inner, BOTH_END, false);
    engine.AddLine(engine.NewGroup(), far, ANY_PART, false);
    // Group one gives {0, 4} by BOTH_END and group two gives {5} from the far ellipsoid.
    EXPECT_EQ(engine.Filter(), (std::set<long long>{0, 4, 5})) << "two groups show their union";
    // A fiber of both groups is listed once per group in the index list.
    FiberMapperData& data = engine.IndexData();
    EXPECT_FALSE(data.m_IsWhole);
    // Points per group: fibers 0 and 4 give 1 + 3, and fiber 5 gives 3.
    EXPECT_EQ(data.TotalNbPoints(), 1u + 3u + 3u);
  }
}

TEST(OrvekFiberFiltering, DatasetWithoutActiveGroupShowsItsSubsetOnce)
{
  Engine engine(CuboidFibers());
  // With no tract group, the whole subset of all six fibers is shown.
  EXPECT_TRUE(engine.filtering.FilterDataset(engine.dataset, engine.bundle, true));
  EXPECT_EQ(Ids(engine.bundle->m_VisibleFibers), (std::set<long long>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(engine.IndexData().m_IsWhole);
  // Filtering the same state again reports no change.
  EXPECT_FALSE(engine.filtering.FilterDataset(engine.dataset, engine.bundle, true));

  // A group whose last line is disabled leaves no stale active part behind.
  auto cuboid = MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10});
  auto group = engine.NewGroup();
  engine.AddLine(group, cuboid, BOTH_END, false);
  EXPECT_EQ(engine.Filter(), (std::set<long long>{0, 4}));
  group->SetBoolProperty("visible", true);
  // Disabling the group's only line also clears the group's visible property, as checked below.
  engine.filtering.DisableROIInTractGroup(engine.dataset, group, cuboid);
  bool visible = true;
  group->GetBoolProperty("visible", visible);
  EXPECT_FALSE(visible);
  EXPECT_TRUE(engine.filtering.FilterDataset(engine.dataset, engine.bundle, true));
  EXPECT_EQ(Ids(engine.bundle->m_VisibleFibers), (std::set<long long>{0, 1, 2, 3, 4, 5}));
  const PartMapperData& part = engine.IndexData().m_Parts.at(group);
  EXPECT_FALSE(part.m_Active);
  EXPECT_TRUE(part.m_FiberIds.Empty());
  // Every fiber is counted once: 1 + 2 + 3 + 4 + 3 + 3 = 16 points; the emptied group part adds
  // none.
  EXPECT_EQ(engine.IndexData().TotalNbPoints(), 1u + 2u + 3u + 4u + 3u + 3u);

  // Drawing a group, then going back to the whole subset, is not mistaken for "no change".
  engine.filtering.EnableROIInTractGroup(engine.dataset, group, cuboid);
  EXPECT_TRUE(engine.filtering.FilterDataset(engine.dataset, engine.bundle, false));
  engine.filtering.DisableROIInTractGroup(engine.dataset, group, cuboid);
  EXPECT_TRUE(engine.filtering.FilterDataset(engine.dataset, engine.bundle, false));
  EXPECT_TRUE(engine.IndexData().m_IsWhole);
}

TEST(OrvekFiberFiltering, StaleResultsAndHiddenDatasets)
{
  Engine engine(CuboidFibers());
  auto cuboid = MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10});
  engine.AddLine(engine.NewGroup(), cuboid, ANY_PART, false);
  // AddLine has already produced this region's result, and the cuboid has not moved since.
  EXPECT_FALSE(engine.filtering.UpdateResults(cuboid, true)) << "unchanged region";

  engine.dataset->SetBoolProperty("visible", false);
  MoveTo(cuboid, {55, 55, 55});
  EXPECT_FALSE(engine.filtering.UpdateResults(cuboid, true)) << "hidden datasets are skipped";
  const Result& kept = engine.filtering.GetDatasets().at(engine.dataset).m_Results.at(cuboid);
  // The stale result from before the move is kept while the dataset is hidden.
  EXPECT_EQ(Ids(kept.Selected(ANY_PART)), (std::set<long long>{0, 1, 2, 3, 4}));

  engine.dataset->SetBoolProperty("visible", true);
  EXPECT_TRUE(engine.filtering.UpdateResultsLinkedTo(engine.dataset));
  // Recomputed at (55, 55, 55), the cuboid of half size 10 holds only fiber 5, whose points run
  // from 50 to 60.
  EXPECT_EQ(engine.Filter(), (std::set<long long>{5}));

  // Forcing makes the next linked update recompute.
  EXPECT_FALSE(engine.filtering.UpdateResultsLinkedTo(engine.dataset));
  engine.filtering.ForceUpdateForResultsLinkedTo(engine.dataset);
  EXPECT_TRUE(engine.filtering.UpdateResultsLinkedTo(engine.dataset));
}

TEST(OrvekFiberFiltering, HelicesAndEllipsoids)
{
  // Helices of radius 5 around x = 0, 20, 40; an ellipsoid over the middle one's centre line
  // only reaches it through its axis region (radius 3 < 5): no point inside.
  Engine engine({Helix(0, 0, 5, -20, 20, 200, 4), Helix(20, 0, 5, -20, 20, 200, 4), Helix(40, 0, 5, -20, 20, 200, 4)});
  // The thin ellipsoid's x and y half axes of 3 stay within the radius 5 the middle helix keeps
  // from its axis, so none of the helix's points lie in it.
  auto thin = MakeObject<mitk::Ellipsoid>({20, 0, 0}, {3, 3, 30});
  engine.AddLine(engine.NewGroup(), thin, ANY_PART, false);
  EXPECT_EQ(engine.Filter(), std::set<long long>{});

  // The wide ellipsoid spans x 14..26, which the outer helices never reach: they stay below x = 5
  // or above x = 35.
  auto wide = MakeObject<mitk::Ellipsoid>({20, 0, 0}, {6, 6, 4});
  Engine second({Helix(0, 0, 5, -20, 20, 200, 4), Helix(20, 0, 5, -20, 20, 200, 4), Helix(40, 0, 5, -20, 20, 200, 4)});
  second.AddLine(second.NewGroup(), wide, NO_END, false);
  // NO_END keeps the middle helix, which runs through the ellipsoid while both its ends lie
  // outside it.
  EXPECT_EQ(second.Filter(), (std::set<long long>{1}));
}

TEST(OrvekFiberFiltering, MasksSelectFibersThroughTheirVoxels)
{
  // A 20^3 grid of 1 mm voxels from the origin; the mask is the block of voxels 5..9 on x.
  const int size[3] = {20, 20, 20};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  auto mask = mitk::test::MakeImage(size, spacing, origin, [](int x, int, int) { return x >= 5 && x <= 9 ? 1 : 0; });
  auto maskNode = MakeNode(mask, "mask");
  maskNode->SetBoolProperty("binary", true);

  Engine engine({Line({7, 10, 10}, {7, 12, 10}, 3),   // wholly in the block
                 Line({1, 3, 3}, {18, 3, 3}, 18),     // crosses it, ends outside
                 Line({15, 5, 5}, {18, 5, 5}, 4),     // outside
                 // Beyond the grid's x end: x = 25 would alias voxel (5, y + 1) without a range check.
                 Line({25, 2, 2}, {25, 2, 2}, 1)});
  engine.AddLine(engine.NewGroup(), mask, ANY_PART, false);
  // Fiber 0 lies at x = 7, inside the block; fiber 1 steps 1 mm from x = 1 to 18 through x = 5..9;
  // fiber 2 stays at x 15..18; fiber 3 is off the grid.
  EXPECT_EQ(engine.Filter(), (std::set<long long>{0, 1}));

  Engine ends({Line({7, 10, 10}, {7, 12, 10}, 3), Line({1, 3, 3}, {18, 3, 3}, 18)});
  ends.AddLine(ends.NewGroup(), mask, BOTH_END, false);
  // Fiber 1's ends at x = 1 and 18 lie outside the block, so only fiber 0 has both ends in it.
  EXPECT_EQ(ends.Filter(), (std::set<long long>{0}));
}

TEST(OrvekFiberFiltering, SubsetKeepsLengthWindowAndSamplingBlock)
{
  // Fiber i has length i (mm).
  std::vector<Polyline> fibers;
  for (int i = 0; i < 10; ++i)
    fibers.push_back(Line({0, 0, 0}, {static_cast<double>(i), 0, 0}, 2));
  Engine engine(fibers);
  Filtering& f = engine.filtering;

  f.SetLengths(2, 5);
  EXPECT_EQ(Ids(f.SubsetOf(engine.bundle)), (std::set<long long>{2, 3, 4, 5})) << "both bounds inclusive";
  f.SetLengths(6, 5);
  // A lower bound above the upper one empties the subset.
  EXPECT_TRUE(f.SubsetOf(engine.bundle).Empty());
  f.SetLengths(0, 100);

  f.SetSkipParameters(0.2f, 7, true);
  // With the last flag true the fraction and cap passed are replaced by fraction 1 and the largest
  // 32-bit cap.
  EXPECT_EQ(f.GetFraction(), 1.0f);
  EXPECT_EQ(f.GetCap(), 0xFFFFFFFFu);
  EXPECT_EQ(f.SubsetOf(engine.bundle).Count(), 10u);

  // Blocks of consecutive ids, wrapping past the last fiber; every start is drawn sometime.
  f.SetSkipParameters(1.0f, 4, false);
  std::set<long long> starts;
  for (unsigned int seed = 0; seed < 200; ++seed)
  {
    // Each seed draws one block, and 200 seeds must reach all ten possible starts.
    f.Seed(seed);
    const std::set<long long> ids = Ids(f.SubsetOf(engine.bundle));
    ASSERT_EQ(ids.size(), 4u);
    long long start = -1;
    // A block starting at s holds s, s+1, s+2 and s+3 modulo 10; start 8, for example, gives {8,
    // 9, 0, 1}.
    for (long long s = 0; s < 10; ++s)
      if (ids == std::set<long long>{s, (s + 1) % 10, (s + 2) % 10, (s + 3) % 10})
        start = s;
    ASSERT_GE(start, 0) << "not a block";
    starts.insert(start);
  }
  EXPECT_EQ(starts.size(), 10u);

  f.SetSkipParameters(0.0f, 100, false);
  // A fraction of 0 selects no fiber, even with a cap of 100.
  EXPECT_TRUE(f.SubsetOf(engine.bundle).Empty());
  // A fraction above 1 never names ids past the last fiber.
  f.SetSkipParameters(3.5f, 100, false);
  const FiberIdSet all = f.SubsetOf(engine.bundle);
  EXPECT_EQ(all.Count(), 10u);
  EXPECT_EQ(Ids(all), (std::set<long long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(OrvekFiberFiltering, IndexListHoldsOnePairPerSegment)
{
  // Points 0..3 belong to fiber 0, point 4 to fiber 1 and points 5..7 to fiber 2.
  Engine engine({Line({0, 0, 0}, {3, 0, 0}, 4), Line({0, 1, 0}, {0, 1, 0}, 1), Line({0, 2, 0}, {2, 2, 0}, 3)});
  FiberMapperData& data = engine.IndexData();
  data.m_Bundle = engine.bundle;
  FiberIdSet ids(3);
  ids.Insert(0);
  ids.Insert(1);
  ids.Insert(2);
  data.SetIndices(nullptr, ids);
  EXPECT_EQ(std::vector<unsigned int>(data.Indices().begin(), data.Indices().end()),
            (std::vector<unsigned int>{0, 1, 1, 2, 2, 3, 5, 6, 6, 7}));
  EXPECT_EQ(data.TotalNbPoints(), 8u) << "the single point counts, without a segment";

  FiberIdSet none(3);
  data.ClearIndices();
  // An empty id set after ClearIndices leaves both the list and the point total at zero.
  data.SetIndices(nullptr, none);
  EXPECT_TRUE(data.Indices().empty());
  EXPECT_EQ(data.TotalNbPoints(), 0u);
}

TEST(OrvekFiberFiltering, GroupsAndRegionsAreDeletedAndReplaced)
{
  Engine engine(CuboidFibers());
  auto a = MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10});
  auto b = MakeObject<mitk::Ellipsoid>({55, 55, 55}, {8, 8, 8});
  auto g1 = engine.NewGroup(), g2 = engine.NewGroup();
  auto roiNode = mitk::DataNode::New();
  engine.AddLine(g1, a, ANY_PART, false);
  // Only g1's line on a is given an ROI node.
  engine.filtering.GetTractGroup(engine.dataset, g1).m_Lines[a].m_ActiveROINode = roiNode;
  engine.AddLine(g2, a, ANY_PART, false);
  engine.AddLine(g2, b, ANY_PART, false);

  // Asking about a group the dataset does not have throws std::out_of_range instead of answering
  // false.
  EXPECT_THROW(engine.filtering.HasAnyActiveROI(engine.dataset, mitk::DataNode::New()), std::out_of_range);
  // DeleteROI strips a from every group's lines and returns one ROI node per removed line, in
  // group address order.
  const std::vector<mitk::DataNode*> removed = engine.filtering.DeleteROI(a);
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[g1.GetPointer() < g2.GetPointer() ? 0 : 1], roiNode.GetPointer());
  const DataSetInfo& info = engine.filtering.GetDatasets().at(engine.dataset);
  EXPECT_EQ(info.m_TractGroups.count(g1), 0u) << "its only line: the group goes";
  EXPECT_EQ(info.m_TractGroups.at(g2).m_Lines.size(), 1u);
  EXPECT_EQ(info.m_Results.count(a), 0u);
  // Only g2's ellipsoid line is left, and it selects fiber 5.
  EXPECT_EQ(engine.Filter(), (std::set<long long>{5}));
}

TEST(OrvekFiberFiltering, SurfacesNeedAnAnatomyGrid)
{
  const int size[3] = {20, 20, 20};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  auto anatomy = mitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 7; });
  // The box surface spans 4.5..9.5 on each axis, inside the 20 mm anatomy grid.
  auto box = mitk::test::MakeBox(4.5, 9.5, 4.5, 9.5, 4.5, 9.5);
  const std::vector<Polyline> fibers = {Line({7, 7, 7}, {7, 8, 7}, 2),  // inside
                                        Line({1, 7, 7}, {18, 7, 7}, 18), // through, ends outside
                                        Line({15, 15, 15}, {18, 18, 18}, 3)};

  Engine without(fibers);
  without.AddLine(without.NewGroup(), box, ANY_PART, false);
  EXPECT_EQ(without.Filter(), std::set<long long>{}) << "no anatomy: the surface test cannot run";

  Engine with(fibers);
  with.filtering.SetAnat(anatomy);
  with.AddLine(with.NewGroup(), box, ANY_PART, false);
  // Fiber 0 lies wholly in the box, fiber 1 crosses it from x = 1 to 18, and fiber 2, at 15..18,
  // stays out.
  EXPECT_EQ(with.Filter(), (std::set<long long>{0, 1}));
  Engine ends(fibers);
  ends.filtering.SetAnat(anatomy);
  ends.AddLine(ends.NewGroup(), box, BOTH_END, false);
  // Fiber 1's ends lie outside the box, so BOTH_END keeps only fiber 0.
  EXPECT_EQ(ends.Filter(), (std::set<long long>{0}));
}

TEST(OrvekFiberFiltering, MaskFillingItsGridIsTestedOverTheWholeGrid)
{
  const int size[3] = {10, 10, 10};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  // Everything set except one inner voxel block; the eight corners are set.
  auto mask = mitk::test::MakeImage(size, spacing, origin,
                                    [](int x, int y, int z) { return x >= 4 && x <= 5 && y >= 4 && y <= 5 && z >= 4 && z <= 5 ? 0 : 1; });
  // Fiber 0 lies on set voxels near a corner, fiber 1 inside the cleared 4..5 block, and fiber 2
  // beyond the 10 mm grid.
  Engine engine({Line({1, 1, 1}, {2, 1, 1}, 2), Line({4.5, 4.5, 4.5}, {5, 5, 5}, 2), Line({30, 30, 30}, {31, 30, 30}, 2)});
  // The warning is printed when the mask line is enabled, so the capture spans AddLine only.
  testing::internal::CaptureStdout();
  engine.AddLine(engine.NewGroup(), mask, ANY_PART, false);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Mask almost fills the anatomy. You should reverse your mask."), std::string::npos);
  // Fiber 2, outside the grid, is not selected although the mask is nearly full.
  EXPECT_EQ(engine.Filter(), (std::set<long long>{0}));
}

TEST(OrvekFiberFiltering, ReplacedSurfaceTakesOverItsLinesAndIsRecomputed)
{
  const int size[3] = {30, 30, 30};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  auto anatomy = mitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 7; });
  auto old = mitk::test::MakeBox(4.5, 9.5, 4.5, 9.5, 4.5, 9.5);
  auto replacement = mitk::test::MakeBox(12.5, 17.5, 12.5, 17.5, 12.5, 17.5);
  // 0 inside the old box, 1 inside the replacement, 2 in neither.
  const std::vector<Polyline> fibers = {Line({7, 7, 7}, {7, 8, 7}, 2), Line({15, 15, 15}, {15, 16, 15}, 2),
                                        Line({25, 25, 25}, {26, 26, 26}, 2)};
  Engine engine(fibers);
  engine.filtering.SetAnat(anatomy);
  // A second dataset with an empty group shows that ReplaceROI touches only datasets whose lines
  // name the old surface.
  auto other = MakeNode(MakeBundle(fibers), "other");
  engine.filtering.AddDataset(other, dynamic_cast<mitk::FilteredFiberBundle*>(other->GetData()));
  engine.filtering.GetTractGroup(other, engine.NewGroup());

  auto g1 = engine.NewGroup(), g2 = engine.NewGroup();
  auto roiNode = mitk::DataNode::New();
  engine.AddLine(g1, old, BOTH_END, false);
  engine.filtering.GetTractGroup(engine.dataset, g1).m_Lines[old].m_ActiveROINode = roiNode;
  engine.AddLine(g2, old, ANY_PART, true);
  // g2's NOT line on the old surface is disabled before the swap and is expected to stay inactive
  // after it.
  engine.filtering.DisableROIInTractGroup(engine.dataset, g2, old);
  // A line the replacement already had is overwritten.
  engine.filtering.GetTractGroup(engine.dataset, g2).m_Lines[replacement] = {nullptr, true, NO_END, false};
  // Before the swap, fiber 0, which lies in the old box, is the one shown.
  EXPECT_EQ(engine.Filter(), (std::set<long long>{0}));

  // The return lists each dataset that had a line on the old surface.
  const std::vector<const mitk::DataNode*> touched = engine.filtering.ReplaceROI(old, replacement);
  EXPECT_EQ(touched, std::vector<const mitk::DataNode*>{engine.dataset});
  const DataSetInfo& info = engine.filtering.GetDatasets().at(engine.dataset);
  using Expected = std::tuple<mitk::DataNode*, SelectionMode, bool, bool, mitk::DataNode*>;
  for (const auto& [group, mode, active, isNot, node] :
       {Expected{g1, BOTH_END, true, false, roiNode}, Expected{g2, ANY_PART, false, true, nullptr}})
  {
    const TractGroup& g = info.m_TractGroups.at(group);
    EXPECT_EQ(g.m_Lines.count(old), 0u);
    ASSERT_EQ(g.m_Lines.count(replacement), 1u);
    const TractGroup::Line& line = g.m_Lines.at(replacement);
    EXPECT_EQ(line.m_Mode, mode);
    EXPECT_EQ(line.m_Active, active);
    EXPECT_EQ(line.m_Not, isNot);
    EXPECT_EQ(line.m_ActiveROINode, node);
  }
  EXPECT_EQ(info.m_Results.count(old), 0u);
  const Result& result = info.m_Results.at(replacement);
  // The replacement's result is recomputed at once and stamped with its modification time.
  EXPECT_EQ(result.m_Stamp, replacement->GetMTime());
  // Fiber 1 has both points inside the 12.5..17.5 replacement box.
  EXPECT_EQ(Ids(result.Selected(BOTH_END)), (std::set<long long>{1}));
  EXPECT_EQ(engine.Filter(), (std::set<long long>{1}));

  const DataSetInfo& untouched = engine.filtering.GetDatasets().at(other);
  EXPECT_TRUE(untouched.m_Results.empty());
  EXPECT_TRUE(engine.filtering.ReplaceROI(old, replacement).empty()) << "no line of the old surface is left";
}

TEST(OrvekFiberFiltering, DuplicatedGroupCopiesLinesAndChangedFlag)
{
  Engine engine(CuboidFibers());
  auto a = MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10});
  auto b = MakeObject<mitk::Ellipsoid>({55, 55, 55}, {8, 8, 8});
  auto source = engine.NewGroup(), target = engine.NewGroup();
  auto roiNode = mitk::DataNode::New();
  engine.AddLine(source, a, BOTH_END, false);
  engine.AddLine(source, b, ANY_PART, true);
  TractGroup& from = engine.filtering.GetTractGroup(engine.dataset, source);
  from.m_Lines[a].m_ActiveROINode = roiNode;
  from.m_Changed = true;
  // The target already holds an inactive NO_END line on b; the copy below replaces it.
  engine.filtering.GetTractGroup(engine.dataset, target).m_Lines[b] = {nullptr, false, NO_END, false};

  // DuplicateDataset returns the target group itself, now holding copies of the source's lines and
  // its m_Changed flag.
  TractGroup& copy = engine.filtering.DuplicateDataset(engine.dataset, source, target);
  EXPECT_EQ(&copy, &engine.filtering.GetTractGroup(engine.dataset, target));
  EXPECT_TRUE(copy.m_Changed);
  ASSERT_EQ(copy.m_Lines.size(), 2u);
  EXPECT_EQ(copy.m_Lines.at(a).m_ActiveROINode, roiNode.GetPointer());
  EXPECT_EQ(copy.m_Lines.at(a).m_Mode, BOTH_END);
  EXPECT_TRUE(copy.m_Lines.at(b).m_Active);
  EXPECT_TRUE(copy.m_Lines.at(b).m_Not);
  from.m_Lines.erase(b);
  EXPECT_EQ(copy.m_Lines.size(), 2u) << "a copy, not a view";
  // Both groups select the same fibers; the dataset shows their union once per group.
  EXPECT_EQ(engine.Filter(), (std::set<long long>{0, 4}));

  // The same group twice changes nothing; missing groups are created.
  TractGroup& same = engine.filtering.DuplicateDataset(engine.dataset, source, source);
  // After b was erased from the source, copying the source onto itself leaves its single line.
  EXPECT_EQ(same.m_Lines.size(), 1u);
  auto fresh = engine.NewGroup(), fresh2 = engine.NewGroup();
  EXPECT_TRUE(engine.filtering.DuplicateDataset(engine.dataset, fresh, fresh2).m_Lines.empty());
  const DataSetInfo& info = engine.filtering.GetDatasets().at(engine.dataset);
  EXPECT_EQ(info.m_TractGroups.count(fresh), 1u);
  EXPECT_EQ(info.m_TractGroups.count(fresh2), 1u);
}

TEST(OrvekFiberFiltering, UpdateTractGroupRecomputesActiveLinesOnlyWhenChanged)
{
  Engine engine(CuboidFibers());
  auto active = MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10});
  auto inactive = MakeObject<mitk::Cuboid>({55, 55, 55}, {8, 8, 8});
  auto group = engine.NewGroup();
  TractGroup& g = engine.filtering.GetTractGroup(engine.dataset, group);
  // Aggregate fields in order: ROI node, active, mode, NOT.
  g.m_Lines[active] = {nullptr, true, ANY_PART, false};
  g.m_Lines[inactive] = {nullptr, false, ANY_PART, false};
  // A reference to the results map, read again after each update.
  const auto& results = engine.filtering.GetDatasets().at(engine.dataset).m_Results;

  engine.filtering.UpdateTractGroup(engine.dataset, g);
  EXPECT_TRUE(results.empty()) << "not changed: nothing happens";

  // Changed by the dialog, on a hidden dataset: the active line's region is computed precisely
  // (the crossing fiber 1 included), the inactive one is left alone.
  engine.dataset->SetBoolProperty("visible", false);
  g.m_Changed = true;
  engine.filtering.UpdateTractGroup(engine.dataset, g);
  // The flag is cleared once the group has been recomputed.
  EXPECT_FALSE(g.m_Changed);
  ASSERT_EQ(results.count(active), 1u);
  EXPECT_EQ(results.count(inactive), 0u);
  EXPECT_EQ(Ids(results.at(active).Selected(ANY_PART)), (std::set<long long>{0, 1, 2, 3, 4}));
  EXPECT_EQ(results.at(active).m_Stamp, active->GetMTime());

  // A stale result is recomputed only once the group is marked changed again.
  MoveTo(active, {55, 55, 55});
  // m_Changed is false again, so the moved cuboid's result stays stale at {0, 1, 2, 3, 4}.
  engine.filtering.UpdateTractGroup(engine.dataset, g);
  EXPECT_EQ(Ids(results.at(active).Selected(ANY_PART)), (std::set<long long>{0, 1, 2, 3, 4}));
  g.m_Changed = true;
  engine.filtering.UpdateTractGroup(engine.dataset, g);
  EXPECT_EQ(Ids(results.at(active).Selected(ANY_PART)), (std::set<long long>{5}));
  EXPECT_EQ(results.at(active).m_Stamp, active->GetMTime());

  // A group of a dataset the engine has not seen yet creates its entry.
  auto unknown = mitk::DataNode::New();
  TractGroup loose;
  loose.m_Changed = true;
  // A loose group the engine does not hold works too, and its flag is still cleared.
  engine.filtering.UpdateTractGroup(unknown, loose);
  EXPECT_EQ(engine.filtering.GetDatasets().count(unknown), 1u);
  EXPECT_FALSE(loose.m_Changed);
}

TEST(OrvekFiberFiltering, PointTestOfALargeBundleMatchesEveryPointTested)
{
  // Random walks in a 100 mm box, enough points for the grid's shortcuts and the parallel pass.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> start(0, 100), step(-1.5, 1.5);
  // 4000 fibers of 60 points each, 240000 points in all.
  std::vector<Polyline> fibers(4000);
  for (Polyline& fiber : fibers)
  {
    std::array<double, 3> p = {start(random), start(random), start(random)};
    const std::array<double, 3> drift = {step(random), step(random), step(random)};
    for (int i = 0; i < 60; ++i)
    {
      fiber.push_back(p);
      for (int k = 0; k < 3; ++k)
        p[k] += drift[k] + 0.5 * step(random);
    }
  }
  Engine engine(fibers);
  const DatasetFilteringData& data = engine.filtering.GetDatasets().at(engine.dataset).m_FilteringData;
  mitk::BoundingObject::Pointer objects[] = {MakeObject<mitk::Cuboid>({50, 50, 50}, {20, 20, 20}),
                                             MakeObject<mitk::Ellipsoid>({40, 55, 60}, {25, 15, 20}),
                                             MakeObject<mitk::Cuboid>({10, 90, 50}, {3, 3, 3})};
  SOFiltering test;
  for (const auto& object : objects)
  {
    std::set<long long> any, first, last;
    for (std::size_t f = 0; f < fibers.size(); ++f)
      for (std::size_t i = 0; i < fibers[f].size(); ++i)
      {
        mitk::Point3D p;
        // Casting to float first makes the reference agree with the engine on points close to a
        // boundary.
        for (int k = 0; k < 3; ++k)
          p[k] = static_cast<float>(fibers[f][i][k]); // as stored
        if (!object->IsInside(p))
          continue;
        any.insert(static_cast<long long>(f));
        if (i == 0)
          first.insert(static_cast<long long>(f));
        if (i + 1 == fibers[f].size())
          last.insert(static_cast<long long>(f));
      }
    // Each region must catch some fiber, or the comparisons below would pass with empty sets.
    ASSERT_FALSE(any.empty());
    const Result result = test.Filter(data, object, false);
    // In the reference, EITHER_END is the union of first and last, BOTH_END needs a fiber in both,
    // and NO_END takes any fiber with neither end inside.
    std::set<long long> eitherEnd = first, bothEnd, noEnd;
    eitherEnd.insert(last.begin(), last.end());
    for (long long id : any)
    {
      if (first.count(id) && last.count(id))
        bothEnd.insert(id);
      if (!first.count(id) && !last.count(id))
        noEnd.insert(id);
    }
    EXPECT_EQ(Ids(result.Selected(ANY_PART)), any) << object->GetNameOfClass();
    EXPECT_EQ(Ids(result.Selected(EITHER_END)), eitherEnd);
    EXPECT_EQ(Ids(result.Selected(BOTH_END)), bothEnd);
    EXPECT_EQ(Ids(result.Selected(NO_END)), noEnd);
  }
}

namespace
{
  // The segments of line strips (first point id, point count), as a GL line list.
  std::vector<unsigned int> StripSegments(const std::vector<int>& firsts, const std::vector<int>& counts)
  {
    // A strip of n points draws n - 1 segments: first 5 with count 3 gives 5-6 and 6-7.
    std::vector<unsigned int> pairs;
    for (std::size_t k = 0; k < firsts.size(); ++k)
      for (int e = 0; e + 1 < counts[k]; ++e)
      {
        pairs.push_back(static_cast<unsigned int>(firsts[k] + e));
        pairs.push_back(static_cast<unsigned int>(firsts[k] + e + 1));
      }
    return pairs;
  }

  std::vector<unsigned int> ListOf(const FiberMapperData& data)
  {
    return std::vector<unsigned int>(data.Indices().begin(), data.Indices().end());
  }

  // The segments of the fibers of the sets, set by set, each in id order, read from the cells.
  std::vector<unsigned int> ReferenceSegments(vtkPolyData* fibers, const std::vector<FiberIdSet>& sets)
  {
    std::vector<unsigned int> pairs;
    for (const FiberIdSet& set : sets)
      set.ForEach([&](long long id) {
        // Ids past the last cell are skipped, which is what the list is expected to do too.
        if (id >= fibers->GetNumberOfCells())
          return;
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        fibers->GetLines()->GetCellAtId(id, n, ids);
        for (vtkIdType e = 0; e + 1 < n; ++e)
        {
          pairs.push_back(static_cast<unsigned int>(ids[e]));
          pairs.push_back(static_cast<unsigned int>(ids[e + 1]));
        }
      });
    return pairs;
  }
} // namespace

TEST(OrvekFiberFiltering, StripsDrawTheSegmentsOfTheIndexList)
{
  // Fibers of 4, 1, 3, 0 and 2 points.
  auto polyData = TestFibers::Make({Line({0, 0, 0}, {3, 0, 0}, 4), Line({0, 1, 0}, {0, 1, 0}, 1),
                                    Line({0, 2, 0}, {2, 2, 0}, 3), Polyline{}, Line({0, 3, 0}, {1, 3, 0}, 2)});
  // Point ids run 0..3 for fiber 0, 4 for fiber 1, 5..7 for fiber 2, none for fiber 3 and 8..9 for
  // fiber 4.
  auto bundle = mitk::FilteredFiberBundle::New(polyData);
  auto g1 = mitk::DataNode::New(), g2 = mitk::DataNode::New();
  struct Case
  {
    const char* name;
    std::vector<std::vector<long long>> parts; // handed over in this order; first under no group
  };
  const Case cases[] = {
    {"every fiber", {{0, 1, 2, 3, 4}}},
    {"nothing", {{}}},
    {"only fibers without segments", {{1, 3}}},
    {"two parts, a fiber in both", {{2, 4}, {0, 2}}},
    {"ids past the last fiber", {{4, 7, 9}}},
  };
  for (const Case& c : cases)
  {
    FiberMapperData data;
    data.m_Bundle = bundle;
    std::vector<FiberIdSet> sets;
    // Part p is filed under groups[p]: the first under no group, then g1, then g2.
    const mitk::DataNode* groups[] = {nullptr, g1, g2};
    for (std::size_t p = 0; p < c.parts.size(); ++p)
    {
      // Each set is sized for 10 ids, more than the 5 cells, so the past-the-end case can name 7
      // and 9.
      sets.emplace_back(10);
      for (long long id : c.parts[p])
        sets.back().Insert(id);
      data.SetIndices(groups[p], sets.back());
    }
    const std::vector<unsigned int> expected = ReferenceSegments(polyData, sets);
    // For the parts {2, 4} and {0, 2} the expected list is 5-6, 6-7, 8-9, then 0-1, 1-2, 2-3, 5-6,
    // 6-7, so fiber 2 is drawn once per part.
    EXPECT_EQ(ListOf(data), expected) << c.name;
    // The 99 seeds show that DrawStrips replaces the vectors' contents instead of appending to
    // them.
    std::vector<int> firsts{99}, counts{99};
    ASSERT_TRUE(data.DrawStrips(firsts, counts)) << c.name;
    EXPECT_EQ(StripSegments(firsts, counts), expected) << c.name;
    // Fibers of 0 or 1 points yield no strip, so every count is at least 2.
    EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](int n) { return n >= 2; })) << c.name;

    data.ClearIndices();
    EXPECT_TRUE(data.Indices().empty()) << c.name;
    EXPECT_TRUE(data.DrawStrips(firsts, counts));
    EXPECT_TRUE(firsts.empty() && counts.empty()) << c.name;
  }
}

TEST(OrvekFiberFiltering, FibersWithScatteredPointIdsAreDrawnFromTheIndexList)
{
  // Fiber 1 runs backwards over its points: no strip of consecutive ids describes it.
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 6; ++i)
    points->InsertNextPoint(i, 0, 0);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType forward[] = {0, 1, 2}, backward[] = {5, 4, 3};
  lines->InsertNextCell(3, forward);
  lines->InsertNextCell(3, backward);
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  FiberMapperData data;
  data.m_Bundle = mitk::FilteredFiberBundle::New(polyData);
  FiberIdSet both(2);
  both.Fill();
  data.SetIndices(nullptr, both);
  std::vector<int> firsts, counts;
  // The backward fiber's ids 5, 4, 3 descend, which no strip of consecutive ids can express, so
  // DrawStrips fails while the list keeps the true pairs.
  EXPECT_FALSE(data.DrawStrips(firsts, counts));
  EXPECT_EQ(ListOf(data), (std::vector<unsigned int>{0, 1, 1, 2, 5, 4, 4, 3}));

  FiberIdSet onlyForward(2);
  onlyForward.Insert(0);
  data.ClearIndices();
  data.SetIndices(nullptr, onlyForward);
  // With only fiber 0, whose ids are 0, 1, 2, one strip suffices.
  EXPECT_TRUE(data.DrawStrips(firsts, counts)) << "only the fibers handed over matter";
  EXPECT_EQ(StripSegments(firsts, counts), (std::vector<unsigned int>{0, 1, 1, 2}));
}

TEST(OrvekFiberFiltering, DragStepsKeepTheIndexListOfTheirVisibleFibers)
{
  // Random walks, two tract groups (one with a NOT line), a sampled subset and a cuboid dragged
  // across: after every step the list holds each group's subset part in key order.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> start(0, 60), step(-2, 2);
  std::uniform_int_distribution<int> length(1, 12);
  std::vector<Polyline> fibers(600);
  for (Polyline& fiber : fibers)
  {
    std::array<double, 3> p = {start(random), start(random), start(random)};
    for (int i = 0, n = length(random); i < n; ++i)
    {
      fiber.push_back(p);
      for (double& v : p)
        v += step(random);
    }
  }
  Engine engine(fibers);
  // A fraction of 0.7 samples the subset, so the expected sets are cut down to it below.
  engine.filtering.SetSkipParameters(0.7f, 100000, false);
  auto dragged = MakeObject<mitk::Cuboid>({10, 30, 30}, {12, 12, 12});
  auto fixed = MakeObject<mitk::Ellipsoid>({30, 30, 30}, {20, 20, 20});
  // excluded spans x 39..51 and serves as group b's NOT line.
  auto excluded = MakeObject<mitk::Cuboid>({45, 30, 30}, {6, 30, 30});
  auto a = engine.NewGroup(), b = engine.NewGroup();
  engine.AddLine(a, dragged, ANY_PART, false);
  engine.AddLine(a, fixed, ANY_PART, false);
  engine.AddLine(b, dragged, EITHER_END, false);
  engine.AddLine(b, excluded, ANY_PART, true);
  const DataSetInfo& info = engine.filtering.GetDatasets().at(engine.dataset);
  for (int k = 0; k < 8; ++k)
  {
    // The cuboid advances 5 mm per step, from x = 10 to 45.
    MoveTo(dragged, {10.0 + 5 * k, 30, 30});
    // Only the point test runs here, as during a drag.
    engine.filtering.UpdateResults(dragged, false);
    ASSERT_TRUE(engine.filtering.FilterDataset(engine.dataset, engine.bundle, false));
    std::vector<FiberIdSet> sets;
    // Expected parts follow the order of m_TractGroups, which is the key order the list keeps.
    for (const auto& [node, group] : info.m_TractGroups)
    {
      FiberIdSet selected(fibers.size());
      // JoinAndExclude combines the group's positive lines and removes what its NOT lines select.
      ASSERT_TRUE(engine.filtering.JoinAndExclude(engine.dataset, node, selected));
      selected &= info.m_FilteringData.m_Subset;
      sets.push_back(selected);
    }
    const std::vector<unsigned int> expected = ReferenceSegments(engine.bundle->GetFiberPolyData(), sets);
    EXPECT_EQ(ListOf(engine.IndexData()), expected) << "step " << k;
    std::vector<int> firsts, counts;
    ASSERT_TRUE(engine.IndexData().DrawStrips(firsts, counts));
    EXPECT_EQ(StripSegments(firsts, counts), expected) << "step " << k;
  }
}

TEST(OrvekFiberFiltering, IndexListFollowsLinesReplacedInPlace)
{
  // The bundle's lines change (same number of cells) after the fibers were handed over: the
  // list and the strips are read from the lines as they are when asked.
  Engine engine({Line({0, 0, 0}, {3, 0, 0}, 4), Line({0, 1, 0}, {2, 1, 0}, 3)});
  FiberMapperData& data = engine.IndexData();
  data.m_Bundle = engine.bundle;
  FiberIdSet both(2);
  both.Fill();
  data.SetIndices(nullptr, both);
  // At first fiber 0 uses points 0..3 and fiber 1 points 4..6.
  EXPECT_EQ(ListOf(data), (std::vector<unsigned int>{0, 1, 1, 2, 2, 3, 4, 5, 5, 6}));

  auto lines = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType first[] = {0, 1}, second[] = {2, 3, 4, 5, 6};
  lines->InsertNextCell(2, first);
  lines->InsertNextCell(5, second);
  // The same seven points are regrouped into cells of 2 and 5 points.
  engine.bundle->GetFiberPolyData()->SetLines(lines);
  data.ClearIndices();
  // Filing the ids again rereads the cells: fiber 0 now gives 0-1, and fiber 1 gives 2-3 up to
  // 5-6.
  data.SetIndices(nullptr, both);
  const std::vector<unsigned int> expected{0, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  EXPECT_EQ(ListOf(data), expected);
  std::vector<int> firsts, counts;
  ASSERT_TRUE(data.DrawStrips(firsts, counts));
  EXPECT_EQ(StripSegments(firsts, counts), expected);
}

// Point grids are built in the background; none outlives the engine, also when its dataset was
// removed or filled again meanwhile (a build left running used the process's work team while the
// program exited).
TEST(OrvekFiberFiltering, TheEngineWaitsForItsPointGridBuildsWhenItGoes)
{
  std::vector<Polyline> lines;
  // 2000 fibers of 500 points, a million points in all, give the builds real work.
  for (int i = 0; i < 2000; ++i)
    lines.push_back(Line({0, 0.01 * i, 0}, {100, 0.01 * i, 5}, 500));
  auto bundle = MakeBundle(lines);
  auto dataset = MakeNode(bundle, "fibers"), removed = MakeNode(bundle, "removed");
  // The futures are kept outside the engine's scope so they can be inspected after it is
  // destroyed.
  std::vector<QFuture<FiberPointGridPointer>> builds;
  {
    FiberNodeMap nodes;
    Filtering filtering(nodes);
    filtering.AddDataset(removed, bundle);
    // m_Octree is the future of the background build, read before each drop or refill.
    builds.push_back(filtering.GetDataset(removed).m_FilteringData.m_Octree);
    filtering.DeleteDataset(removed);
    filtering.AddDataset(dataset, bundle);
    builds.push_back(filtering.GetDataset(dataset).m_FilteringData.m_Octree);
    filtering.UpdateDataset(dataset, bundle);
    builds.push_back(filtering.GetDataset(dataset).m_FilteringData.m_Octree);
  }
  for (std::size_t k = 0; k < builds.size(); ++k)
    EXPECT_TRUE(builds[k].isFinished()) << "build " << k;
}

namespace
{
  // Keeps the process's thread pool busy while it lives, so that point grid builds started
  // meanwhile wait in its queue, unfinished.
  class HeldThreadPool
  {
  public:
    HeldThreadPool() : m_MaxThreads(QThreadPool::globalInstance()->maxThreadCount())
    {
      // With one thread, and that thread blocked on the semaphore, every task started later waits
      // in the queue.
      QThreadPool::globalInstance()->setMaxThreadCount(1);
      // The lambda captures this, so the semaphore must outlive the task; the destructor's Release
      // waits for it.
      QThreadPool::globalInstance()->start([this] { m_Held.acquire(); });
    }
    ~HeldThreadPool()
    {
      Release();
      QThreadPool::globalInstance()->setMaxThreadCount(m_MaxThreads);
    }
    HeldThreadPool(const HeldThreadPool&) = delete;
    HeldThreadPool& operator=(const HeldThreadPool&) = delete;

    // Lets the queued tasks run and waits until they have all ended.
    void Release()
    {
      // m_Released keeps a second call from adding a further permit.
      if (!m_Released)
        m_Held.release();
      m_Released = true;
      // waitForDone returns once the blocking task and every queued build have run.
      QThreadPool::globalInstance()->waitForDone();
    }

  private:
    // Saved so the destructor can restore the pool's thread limit.
    const int m_MaxThreads;
    QSemaphore m_Held;
    bool m_Released = false;
  };
} // namespace

// A build whose dataset was removed, or filled again (a mirror, shuffle or cut), while it ran
// lets go of its grid, and of the bundle's points and lines the grid holds, once it ends.
TEST(OrvekFiberFiltering, TheGridOfADroppedBuildGoesOnceTheBuildEnds)
{
  struct Drop
  {
    const char* name;
    void (*drop)(Filtering&, const mitk::DataNode*, mitk::FilteredFiberBundle*);
    int gridsLeft; // grids alive once every build has ended
  };
  // A removed dataset leaves no grid, while adding or updating it again starts a build whose grid
  // remains.
  const Drop drops[] = {
    {"removed", [](Filtering& f, const mitk::DataNode* d, mitk::FilteredFiberBundle*) { f.DeleteDataset(d); }, 0},
    {"added again", [](Filtering& f, const mitk::DataNode* d, mitk::FilteredFiberBundle* b) { f.AddDataset(d, b); }, 1},
    {"updated", [](Filtering& f, const mitk::DataNode* d, mitk::FilteredFiberBundle* b) { f.UpdateDataset(d, b); }, 1},
  };
  for (const Drop& drop : drops)
  {
    auto bundle = MakeBundle({Line({0, 0, 0}, {10, 0, 0}, 6), Line({0, 5, 0}, {0, 5, 10}, 4)});
    auto dataset = MakeNode(bundle, "fibers");
    vtkDataArray* points = bundle->GetFiberPolyData()->GetPoints()->GetData();
    vtkCellArray* lines = bundle->GetFiberPolyData()->GetLines();
    // Counts are taken before the engine sees the bundle, as the baseline with no grid.
    const int pointsAlone = points->GetReferenceCount(), linesAlone = lines->GetReferenceCount();
    FiberNodeMap nodes;
    Filtering filtering(nodes);
    {
      HeldThreadPool pool;
      filtering.AddDataset(dataset, bundle);
      // The pool is held, so the build cannot have finished and the drop happens while it is
      // pending.
      EXPECT_FALSE(filtering.GetDatasets().at(dataset).m_FilteringData.m_Octree.isFinished()) << drop.name;
      drop.drop(filtering, dataset, bundle);
      // Release lets the dropped build and any new one run to the end before the counts are read.
      pool.Release();
    }
    // Each remaining grid holds one reference to the points and one to the lines.
    EXPECT_EQ(points->GetReferenceCount(), pointsAlone + drop.gridsLeft) << drop.name;
    EXPECT_EQ(lines->GetReferenceCount(), linesAlone + drop.gridsLeft) << drop.name;
    // For the re-added or updated dataset, the new build yields a grid.
    if (drop.gridsLeft > 0)
      EXPECT_NE(filtering.GetDatasets().at(dataset).m_FilteringData.WaitForOctree(), nullptr) << drop.name;
  }
}
