/*
 * Checks the fiber kernels of the tract bundle library against plain reference computations. The
 * areas covered are copying fibers with their per-point colours, length statistics and sorting,
 * orientation colours, lengths and bounds (scalar and per instruction set), cell-storage views,
 * segment index lists and consecutive runs, raw buffers handed to VTK arrays, and the bundle calls
 * that replace fibers. A scrambled bundle, whose point ids are out of cell order and whose colours
 * encode each point's id, lets a test detect any path that separates a point from its colour. The
 * colour-copy suite publishes a reference anatomy through the global DataStorageSingleton for the
 * lifetime of a WithAnatomy guard, so the TrackVis writer can find it. The parameterized sort and
 * statistics suites grow each case to larger sizes, and the lane tests loop over every instruction
 * set that the machine supports.
 */
#include "FormatTestSupport.h"

#include <DataStorageSingleton.h>
#include <FiberIndexKernels.h>
#include <FiberKernels.h>
#include <FiberArrays.h>
#include <FiberMeasureLanes.h>
#include <OrientationColors.h>
#include <OrvekWorkTeam.h>
#include <MRtrixTck.h>
#include <TrackVisFiberReader.h>
#include <mitkFilteredFiberBundle.h>

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkPixelType.h>

#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkTypeInt32Array.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <tuple>

using namespace TestFibers;

namespace
{
  using Rgba = std::array<int, 4>;

  // Two fibers whose point ids are not in cell order: fiber 0 uses ids 4, 5, 6 and fiber 1 uses
  // ids 3, 1, 0, 2. Every point has a colour of its own that names it.
  struct Scrambled
  {
    // Seven points, point id k at (k, 2k, 3 + k²), referenced by two line cells in scrambled
    // order.
    vtkSmartPointer<vtkPolyData> polyData;
    // Four components per tuple; tuple k belongs to point id k, which is what the colour checks
    // rely on.
    vtkSmartPointer<vtkUnsignedCharArray> colors;
  };

  // Distinct for ids 0 to 6 and within a byte: id 3 gives {35, 197, 21, 255} and id 6 gives {65,
  // 194, 42, 255}.
  Rgba ColorOfPoint(int id) { return {10 * id + 5, 200 - id, 7 * id, 255}; }

  Scrambled MakeScrambled()
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int id = 0; id < 7; ++id)
      points->InsertNextPoint(id, 2.0 * id, 3.0 + id * id);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // Fiber 0 lists ids 4, 5, 6; fiber 1 below lists 3, 1, 0, 2, so cell order and id order
    // differ.
    lines->InsertNextCell(3, std::array<vtkIdType, 3>{4, 5, 6}.data());
    lines->InsertNextCell(4, std::array<vtkIdType, 4>{3, 1, 0, 2}.data());
    Scrambled s;
    s.polyData = vtkSmartPointer<vtkPolyData>::New();
    s.polyData->SetPoints(points);
    s.polyData->SetLines(lines);
    s.colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    s.colors->SetNumberOfComponents(4);
    for (int id = 0; id < 7; ++id)
    {
      const Rgba c = ColorOfPoint(id);
      // Each channel is at most 200 for ids below 7, so the narrowing to unsigned char loses
      // nothing.
      const unsigned char t[4] = {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                  static_cast<unsigned char>(c[2]), static_cast<unsigned char>(c[3])};
      s.colors->InsertNextTypedTuple(t);
    }
    return s;
  }

  // The original point id of a point, found by its coordinates.
  int SourceId(const double p[3])
  {
    // x equals the id, so rounding recovers it; the y and z checks catch a point whose coordinates
    // were mixed with another's, e.g. (3, 6, 12) is id 3 and nothing else.
    const int id = static_cast<int>(std::lround(p[0]));
    EXPECT_NEAR(p[1], 2.0 * id, 1e-3);
    EXPECT_NEAR(p[2], 3.0 + id * id, 1e-3);
    return id;
  }

  // Every point referenced by a cell carries the colour of the point it came from; returns the
  // source ids per cell.
  std::vector<std::vector<int>> ExpectColorsFollowPoints(vtkPolyData* pd, vtkUnsignedCharArray* colors)
  {
    std::vector<std::vector<int>> fibers;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* lines = pd->GetLines();
    for (vtkIdType i = 0; i < lines->GetNumberOfCells(); ++i)
    {
      // The id list is reused; GetCellAtId refills it with cell i's point ids.
      lines->GetCellAtId(i, ids);
      std::vector<int> fiber;
      for (vtkIdType j = 0; j < ids->GetNumberOfIds(); ++j)
      {
        double p[3];
        pd->GetPoint(ids->GetId(j), p);
        const int source = SourceId(p);
        fiber.push_back(source);
        unsigned char c[4];
        // The colour is read at the point's id in the output arrays, so it matches only if colours
        // were permuted together with the points.
        colors->GetTypedTuple(ids->GetId(j), c);
        EXPECT_EQ((Rgba{c[0], c[1], c[2], c[3]}), ColorOfPoint(source)) << "fiber " << i << " point " << j;
      }
      fibers.push_back(fiber);
    }
    return fibers;
  }

  // Gives the bundle the per-point colour array after construction, so the copies under test start
  // from the id-encoding colours.
  mitk::FilteredFiberBundle::Pointer ScrambledBundle()
  {
    const Scrambled s = MakeScrambled();
    auto bundle = mitk::FilteredFiberBundle::New(s.polyData);
    bundle->SetFiberColors(s.colors);
    return bundle;
  }

  // Publishes a data storage with a reference anatomy so that TrackVis files can be written.
  class WithAnatomy
  {
  public:
    // A 20 × 30 × 60 unsigned-char image flagged "Anat" is put in a fresh storage, which m_Storage
    // keeps referenced while the global points at it.
    WithAnatomy()
    {
      m_Storage = mitk::DataStorage::New();
      auto image = mitk::Image::New();
      const unsigned int dims[3] = {20, 30, 60};
      image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
      auto node = mitk::DataNode::New();
      node->SetData(image);
      node->SetBoolProperty("Anat", true);
      m_Storage->Add(node);
      DataStorageSingleton::dataStorage = m_Storage;
    }
    // Clears the global on scope exit so that no later test sees this storage.
    ~WithAnatomy() { DataStorageSingleton::dataStorage = nullptr; }

  private:
    mitk::DataStorage::Pointer m_Storage;
  };
} // namespace

// Copying fibers: colours follow the points

TEST(FiberKernels, CopyFiberTakesEachPointsOwnColor)
{
  const Scrambled s = MakeScrambled();
  const Orvek::Fiber::FiberSource source(s.polyData, s.colors);
  float points[12];
  unsigned char colors[16];
  // Cell 1 has four ids, so four points (12 floats) and four RGBA tuples (16 bytes) are written in
  // cell order.
  ASSERT_EQ(Orvek::Fiber::CopyFiber(source, 1, points, colors), 4);
  const int expected[4] = {3, 1, 0, 2};
  for (int j = 0; j < 4; ++j)
  {
    const double p[3] = {points[3 * j], points[3 * j + 1], points[3 * j + 2]};
    EXPECT_EQ(SourceId(p), expected[j]);
    EXPECT_EQ((Rgba{colors[4 * j], colors[4 * j + 1], colors[4 * j + 2], colors[4 * j + 3]}),
              ColorOfPoint(expected[j]));
  }

  // Without colours, and with a colour array shorter than the point ids: zero bytes.
  const Orvek::Fiber::FiberSource plain(s.polyData, nullptr);
  // With no colour array and no colour destination only the points are copied; the return value is
  // still the cell's point count.
  EXPECT_EQ(Orvek::Fiber::CopyFiber(plain, 0, points, nullptr), 3);
  auto shortColors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  shortColors->SetNumberOfComponents(4);
  // Only tuples 0 and 1 exist, so ids 3 and 0 of cell 1 fall outside and ids 1 and 2 inside.
  shortColors->SetNumberOfTuples(2);
  shortColors->FillValue(9);
  const Orvek::Fiber::FiberSource clipped(s.polyData, shortColors);
  Orvek::Fiber::CopyFiber(clipped, 1, points, colors);
  // Cell 1 starts with id 3, beyond the two tuples, which yields zero bytes; id 1 is inside and
  // keeps the fill value 9.
  EXPECT_EQ((Rgba{colors[0], colors[1], colors[2], colors[3]}), (Rgba{0, 0, 0, 0})) << "id 3";
  EXPECT_EQ((Rgba{colors[4], colors[5], colors[6], colors[7]}), (Rgba{9, 9, 9, 9})) << "id 1";
}

// One way of copying the scrambled bundle; name becomes the test suffix through the suite's name
// generator.
struct CopyCase
{
  const char* name;
  // Produces fibers and their colours from the scrambled bundle.
  std::function<std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkUnsignedCharArray>>(
    mitk::FilteredFiberBundle*)>
    run;
  std::vector<std::vector<int>> expected; // source ids per fiber; empty: any fiber order
};

class FiberCopies : public ::testing::TestWithParam<CopyCase>
{
};

TEST_P(FiberCopies, ColorsFollowPoints)
{
  // Built for every case although only the TrackVis round trip reads the anatomy.
  const WithAnatomy anatomy;
  auto bundle = ScrambledBundle();
  auto [pd, colors] = GetParam().run(bundle);
  ASSERT_NE(pd, nullptr);
  ASSERT_NE(colors, nullptr);
  // The colour pairing is checked first for every case; the fiber order is compared afterwards.
  auto fibers = ExpectColorsFollowPoints(pd, colors);
  if (!GetParam().expected.empty())
    EXPECT_EQ(fibers, GetParam().expected);
  else
  {
    // Lexicographic sorting puts {3, 1, 0, 2} before {4, 5, 6}, so any fiber order from the
    // shuffle compares equal; each fiber's internal point order must still be kept.
    std::sort(fibers.begin(), fibers.end());
    EXPECT_EQ(fibers, (std::vector<std::vector<int>>{{3, 1, 0, 2}, {4, 5, 6}}));
  }
}

namespace
{
  // realTime selects ExportDataRTT, which takes no id set; otherwise ExportDataTo exports the
  // fibers whose ids are in ids. Colours get four components before either export writes into
  // them.
  std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkUnsignedCharArray>> Export(
    mitk::FilteredFiberBundle* bundle, bool realTime, QSet<long long> ids)
  {
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colors->SetNumberOfComponents(4);
    if (realTime)
      bundle->ExportDataRTT(lines, points, colors);
    else
      bundle->ExportDataTo(lines, points, colors, ids);
    // The exported arrays are wrapped in poly data so ExpectColorsFollowPoints can read them like
    // a bundle's own.
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pd->SetPoints(points);
    pd->SetLines(lines);
    return {pd, colors};
  }

  // The bundle's own poly data and colour array, as the checks read them after an in-place change
  // or a copy.
  std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkUnsignedCharArray>> Result(mitk::FiberBundle* b)
  {
    return {b->GetFiberPolyData(), b->GetFiberColors()};
  }
} // namespace

INSTANTIATE_TEST_SUITE_P(
  Cases, FiberCopies,
  ::testing::Values(
    CopyCase{"export_all", [](mitk::FilteredFiberBundle* b) { return Export(b, false, {0, 1}); },
             {{4, 5, 6}, {3, 1, 0, 2}}},
    CopyCase{"export_second", [](mitk::FilteredFiberBundle* b) { return Export(b, false, {1}); }, {{3, 1, 0, 2}}},
    CopyCase{"export_real_time", [](mitk::FilteredFiberBundle* b) { return Export(b, true, {}); },
             {{4, 5, 6}, {3, 1, 0, 2}}},
    CopyCase{"shuffle",
             [](mitk::FilteredFiberBundle* b) {
               // The shuffle must also switch the colour coding to CUSTOM.
               b->Shuffle();
               EXPECT_EQ(b->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
               return Result(b);
             },
             {}},
    CopyCase{"deep_copy", [](mitk::FilteredFiberBundle* b) { return Result(b->GetDeepCopy()); },
             {{4, 5, 6}, {3, 1, 0, 2}}},
    CopyCase{"trackvis_round_trip",
             [](mitk::FilteredFiberBundle* b) {
               // TrackVisFiberReader serves as writer here; Create, WriteHdr and Append run in
               // that order before the file is read back into a new bundle.
               const std::string path = TempDir("kernels") + "/scrambled.trk";
               TrackVisFiberReader writer;
               EXPECT_TRUE(writer.Create(path, b));
               EXPECT_TRUE(writer.WriteHdr());
               EXPECT_EQ(writer.Append(b), 0);
               auto again = mitk::FilteredFiberBundle::New();
               TrackVisFiberReader reader;
               reader.Open(path);
               // The expected 7 matches the 3 + 4 points of the two fibers.
               EXPECT_EQ(reader.Read(again), 7);
               return Result(again);
             },
             {{4, 5, 6}, {3, 1, 0, 2}}}),
  [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// Two values, one per fiber, so every point of a fiber must take that fiber's colour, looked up
// through the scrambled ids.
TEST(FiberKernels, ColorByArrayColorsEachFibersOwnPoints)
{
  auto bundle = ScrambledBundle();
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->InsertNextValue(0.0f);
  values->InsertNextValue(1.0f);
  bundle->ColorFibersByArray(values);
  vtkUnsignedCharArray* colors = bundle->GetFiberColors();
  auto colorOf = [&](vtkIdType id) {
    unsigned char c[4] = {};
    colors->GetTypedTuple(id, c);
    return Rgba{c[0], c[1], c[2], c[3]};
  };
  // Ids 5 and 6 belong to fiber 0, whose first id is 4; ids 0, 1 and 2 belong to fiber 1, whose
  // first id is 3.
  for (vtkIdType id : {5, 6})
    EXPECT_EQ(colorOf(id), colorOf(4)) << "fiber 0, point id " << id;
  for (vtkIdType id : {0, 1, 2})
    EXPECT_EQ(colorOf(id), colorOf(3)) << "fiber 1, point id " << id;
  // The distinct values 0 and 1 must give the two fibers different colours.
  EXPECT_NE(colorOf(3), colorOf(4));
}

// Length statistics

struct StatisticsCase
{
  const char* name;
  std::vector<float> lengths;
  // Expected results; stdev is the sample deviation, divided by n - 1.
  float min, max, mean, median, stdev;
};

class LengthStatisticsCases : public ::testing::TestWithParam<StatisticsCase>
{
};

TEST_P(LengthStatisticsCases, Values)
{
  std::vector<float> lengths = GetParam().lengths;
  // The lengths are passed as a modifiable copy because the statistics call reorders them, as the
  // next test shows.
  const Orvek::Fiber::LengthStatistics s = Orvek::Fiber::ComputeLengthStatistics(lengths);
  EXPECT_FLOAT_EQ(s.min, GetParam().min);
  EXPECT_FLOAT_EQ(s.max, GetParam().max);
  EXPECT_FLOAT_EQ(s.mean, GetParam().mean);
  EXPECT_FLOAT_EQ(s.median, GetParam().median);
  EXPECT_FLOAT_EQ(s.stdev, GetParam().stdev);
}

// Worked numbers: {20, 10} sorts to {10, 20}, the median is the element at n / 2 = 1, i.e. 20, and
// stdev is sqrt((25 + 25) / 1). For {0, 0, 4, 0} the mean is 1, the median is sorted {0, 0, 0,
// 4}[2] = 0 and stdev is sqrt((1 + 1 + 9 + 1) / 3) = 2.
INSTANTIATE_TEST_SUITE_P(
  Cases, LengthStatisticsCases,
  ::testing::Values(StatisticsCase{"none", {}, 0, 0, 0, 0, 0},
                    StatisticsCase{"one", {7}, 7, 7, 7, 7, 0},
                    StatisticsCase{"even_count_takes_upper_middle", {20, 10}, 10, 20, 15, 20, std::sqrt(50.0f)},
                    StatisticsCase{"unsorted", {3, 1, 2}, 1, 3, 2, 2, 1},
                    StatisticsCase{"zero_lengths", {0, 0, 4, 0}, 0, 4, 1, 0, 2},
                    // Fibers with a point at infinity or not a number count for nothing.
                    StatisticsCase{"not_finite_left_out",
                                   {10, std::numeric_limits<float>::infinity(), 20,
                                    std::numeric_limits<float>::quiet_NaN()},
                                   10, 20, 15, 20, std::sqrt(50.0f)},
                    StatisticsCase{"only_not_finite",
                                   {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()},
                                   0, 0, 0, 0, 0}),
  [](const ::testing::TestParamInfo<StatisticsCase>& info) { return std::string(info.param.name); });

TEST(FiberKernels, LengthStatisticsSortNaNLastAtEverySize)
{
  // A small and a large input, so that both ends of the sort's size range run.
  for (std::size_t n : {std::size_t(5), std::size_t(150001)})
  {
    std::vector<float> lengths(n);
    for (std::size_t i = 0; i < n; ++i)
      lengths[i] = static_cast<float>((i * 7919) % 1000) * 0.25f;
    // A single NaN in the interior, which the sort must move to the end.
    lengths[n / 3] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> expected(lengths);
    // Orders numbers ascending and puts every NaN after all of them.
    std::sort(expected.begin(), expected.end(), [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
    const Orvek::Fiber::LengthStatistics s = Orvek::Fiber::ComputeLengthStatistics(lengths);
    // The last place is left out because NaN never compares equal; it is checked on its own below.
    for (std::size_t i = 0; i + 1 < n; ++i)
      ASSERT_EQ(lengths[i], expected[i]) << "place " << i << " of " << n;
    EXPECT_TRUE(std::isnan(lengths.back()));
    // The statistics are those of the other n - 1 lengths.
    EXPECT_EQ(s.min, expected.front());
    // With n - 1 finite values the median index is (n - 1) / 2; for n = 5 that is 2, the upper
    // middle of four values.
    EXPECT_EQ(s.median, expected[(n - 1) / 2]);
    // expected[n - 2] is the largest finite value, just before the NaN.
    EXPECT_EQ(s.max, expected[n - 2]);
  }
}

namespace
{
  // Same bits, or both NaN, or both zero.
  bool SameFloat(float a, float b)
  {
    // Sign and payload of NaN are ignored.
    if (std::isnan(a) || std::isnan(b))
      return std::isnan(a) && std::isnan(b);
    // +0 and -0 count as equal here; the sort test checks the order of zeros separately with
    // signbit.
    if (a == 0 && b == 0)
      return true;
    // All other values must match bit for bit, so the kernel's float results must match the
    // reference's operations exactly.
    return std::memcmp(&a, &b, sizeof a) == 0;
  }

  struct SortCase
  {
    const char* name;
    std::vector<float> values;
  };

  class LengthSortCases : public ::testing::TestWithParam<SortCase>
  {
  };
} // namespace

// Each case as given (a comparison sort below 256 values) and repeated and shuffled to 4099
// values (the radix sort) and to more than ParallelSortValues (the radix sort on the work team):
// ascending as std::sort orders them, -0 before +0, NaN last; and the statistics equal those of
// a comparison sort.
TEST_P(LengthSortCases, SortsAsStdSortWithNaNLast)
{
  // Three inputs: the case as given, then two larger ones filled in below.
  std::vector<std::vector<float>> inputs{GetParam().values, {}, {}};
  // A fixed seed keeps the shuffles, and so any failure, reproducible.
  std::mt19937 random(17);
  for (std::size_t i = 0; i < 4099; ++i)
    inputs[1].push_back(GetParam().values[i % GetParam().values.size()]);
  std::shuffle(inputs[1].begin(), inputs[1].end(), random);
  // ParallelSortValues + 4099 values, beyond the threshold named in the comment above the test.
  for (std::size_t i = 0; i < Orvek::Fiber::ParallelSortValues + 4099; ++i)
    inputs[2].push_back(GetParam().values[i % GetParam().values.size()]);
  std::shuffle(inputs[2].begin(), inputs[2].end(), random);
  for (const std::vector<float>& input : inputs)
  {
    SCOPED_TRACE(input.size());
    std::vector<float> expected = input;
    // std::sort with < is not a strict weak ordering in the presence of NaN, so the NaNs are
    // partitioned to the back first and only the numbers are sorted.
    const auto numbers = std::partition(expected.begin(), expected.end(), [](float l) { return !std::isnan(l); });
    std::sort(expected.begin(), numbers);
    const auto numberCount = static_cast<std::size_t>(numbers - expected.begin());

    std::vector<float> sorted = input;
    std::vector<std::uint32_t> scratch;
    // The scratch vector starts empty and is passed again to the statistics call below.
    Orvek::Fiber::SortLengths(sorted, scratch);
    ASSERT_EQ(sorted.size(), input.size());
    for (std::size_t i = 0; i < numberCount; ++i)
    {
      ASSERT_FALSE(std::isnan(sorted[i])) << "place " << i;
      ASSERT_TRUE(SameFloat(sorted[i], expected[i])) << "place " << i << ": " << sorted[i] << " vs " << expected[i];
      // std::sort treats -0 and +0 as equal and SameFloat ignores their signs, so this extra check
      // demands every -0 before every +0.
      if (i > 0 && sorted[i] == 0 && sorted[i - 1] == 0)
      {
        ASSERT_FALSE(std::signbit(sorted[i]) && !std::signbit(sorted[i - 1])) << "+0 before -0 at " << i;
      }
    }
    for (std::size_t i = numberCount; i < sorted.size(); ++i)
      ASSERT_TRUE(std::isnan(sorted[i])) << "place " << i;
    // The same multiset: every value of the input is still there.
    std::vector<float> a = input, b = sorted;
    // Sorting both copies by raw bit pattern gives a total order even for NaNs and signed zeros;
    // equal bytes then prove the same multiset.
    for (auto* v : {&a, &b})
      std::sort(v->begin(), v->end(), [](float x, float y) {
        std::uint32_t u, w;
        std::memcpy(&u, &x, 4);
        std::memcpy(&w, &y, 4);
        return u < w;
      });
    ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));

    // The statistics of the finite values over the comparison sort's order: the float sums as
    // specified; all zero without a finite value.
    std::vector<float> lengths = input;
    const Orvek::Fiber::LengthStatistics s = Orvek::Fiber::ComputeLengthStatistics(lengths, scratch);
    std::vector<float> finite;
    // Taken from expected, which is already ascending, so front, back and n / 2 give min, max and
    // the upper-middle median.
    std::copy_if(expected.begin(), expected.end(), std::back_inserter(finite), [](float l) { return std::isfinite(l); });
    const std::size_t n = finite.size();
    float sum = 0, squares = 0;
    // The sum runs in input order and the squares below run in sorted order; the bitwise
    // comparisons require the kernel to add in those same orders.
    for (float l : input)
      if (std::isfinite(l))
        sum += l;
    const float mean = n == 0 ? 0.0f : sum / static_cast<float>(n);
    EXPECT_TRUE(SameFloat(s.mean, mean)) << s.mean;
    for (float l : finite)
      squares += (mean - l) * (mean - l);
    // Sample deviation with divisor n - 1; zero with fewer than two finite values.
    EXPECT_TRUE(SameFloat(s.stdev, n < 2 ? 0.0f : std::sqrt(squares / static_cast<float>(n - 1)))) << s.stdev;
    EXPECT_TRUE(SameFloat(s.min, n == 0 ? 0.0f : finite.front())) << s.min;
    EXPECT_TRUE(SameFloat(s.max, n == 0 ? 0.0f : finite.back())) << s.max;
    EXPECT_TRUE(SameFloat(s.median, n == 0 ? 0.0f : finite[n / 2])) << s.median;
  }
}

namespace
{
  const float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Denorm = std::numeric_limits<float>::denorm_min();
  const float MinNormal = std::numeric_limits<float>::min();
  const float Max = std::numeric_limits<float>::max();

  // Lengths of every size and sign, most of them distinct: every digit of the keys differs.
  std::vector<float> ManyValues()
  {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::vector<float> values;
    for (int i = 0; i < 1500; ++i)
      values.push_back((i % 3 == 0 ? -1.0f : 1.0f) * std::ldexp(mantissa(random), exponent(random)));
    return values;
  }
} // namespace

// Edge cases for a float sort: signed zeros, infinities, denormals, the largest floats, NaN of
// both signs, all-negative input and neighbours one ulp apart.
INSTANTIATE_TEST_SUITE_P(
  Cases, LengthSortCases,
  ::testing::Values(
    SortCase{"typical_lengths", {12.5f, 180.25f, 33.0f, 90.75f, 12.5f, 64.0f, 127.9f, 128.0f, 10.01f}},
    SortCase{"one_value", {42.0f}},
    SortCase{"all_equal", {3.0f, 3.0f, 3.0f}},
    SortCase{"signed_zeros", {0.0f, -0.0f, 1.0f, -0.0f, 0.0f, -1.0f}},
    SortCase{"infinities", {Inf, -Inf, 5.0f, -5.0f, Inf, 0.0f}},
    SortCase{"denormals", {Denorm, -Denorm, 2 * Denorm, MinNormal, -MinNormal, MinNormal / 2, 0.0f, -0.0f}},
    SortCase{"extremes", {Max, -Max, std::nextafter(Max, 0.0f), 1e-30f, -1e30f}},
    SortCase{"nan_among_values", {NaN, 7.0f, -NaN, 1.0f, NaN, 0.0f, 3.0f}},
    SortCase{"nan_only", {NaN, -NaN}},
    SortCase{"negatives_only", {-1.0f, -200.0f, -3.5f, -0.5f, -200.0f}},
    SortCase{"one_ulp_apart", {1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), 1.0f}},
    SortCase{"many_values", ManyValues()}),
  [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(FiberKernels, BundleAndVisibleStatisticsAgree)
{
  // The expected lengths 10, 3 and 6 match 11, 4 and 4 points spaced 1, 1 and 2 apart.
  auto bundle = mitk::FilteredFiberBundle::New(
    Make({Line({0, 0, 0}, {1, 0, 0}, 11), Line({0, 0, 0}, {0, 1, 0}, 4), Line({0, 0, 0}, {0, 0, 2}, 4)}));
  // With every fiber visible, the visibility-based statistics must equal the whole-bundle ones bit
  // for bit.
  bundle->m_VisibleFibers = {0, 1, 2};
  const float all[5] = {bundle->GetMinFiberLength(), bundle->GetMaxFiberLength(), bundle->GetMeanFiberLength(),
                        bundle->GetMedianFiberLength(), bundle->GetLengthStDev()};
  bundle->CalculateStatsUsingVisibility();
  const float visible[5] = {bundle->GetMinFiberLength(), bundle->GetMaxFiberLength(), bundle->GetMeanFiberLength(),
                            bundle->GetMedianFiberLength(), bundle->GetLengthStDev()};
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(all[k], visible[k]) << k;
  EXPECT_FLOAT_EQ(all[0], 3);
  EXPECT_FLOAT_EQ(all[1], 10);
  // The median of {3, 6, 10} is 6.
  EXPECT_FLOAT_EQ(all[3], 6);
}

// Orientation colours, lengths and bounds give exactly what the plain per-point expressions give.

namespace
{
  // The plain expressions, point by point.
  std::vector<unsigned char> ReferenceOrientationColors(const std::vector<std::vector<vtkIdType>>& cells,
                                                        const std::vector<std::array<double, 3>>& points,
                                                        size_t numTuples)
  {
    // Tuples that no cell writes stay all zero, alpha included.
    std::vector<unsigned char> rgba(4 * numTuples, 0);
    const auto count = static_cast<vtkIdType>(points.size());
    for (const auto& ids : cells)
    {
      const auto n = static_cast<vtkIdType>(ids.size());
      // Cells with fewer than two points get no colour at all.
      if (n < 2)
        continue;
      for (vtkIdType j = 0; j < n; ++j)
      {
        // Ids outside the colour array are skipped, but the cell's other points are still
        // coloured.
        if (ids[j] < 0 || ids[j] >= static_cast<vtkIdType>(numTuples))
          continue;
        // The first point uses its next neighbour, the last point its previous one, and interior
        // points the central difference ids[j - 1] - ids[j + 1]; the sign does not matter because
        // of fabs.
        const vtkIdType from = j == 0 ? ids[0] : (j == n - 1 ? ids[n - 1] : ids[j - 1]);
        const vtkIdType to = j == 0 ? ids[1] : (j == n - 1 ? ids[n - 2] : ids[j + 1]);
        double d[3] = {0, 0, 0};
        // If a neighbour id lies outside the points, the direction stays zero and the colour
        // becomes (0, 0, 0, 255).
        if (from >= 0 && from < count && to >= 0 && to < count)
        {
          for (int k = 0; k < 3; ++k)
            d[k] = points[from][k] - points[to][k];
          const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          // A zero-length direction, such as between repeated points, is kept as zero instead of
          // being divided.
          if (norm != 0.0)
            for (double& v : d)
              v /= norm;
        }
        for (int k = 0; k < 3; ++k)
          rgba[4 * ids[j] + k] = Orvek::Fiber::SaturatedByte(std::fabs(d[k]) * 255.0);
        rgba[4 * ids[j] + 3] = 255;
      }
    }
    return rgba;
  }

  // Each segment length is computed in double, cast to float and summed in float in cell order;
  // segments with an id outside the points are skipped, so cell {15, 16, 99} counts only its first
  // step.
  float ReferenceLength(const std::vector<vtkIdType>& ids, const std::vector<std::array<double, 3>>& points)
  {
    float length = 0;
    const auto count = static_cast<vtkIdType>(points.size());
    for (size_t k = 1; k < ids.size(); ++k)
    {
      const vtkIdType a = ids[k - 1], b = ids[k];
      if (a < 0 || a >= count || b < 0 || b >= count)
        continue;
      const double dx = points[a][0] - points[b][0], dy = points[a][1] - points[b][1], dz = points[a][2] - points[b][2];
      length += static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return length;
  }
} // namespace

TEST(FiberKernels, OrientationLengthAndBoundsMatchThePlainExpressions)
{
  // Odd and even fibers, repeated points, a missing point id, NaN and infinite coordinates, and (with
  // double points) a step whose squared length underflows to zero.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::array<double, 3>> values;
  // A smooth curve of 40 points, then specific points are overwritten with the edge cases.
  for (int i = 0; i < 40; ++i)
    values.push_back({std::sin(i * 0.7) * 30.0 + i, std::cos(i * 1.3) * 20.0, i * 0.37 - 5.0});
  // Points 7 and 8 coincide, giving a zero step inside cell {5, ..., 9}.
  values[7] = values[8];
  values[12] = {nan, 1, 2};
  values[20] = {3, inf, 4};
  // The y-difference of 1e-170 squares to about 1e-340, below the smallest double, so that step's
  // squared length is zero; in float points these coordinates are already zero.
  values[21] = {-0.0, 0.0, 1e-170};
  values[22] = {0.0, -0.0, 2e-170};
  values[30] = {1e30, -1e30, 7};
  // Cell {14} has one point, {15, 16, 99} names a missing point, and the last cell reuses ids of
  // earlier cells, whose colours it overwrites in both the kernel and the reference.
  const std::vector<std::vector<vtkIdType>> cells = {
    {0, 1},       {2, 3, 4},        {5, 6, 7, 8, 9},      {10, 11, 12, 13}, {14},
    {15, 16, 99}, {17, 18, 19, 20}, {21, 22},             {23, 24, 25, 26, 27, 28, 29, 30, 31},
    {32, 33, 34, 35, 36, 37, 38, 39}, {39, 3, 0, 17}};

  for (bool doubles : {false, true})
    for (bool wide : {false, true})
    {
      SCOPED_TRACE(std::string(doubles ? "double" : "float") + (wide ? " points, 64-bit ids" : " points, 32-bit ids"));
      auto points = vtkSmartPointer<vtkPoints>::New();
      points->SetDataType(doubles ? VTK_DOUBLE : VTK_FLOAT);
      std::vector<std::array<double, 3>> stored;
      for (const auto& v : values)
      {
        // The reference reads the coordinates back from vtkPoints, so with float storage it sees
        // the same rounded values as the kernel.
        points->InsertNextPoint(v.data());
        double p[3];
        points->GetPoint(points->GetNumberOfPoints() - 1, p);
        stored.push_back({p[0], p[1], p[2]});
      }
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      // FiberLines must give identical results from 32-bit and 64-bit cell storage.
      if (wide)
        lines->Use64BitStorage();
      else
        lines->Use32BitStorage();
      for (const auto& ids : cells)
        lines->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
      auto pd = vtkSmartPointer<vtkPolyData>::New();
      pd->SetPoints(points);
      pd->SetLines(lines);

      const Orvek::Fiber::FiberLines fibers(pd);
      const Orvek::Fiber::PointCoords coords(points);
      std::vector<unsigned char> rgba(4 * stored.size(), 0);
      Orvek::Fiber::ColorByOrientation(fibers, coords, rgba.data(), static_cast<vtkIdType>(stored.size()));
      EXPECT_EQ(rgba, ReferenceOrientationColors(cells, stored, stored.size()));

      std::vector<float> lengths(cells.size());
      Orvek::Fiber::ComputeLengths(fibers, coords, lengths.data());
      for (size_t c = 0; c < cells.size(); ++c)
      {
        const float expected = ReferenceLength(cells[c], stored);
        // Lengths are compared bitwise, with any NaN accepted when both sides are NaN.
        const bool same = std::memcmp(&lengths[c], &expected, sizeof(float)) == 0;
        EXPECT_TRUE(same || (std::isnan(lengths[c]) && std::isnan(expected)))
          << "cell " << c << ": " << lengths[c] << " instead of " << expected;
      }

      double bounds[6], finiteBounds[6];
      Orvek::Fiber::ComputeBounds(coords, bounds);
      Orvek::Fiber::ComputeFiniteBounds(coords, finiteBounds);
      for (int k = 0; k < 3; ++k)
      {
        // Starting at ±max lets infinities widen the bounds; NaN fails both comparisons and never
        // enters them.
        double lo = std::numeric_limits<double>::max(), hi = -lo;
        double finiteLo = lo, finiteHi = hi;
        for (const auto& p : stored)
        {
          lo = p[k] < lo ? p[k] : lo;
          hi = p[k] > hi ? p[k] : hi;
          if (std::isfinite(p[k]))
          {
            finiteLo = std::min(finiteLo, p[k]);
            finiteHi = std::max(finiteHi, p[k]);
          }
        }
        EXPECT_EQ(bounds[2 * k], lo) << k;
        EXPECT_EQ(bounds[2 * k + 1], hi) << k;
        EXPECT_EQ(finiteBounds[2 * k], finiteLo) << k;
        EXPECT_EQ(finiteBounds[2 * k + 1], finiteHi) << k;
      }
      // Point 20 has y = +inf, so the plain y maximum is infinite while the finite one is not.
      EXPECT_TRUE(std::isinf(bounds[3])) << "the point at infinity widens the plain bounds";
    }
}

TEST(FiberKernels, FiniteBoundsOfAnAxisWithoutAFiniteCoordinateAreEmpty)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(inf, 1, nan);
  points->InsertNextPoint(-inf, 2, nan);
  double bounds[6];
  Orvek::Fiber::ComputeFiniteBounds(Orvek::Fiber::PointCoords(points), bounds);
  // x and z have no finite coordinate and yield the empty range low 1, high -1; y spans 1 to 2.
  const double expected[6] = {1, -1, 1, 2, 1, -1};
  for (int b = 0; b < 6; ++b)
    EXPECT_EQ(bounds[b], expected[b]) << b;
}

// Whether one axis is finite everywhere, in float and double points, with the point that is not
// at the start, in the middle or in the last of several blocks of the parallel walk.
TEST(FiberKernels, CoordinateFiniteTellsAnAxisWithAPointNotANumberOrAtInfinity)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 2^20 + 5 points, so the parallel walk has several blocks and a short last one.
  const vtkIdType count = (vtkIdType(1) << 20) + 5;
  for (int type : {VTK_FLOAT, VTK_DOUBLE})
    for (const vtkIdType at : {vtkIdType(0), count / 2, count - 1})
      for (const double bad : {nan, inf, -inf})
      {
        SCOPED_TRACE(testing::Message() << "type " << type << ", point " << at << ", value " << bad);
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataType(type);
        points->SetNumberOfPoints(count);
        for (vtkIdType i = 0; i < count; ++i)
          points->SetPoint(i, 0.5 * i, -1.0, 1e30);
        const Orvek::Fiber::PointCoords before(points);
        for (int axis = 0; axis < 3; ++axis)
          EXPECT_TRUE(Orvek::Fiber::CoordinateFinite(before, axis)) << axis;
        // Only the y value of one point becomes non-finite; x = 1 and z = 2 stay finite.
        points->SetPoint(at, 1, bad, 2);
        // A new view is made after the edit and tested.
        const Orvek::Fiber::PointCoords after(points);
        EXPECT_TRUE(Orvek::Fiber::CoordinateFinite(after, 0));
        EXPECT_FALSE(Orvek::Fiber::CoordinateFinite(after, 1));
        EXPECT_TRUE(Orvek::Fiber::CoordinateFinite(after, 2));
      }
  // An empty point set counts as finite on an axis.
  EXPECT_TRUE(Orvek::Fiber::CoordinateFinite(Orvek::Fiber::PointCoords(vtkSmartPointer<vtkPoints>::New()), 0));
}

// The lane code gives, on every instruction set, what the plain expressions give: colours from
// directions (whole-number channel values, zeros, squares that underflow or overflow, NaN and
// infinities among them) and the measures of groups of fibers of consecutive float points.

namespace
{
  const Orvek::Fiber::LaneIsa AllIsas[] = {Orvek::Fiber::LaneIsa::Sse2, Orvek::Fiber::LaneIsa::Avx2,
                                           Orvek::Fiber::LaneIsa::Avx512};

  const char* IsaName(Orvek::Fiber::LaneIsa isa)
  {
    return isa == Orvek::Fiber::LaneIsa::Sse2 ? "SSE2" : isa == Orvek::Fiber::LaneIsa::Avx2 ? "AVX2" : "AVX-512";
  }

  // The colour of one direction, as the rule says it.
  Rgba PlainColor(double x, double y, double z)
  {
    double d[3] = {x, y, z};
    const double norm = std::sqrt(x * x + y * y + z * z);
    if (norm != 0.0)
      for (double& v : d)
        v /= norm;
    return {Orvek::Fiber::SaturatedByte(std::fabs(d[0]) * 255.0), Orvek::Fiber::SaturatedByte(std::fabs(d[1]) * 255.0),
            Orvek::Fiber::SaturatedByte(std::fabs(d[2]) * 255.0), 255};
  }
} // namespace

TEST(FiberKernels, LaneOrientationColorsMatchThePlainExpression)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Zero and signed-zero directions, squares that underflow (1e-170) or overflow (1e160, 2^500),
  // infinities and NaN, and exact Pythagorean triples such as (3, 4, 0) and (20, 21, 0).
  std::vector<std::array<double, 3>> directions = {
    {1, 0, 0}, {0, -2, 0}, {0, 0, 0.5}, {3, 4, 0}, {0, -3, 4}, {1, 1, 0}, {1, 1, 1}, {-2, 1, 2}, {1, 2, 2},
    {0, 0, 0}, {-0.0, 0.0, -0.0}, {1e-160, 0, 0}, {1e-170, 2e-170, 0}, {3e-155, 4e-155, 0}, {0x1p-500, 0, 0},
    {0x1p-501, 0x1p-501, 0}, {0x1p500, 0x1p500, 0}, {1e160, 0, 0}, {1e200, 1, 0}, {inf, 1, 0}, {inf, inf, 0},
    {nan, 0, 1}, {0, nan, 0}, {1e-300, 1e-300, 1e-300}, {7, 24, 0}, {20, 21, 0}, {12, 16, 15}};
  // Whole-number channels at many scales, and random directions of every size.
  for (double scale : {1e-3, 0.1, 1.0, 3.0, 1e3, 1e9})
    for (const auto& d : std::vector<std::array<double, 3>>{{3, 4, 0}, {5, 12, 0}, {2, 3, 6}, {1, 4, 8}, {0, 1, 0}})
      directions.push_back({d[0] * scale, d[1] * scale, d[2] * scale});
  // Channels just off whole numbers, a little beyond the margin that the lanes leave to the rule:
  // only an exact inverse root gives the rule's bytes there.
  for (int k = 1; k < 255; ++k)
    for (double off : {-1e-10, -1e-11, 1e-11, 1e-10})
    {
      // x = t / sqrt(1 - t²) with y = 1 normalises to exactly t in the x channel, so the x channel
      // before saturation is k + off, just beside a whole number.
      const double t = (k + off) / 255.0;
      directions.push_back({t / std::sqrt(1.0 - t * t), 1.0, 0.0});
    }
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-60, 60);
  for (int i = 0; i < 5000; ++i)
  {
    // Scales from 2^-60 to 2^60; every seventh direction has z = 0.
    const double s = std::ldexp(1.0, exponent(random));
    directions.push_back({unit(random) * s, unit(random) * s, i % 7 == 0 ? 0.0 : unit(random) * s});
  }
  // The directions are split into separate x, y and z arrays, the layout
  // OrientationColorsOfDirections reads.
  std::vector<double> dx, dy, dz;
  for (const auto& d : directions)
  {
    dx.push_back(d[0]);
    dy.push_back(d[1]);
    dz.push_back(d[2]);
  }
  for (Orvek::Fiber::LaneIsa isa : AllIsas)
  {
    // Instruction sets the CPU lacks are skipped, so on such a machine only part of the test runs.
    if (!Orvek::Fiber::LaneIsaSupported(isa))
      continue;
    std::vector<unsigned char> rgba(4 * directions.size(), 0);
    Orvek::Fiber::OrientationColorsOfDirections(isa, dx.data(), dy.data(), dz.data(),
                                                static_cast<vtkIdType>(directions.size()), rgba.data());
    for (size_t j = 0; j < directions.size(); ++j)
    {
      const Rgba lanes{rgba[4 * j], rgba[4 * j + 1], rgba[4 * j + 2], rgba[4 * j + 3]};
      ASSERT_EQ(lanes, PlainColor(dx[j], dy[j], dz[j]))
        << IsaName(isa) << ", direction " << j << ": " << dx[j] << " " << dy[j] << " " << dz[j];
    }
  }
}

TEST(FiberKernels, LaneMeasuresOfFiberGroupsMatchThePlainExpressions)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::vector<std::array<float, 3>>> fibers;
  std::mt19937 random(23);
  std::uniform_real_distribution<float> step(-2.0f, 2.0f);
  // Fiber sizes from empty up to 100, at and beside several multiples of eight.
  for (int n : {0, 1, 2, 3, 7, 8, 9, 16, 17, 31, 40, 64, 65, 100})
  {
    std::vector<std::array<float, 3>> f;
    std::array<float, 3> p{10.0f, -4.0f, 2.5f};
    for (int j = 0; j < n; ++j)
    {
      f.push_back(p);
      // Some steps along an axis (whole-number colours), some repeated points.
      const int kind = j % 5;
      for (int c = 0; c < 3; ++c)
        p[c] += kind == 1 ? (c == 0 ? 1.0f : 0.0f) : kind == 3 ? 0.0f : step(random);
    }
    fibers.push_back(f);
  }
  // -0 first in lane 1, +0 later in lane 0 (and the other way round): the first zero is the bound.
  std::vector<std::array<float, 3>> zeros(12, {5.0f, -5.0f, 1.0f});
  zeros[1] = {-0.0f, 0.0f, 1.0f};
  zeros[8] = {0.0f, -0.0f, 1.0f};
  fibers.push_back(zeros);
  // The swap gives the same fiber with the zeros in the other order. `v < lo` is false for equal
  // zeros, so the first zero met stays in the bound, and the memcmp below demands its sign.
  std::swap(zeros[1], zeros[8]);
  fibers.push_back(zeros);
  // NaN fails both comparisons and never enters the bounds; infinities and ±1e30 do.
  fibers.push_back({{1, 2, 3}, {nan, 0, 0}, {2, 2, 2}, {inf, -inf, 1}, {5, -7, 1}, {1e30f, -1e30f, 0}});
  // Tiny float steps and float values near the range limit, whose differences the double reference
  // still holds.
  fibers.push_back({{1e-30f, 0, 0}, {2e-30f, 0, 0}, {1e38f, 0, 0}, {-1e38f, 1, 0}});

  // Offsets with a leading 0: starts[i + 1] - starts[i] is fiber i's point count.
  std::vector<Orvek::Fiber::IdValue> starts{0};
  std::vector<float> points;
  std::vector<std::array<double, 3>> stored;
  for (const auto& f : fibers)
  {
    for (const auto& p : f)
    {
      points.insert(points.end(), p.begin(), p.end());
      stored.push_back({p[0], p[1], p[2]});
    }
    starts.push_back(static_cast<Orvek::Fiber::IdValue>(stored.size()));
  }
  // The plain expressions, fiber by fiber in order.
  std::vector<std::vector<vtkIdType>> cells;
  std::vector<float> lengths;
  for (size_t i = 0; i < fibers.size(); ++i)
  {
    std::vector<vtkIdType> ids;
    for (auto k = starts[i]; k < starts[i + 1]; ++k)
      ids.push_back(static_cast<vtkIdType>(k));
    lengths.push_back(ReferenceLength(ids, stored));
    cells.push_back(ids);
  }
  // The colour reference with each fiber's ids consecutive, as in the flat point array.
  const std::vector<unsigned char> colors = ReferenceOrientationColors(cells, stored, stored.size());

  for (Orvek::Fiber::LaneIsa isa : AllIsas)
  {
    if (!Orvek::Fiber::LaneIsaSupported(isa))
      continue;
    // Groups of one, three and MeasureGroup fibers; the last group of each pass may be shorter.
    for (int group : {1, 3, Orvek::Fiber::MeasureGroup})
    {
      SCOPED_TRACE(std::string(IsaName(isa)) + ", groups of " + std::to_string(group));
      // lo starts at 3 and hi at -3, so the bounds carry values over from before, and each group
      // must only extend them.
      const float start[2] = {3.0f, -3.0f}; // bounds seen before
      float lo[3] = {start[0], start[0], start[0]}, hi[3] = {start[1], start[1], start[1]};
      float plainLo[3] = {start[0], start[0], start[0]}, plainHi[3] = {start[1], start[1], start[1]};
      std::vector<float> measured(fibers.size(), -1.0f);
      std::vector<unsigned char> rgba(4 * stored.size(), 0);
      std::vector<double> scratch;
      for (size_t i = 0; i < fibers.size(); i += static_cast<size_t>(group))
      {
        const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(group), fibers.size() - i));
        vtkIdType longest = 0;
        for (int k = 0; k < count; ++k)
          longest = std::max<vtkIdType>(longest, static_cast<vtkIdType>(starts[i + k + 1] - starts[i + k]));
        // Scratch sized by MeasureScratchDoubles for the longest fiber in the group.
        scratch.assign(Orvek::Fiber::MeasureScratchDoubles(longest), 0.0);
        // lo and hi are updated in place and carried across groups, so the bounds accumulate over
        // the whole pass.
        Orvek::Fiber::MeasureFibersLanes(isa, points.data(), starts.data() + i, count, lo, hi, rgba.data(),
                                         scratch.data(), measured.data() + i);
        // The plain bounds: point by point, in order.
        for (auto k = starts[i]; k < starts[i + count]; ++k)
          for (int c = 0; c < 3; ++c)
          {
            const float v = points[3 * k + c];
            plainLo[c] = v < plainLo[c] ? v : plainLo[c];
            plainHi[c] = v > plainHi[c] ? v : plainHi[c];
          }
        for (int c = 0; c < 3; ++c)
        {
          // A bitwise comparison, so a bound of -0 differs from +0.
          EXPECT_EQ(std::memcmp(&lo[c], &plainLo[c], sizeof(float)), 0) << "fiber " << i << ", low " << c;
          EXPECT_EQ(std::memcmp(&hi[c], &plainHi[c], sizeof(float)), 0) << "fiber " << i << ", high " << c;
        }
      }
      for (size_t i = 0; i < fibers.size(); ++i)
      {
        const bool same = std::memcmp(&measured[i], &lengths[i], sizeof(float)) == 0;
        EXPECT_TRUE(same || (std::isnan(measured[i]) && std::isnan(lengths[i])))
          << "fiber " << i << ": " << measured[i] << " instead of " << lengths[i];
      }
      // Fibers below two points get no colours from the lanes.
      EXPECT_EQ(rgba, colors);
    }
  }
}

// Cell storage and the hand-off

TEST(FiberKernels, LinesViewReadsBothStoragesAndMixedCells)
{
  // Two lines of 3 and 2 points, ids 0 to 2 and 3 to 4.
  auto pd = Make({Line({0, 0, 0}, {1, 0, 0}, 3), Line({0, 0, 1}, {0, 1, 0}, 2)});
  for (bool wide : {false, true})
  {
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(pd);
    if (wide)
      copy->GetLines()->ConvertTo64BitStorage();
    else
      copy->GetLines()->ConvertTo32BitStorage();
    const Orvek::Fiber::FiberLines lines(copy);
    ASSERT_EQ(lines.NumberOfCells(), 2);
    EXPECT_EQ(lines.Size(0), 3);
    EXPECT_EQ(lines.Size(1), 2);
    // Begin(1) is cell 1's offset into the connectivity, after the 3 ids of cell 0.
    EXPECT_EQ(lines.Begin(1), 3);
    EXPECT_EQ(lines.Ids(1)[1], 4);
    EXPECT_EQ(lines.NumberOfIds(), 5);
  }
  // A vertex cell comes first in VTK's cell order.
  auto verts = vtkSmartPointer<vtkCellArray>::New();
  verts->InsertNextCell(1, std::array<vtkIdType, 1>{4}.data());
  pd->SetVerts(verts);
  const Orvek::Fiber::FiberLines mixed(pd);
  ASSERT_EQ(mixed.NumberOfCells(), 3);
  EXPECT_EQ(mixed.Size(0), 1);
  // The vertex cell is cell 0, so the second line moves to index 2 and starts at id 3.
  EXPECT_EQ(mixed.Ids(0)[0], 4);
  EXPECT_EQ(mixed.Ids(2)[0], 3);
}

TEST(FiberKernels, SegmentIndicesOfConsecutiveFibersMatchTheirCells)
{
  using Orvek::Fiber::AppendSegmentIndices;
  using Orvek::Fiber::ConsecutiveRuns;
  using Orvek::Fiber::NoFiber;
  using Orvek::Fiber::SegmentIndexList;
  // Consecutive fibers of 2 to 6 points (odd and even segment counts), a single point, and two
  // fibers whose ids are out of order.
  auto pd = Make({Line({0, 0, 0}, {1, 0, 0}, 2), Line({0, 1, 0}, {1, 0, 0}, 3), Line({0, 2, 0}, {1, 0, 0}, 4),
                  Line({0, 3, 0}, {1, 0, 0}, 5), Line({0, 4, 0}, {1, 0, 0}, 6), Line({0, 5, 0}, {1, 0, 0}, 1)});
  // Ids running downwards, which do not form a run.
  const std::array<vtkIdType, 3> reversed = {25, 24, 23};
  // Id 2 is skipped, so these ids are not consecutive either.
  const std::array<vtkIdType, 4> gap = {0, 1, 3, 4};
  auto* points = pd->GetPoints();
  for (int k = 0; k < 3; ++k)
    points->InsertNextPoint(9, k, 0);
  pd->GetLines()->InsertNextCell(3, reversed.data());
  pd->GetLines()->InsertNextCell(4, gap.data());

  // Each selected cell gives the pairs (ids[e], ids[e + 1]) of its segments; a one-point cell
  // gives none.
  auto cellPairs = [](vtkPolyData* fibers, const std::vector<vtkIdType>& cells) {
    std::vector<unsigned int> pairs;
    for (vtkIdType c : cells)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      fibers->GetLines()->GetCellAtId(c, n, ids);
      for (vtkIdType e = 0; e + 1 < n; ++e)
      {
        pairs.push_back(static_cast<unsigned int>(ids[e]));
        pairs.push_back(static_cast<unsigned int>(ids[e + 1]));
      }
    }
    return pairs;
  };
  // All cells, a few, only the one-point cell (no segments) and none.
  const std::vector<std::vector<vtkIdType>> selections = {{0, 1, 2, 3, 4, 5, 6, 7}, {1, 3, 6}, {5}, {}};
  for (bool wide : {false, true})
  {
    if (wide)
      pd->GetLines()->ConvertTo64BitStorage();
    else
      pd->GetLines()->ConvertTo32BitStorage();
    // Each consecutive cell records its first id: 0, 2, 5, 9, 14 and 20 (the one-point cell); the
    // reversed and gapped cells get NoFiber.
    ConsecutiveRuns runs;
    runs.Update(pd);
    ASSERT_EQ(runs.Size(), 8u);
    EXPECT_EQ(std::vector<std::uint32_t>(runs.Data(), runs.Data() + 8),
              (std::vector<std::uint32_t>{0, 2, 5, 9, 14, 20, NoFiber, NoFiber}));
    for (const auto& cells : selections)
    {
      // Bit c selects cell c; one 64-bit word covers all eight cells.
      std::uint64_t word = 0;
      for (vtkIdType c : cells)
        word |= std::uint64_t(1) << c;
      // The two 7s must stay in front of the appended pairs.
      SegmentIndexList fast = {7, 7}, plain = {7, 7}; // appended after what is there
      // With the runs table and without it, both the lists and the returned counts must agree.
      const std::uint64_t points1 = AppendSegmentIndices(pd, &word, 1, fast, &runs);
      const std::uint64_t points2 = AppendSegmentIndices(pd, &word, 1, plain);
      std::vector<unsigned int> expected = {7, 7};
      for (unsigned int id : cellPairs(pd, cells))
        expected.push_back(id);
      EXPECT_EQ(std::vector<unsigned int>(fast.begin(), fast.end()), expected) << "wide " << wide;
      EXPECT_EQ(std::vector<unsigned int>(plain.begin(), plain.end()), expected) << "wide " << wide;
      EXPECT_EQ(points1, points2);
    }
  }

  // New lines in the same poly data: the table follows them.
  ConsecutiveRuns runs;
  runs.Update(pd);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // Descending ids, so the single cell has no run.
  lines->InsertNextCell(4, std::array<vtkIdType, 4>{3, 2, 1, 0}.data());
  pd->SetLines(lines);
  runs.Update(pd);
  // The table's size follows the new cell count.
  ASSERT_EQ(runs.Size(), 1u);
  EXPECT_EQ(runs.Data()[0], NoFiber);
  // Ids edited in place, with the arrays marked modified.
  lines->ReplaceCellAtId(0, 4, std::array<vtkIdType, 4>{4, 5, 6, 7}.data());
  // The connectivity array is marked modified after the in-place edit, and the next Update reads
  // the new ids.
  lines->GetConnectivityArray()->Modified();
  runs.Update(pd);
  EXPECT_EQ(runs.Data()[0], 4u);
  std::uint64_t one = 1;
  SegmentIndexList out;
  AppendSegmentIndices(pd, &one, 1, out, &runs);
  // Ids 4 to 7 give segments 4-5, 5-6 and 6-7.
  EXPECT_EQ(std::vector<unsigned int>(out.begin(), out.end()), (std::vector<unsigned int>{4, 5, 5, 6, 6, 7}));
}

// Lists and tables large enough for the work team (over 2^22 segments, many cells): the team,
// the caller alone (as a pace chooses in turn) and the unpaced caller write the same values.
TEST(FiberKernels, SegmentIndicesAndRunsOnTheTeamMatchTheCallerAlone)
{
  using Orvek::Fiber::AppendSegmentIndices;
  using Orvek::Fiber::ConsecutiveRuns;
  using Orvek::Fiber::NoFiber;
  using Orvek::Fiber::SegmentIndexList;
  // About 6.1 million ids; 61-point fibers have 60 segments each.
  constexpr int NumFibers = 100000, PointsPerFiber = 61, NumPoints = 1000;
  // Fiber k runs from id k % 900 upwards, except every 13th, whose ids run downwards, and every
  // 101st, which holds one point.
  auto offsets = vtkSmartPointer<vtkTypeInt32Array>::New();
  auto connectivity = vtkSmartPointer<vtkTypeInt32Array>::New();
  offsets->InsertNextValue(0);
  std::vector<std::uint32_t> expectedRuns;
  for (int k = 0; k < NumFibers; ++k)
  {
    // The first id is at most 899, so the last id, 899 + 60 = 959, stays below NumPoints.
    const int first = k % 900, n = k % 101 == 0 ? 1 : PointsPerFiber;
    // Fiber 0 is both a 13th and a 101st fiber; with one point it is not reversed.
    const bool reversed = k % 13 == 0 && n > 1;
    for (int j = 0; j < n; ++j)
      connectivity->InsertNextValue(reversed ? first + n - 1 - j : first + j);
    offsets->InsertNextValue(static_cast<int>(connectivity->GetNumberOfValues()));
    // A single-point fiber counts as a run and records its only id.
    expectedRuns.push_back(reversed ? NoFiber : static_cast<std::uint32_t>(first));
  }
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // The 32-bit offset and connectivity arrays become the cell storage directly.
  lines->SetData(offsets, connectivity);
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetNumberOfPoints(NumPoints);
  auto pd = vtkSmartPointer<vtkPolyData>::New();
  pd->SetPoints(points);
  pd->SetLines(lines);

  ConsecutiveRuns runs;
  runs.Update(pd);
  ASSERT_EQ(runs.Size(), expectedRuns.size());
  EXPECT_TRUE(std::equal(expectedRuns.begin(), expectedRuns.end(), runs.Data()));

  // Every fiber but every fifth.
  std::vector<std::uint64_t> words((NumFibers + 63) / 64, 0);
  for (int k = 0; k < NumFibers; ++k)
    if (k % 5)
      words[k / 64] |= std::uint64_t(1) << (k % 64);
  SegmentIndexList reference = {3};
  const std::uint64_t referencePoints = AppendSegmentIndices(pd, words.data(), words.size(), reference, &runs);
  // About 79,000 selected multi-point fibers at 120 entries each give roughly 9.5 million, beyond
  // 2 × 2^22.
  ASSERT_GT(reference.size(), std::size_t(2) << 22);
  for (const bool alone : {false, true})
  {
    // A helper limit of 0 (the caller alone) or ~0u, while the guard lives.
    const Orvek::Fiber::ScopedHelperLimit helpers(alone ? 0 : ~0u);
    SegmentIndexList out = {3};
    EXPECT_EQ(AppendSegmentIndices(pd, words.data(), words.size(), out, &runs), referencePoints);
    EXPECT_TRUE(out == reference) << (alone ? "alone" : "on the team");
  }
  // The plain path (reading every id) agrees with the runs path.
  SegmentIndexList plain = {3};
  // A null runs table takes the path that reads every id.
  AppendSegmentIndices(pd, words.data(), words.size(), plain, nullptr);
  EXPECT_TRUE(plain == reference);
}

TEST(FiberKernels, RawBufferThatBecomesLargeStartsOnAHugePageAndKeepsItsValues)
{
  using Orvek::Fiber::RawBuffer;
  // Grown one value at a time past the huge-page size, then further (moved by the kernel), shrunk
  // and handed to a VTK array that frees it.
  RawBuffer<std::int32_t> buffer;
  // The loop crosses HugeBlockBytes on its way up.
  const std::int32_t n = 3 << 20; // 12 MiB
  bool aligned = false;
  for (std::int32_t k = 0; k < n; ++k)
  {
    // Capacity is recorded before the push so that the push that crosses HugeBlockBytes can be
    // caught; at that step the data pointer and the capacity in bytes must both be multiples of
    // HugePageBytes.
    const bool small = buffer.Capacity() * sizeof(std::int32_t) < Orvek::Fiber::HugeBlockBytes;
    buffer.PushBack(k);
    if (small && buffer.Capacity() * sizeof(std::int32_t) >= Orvek::Fiber::HugeBlockBytes)
      aligned = reinterpret_cast<std::uintptr_t>(buffer.Data()) % Orvek::Fiber::HugePageBytes == 0 &&
                buffer.Capacity() * sizeof(std::int32_t) % Orvek::Fiber::HugePageBytes == 0;
  }
  EXPECT_TRUE(aligned);
  // Grows to four times the size, then resizes to n + 1 so the extra value can mark the end.
  buffer.Reserve(4 * static_cast<size_t>(n));
  buffer.Resize(static_cast<size_t>(n) + 1);
  buffer[static_cast<size_t>(n)] = -1;
  // After the hand-off the buffer no longer holds the memory; the array holds all n + 1 values.
  vtkSmartPointer<vtkIntArray> array = Orvek::Fiber::WrapBuffer<vtkIntArray>(buffer, 1);
  ASSERT_EQ(array->GetNumberOfValues(), n + 1);
  EXPECT_EQ(buffer.Data(), nullptr);
  std::int64_t wrong = 0;
  for (std::int32_t k = 0; k < n; ++k)
    wrong += array->GetValue(k) != k;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(array->GetValue(n), -1);
  // Releasing the array frees the memory that came from the buffer.
  array = nullptr;

  // Reserved directly, and a size no address space holds.
  RawBuffer<double> direct;
  // 5 × 2^20 doubles, 40 MiB.
  direct.Reserve(std::size_t(5) << 20);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(direct.Data()) % Orvek::Fiber::HugePageBytes, 0u);
  // About half the address space in bytes; the failed request must throw and leave the earlier
  // reservation in place, as the next check asserts.
  EXPECT_THROW(direct.Reserve(std::numeric_limits<size_t>::max() / 16), std::bad_alloc);
  EXPECT_GE(direct.Capacity(), std::size_t(5) << 20);
}

TEST(FiberKernels, BuiltFibersUse32BitIdsAndKeepThePolyDataObject)
{
  const std::string dir = TempDir("kernels");
  auto bundle = mitk::FilteredFiberBundle::New(Make({Line({0, 0, 0}, {0.5, 0, 0}, 9), Line({1, 1, 1}, {0, 0.5, 0}, 5)}));
  // A raw pointer, so each step can be checked to keep the same poly data object.
  vtkPolyData* held = bundle->GetFiberPolyData();
  // The tck file written here is read back into the same bundle by the last step.
  ASSERT_TRUE(WriteTck(dir + "/storage.tck", held));

  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
    {"resample", [&] { bundle->ResampleLinear(1.0); }},
    {"mirror", [&] { bundle->MirrorFibers(0u); }},
    {"shuffle", [&] { bundle->Shuffle(); }},
    {"read tck", [&] { EXPECT_GT(ReadTck(dir + "/storage.tck", bundle), 0u); }},
  };
  // Every step must keep the object, 32-bit cell storage and both fibers.
  for (const auto& [name, step] : steps)
  {
    step();
    EXPECT_EQ(bundle->GetFiberPolyData().Get(), held) << name;
    ASSERT_NE(held->GetLines(), nullptr) << name;
    EXPECT_FALSE(held->GetLines()->IsStorage64Bit()) << name;
    EXPECT_EQ(bundle->GetNumFibers(), 2u) << name;
  }
}

TEST(FiberKernels, ReplaceFibersHandsOverArraysInPlace)
{
  auto bundle = mitk::FilteredFiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3)}));
  vtkPolyData* held = bundle->GetFiberPolyData();
  vtkUnsignedCharArray* oldColors = bundle->GetFiberColors();

  // The scrambled fibers get a cell array "FA" with one value per fiber.
  const Scrambled s = MakeScrambled();
  auto property = vtkSmartPointer<vtkFloatArray>::New();
  property->SetName("FA");
  property->InsertNextValue(0.25f);
  property->InsertNextValue(0.5f);
  s.polyData->GetCellData()->AddArray(property);

  bundle->ReplaceFibers(s.polyData, s.colors);
  EXPECT_EQ(bundle->GetFiberPolyData().Get(), held);
  // The points object itself is shared.
  EXPECT_EQ(held->GetPoints(), s.polyData->GetPoints()) << "shared, not copied";
  EXPECT_EQ(held->GetCellData()->GetArray("FA"), property.Get());
  // The scrambled colours have 7 tuples for 7 points, so the array object itself becomes the
  // bundle's.
  EXPECT_EQ(bundle->GetFiberColors().Get(), s.colors.Get()) << "a fitting colour array is taken over";
  EXPECT_NE(bundle->GetFiberColors().Get(), oldColors);
  EXPECT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
  EXPECT_EQ(bundle->GetNumFibers(), 2u);
  // Fiber 0 runs through (4, 8, 19), (5, 10, 28) and (6, 12, 39), so its steps are (1, 2, 9) and
  // (1, 2, 11).
  EXPECT_FLOAT_EQ(bundle->GetFiberLength(0), static_cast<float>(std::sqrt(1.0 + 4.0 + 81.0) + std::sqrt(1.0 + 4.0 + 121.0)));
  ExpectColorsFollowPoints(held, bundle->GetFiberColors());

  // Without colours and with another point count the fibers get orientation colours.
  bundle->ReplaceFibers(Make({Line({0, 0, 0}, {0, 0, 1}, 2)}));
  EXPECT_EQ(bundle->GetFiberPolyData().Get(), held);
  // The cell arrays of the previous fibers do not carry over.
  EXPECT_EQ(held->GetCellData()->GetNumberOfArrays(), 0);
  EXPECT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION);
  unsigned char c[4] = {};
  bundle->GetFiberColors()->GetTypedTuple(1, c);
  EXPECT_EQ((Rgba{c[0], c[1], c[2], c[3]}), (Rgba{0, 0, 255, 255}));

  // Null: an empty bundle that still has its points and lines.
  bundle->ReplaceFibers(nullptr);
  EXPECT_EQ(bundle->GetFiberPolyData().Get(), held);
  EXPECT_EQ(bundle->GetNumFibers(), 0u);
  ASSERT_NE(held->GetPoints(), nullptr);
  ASSERT_NE(held->GetLines(), nullptr);
}

namespace
{
  // Fibers in the library's layout, as a reader builds them; with measures, measured on `threads`
  // threads (fiber i on slot i % threads) and coloured by orientation.
  struct Built
  {
    vtkSmartPointer<vtkPolyData> fibers;
    vtkSmartPointer<vtkUnsignedCharArray> colors;
    // One length per fiber in fiber order.
    std::vector<float> lengths;
    // x, y and z minimum and maximum pairs, as Bounds writes them.
    double bounds[6];
  };

  // Offsets start with 0 and hold running point totals; for the test's fibers of 7, 1, 0, 40, 4
  // and 2 points they are 0, 7, 8, 8, 48, 52, 54. Every fiber is measured before the bounds and
  // lengths are taken from the measures.
  Built Build(const std::vector<Fiber>& fibers, unsigned int threads)
  {
    Orvek::Fiber::FiberBuffers out;
    out.offsets.PushBack(0);
    size_t numPoints = 0;
    for (const Fiber& f : fibers)
      out.offsets.PushBack(static_cast<Orvek::Fiber::IdValue>(numPoints += f.size()));
    out.points.Resize(3 * numPoints);
    out.colors.Resize(4 * numPoints);
    size_t k = 0;
    for (const Fiber& f : fibers)
      for (const Point& p : f)
        for (int c = 0; c < 3; ++c)
          out.points[k++] = static_cast<float>(p[c]);
    Orvek::Fiber::FiberMeasures measures(threads, true);
    measures.Resize(fibers.size());
    for (size_t i = 0; i < fibers.size(); ++i)
      measures.Measure(static_cast<unsigned int>(i % threads), i, out.offsets[i],
                       static_cast<vtkIdType>(fibers[i].size()), out.points.Data(), out.colors.Data());
    Built b;
    measures.Bounds(numPoints, b.bounds);
    b.lengths = measures.TakeLengths();
    b.colors = out.TakeColors();
    b.fibers = Orvek::Fiber::MakeFiberPolyData(out.TakePoints(), out.TakeLines());
    return b;
  }

  void ExpectSameBits(float a, float b, const std::string& what)
  {
    // Bitwise, so -0 against +0 or two different NaNs count as different.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << what << ": " << a << " vs " << b;
  }
} // namespace

// Fibers measured by their builder end like fibers measured by the statistics pass, whatever
// colours the bundle had: lengths, statistics, bounds, colours and colour coding bit for bit.
TEST(FiberKernels, ReplaceMeasuredFibersEndsAsReplaceFibers)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A one-point fiber, an empty fiber and a fiber with a NaN point among ordinary lines.
  const std::vector<Fiber> fibers = {Line({0, 0, 0}, {1, 0.5, 0}, 7),
                                     Fiber{{3, 3, 3}},
                                     Fiber{},
                                     Line({-4, 2, 9}, {0, 0, -1.25}, 40),
                                     Fiber{{1, 2, 3}, {nan, 0, 0}, {2, 2, 2}, {5, -7, 1}},
                                     Line({1e-3, 1e3, -5}, {0.3, -0.7, 0.2}, 2)};
  const int numPoints = 7 + 1 + 40 + 4 + 2;
  struct Case
  {
    const char* name;
    int oldPoints; // points of the bundle before, -1 for a new bundle
    bool uniform;  // colours set to one colour before
  };
  const Case cases[] = {{"new bundle", -1, false},
                        {"as many colour tuples as points", numPoints, true},
                        {"fewer colour tuples", 5, true},
                        {"more colour tuples", numPoints + 9, true},
                        {"orientation colours of other fibers", 11, false}};
  for (const Case& c : cases)
    for (unsigned int threads : {1u, 3u})
    {
      const std::string name = std::string(c.name) + ", threads " + std::to_string(threads);
      // A fresh bundle per call, so the expected and measured bundles start in the same state.
      auto before = [&] {
        auto b = c.oldPoints < 0 ? mitk::FilteredFiberBundle::New()
                                 : mitk::FilteredFiberBundle::New(Make({Line({0, 1, 2}, {1, 1, 1}, c.oldPoints)}));
        if (c.uniform)
          b->SetFiberColors(10, 20, 30, 255);
        return b;
      };
      auto expected = before();
      // The reference path: the bundle recomputes everything from fibers built on one thread.
      expected->ReplaceFibers(Build(fibers, 1).fibers);
      auto measured = before();
      Built built = Build(fibers, threads);
      // Kept to check afterwards whether the handed colour array object itself was taken over.
      vtkUnsignedCharArray* handed = built.colors;
      measured->ReplaceMeasuredFibers(built.fibers, std::move(built.lengths), built.bounds, built.colors, true);

      ASSERT_EQ(measured->GetNumFibers(), expected->GetNumFibers()) << name;
      for (unsigned int i = 0; i < expected->GetNumFibers(); ++i)
        ExpectSameBits(measured->GetFiberLength(static_cast<int>(i)), expected->GetFiberLength(static_cast<int>(i)),
                       name + ", length " + std::to_string(i));
      ExpectSameBits(measured->GetMinFiberLength(), expected->GetMinFiberLength(), name + ", min");
      ExpectSameBits(measured->GetMaxFiberLength(), expected->GetMaxFiberLength(), name + ", max");
      ExpectSameBits(measured->GetMeanFiberLength(), expected->GetMeanFiberLength(), name + ", mean");
      ExpectSameBits(measured->GetMedianFiberLength(), expected->GetMedianFiberLength(), name + ", median");
      ExpectSameBits(measured->GetLengthStDev(), expected->GetLengthStDev(), name + ", deviation");
      for (int k = 0; k < 6; ++k)
        EXPECT_EQ(measured->GetGeometry()->GetBounds()[k], expected->GetGeometry()->GetBounds()[k]) << name;
      ExpectSameBytes(measured->GetFiberColors(), expected->GetFiberColors(), name.c_str());
      EXPECT_STREQ(measured->GetFiberColors()->GetName(), expected->GetFiberColors()->GetName()) << name;
      EXPECT_EQ(measured->m_Coloring, expected->m_Coloring) << name;
      // Only a new bundle takes the handed array itself; otherwise the colours end in another
      // array with the same bytes and name.
      EXPECT_EQ(measured->GetFiberColors().Get() == handed, c.oldPoints < 0) << name << ": taken without a copy";
    }
}

TEST(FiberKernels, SegmentListsJoinBackIntoPolylines)
{
  struct Case
  {
    const char* name;
    std::vector<unsigned int> segments;
    std::vector<std::vector<vtkIdType>> lines;
  };
  // A pair whose first id equals the previous pair's second id continues the line; {7, 8, 8, 9, 0,
  // 1} gives {7, 8, 9} and then {0, 1}, because 0 differs from 9.
  const std::vector<Case> cases = {
    {"empty", {}, {}},
    {"one segment", {4, 5}, {{4, 5}}},
    {"one fiber", {0, 1, 1, 2, 2, 3}, {{0, 1, 2, 3}}},
    {"fibers in set order", {7, 8, 8, 9, 0, 1}, {{7, 8, 9}, {0, 1}}},
    // A fiber that two tract groups show is listed twice.
    {"listed twice", {0, 1, 1, 2, 0, 1, 1, 2}, {{0, 1, 2}, {0, 1, 2}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Orvek::Fiber::SegmentIndexList segments(c.segments.begin(), c.segments.end());
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // A stale one-point cell that the conversion must replace.
    lines->InsertNextCell(1);  // replaced, not appended to
    lines->InsertCellPoint(42);
    Orvek::Fiber::SegmentsToLines(segments, *lines);
    // The rebuilt lines use 32-bit storage.
    EXPECT_FALSE(lines->IsStorage64Bit());
    ASSERT_EQ(lines->GetNumberOfCells(), static_cast<vtkIdType>(c.lines.size()));
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType i = 0; i < lines->GetNumberOfCells(); ++i)
    {
      lines->GetCellAtId(i, ids);
      EXPECT_EQ(std::vector<vtkIdType>(ids->begin(), ids->end()), c.lines[static_cast<size_t>(i)]);
    }
  }
}

// Appending many fibers, in pieces, to arrays that already hold some: every fiber's points and
// colours land after the ones before, its cell lists consecutive ids, and the earlier cells stay.
TEST(FiberKernels, AppendFibersAppendsInOrderAfterWhatIsThere)
{
  auto source = vtkSmartPointer<vtkPolyData>::New();
  auto sourcePoints = vtkSmartPointer<vtkPoints>::New();
  sourcePoints->SetDataTypeToFloat();
  auto sourceLines = vtkSmartPointer<vtkCellArray>::New();
  auto sourceColors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  sourceColors->SetNumberOfComponents(4);
  constexpr int Fibers = 5000;
  for (int i = 0; i < Fibers; ++i)
  {
    // Sizes 0 to 6, empty fibers included.
    const int n = i % 7; // empty fibers included
    sourceLines->InsertNextCell(n);
    for (int j = 0; j < n; ++j)
    {
      // Point j of fiber i lies at (i, j, 0.5 i + j), stored as float.
      const vtkIdType id = sourcePoints->InsertNextPoint(i, j, 0.5 * i + j);
      sourceLines->InsertCellPoint(id);
      // i is reduced modulo 256 by the conversion to unsigned char; the check below converts the
      // same way.
      const unsigned char rgba[4] = {static_cast<unsigned char>(i), static_cast<unsigned char>(j), 7, 255};
      sourceColors->InsertNextTypedTuple(rgba);
    }
  }
  source->SetPoints(sourcePoints);
  source->SetLines(sourceLines);
  const Orvek::Fiber::FiberSource fibers(source, sourceColors);

  // Two fibers already there, then every other fiber backwards, then the rest.
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  const vtkIdType firstTwo[2] = {3, 4};
  // The first call appends fibers 3 and 4, which hold 3 and 4 points.
  Orvek::Fiber::AppendFibers(fibers, firstTwo, 2, lines, points, colors);
  std::vector<vtkIdType> order;
  // Odd fiber ids from 4999 downwards; the rest below are the even ids from 4998 downwards.
  for (vtkIdType i = Fibers - 1; i >= 0; i -= 2)
    order.push_back(i);
  Orvek::Fiber::AppendFibers(fibers, order.data(), static_cast<vtkIdType>(order.size()), lines, points, colors);
  std::vector<vtkIdType> rest;
  for (vtkIdType i = Fibers - 2; i >= 0; i -= 2)
    rest.push_back(i);
  Orvek::Fiber::AppendFibers(fibers, rest.data(), static_cast<vtkIdType>(rest.size()), lines, points, colors);

  std::vector<vtkIdType> expected{3, 4};
  expected.insert(expected.end(), order.begin(), order.end());
  expected.insert(expected.end(), rest.begin(), rest.end());
  ASSERT_EQ(lines->GetNumberOfCells(), static_cast<vtkIdType>(expected.size()));
  ASSERT_EQ(points->GetNumberOfPoints(), colors->GetNumberOfTuples());
  // The first id each appended cell must use: the total point count of all cells before it.
  vtkIdType next = 0;
  for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c)
  {
    const vtkIdType i = expected[static_cast<size_t>(c)];
    auto cellIds = vtkSmartPointer<vtkIdList>::New();
    lines->GetCellAtId(c, cellIds);
    const vtkIdType n = cellIds->GetNumberOfIds();
    const vtkIdType* ids = cellIds->GetPointer(0);
    ASSERT_EQ(n, i % 7) << "cell " << c;
    for (vtkIdType j = 0; j < n; ++j)
    {
      ASSERT_EQ(ids[j], next + j) << "cell " << c;
      double p[3];
      points->GetPoint(ids[j], p);
      EXPECT_EQ(p[0], static_cast<double>(i));
      EXPECT_EQ(p[1], static_cast<double>(j));
      // The source points are float, so the expected z is rounded through float as well.
      EXPECT_EQ(p[2], static_cast<double>(static_cast<float>(0.5 * static_cast<double>(i) + static_cast<double>(j))));
      const unsigned char* rgba = colors->GetPointer(4 * ids[j]);
      EXPECT_EQ(rgba[0], static_cast<unsigned char>(i));
      EXPECT_EQ(rgba[1], static_cast<unsigned char>(j));
    }
    next += n;
  }
  // Every appended point is referenced by exactly one cell.
  EXPECT_EQ(next, points->GetNumberOfPoints());
}

