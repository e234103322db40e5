#include "OrvekFiberNodeSetup.h"
#include "OrvekFiberRTT.h"
#include "OrvekFiberTestVolumes.h"

#include <mitkCuboid.h>
#include <mitkImageAccessByItk.h>

#include <gtest/gtest.h>

#include <QMap>

#include <cmath>
#include <limits>
#include <type_traits>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

namespace
{
  using Orvek::Fiber::Maxima;
  using Orvek::Fiber::RTT;
  using OrvekFiberTest::P;

  constexpr unsigned int SX = 20, SY = 5, SZ = 5;

  template <typename T>
  mitk::Image::Pointer Filled(std::vector<unsigned int> dims, const std::vector<T>& perVolume)
  {
    const std::size_t voxels = std::size_t(dims[0]) * dims[1] * dims[2];
    std::vector<T> values;
    for (const T& value : perVolume)
      values.insert(values.end(), voxels, value);
    return OrvekFiberTest::MakeImage<T>(dims, values);
  }

  // Straight peaks along x over a 20 x 5 x 5 grid, a full tracking mask and default parameters.
  class OrvekFiberRTT : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      RTT::parameters = {0.1f, 50, 1.0, 0.2, 0, 200, 10};
      m_Maxima->SetImage(Filled<float>({SX, SY, SZ, 3}, {1, 0, 0}));
      m_Mask = Filled<float>({SX, SY, SZ}, {1});
      RTT::trackingMask.SetImage(m_Mask);
      m_RTT.SetRTTFibers(m_Bundle);
      m_RTT.SetTrackingMaskGeometry(m_Mask->GetGeometry(0));
      m_RTT.m_Maxima = m_Maxima;
    }

    vtkPolyData* Output() const { return m_Bundle->GetFiberPolyData(); }

    std::vector<double> FirstLineX() const
    {
      std::vector<double> xs;
      auto ids = vtkSmartPointer<vtkIdList>::New();
      Output()->GetLines()->GetCellAtId(0, ids);
      for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i)
        xs.push_back(Output()->GetPoints()->GetPoint(ids->GetId(i))[0]);
      return xs;
    }

    std::shared_ptr<Maxima> m_Maxima = std::make_shared<Maxima>();
    mitk::Image::Pointer m_Mask;
    mitk::FilteredFiberBundle::Pointer m_Bundle = mitk::FilteredFiberBundle::New();
    RTT m_RTT;
  };
}

TEST_F(OrvekFiberRTT, PointLimitsFollowStepAndLengths)
{
  struct Case { double step, minLength, maxLength; std::uint32_t minPoints, maxPoints; };
  const Case cases[] = {{1.0, 0, 200, 3, 202}, {0.5, 10, 200, 22, 402}, {2.0, 3, 9, 3, 6}};
  for (const Case& c : cases)
  {
    RTT::parameters.stepLength = c.step;
    RTT::parameters.minFiberLength = c.minLength;
    RTT::parameters.maxFiberLength = c.maxLength;
    m_RTT.Init(0);
    EXPECT_EQ(m_RTT.GetMinNbPoints(), c.minPoints) << c.step;
    EXPECT_EQ(m_RTT.GetMaxNbPoints(), c.maxPoints) << c.step;
  }
}

TEST_F(OrvekFiberRTT, StraightFieldGivesStraightLineAcrossTheVolume)
{
  m_RTT.Init(0);
  m_RTT.Seed(P(10, 2, 2));
  ASSERT_EQ(Output()->GetLines()->GetNumberOfCells(), 1);
  // Points are kept only when the step from them lands inside: x = 1 .. 18.
  const auto xs = FirstLineX();
  ASSERT_EQ(xs.size(), SX - 2);
  for (std::size_t i = 0; i < xs.size(); ++i)
    EXPECT_DOUBLE_EQ(xs[i], double(i + 1));
  for (vtkIdType i = 0; i < Output()->GetPoints()->GetNumberOfPoints(); ++i)
  {
    EXPECT_DOUBLE_EQ(Output()->GetPoints()->GetPoint(i)[1], 2.0);
    EXPECT_DOUBLE_EQ(Output()->GetPoints()->GetPoint(i)[2], 2.0);
  }
  auto colors = m_Bundle->GetFiberColors();
  ASSERT_EQ(colors->GetNumberOfTuples(), vtkIdType(SX - 2));
  EXPECT_EQ(colors->GetValue(0), 255);
  EXPECT_EQ(colors->GetValue(1), 0);
  EXPECT_EQ(colors->GetValue(3), 255);
}

TEST_F(OrvekFiberRTT, SeedAtTheEdgeKeepsOnlyTheForwardHalf)
{
  m_RTT.Init(0);
  m_RTT.Seed(P(0, 2, 2));
  ASSERT_EQ(Output()->GetLines()->GetNumberOfCells(), 1);
  const auto xs = FirstLineX();
  ASSERT_EQ(xs.size(), SX - 1);
  EXPECT_DOUBLE_EQ(xs.front(), 0.0);
  EXPECT_DOUBLE_EQ(xs.back(), SX - 2.0);
}

TEST_F(OrvekFiberRTT, TooLongStreamlinesAreDroppedNotCut)
{
  RTT::parameters.maxFiberLength = 10;
  m_RTT.Init(0);
  m_RTT.Seed(P(10, 2, 2));
  EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 0);
  EXPECT_EQ(Output()->GetPoints()->GetNumberOfPoints(), 0);
}

TEST_F(OrvekFiberRTT, SeedsOutsideOrBelowThresholdYieldNothing)
{
  RTT::parameters.minTrackingMask = 1.0f;  // equal to the mask value: not above it
  m_RTT.Init(0);
  m_RTT.Seed(P(10, 2, 2));
  EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 0);
  RTT::parameters.minTrackingMask = 0.1f;
  m_RTT.Seed(P(30, 2, 2));
  m_RTT.Seed(P(-1, 2, 2));
  EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 0);
}

TEST_F(OrvekFiberRTT, SeedFromMaskSeedsEveryPositiveVoxelAndRefusesBadSteps)
{
  std::vector<unsigned int> dims = {SX, SY, SZ};
  auto seeds = mitk::Image::New();
  seeds->Initialize(mitk::MakePixelType<unsigned char>(), 3, dims.data());
  std::fill_n(static_cast<unsigned char*>(seeds->GetData()), SX * SY * SZ, 0);
  static_cast<unsigned char*>(seeds->GetData())[5 + SX * (1 + SY * 3)] = 1;
  static_cast<unsigned char*>(seeds->GetData())[7 + SX * (4 + SY * 0)] = 1;
  m_RTT.SeedFromMask(seeds);
  EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 2);

  for (double step : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
  {
    RTT::parameters.stepLength = step;
    m_RTT.SeedFromMask(seeds);
    EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 0) << step;
    EXPECT_EQ(Output()->GetPoints()->GetNumberOfPoints(), 0) << step;
  }
  EXPECT_THROW(m_RTT.SeedFromMask(Filled<float>({2, 2, 2, 3}, {1, 1, 1})), mitk::AccessByItkException);
}

TEST_F(OrvekFiberRTT, SelectionObjectSeedsAndOverlapTest)
{
  auto cuboid = mitk::Cuboid::New();
  cuboid->GetGeometry(0)->SetOrigin(P(10, 2, 2));
  RTT::parameters.seedsPerAxis = 1;
  m_RTT.SeedFromSelectionObject(cuboid);
  EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 1);

  // A box enclosing the whole mask overlaps it although none of its corners is inside.
  mitk::Vector3D big(100.0);
  cuboid->GetGeometry(0)->SetSpacing(big);
  EXPECT_TRUE(m_RTT.BoxIsInAnat(cuboid->GetGeometry(0)));
  RTT::parameters.seedsPerAxis = 3;
  m_RTT.SeedFromSelectionObject(cuboid);
  EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 1);

  // A box away from the mask seeds nothing and leaves no stale streamlines.
  cuboid->GetGeometry(0)->SetSpacing(mitk::Vector3D(1.0));
  cuboid->GetGeometry(0)->SetOrigin(P(500, 500, 500));
  EXPECT_FALSE(m_RTT.BoxIsInAnat(cuboid->GetGeometry(0)));
  m_RTT.SeedFromSelectionObject(cuboid);
  EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 0);
}

// The tracking mask and the peaks are looked up where their images are at the seeding.
TEST_F(OrvekFiberRTT, SeedingLooksUpTheImagesWhereTheyAreNow)
{
  auto peaks = Filled<float>({SX, SY, SZ, 3}, {1, 0, 0});
  m_Maxima->SetImage(peaks);
  const auto lines = [this] {
    m_RTT.Init(0);
    m_RTT.Seed(P(10, 2, 2));
    return Output()->GetLines()->GetNumberOfCells();
  };
  ASSERT_EQ(lines(), 1);
  m_Mask->GetGeometry(0)->SetOrigin(P(100, 0, 0));
  EXPECT_EQ(lines(), 0) << "the mask moved away from the seed";
  m_Mask->GetGeometry(0)->SetOrigin(P(0, 0, 0));
  EXPECT_EQ(lines(), 1);
  peaks->GetGeometry(0)->SetOrigin(P(0, 50, 0));
  EXPECT_EQ(lines(), 0) << "the peaks moved away from the seed";
  peaks->GetGeometry(0)->SetOrigin(P(5, 0, 0));
  ASSERT_EQ(lines(), 1);
  EXPECT_DOUBLE_EQ(FirstLineX().front(), 6.0) << "tracking starts where both volumes are";
}

// The real-time view's order: a result bundle, SetRTTFibers, seeding, and only then the node's
// mappers, which attach the bundle's colour array to the poly data when they draw.
TEST_F(OrvekFiberRTT, RealTimeResultIsColouredBeforeItHasMappers)
{
  auto bundle = mitk::FilteredFiberBundle::Pointer(new mitk::FilteredFiberBundle(true));
  bundle->UnRegister();
  RTT rtt;
  rtt.SetRTTFibers(bundle);
  rtt.SetTrackingMaskGeometry(m_Mask->GetGeometry(0));
  rtt.m_Maxima = m_Maxima;
  auto cuboid = mitk::Cuboid::New();
  cuboid->GetGeometry(0)->SetOrigin(P(10, 2, 2));
  RTT::parameters.seedsPerAxis = 1;
  rtt.SeedFromSelectionObject(cuboid);

  vtkPolyData* polyData = bundle->GetFiberPolyData();
  ASSERT_EQ(polyData->GetLines()->GetNumberOfCells(), 1);
  const vtkIdType points = polyData->GetNumberOfPoints();
  vtkUnsignedCharArray* colors = bundle->GetFiberColors();
  ASSERT_NE(colors, nullptr);
  ASSERT_EQ(colors->GetNumberOfTuples(), points);
  for (vtkIdType i = 0; i < points; ++i)
    EXPECT_EQ((std::vector<int>{colors->GetValue(4 * i), colors->GetValue(4 * i + 1), colors->GetValue(4 * i + 2),
                                colors->GetValue(4 * i + 3)}),
              (std::vector<int>{255, 0, 0, 255}))
      << i;

  auto node = mitk::DataNode::New();
  node->SetData(bundle);
  Orvek::Fiber::FiberNodeMap nodes;
  Orvek::Fiber::SetupNodeDataAndMappers(node, bundle, nodes[node.GetPointer()]);
  // Re-seeding after the mappers exist keeps writing the array the mappers draw.
  cuboid->GetGeometry(0)->SetOrigin(P(10, 1, 1));
  RTT::parameters.seedsPerAxis = 3;
  rtt.SeedFromSelectionObject(cuboid);
  EXPECT_EQ(bundle->GetFiberColors().GetPointer(), colors);
  EXPECT_GE(polyData->GetLines()->GetNumberOfCells(), 1);
  EXPECT_EQ(colors->GetNumberOfTuples(), polyData->GetNumberOfPoints());
  rtt.Clear();
  EXPECT_EQ(colors->GetNumberOfTuples(), 0);
}

// The real-time view keeps one tracker per region in a map, with the node data of its result.
TEST_F(OrvekFiberRTT, TrackersAndNodeDataAreValuesMapsCanHold)
{
  static_assert(std::is_copy_assignable_v<RTT> && std::is_copy_constructible_v<RTT>);
  static_assert(std::is_copy_assignable_v<Orvek::Fiber::FiberNodeData>);
  struct Entry
  {
    mitk::DataNode::Pointer node;
    mitk::FilteredFiberBundle::Pointer bundle;
    RTT rtt;
  };
  auto region = mitk::DataNode::New();
  QMap<const mitk::DataNode*, Entry> trackers;
  trackers.insert(region, Entry{mitk::DataNode::New(), m_Bundle, RTT()});
  trackers.insert(region, Entry{mitk::DataNode::New(), m_Bundle, m_RTT}); // assigns over the entry
  ASSERT_EQ(trackers.size(), 1);

  // The assigned tracker seeds into the same output as the one it was copied from.
  trackers[region].rtt.Init(0);
  trackers[region].rtt.Seed(P(10, 2, 2));
  EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 1);
  EXPECT_EQ(trackers[region].rtt.GetMaxNbPoints(), 202u);

  QMap<const mitk::DataNode*, Orvek::Fiber::FiberNodeData> nodes;
  nodes.insert(region, Orvek::Fiber::FiberNodeData());
  nodes.insert(region, Orvek::Fiber::FiberNodeData());
  EXPECT_EQ(nodes.size(), 1);
}

TEST_F(OrvekFiberRTT, TurnsLargerThanTheThresholdEndTheHalf)
{
  // Peaks along x up to x = 9, turned by `turn` degrees in the x-y plane from x = 10 on. A seed at
  // x = 5 tracks forward onto the turn; the backward half always runs to x = 1.
  struct Case { double threshold, turn; bool stops; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
    {50, 49.999, false}, {50, 50.001, true}, {50, 0, false},
    {0, 0, false},        // no turn is not larger than 0
    {0, 0.01, true},
    {-1, 0, true},        // every angle is larger
    {180, 89, false}, {400, 89, false},
    {nan, 89, false},     // a comparison with NaN never stops
  };
  const std::size_t voxels = std::size_t(SX) * SY * SZ;
  for (const Case& c : cases)
  {
    std::vector<float> peaks(3 * voxels, 0.0f);
    const double radians = c.turn * 3.141592653589793 / 180.0;
    for (std::size_t v = 0; v < voxels; ++v)
    {
      const bool turned = v % SX >= 10;
      peaks[v] = turned ? float(std::cos(radians)) : 1.0f;
      peaks[v + voxels] = turned ? float(std::sin(radians)) : 0.0f;
    }
    m_Maxima->SetImage(OrvekFiberTest::MakeImage<float>({SX, SY, SZ, 3}, peaks));
    RTT::parameters.curvatureThreshold = c.threshold;
    m_RTT.Init(0);
    m_RTT.Seed(P(5, 2, 2));
    if (c.threshold < 0)
    {
      // Not even a straight step passes: no point in either half.
      EXPECT_EQ(Output()->GetLines()->GetNumberOfCells(), 0);
      continue;
    }
    ASSERT_EQ(Output()->GetLines()->GetNumberOfCells(), 1) << c.threshold << " " << c.turn;
    // Stopped: the last point kept is x = 8, whose step landed on the turn at x = 9 + 1.
    const auto xs = FirstLineX();
    EXPECT_EQ(xs.back() <= 8.0 + 1e-9, c.stops) << c.threshold << " " << c.turn << " last " << xs.back();
  }
}

namespace
{
  // Three peaks per voxel of a 16^3 grid: circles around the z axis, a vertical peak and a
  // diagonal one, with lengths that change across the grid so the random start choice matters.
  mitk::Image::Pointer BranchingPeaks()
  {
    constexpr unsigned int N = 16;
    const std::size_t voxels = std::size_t(N) * N * N;
    std::vector<float> values(9 * voxels);
    for (unsigned int z = 0; z < N; ++z)
      for (unsigned int y = 0; y < N; ++y)
        for (unsigned int x = 0; x < N; ++x)
        {
          const std::size_t v = x + N * (y + std::size_t(N) * z);
          const double dx = x - N / 2.0, dy = y - N / 2.0;
          const double r = std::max(1.0, std::hypot(dx, dy));
          const float peaks[9] = {float(-dy / r), float(dx / r), 0.1f, 0, 0, 0.3f + 0.04f * z,
                                  0.5f, 0.5f - 0.02f * x, 0.2f};
          for (int c = 0; c < 9; ++c)
            values[v + voxels * c] = peaks[c];
        }
    return OrvekFiberTest::MakeImage<float>({N, N, N, 9}, values);
  }

  struct Tracks
  {
    std::vector<float> points;
    std::vector<vtkIdType> lines;
    std::vector<unsigned char> colours;
    bool operator==(const Tracks& o) const { return points == o.points && lines == o.lines && colours == o.colours; }
  };

  Tracks Read(const mitk::FiberBundle* bundle)
  {
    vtkPolyData* polyData = bundle->GetFiberPolyData();
    Tracks out;
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
      for (int c = 0; c < 3; ++c)
        out.points.push_back(float(polyData->GetPoint(i)[c]));
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < polyData->GetLines()->GetNumberOfCells(); ++cell)
    {
      polyData->GetLines()->GetCellAtId(cell, ids);
      out.lines.push_back(ids->GetNumberOfIds());
      for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i)
        out.lines.push_back(ids->GetId(i));
    }
    vtkUnsignedCharArray* colours = bundle->GetFiberColors();
    for (vtkIdType i = 0; i < colours->GetNumberOfValues(); ++i)
      out.colours.push_back(colours->GetValue(i));
    return out;
  }
}

// Many seeds are tracked by several threads: the output must be the one of seeding each point
// in turn, with the same random draws.
TEST_F(OrvekFiberRTT, ManySeedsGiveTheSameStreamlinesAsSeedingEachPointInTurn)
{
  m_Maxima->SetImage(BranchingPeaks());
  m_Mask = Filled<float>({16, 16, 16}, {1});
  RTT::trackingMask.SetImage(m_Mask);
  m_RTT.SetTrackingMaskGeometry(m_Mask->GetGeometry(0));
  RTT::parameters.maxFiberLength = 40;

  // Seeds: every voxel of a block, far more than the threshold of parallel tracking.
  std::vector<unsigned char> seedVoxels(16 * 16 * 16, 0);
  std::vector<mitk::Point3D> seeds;
  for (unsigned int z = 2; z < 14; ++z)
    for (unsigned int y = 1; y < 15; ++y)
      for (unsigned int x = 3; x < 13; ++x)
      {
        seedVoxels[x + 16 * (y + 16 * z)] = 1;
        seeds.push_back(P(x, y, z));
      }
  ASSERT_GT(seeds.size(), 10 * RTT::ParallelSeeds);
  auto seedImage = OrvekFiberTest::MakeImage<unsigned char>({16, 16, 16}, seedVoxels);

  std::srand(11);
  m_RTT.Init(0);
  for (const auto& seed : seeds)
    m_RTT.Seed(seed);
  const Tracks serial = Read(m_Bundle);
  ASSERT_GT(serial.lines.size(), 100u);

  for (int run = 0; run < 3; ++run)
  {
    std::srand(11);
    m_RTT.SeedFromMask(seedImage);
    EXPECT_TRUE(Read(m_Bundle) == serial) << "run " << run;
  }

  // A copy tracks with its own scratch; the draws decide the streamlines.
  RTT copy = m_RTT;
  std::srand(11);
  copy.SeedFromMask(seedImage);
  EXPECT_TRUE(Read(m_Bundle) == serial);
  std::srand(12);
  copy.SeedFromMask(seedImage);
  EXPECT_FALSE(Read(m_Bundle) == serial);
}
