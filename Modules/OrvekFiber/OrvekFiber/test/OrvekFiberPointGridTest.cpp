#include "OrvekFiberHitTests.h"
#include "OrvekFiberTestBundles.h"
#include "OrvekWorkTeam.h"

#include <gtest/gtest.h>

#include <QFuture>

#include <vtkDoubleArray.h>
#include <vtkGenericCell.h>
#include <vtkOBBTree.h>


#include <algorithm>
#include <limits>
#include <random>

using namespace Orvek::Fiber;

namespace
{
  // Random walks from a 100 mm box, steps up to maxStep mm along each axis: enough points for
  // several chunks and buckets of the sort.
  std::vector<TestFibers::Fiber> Walks(int numFibers, int numPoints, double maxStep = 2.0)
  {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> start(0, 100), step(-maxStep, maxStep);
    std::vector<TestFibers::Fiber> fibers(static_cast<std::size_t>(numFibers));
    for (auto& fiber : fibers)
    {
      TestFibers::Point p = {start(random), start(random), start(random)};
      for (int i = 0; i < numPoints; ++i)
      {
        fiber.push_back(p);
        for (double& v : p)
          v += step(random);
      }
    }
    return fibers;
  }

  // A poly data of the given points and lines of point ids.
  vtkSmartPointer<vtkPolyData> LinesOf(const std::vector<TestFibers::Point>& xyz,
                                       const std::vector<std::vector<vtkIdType>>& cells)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const TestFibers::Point& p : xyz)
      points->InsertNextPoint(p.data());
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const std::vector<vtkIdType>& ids : cells)
      lines->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
  }

  // Points 0-9 on a line; fiber 0 holds 0-4, fiber 1 holds 3-6 (3 and 4 stay fiber 0's), an
  // empty fiber, fiber 3 holds point 8 alone, fiber 4 holds 6 and 2 (its first point is fiber
  // 1's, its last fiber 0's). Points 7 and 9 belong to no fiber.
  vtkSmartPointer<vtkPolyData> SharedPoints()
  {
    std::vector<TestFibers::Point> points;
    for (int i = 0; i < 10; ++i)
      points.push_back({3.0 * i, 0.5 * i, 0.0});
    return LinesOf(points, {{0, 1, 2, 3, 4}, {3, 4, 5, 6}, {}, {8}, {6, 2}});
  }

  // Lines of consecutive ids: empty, {5..9}, {0..4}, {10, 11}, empty. Not in id order: read
  // through the table of first fibers.
  vtkSmartPointer<vtkPolyData> FibersOutOfIdOrder()
  {
    std::vector<TestFibers::Point> points;
    for (int i = 0; i < 12; ++i)
      points.push_back({1.0 * i, 2.0 * (i % 5), -1.0 * i});
    return LinesOf(points, {{}, {5, 6, 7, 8, 9}, {0, 1, 2, 3, 4}, {10, 11}, {}});
  }

  // Walks with empty fibers between them, and a point after the last fiber that none holds.
  vtkSmartPointer<vtkPolyData> WalksWithGaps()
  {
    auto polyData = TestFibers::Make(Walks(2000, 50));
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < polyData->GetLines()->GetNumberOfCells(); ++c)
    {
      polyData->GetLines()->GetCellAtId(c, n, ids);
      lines->InsertNextCell(n, ids);
      if (c % 7 == 0)
        lines->InsertNextCell(0);
    }
    polyData->GetPoints()->InsertNextPoint(50, 50, 50);
    polyData->SetLines(lines);
    return polyData;
  }

  vtkSmartPointer<vtkPolyData> WithDoublePoints(vtkSmartPointer<vtkPolyData> polyData)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
    {
      double p[3];
      polyData->GetPoint(i, p);
      for (double& v : p)
        v += 0.1; // not a float value
      points->InsertNextPoint(p);
    }
    polyData->SetPoints(points);
    return polyData;
  }

  // The grid that a plain sort by (cell, point id) gives, with the cell layout of the grid under
  // test; compares every array. Point ids are kept in placeBits bits (places in fibers, 8 or 16)
  // or as ids (32).
  void ExpectSortedLikeReference(const FiberPointGrid& grid, vtkPolyData* polyData, int placeBits)
  {
    const vtkIdType numPoints = polyData->GetNumberOfPoints();
    std::vector<std::uint32_t> owner(static_cast<std::size_t>(numPoints), NoFiber);
    std::vector<std::uint32_t> firstId, lastId;
    vtkCellArray* lines = polyData->GetLines();
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      lines->GetCellAtId(c, n, ids);
      firstId.push_back(n ? static_cast<std::uint32_t>(ids[0]) : NoFiber);
      lastId.push_back(n ? static_cast<std::uint32_t>(ids[n - 1]) : NoFiber);
      for (vtkIdType j = 0; j < n; ++j)
        if (owner[static_cast<std::size_t>(ids[j])] == NoFiber)
          owner[static_cast<std::size_t>(ids[j])] = static_cast<std::uint32_t>(c);
    }
    ASSERT_EQ(grid.NumberOfFibers(), static_cast<std::size_t>(lines->GetNumberOfCells()));

    const std::size_t numCells = static_cast<std::size_t>(grid.dims[0] * grid.dims[1] * grid.dims[2]);
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> cells(numCells); // (id, word)
    for (vtkIdType id = 0; id < numPoints; ++id)
    {
      const std::uint32_t fiber = owner[static_cast<std::size_t>(id)];
      if (fiber == NoFiber)
        continue;
      double p[3];
      polyData->GetPoint(id, p);
      std::int64_t c[3];
      for (int k = 0; k < 3; ++k)
      {
        c[k] = grid.CellIndex(k, p[k]);
        ASSERT_GE(c[k], 0);
        ASSERT_LT(c[k], grid.dims[k]);
        // The point lies in its cell's box.
        ASSERT_GE(p[k], grid.origin[k] + grid.cellSize * static_cast<double>(c[k]) - 1e-9);
        ASSERT_LE(p[k], grid.origin[k] + grid.cellSize * static_cast<double>(c[k] + 1) + 1e-9);
      }
      std::uint32_t word = fiber;
      if (firstId[fiber] == id)
        word |= FiberPointGrid::FirstBit;
      if (lastId[fiber] == id)
        word |= FiberPointGrid::LastBit;
      cells[static_cast<std::size_t>(c[0] + grid.dims[0] * (c[1] + grid.dims[1] * c[2]))].push_back(
        {static_cast<std::uint32_t>(id), word});
    }

    std::vector<std::uint32_t> cellStart{0}, entries, pointIds, runStart{0}, runs;
    for (const auto& cell : cells)
    {
      std::uint32_t previous = NoFiber;
      for (const auto& [id, word] : cell)
      {
        pointIds.push_back(id);
        entries.push_back(word);
        if ((word & FiberPointGrid::FiberMask) == previous)
          runs.back() |= word;
        else
          runs.push_back(word);
        previous = word & FiberPointGrid::FiberMask;
      }
      cellStart.push_back(static_cast<std::uint32_t>(entries.size()));
      runStart.push_back(static_cast<std::uint32_t>(runs.size()));
    }
    EXPECT_EQ(grid.cellStart, cellStart);
    EXPECT_EQ(grid.places8.size(), placeBits == 8 ? pointIds.size() : 0);
    EXPECT_EQ(grid.places16.size(), placeBits == 16 ? pointIds.size() : 0);
    EXPECT_EQ(grid.pointIds.size(), placeBits == 32 ? pointIds.size() : 0);
    EXPECT_EQ(grid.fiberFirst.size(), placeBits < 32 ? grid.NumberOfFibers() : 0);
    std::vector<std::uint32_t> gridIds;
    for (std::uint32_t e = 0; e < grid.entries.size(); ++e)
      gridIds.push_back(grid.PointId(e));
    EXPECT_EQ(gridIds, pointIds);
    EXPECT_EQ(grid.entries, entries);
    EXPECT_EQ(grid.runStart, runStart);
    EXPECT_EQ(grid.runs, runs);
    // The coordinate copy holds each entry's point exactly, in the type of the points.
    const bool isDouble = polyData->GetPoints()->GetDataType() == VTK_DOUBLE;
    EXPECT_EQ(grid.coords.size(), isDouble ? 0 : 3 * pointIds.size());
    EXPECT_EQ(grid.doubleCoords.size(), isDouble ? 3 * pointIds.size() : 0);
    grid.WithCoords([&](const auto* xyz) {
      for (std::uint32_t e = 0; e < pointIds.size(); ++e)
      {
        double q[3];
        polyData->GetPoint(pointIds[e], q);
        const auto* p = xyz + 3 * e;
        ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "entry " << e;
      }
    });
  }
} // namespace

TEST(OrvekFiberPointGrid, PointsAreSortedIntoCellsByIdWithTheirFiberAndEnds)
{
  // Fibers of n points along a slanted line after a short one.
  auto longFiber = [](int n) {
    return TestFibers::Make(
      {TestFibers::Line({0, 0, 0}, {1, 1, 1}, 3), TestFibers::Line({0, 0, 0}, {1e-3, 2e-3, 5e-4}, n)});
  };
  const struct
  {
    const char* name;
    vtkSmartPointer<vtkPolyData> polyData;
    int placeBits;
  } cases[] = {
    {"walks", TestFibers::Make(Walks(4000, 60)), 8},
    {"walks with double points", WithDoublePoints(TestFibers::Make(Walks(1500, 60))), 8},
    {"walks with empty fibers and a point of no fiber", WalksWithGaps(), 8},
    {"shared points and points of no fiber", SharedPoints(), 32},
    {"fibers out of id order", FibersOutOfIdOrder(), 32},
    {"one point", TestFibers::Make(std::vector<TestFibers::Fiber>{TestFibers::Fiber{{1, 2, 3}}}), 8},
    {"a fiber of 256 points", longFiber(256), 8},
    {"a fiber of 257 points", longFiber(257), 16},
    {"a fiber of 65536 points", longFiber(65536), 16},
    {"a fiber of 65537 points", longFiber(65537), 32},
  };
  ASSERT_GT(WorkTeam::Instance().Slots(), 0u);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const FiberPointGridPointer grid = BuildFiberPointGrid(c.polyData);
    ExpectSortedLikeReference(*grid, c.polyData, c.placeBits);
  }
}

TEST(OrvekFiberPointGrid, EmptyInputsGiveAnEmptyGrid)
{
  auto linesOnly = vtkSmartPointer<vtkPolyData>::New();
  linesOnly->SetLines(vtkSmartPointer<vtkCellArray>::New());
  linesOnly->GetLines()->InsertNextCell(0);
  const std::pair<vtkSmartPointer<vtkPolyData>, std::size_t> cases[] = {
    {nullptr, 0}, {vtkSmartPointer<vtkPolyData>::New(), 0}, {linesOnly, 1}};
  for (const auto& [polyData, numFibers] : cases)
  {
    const FiberPointGridPointer grid = BuildFiberPointGrid(polyData);
    EXPECT_EQ(grid->NumberOfFibers(), numFibers);
    EXPECT_TRUE(grid->entries.empty());
    int visited = 0;
    const double box[6] = {-1e9, 1e9, -1e9, 1e9, -1e9, 1e9};
    grid->ForEachEntryInBox(box, [&visited](std::uint32_t, const double*) { ++visited; });
    EXPECT_EQ(grid->NumberOfCells(), grid->cellStart.size() - 1);
    EXPECT_EQ(visited, 0);
  }
}

TEST(OrvekFiberPointGrid, PointsAtInfinityOrNotANumberLeaveTheOthersInTheGrid)
{
  // A damaged file's points: the grid is built (its sizing once looped for ever) and the finite
  // points are found as before; the others lie in no box.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const TestFibers::Point broken : {TestFibers::Point{inf, 0, 0}, TestFibers::Point{-inf, nan, 0},
                                         TestFibers::Point{nan, nan, nan}})
  {
    const auto polyData =
      LinesOf({{0, 0, 0}, {5, 1, 0}, {10, 2, 0}, {3, 3, 3}, broken}, {{0, 1, 2}, {3, 4}});
    const FiberPointGridPointer grid = BuildFiberPointGrid(polyData);
    ASSERT_EQ(grid->NumberOfFibers(), 2u);
    const auto found = [&grid](const double box[6]) {
      std::vector<vtkIdType> ids;
      grid->ForEachEntryInBox(box, [&](std::uint32_t e, const double*) { ids.push_back(grid->PointId(e)); });
      std::sort(ids.begin(), ids.end());
      return ids;
    };
    const double nearFirst[6] = {4, 6, 0.5, 1.5, -1, 1};
    EXPECT_EQ(found(nearFirst), (std::vector<vtkIdType>{1}));
    const double everywhere[6] = {-1e20, 1e20, -1e20, 1e20, -1e20, 1e20};
    EXPECT_EQ(found(everywhere), (std::vector<vtkIdType>{0, 1, 2, 3}));
    // The segment to the broken point reaches no box: it widens no search (nor a region's
    // border band, whose size it would make undefined).
    EXPECT_DOUBLE_EQ(ComputeSegmentProperties(polyData), std::sqrt(26.0));
  }
}

TEST(OrvekFiberPointGrid, APointAtInfinityLeavesTheCellsAsFineAsWithoutIt)
{
  // The same walks twice: point `moved` at the middle of the others, or broken. The cells (sized
  // from the finite coordinates) and what small boxes find are the same; the broken point lies
  // in an end cell, where no box finds it.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const vtkIdType moved = 700 * 50 + 25;
  const TestFibers::Point middle = {50, 50, 50};
  const TestFibers::Point brokenPoints[] = {
    {inf, 50, 50}, {50, 50, -inf}, {-inf, nan, 50}, {nan, nan, nan}, {inf, -inf, inf}};
  for (const bool doublePoints : {false, true})
    for (const TestFibers::Point& broken : brokenPoints)
    {
      SCOPED_TRACE(testing::Message() << (doublePoints ? "double" : "float") << " points, broken point (" << broken[0]
                                      << ", " << broken[1] << ", " << broken[2] << ")");
      const auto walksWith = [&](const TestFibers::Point& p) {
        auto polyData = TestFibers::Make(Walks(2000, 50));
        if (doublePoints)
          polyData = WithDoublePoints(polyData);
        polyData->GetPoints()->SetPoint(moved, p.data());
        return polyData;
      };
      const FiberPointGridPointer reference = BuildFiberPointGrid(walksWith(middle));
      const FiberPointGridPointer grid = BuildFiberPointGrid(walksWith(broken));
      for (int k = 0; k < 3; ++k)
      {
        EXPECT_EQ(grid->origin[k], reference->origin[k]) << "axis " << k;
        EXPECT_EQ(grid->dims[k], reference->dims[k]) << "axis " << k;
        EXPECT_GE(grid->dims[k], 4) << "axis " << k;
      }
      EXPECT_EQ(grid->cellSize, reference->cellSize);

      const auto found = [&](const FiberPointGrid& g, const double box[6]) {
        std::vector<std::uint32_t> ids;
        g.ForEachEntryInBox(box, [&](std::uint32_t e, const double*) {
          if (static_cast<vtkIdType>(g.PointId(e)) != moved)
            ids.push_back(g.PointId(e));
        });
        std::sort(ids.begin(), ids.end());
        return ids;
      };
      std::mt19937 random(11);
      std::uniform_real_distribution<double> corner(-20, 120);
      for (int b = 0; b < 50; ++b)
      {
        const double x = corner(random), y = corner(random), z = corner(random);
        const double box[6] = {x, x + 3, y, y + 3, z, z + 3};
        ASSERT_EQ(found(*grid, box), found(*reference, box)) << "box " << b;
      }
      const double everywhere[6] = {-1e20, 1e20, -1e20, 1e20, -1e20, 1e20};
      std::size_t all = 0;
      bool brokenFound = false;
      grid->ForEachEntryInBox(everywhere, [&](std::uint32_t e, const double*) {
        ++all;
        brokenFound = brokenFound || static_cast<vtkIdType>(grid->PointId(e)) == moved;
      });
      EXPECT_EQ(all, grid->entries.size() - 1);
      EXPECT_FALSE(brokenFound);
    }
}

TEST(OrvekFiberPointGrid, EntriesInABoxAreTheStoredPointsInIt)
{
  const auto polyData = WithDoublePoints(TestFibers::Make(Walks(300, 40)));
  const FiberPointGridPointer grid = BuildFiberPointGrid(polyData);
  const double box[6] = {20.1, 55.3, 30, 70, 10, 90};
  std::vector<std::uint32_t> found, expected;
  grid->ForEachEntryInBox(box, [&](std::uint32_t e, const double* p) {
    double q[3];
    polyData->GetPoint(grid->PointId(e), q);
    EXPECT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]);
    found.push_back(grid->PointId(e));
  });
  for (vtkIdType id = 0; id < polyData->GetNumberOfPoints(); ++id)
  {
    double q[3];
    polyData->GetPoint(id, q);
    if (q[0] >= box[0] && q[0] <= box[1] && q[1] >= box[2] && q[1] <= box[3] && q[2] >= box[4] && q[2] <= box[5])
      expected.push_back(static_cast<std::uint32_t>(id));
  }
  std::sort(found.begin(), found.end());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(found, expected);

  // A box that is one point, and boxes whose faces pass through it, find that point.
  for (std::uint32_t e = 0; e < grid->entries.size(); e += 7)
  {
    double q[3];
    polyData->GetPoint(grid->PointId(e), q);
    const double boxes[3][6] = {{q[0], q[0], q[1], q[1], q[2], q[2]},
                                {q[0] - 5, q[0], q[1], q[1] + 5, q[2] - 5, q[2]},
                                {q[0], q[0] + 5, q[1] - 5, q[1], q[2], q[2] + 5}};
    for (const auto& pointBox : boxes)
    {
      bool hit = false;
      grid->ForEachEntryInBox(pointBox, [&](std::uint32_t f, const double*) { hit = hit || f == e; });
      ASSERT_TRUE(hit) << "entry " << e;
    }
  }
}

namespace
{
  // The three raw sets of the point test, by testing every point of every fiber that lies in the
  // bounds of the object's surface.
  SelectedByROIFiberIndexes EveryPointTested(vtkPolyData* polyData, const mitk::BoundingObject* object)
  {
    double bounds[6];
    CorrectSelectionBoxPolyData(object)->GetBounds(bounds);
    SelectedByROIFiberIndexes selected;
    selected.Reset(static_cast<std::size_t>(polyData->GetNumberOfCells()));
    vtkCellArray* lines = polyData->GetLines();
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      lines->GetCellAtId(c, n, ids);
      for (vtkIdType j = 0; j < n; ++j)
      {
        mitk::Point3D p;
        polyData->GetPoint(ids[j], p.GetDataPointer());
        bool inBounds = true;
        for (int k = 0; k < 3; ++k)
          inBounds = inBounds && p[k] >= bounds[2 * k] && p[k] <= bounds[2 * k + 1];
        if (!inBounds || !object->IsInside(p))
          continue;
        selected.any.Insert(c);
        if (j == 0)
          selected.first.Insert(c);
        if (j + 1 == n)
          selected.last.Insert(c);
      }
    }
    return selected;
  }

  // Fibers with a segment that crosses the object's surface, by testing every segment.
  FiberIdSet EverySegmentTested(vtkPolyData* polyData, const mitk::BoundingObject* object)
  {
    const vtkSmartPointer<vtkPolyData> surface = CorrectSelectionBoxPolyData(object);
    auto tree = vtkSmartPointer<vtkOBBTree>::New();
    tree->SetDataSet(surface);
    tree->BuildLocator();
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    FiberIdSet crossing(static_cast<std::size_t>(polyData->GetNumberOfCells()));
    vtkCellArray* lines = polyData->GetLines();
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      lines->GetCellAtId(c, n, ids);
      for (vtkIdType j = 0; j + 1 < n && !crossing.Contains(c); ++j)
      {
        double a[3], b[3];
        polyData->GetPoint(ids[j], a);
        polyData->GetPoint(ids[j + 1], b);
        if (IsIntersected(tree, a, b, cell) || IsIntersected(tree, b, a, cell))
          crossing.Insert(c);
      }
    }
    return crossing;
  }
} // namespace

TEST(OrvekFiberPointGrid, PointTestAgreesWithTheObjectWhenFacesPassThroughPoints)
{
  // Fibers along x on a 1 mm lattice (float points), and the same lattice moved by 0.1 mm
  // (double points that no float holds): cuboid faces pass through rows of points, and the
  // whole-cell shortcut meets cells cut by faces.
  std::vector<TestFibers::Fiber> fibers;
  for (int z = 0; z <= 40; ++z)
    for (int y = 0; y <= 40; ++y)
      fibers.push_back(TestFibers::Line({0, double(y), double(z)}, {1, 0, 0}, 41));
  const struct
  {
    const char* name;
    vtkSmartPointer<vtkPolyData> polyData;
    double shift;
  } lattices[] = {{"float lattice", TestFibers::Make(fibers), 0.0},
                  {"double lattice", WithDoublePoints(TestFibers::Make(fibers)), 0.1}};
  for (const auto& lattice : lattices)
  {
    SCOPED_TRACE(lattice.name);
    DatasetFilteringData data;
    data.m_Octree = QtFuture::makeReadyFuture(BuildFiberPointGrid(lattice.polyData));
    const double s = lattice.shift;
    const mitk::BoundingObject::Pointer objects[] = {
      OrvekFiberTest::MakeObject<mitk::Cuboid>({20 + s, 20 + s, 20 + s}, {7, 7, 7}),
      OrvekFiberTest::MakeObject<mitk::Cuboid>({10 + s, 25 + s, 30 + s}, {10, 5, 10}),
      OrvekFiberTest::MakeObject<mitk::Cuboid>({40 + s, 0 + s, 20 + s}, {3, 3, 40}),
      OrvekFiberTest::MakeObject<mitk::Ellipsoid>({20 + s, 20 + s, 20 + s}, {12, 8, 16}),
      OrvekFiberTest::MakeObject<mitk::Cuboid>({5 + s, 5 + s, 5 + s}, {1, 1, 1}),
    };
    SOFiltering test;
    for (const auto& object : objects)
    {
      const Result result = test.Filter(data, object, false);
      const Result expected(EveryPointTested(lattice.polyData, object));
      for (SelectionMode mode : {ANY_PART, EITHER_END, BOTH_END, NO_END})
        EXPECT_TRUE(result.Selected(mode) == expected.Selected(mode))
          << object->GetNameOfClass() << " at " << object->GetGeometry(0)->GetOrigin() << ", mode " << mode;
    }
  }
}

TEST(OrvekFiberPointGrid, TeamAndOneThreadSelectTheSameFibers)
{
  // Random walks whose steps of several mm cross the regions' faces between points; enough
  // points near the faces for the point test and the crossing test to run on the team. The
  // same walks with each fiber's ids reversed: the grid then keeps point ids, not places.
  const vtkSmartPointer<vtkPolyData> walks = TestFibers::Make(Walks(10000, 60, 6.0));
  const vtkSmartPointer<vtkPolyData> reversed = vtkSmartPointer<vtkPolyData>::New();
  reversed->SetPoints(walks->GetPoints());
  auto reversedLines = vtkSmartPointer<vtkCellArray>::New();
  for (vtkIdType c = 0; c < walks->GetNumberOfCells(); ++c)
  {
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    walks->GetLines()->GetCellAtId(c, n, ids);
    std::vector<vtkIdType> backwards(ids, ids + n);
    std::reverse(backwards.begin(), backwards.end());
    reversedLines->InsertNextCell(n, backwards.data());
  }
  reversed->SetLines(reversedLines);
  const mitk::BoundingObject::Pointer objects[] = {
    OrvekFiberTest::MakeObject<mitk::Ellipsoid>({50, 50, 50}, {40, 35, 30}),
    OrvekFiberTest::MakeObject<mitk::Cuboid>({45, 55, 50}, {30, 25, 35}),
  };
  std::size_t added = 0;
  for (vtkPolyData* polyData : {walks.Get(), reversed.Get()})
  {
    SCOPED_TRACE(polyData == walks ? "consecutive ids" : "reversed ids");
    DatasetFilteringData data;
    data.m_Octree = QtFuture::makeReadyFuture(BuildFiberPointGrid(polyData));
    data.m_HalfLongestSegment = ComputeSegmentProperties(polyData) / 2.0;
    ASSERT_EQ(data.WaitForOctree()->places8.empty(), polyData == reversed);
    for (const auto& object : objects)
    {
      Result imprecise;
      for (bool precise : {false, true})
      {
        Result result[2]; // all threads, one thread
        for (int one : {0, 1})
        {
          const ScopedHelperLimit helpers(one ? 0 : ~0u);
          SOFiltering filtering;
          result[one] = filtering.Filter(data, object, precise);
        }
        for (SelectionMode mode : {ANY_PART, EITHER_END, BOTH_END, NO_END})
          EXPECT_TRUE(result[0].Selected(mode) == result[1].Selected(mode))
            << object->GetNameOfClass() << (precise ? ", precise" : "") << ", mode " << mode;
        if (!precise)
        {
          imprecise = result[0];
          const Result expected(EveryPointTested(polyData, object));
          EXPECT_TRUE(result[0].Selected(ANY_PART) == expected.Selected(ANY_PART)) << object->GetNameOfClass();
          continue;
        }
        // The crossing test adds the fibers that pass between two outside points.
        FiberIdSet expected = imprecise.Selected(ANY_PART);
        expected |= EverySegmentTested(polyData, object);
        EXPECT_TRUE(result[0].Selected(ANY_PART) == expected) << object->GetNameOfClass();
        added += result[0].Selected(ANY_PART).Count() - imprecise.Selected(ANY_PART).Count();
      }
    }
  }
  EXPECT_GT(added, 0u); // the crossing test had fibers to find
}

TEST(OrvekFiberPointGrid, CrossingTestReachesLongSegmentsByTheirOwnExtent)
{
  // Walks of short steps; every 50th has one jump of 15 to 40 mm, and the last one jumps right
  // through the middle of the regions from far outside them. The grid lists the jumps apart and
  // searches only half a short step around the regions; the crossing test still finds every
  // fiber with a crossing segment. Consecutive ids, and the same fibers with reversed ids.
  std::vector<TestFibers::Fiber> fibers = Walks(20000, 40, 0.5);
  for (std::size_t f = 0; f < fibers.size(); f += 50)
  {
    TestFibers::Fiber& fiber = fibers[f];
    const double jump = 15.0 + 25.0 * static_cast<double>(f % 7) / 6.0;
    for (std::size_t i = fiber.size() / 2; i < fiber.size(); ++i)
      fiber[i][static_cast<std::size_t>(f / 50 % 3)] += jump;
  }
  fibers.push_back({{50, 50, -100}, {50, 50, 200}});
  const vtkSmartPointer<vtkPolyData> consecutive = TestFibers::Make(fibers);
  const vtkSmartPointer<vtkPolyData> reversed = vtkSmartPointer<vtkPolyData>::New();
  reversed->SetPoints(consecutive->GetPoints());
  auto reversedLines = vtkSmartPointer<vtkCellArray>::New();
  for (vtkIdType c = 0; c < consecutive->GetNumberOfCells(); ++c)
  {
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    consecutive->GetLines()->GetCellAtId(c, n, ids);
    std::vector<vtkIdType> backwards(ids, ids + n);
    std::reverse(backwards.begin(), backwards.end());
    reversedLines->InsertNextCell(n, backwards.data());
  }
  reversed->SetLines(reversedLines);
  const mitk::BoundingObject::Pointer objects[] = {
    OrvekFiberTest::MakeObject<mitk::Cuboid>({50, 50, 50}, {10, 10, 10}),
    OrvekFiberTest::MakeObject<mitk::Ellipsoid>({50, 52, 47}, {6, 9, 4}),
    OrvekFiberTest::MakeObject<mitk::Cuboid>({20, 70, 60}, {2, 2, 30}),
  };
  const vtkIdType jumper = consecutive->GetNumberOfCells() - 1;
  for (vtkPolyData* polyData : {consecutive.Get(), reversed.Get()})
  {
    SCOPED_TRACE(polyData == consecutive ? "consecutive ids" : "reversed ids");
    DatasetFilteringData data;
    data.m_Octree = QtFuture::makeReadyFuture(BuildFiberPointGrid(polyData));
    const FiberPointGrid& grid = *data.WaitForOctree();
    // The jumps, the through-jump included, are listed; the walks' steps (below 0.87 mm) are not.
    EXPECT_EQ(grid.longSegments.size(), 400u + 1u);
    EXPECT_LE(grid.shortSegment, 2 * 0.87);
    EXPECT_GE(grid.shortSegment, 0.87);
    SOFiltering filtering;
    for (const auto& object : objects)
    {
      const Result imprecise = filtering.Filter(data, object, false);
      const Result precise = filtering.Filter(data, object, true);
      FiberIdSet expected = imprecise.Selected(ANY_PART);
      expected |= EverySegmentTested(polyData, object);
      EXPECT_TRUE(precise.Selected(ANY_PART) == expected) << object->GetNameOfClass();
      EXPECT_TRUE(filtering.FibersTouchingTheBox(grid, object) == expected) << object->GetNameOfClass();
    }
    EXPECT_TRUE(filtering.Filter(data, objects[0], true).Selected(ANY_PART).Contains(jumper));
    EXPECT_FALSE(filtering.Filter(data, objects[0], false).Selected(ANY_PART).Contains(jumper));
  }
}
