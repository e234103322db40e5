// The optimised fiber loops against straightforward implementations of the same rules, on a
// small bundle with awkward fibers: results must be identical, bit for bit.
#include "AngleDegrees.h"
#include "CurvatureColorIndex.h"
#include "FiberCurvature.h"
#include "LinearResampleBatches.h"
#include "LinearResampling.h"
#include "OrientationColors.h"
#include "TestFibers.h"
#include "ValueColorTable.h"

#include <mitkException.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLog.h>
#include <mitkNumericTypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>

using namespace TestFibers;

namespace
{
  // Random walks with uneven steps, sharp turns, repeated points, a one-point and a two-point
  // fiber.
  std::vector<Fiber> AwkwardFibers()
  {
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Fiber> fibers;
    for (int f = 0; f < 60; ++f)
    {
      const int n = 2 + static_cast<int>(unit(rng) * 90);
      Point p = {unit(rng) * 100, unit(rng) * 100, unit(rng) * 100};
      Point d = {unit(rng) - 0.5, unit(rng) - 0.5, unit(rng) - 0.5};
      Fiber fiber;
      for (int j = 0; j < n; ++j)
      {
        fiber.push_back(p);
        if (unit(rng) < 0.05)
          continue; // the same point again
        if (unit(rng) < 0.1)
          for (double& c : d)
            c = -c + (unit(rng) - 0.5); // a sharp turn
        const double step = 0.1 + 3.0 * unit(rng);
        const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-12;
        for (int k = 0; k < 3; ++k)
        {
          d[k] += 0.3 * (unit(rng) - 0.5);
          p[k] += step * d[k] / norm;
        }
      }
      fibers.push_back(fiber);
    }
    fibers.push_back({{1.5, 2.5, 3.5}});
    fibers.push_back({{0, 0, 0}, {0.25, 0, 0}});
    return fibers;
  }

  double Distance(const Point& a, const Point& b)
  {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  }

  // Linear resampling exactly as the rule reads: new points D apart in a straight line.
  Fiber ResampleReference(const Fiber& v, double D)
  {
    std::vector<Point> out{v[0]};
    Point last = v[0];
    for (size_t j = 1; j < v.size();)
    {
      const double d = Distance(v[j], last);
      if (d >= D)
      {
        Point next = last;
        bool advance = true;
        if (d - D <= mitk::eps)
          for (int k = 0; k < 3; ++k)
            next[k] = last[k] + D * (v[j][k] - last[k]) / d;
        else
        {
          const Point& p = v[j - 1];
          const Point s = {v[j][0] - p[0], v[j][1] - p[1], v[j][2] - p[2]};
          const Point pl = {p[0] - last[0], p[1] - last[1], p[2] - last[2]};
          const double a = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
          const double b = 2 * (s[0] * pl[0] + s[1] * pl[1] + s[2] * pl[2]);
          const double c = pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2] - D * D;
          const double q = b * b - 4 * a * c;
          if (!(q < 0 || a == 0))
          {
            const double t1 = (std::sqrt(q) - b) / (2 * a);
            const double t2 = (-b - std::sqrt(q)) / (2 * a);
            const double t = t1 > 0 ? t1 : t2;
            if (t > 0)
            {
              for (int k = 0; k < 3; ++k)
                next[k] = p[k] + t * s[k];
              advance = false;
            }
          }
        }
        out.push_back(next);
        last = next;
        if (advance)
          ++j;
      }
      else
      {
        if (j == v.size() - 1 && d > 0.0001)
          out.push_back(v[j]);
        ++j;
      }
    }
    for (Point& p : out)
      for (double& c : p)
        c = static_cast<float>(c);
    return out;
  }

  // Curvature value of every point: windows of 37.5 mm on each side (the first segment never in
  // the backward one), the mean of the angles to their normalised float sum.
  std::vector<double> CurvatureReference(const Fiber& f)
  {
    const size_t n = f.size();
    std::vector<std::array<float, 4>> seg; // unit vector and length of segment s = (s, s + 1)
    for (size_t s = 0; s + 1 < n; ++s)
    {
      const float u[3] = {static_cast<float>(f[s + 1][0] - f[s][0]), static_cast<float>(f[s + 1][1] - f[s][1]),
                          static_cast<float>(f[s + 1][2] - f[s][2])};
      const float len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      seg.push_back({len != 0 ? u[0] / len : 0.f, len != 0 ? u[1] / len : 0.f, len != 0 ? u[2] / len : 0.f, len});
    }
    std::vector<double> values;
    for (size_t j = 0; j < n; ++j)
    {
      std::vector<size_t> kept;
      double d = 0;
      size_t first = j;
      for (size_t c = j; d < 37.5 && c > 1; --c)
      {
        d += seg[c - 1][3];
        first = c - 1;
      }
      for (size_t s = first; s < j && j > 1; ++s)
        kept.push_back(s);
      d = 0;
      for (size_t c = j; d < 37.5 && c + 1 < n; ++c)
      {
        d += seg[c][3];
        kept.push_back(c);
      }
      float m[3] = {0, 0, 0};
      for (size_t s : kept)
        for (int k = 0; k < 3; ++k)
          m[k] += seg[s][k];
      const float norm = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
      if (norm != 0)
        for (float& c : m)
          c /= norm;
      double dev = 0;
      for (size_t s : kept)
      {
        float dot = m[0] * seg[s][0] + m[1] * seg[s][1] + m[2] * seg[s][2];
        dot = std::min(dot, 1.0f);
        dev += std::acos(std::max(static_cast<double>(dot), -1.0)) * 180.0 / M_PI;
      }
      if (!kept.empty())
        dev /= static_cast<double>(kept.size());
      values.push_back(1.0 - dev / 180.0);
    }
    return values;
  }
} // namespace

TEST(FiberReference, LinearResamplingIsExactlyTheRule)
{
  mitk::SetConsoleLogEnabled(false);
  // The points as the bundle holds them (float).
  const std::vector<Fiber> fibers = Read(Make(AwkwardFibers()));
  for (double D : {0.7, 1.0, 2.5})
  {
    auto bundle = mitk::FilteredFiberBundle::New(Make(fibers));
    bundle->ResampleLinear(D);
    const std::vector<Fiber> got = Read(bundle->GetFiberPolyData());
    ASSERT_EQ(got.size(), fibers.size());
    for (size_t i = 0; i < fibers.size(); ++i)
    {
      const Fiber expected = ResampleReference(fibers[i], D);
      ASSERT_EQ(got[i].size(), expected.size()) << "D " << D << " fiber " << i;
      for (size_t j = 0; j < expected.size(); ++j)
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(got[i][j][k], expected[j][k]) << "D " << D << " fiber " << i << " point " << j;
    }
  }
  mitk::SetConsoleLogEnabled(true);
}

TEST(FiberReference, LinearResamplingOfManyFibersIsTheRuleAndMeasuredAsAfterAStatisticsPass)
{
  mitk::SetConsoleLogEnabled(false);
  // Enough fibers for several threads and more than one batch; an empty cell among them.
  const std::vector<Fiber> awkward = Read(Make(AwkwardFibers()));
  std::vector<Fiber> fibers;
  while (fibers.size() < 70000)
    fibers.insert(fibers.end(), awkward.begin(), awkward.end());
  fibers[33333].clear();
  const double D = 0.7;
  std::vector<Fiber> expected;
  for (const Fiber& f : awkward)
    expected.push_back(ResampleReference(f, D));

  auto bundle = mitk::FilteredFiberBundle::New(Make(fibers));
  bundle->ResampleLinear(D);
  const std::vector<Fiber> got = Read(bundle->GetFiberPolyData());
  ASSERT_EQ(got.size(), fibers.size());
  for (size_t i = 0; i < fibers.size(); ++i)
  {
    const Fiber& want = fibers[i].empty() ? fibers[i] : expected[i % awkward.size()];
    ASSERT_EQ(got[i], want) << "fiber " << i;
  }

  // Lengths, their statistics and the bounds equal those of a fresh statistics pass.
  const unsigned int n = bundle->GetNumFibers();
  std::vector<float> lengths;
  for (unsigned int i = 0; i < n; ++i)
    lengths.push_back(bundle->GetFiberLength(static_cast<int>(i)));
  const std::vector<float> statistics = {bundle->GetMinFiberLength(), bundle->GetMaxFiberLength(),
                                         bundle->GetMeanFiberLength(), bundle->GetMedianFiberLength(),
                                         bundle->GetLengthStDev()};
  const auto bounds = bundle->GetGeometry()->GetBounds();
  bundle->UpdateFiberGeometry();
  for (unsigned int i = 0; i < n; ++i)
    ASSERT_EQ(lengths[i], bundle->GetFiberLength(static_cast<int>(i))) << "fiber " << i;
  EXPECT_EQ(statistics, (std::vector<float>{bundle->GetMinFiberLength(), bundle->GetMaxFiberLength(),
                                            bundle->GetMeanFiberLength(), bundle->GetMedianFiberLength(),
                                            bundle->GetLengthStDev()}));
  EXPECT_EQ(bounds, bundle->GetGeometry()->GetBounds());
  mitk::SetConsoleLogEnabled(true);
}

namespace
{
  // The fibers in the given storage: float or double points, 32-bit or 64-bit cells.
  vtkSmartPointer<vtkPolyData> Stored(const std::vector<Fiber>& fibers, bool doublePoints, bool wideIds)
  {
    auto pd = Make(fibers);
    if (doublePoints)
    {
      auto points = vtkSmartPointer<vtkPoints>::New();
      points->SetDataTypeToDouble();
      points->DeepCopy(pd->GetPoints());
      pd->SetPoints(points);
    }
    if (wideIds)
      pd->GetLines()->ConvertTo64BitStorage();
    else
      pd->GetLines()->ConvertTo32BitStorage();
    return pd;
  }

  // Room for every fiber of a poly data as the walk's bound gives it, or `fixed` points each.
  std::vector<std::uint64_t> Places(vtkPolyData* pd, double D, double fixed = 0)
  {
    using namespace Orvek::Fiber;
    const FiberLines lines(pd);
    const PointCoords points(pd->GetPoints());
    std::vector<std::uint64_t> places(1, 0);
    for (vtkIdType i = 0; i < lines.NumberOfCells(); ++i)
    {
      std::vector<double> v(3 * static_cast<size_t>(lines.Size(i)));
      for (vtkIdType j = 0; j < lines.Size(i); ++j)
        points.GetOrZero(lines.Ids(i)[j], v.data() + 3 * j);
      const double room = fixed > 0 ? fixed : ResampleWalkBound(v.data(), lines.Size(i), D);
      places.push_back(places.back() + 3 * (static_cast<std::uint64_t>(room) + 1));
    }
    return places;
  }

  // Runs the lane kernel over all fibers with one instruction set, each fiber in its place; the
  // points of each fiber (none for a fiber counted -1), their lengths and the floats written.
  std::vector<Fiber> ResampleLanes(vtkPolyData* pd, double D, Orvek::Fiber::LaneIsa isa, std::vector<float>& lengths,
                                   const std::vector<std::uint64_t>& places, std::vector<float>& staged,
                                   std::vector<Orvek::Fiber::IdValue>& counts)
  {
    using namespace Orvek::Fiber;
    const FiberLines lines(pd);
    const PointCoords points(pd->GetPoints());
    const vtkIdType n = lines.NumberOfCells();
    counts.assign(static_cast<size_t>(n) + 1, 0);
    lengths.assign(static_cast<size_t>(n), -1.0f);
    staged.assign(places.back(), -7.0f);
    ResampleStaging staging;
    ResampleTarget target{staged.data(), places.data(), 0, counts.data(), lengths.data(), {}, {}, 0, 0};
    target.ResetMeasures();
    const ResampleDistance distance(D);
    WithTypedFibers(lines, points, [&](const auto* o, const auto* conn, const auto* coords) {
      ResampleLinearFibers(isa, o, conn, coords, points.Count(), distance, 0, n, staging, target);
    });
    std::vector<Fiber> out;
    for (vtkIdType i = 0; i < n; ++i)
    {
      const float* p = staged.data() + places[static_cast<size_t>(i)];
      Fiber f;
      for (IdValue j = 0; j < counts[static_cast<size_t>(i) + 1]; ++j)
        f.push_back({p[3 * j], p[3 * j + 1], p[3 * j + 2]});
      out.push_back(f);
    }
    return out;
  }

  std::vector<Fiber> ResampleLanes(vtkPolyData* pd, double D, Orvek::Fiber::LaneIsa isa, std::vector<float>& lengths)
  {
    std::vector<float> staged;
    std::vector<Orvek::Fiber::IdValue> counts;
    const std::vector<Fiber> out = ResampleLanes(pd, D, isa, lengths, Places(pd, D), staged, counts);
    for (size_t i = 1; i < counts.size(); ++i)
      EXPECT_GE(counts[i], 0) << "fiber " << i - 1 << " outgrew the walk's bound";
    return out;
  }
} // namespace

TEST(FiberReference, LinearResamplingLanesAreTheRuleWithEveryInstructionSetAndStorage)
{
  mitk::SetConsoleLogEnabled(false);
  std::vector<Fiber> fibers = Read(Make(AwkwardFibers()));
  // Landing exactly on the sphere, long fibers that outgrow the staging slots (the longer one is
  // not kept for the next call), a short one after them, repeated points only, and a fiber whose
  // end lies just beyond the tail distance.
  fibers.push_back({{0, 0, 0}, {3, 0, 0}});
  fibers.push_back(Line({1, 1, 1}, {0.25, 0.5, 0}, 700));
  fibers.push_back(Line({1, 2, 1}, {0.01, 0, 0.02}, 70000));
  fibers.push_back({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
  fibers.push_back({{0, 0, 0}, {1, 0, 0}, {1.0002, 0, 0}});
  fibers.push_back(Line({2, 0, 0}, {0.5, 0, 0}, 8));
  fibers = Read(Make(fibers)); // as stored (float)
  for (double D : {0.7, 1.0, 2.5})
    for (bool doublePoints : {false, true})
      for (bool wideIds : {false, true})
      {
        auto pd = Stored(fibers, doublePoints, wideIds);
        for (auto isa : {Orvek::Fiber::LaneIsa::Sse2, Orvek::Fiber::LaneIsa::Avx2, Orvek::Fiber::LaneIsa::Avx512})
        {
          if (!Orvek::Fiber::LaneIsaSupported(isa))
            continue;
          std::vector<float> lengths;
          const std::vector<Fiber> got = ResampleLanes(pd, D, isa, lengths);
          ASSERT_EQ(got.size(), fibers.size());
          for (size_t i = 0; i < fibers.size(); ++i)
          {
            const Fiber expected = ResampleReference(fibers[i], D);
            ASSERT_EQ(got[i], expected) << "D " << D << " set " << static_cast<int>(isa) << " double " << doublePoints
                                        << " wide " << wideIds << " fiber " << i;
            float length = 0.0f;
            for (size_t j = 1; j < expected.size(); ++j)
              length += static_cast<float>(Distance(expected[j], expected[j - 1]));
            ASSERT_EQ(lengths[i], length) << "fiber " << i;
          }
        }
      }
  mitk::SetConsoleLogEnabled(true);
}

namespace
{
  // Every fiber of the batches, walked `batch` fibers at a time into one scratch.
  std::vector<Fiber> WalkInBatches(const Orvek::Fiber::LinearResampleBatches& batches, vtkIdType batch)
  {
    Orvek::Fiber::LinearResampleBatches::Scratch scratch;
    std::vector<Fiber> got;
    for (vtkIdType first = 0; first < batches.NumberOfFibers(); first += batch)
    {
      const vtkIdType last = std::min(batches.NumberOfFibers(), first + batch);
      batches.Walk(first, last, scratch);
      EXPECT_EQ(scratch.First(), first);
      EXPECT_EQ(scratch.End(), last);
      for (vtkIdType i = first; i < last; ++i)
      {
        Fiber f;
        const float* p = scratch.Points(i);
        for (vtkIdType j = 0; j < scratch.Count(i); ++j)
          f.push_back({p[3 * j], p[3 * j + 1], p[3 * j + 2]});
        got.push_back(f);
      }
    }
    return got;
  }
}

TEST(FiberReference, LinearResamplingInBatchesGivesTheBundlesPoints)
{
  mitk::SetConsoleLogEnabled(false);
  std::vector<Fiber> fibers = Read(Make(AwkwardFibers()));
  fibers.push_back(Line({1, 2, 1}, {0.01, 0, 0.02}, 7000));
  fibers.push_back({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
  fibers = Read(Make(fibers));
  for (double D : {0.07, 1.0})
    for (bool doublePoints : {false, true})
      for (bool wideIds : {false, true})
      {
        auto pd = Stored(fibers, doublePoints, wideIds);
        auto bundle = mitk::FiberBundle::New(Stored(fibers, doublePoints, wideIds));
        bundle->ResampleLinear(D);
        const std::vector<Fiber> expected = Read(bundle->GetFiberPolyData());
        const Orvek::Fiber::LinearResampleBatches batches(pd, D);
        ASSERT_EQ(batches.NumberOfFibers(), static_cast<vtkIdType>(fibers.size()));
        for (vtkIdType batch : {1, 7, 1000})
          ASSERT_EQ(WalkInBatches(batches, batch), expected)
            << "D " << D << " double " << doublePoints << " wide " << wideIds << " batch " << batch;
        EXPECT_EQ(Read(pd), fibers) << "the fibers walked stay as they are";
      }

  mitk::SetConsoleLogEnabled(true);
}

// A walk that never ends (1e-15 mm steps at 100 mm) is refused, as by ResampleLinear, whether
// the batches walk a poly data or the fibers a bundle shows.
TEST(FiberReference, AnEndlessWalkInBatchesIsRefused)
{
  mitk::SetConsoleLogEnabled(false);
  auto pd = Make({{{4, 5, 6}}, {{100, 0, 0}, {100, 0, 0}}});
  pd->GetPoints()->SetPoint(2, std::nextafter(100.0f, 200.0f), 0, 0);
  auto bundle = mitk::FilteredFiberBundle::New(pd);
  const std::uint64_t both[1] = {0x3};
  bundle->SetVisibleFibers(both, 1);
  const Orvek::Fiber::LinearResampleBatches polyData(pd, 1e-15);
  const Orvek::Fiber::LinearResampleBatches shown({bundle.GetPointer()}, 0.0f, 1e-15);
  for (const Orvek::Fiber::LinearResampleBatches* batches : {&polyData, &shown})
  {
    Orvek::Fiber::LinearResampleBatches::Scratch scratch;
    try
    {
      batches->Walk(0, 2, scratch);
      ADD_FAILURE() << "no error";
    }
    catch (const mitk::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find("fiber 1"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("does not end"), std::string::npos) << e.what();
    }
    EXPECT_EQ(scratch.End(), scratch.First());
  }
  mitk::SetConsoleLogEnabled(true);
}

// The shown fibers of several bundles, walked a batch at a time without merging them, get the
// points the merged bundle's fibers get from the spline and the linear resampling.
TEST(FiberReference, ShownFibersInBatchesGetTheMergedBundlesPoints)
{
  using Bundle = mitk::FilteredFiberBundle;
  mitk::SetConsoleLogEnabled(false);
  std::vector<Fiber> fibers = Read(Make(AwkwardFibers()));
  fibers.push_back(Line({1, 2, 1}, {0.01, 0, 0.02}, 7000));
  fibers.push_back({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
  fibers.push_back({});
  fibers = Read(Make(fibers));

  // Every third fiber shown, from the engine's bits; wide ids and double points.
  auto bits = Bundle::New(Stored(fibers, true, true));
  std::vector<std::uint64_t> words((fibers.size() + 63) / 64, 0);
  for (size_t i = 0; i < fibers.size(); i += 3)
    words[i / 64] |= std::uint64_t(1) << (i % 64);
  bits->SetVisibleFibers(words.data(), words.size());
  // A set changed after its bits: the set decides.
  auto changed = Bundle::New(Stored(fibers, false, false));
  changed->SetVisibleFibers(words.data(), words.size());
  changed->m_VisibleFibers.insert(1);
  changed->m_VisibleFibers.insert(static_cast<long long>(fibers.size()) - 2);
  changed->m_VisibleFibers.remove(0);
  // A real-time result shows all of its fibers.
  Bundle::Pointer live = new Bundle(true);
  live->SetFiberPolyData(Make({fibers[4], fibers[5]}), true);
  auto none = Bundle::New(Stored(fibers, false, false));

  const std::vector<const Bundle*> cases[] = {{bits}, {changed, live, bits}, {none}, {none, live}, {}};
  for (const auto& bundles : cases)
    for (float spline : {0.0f, 1.0f})
      for (double D : {0.07, 0.125})
      {
        auto merged = Bundle::MergeShownFibers(bundles, false);
        const std::uint64_t sourcePoints = static_cast<std::uint64_t>(merged->GetNumberOfPoints());
        if (spline > 0)
          merged->ResampleSpline(spline);
        merged->ResampleLinear(D);
        const std::vector<Fiber> expected = Read(merged->GetFiberPolyData());
        const Orvek::Fiber::LinearResampleBatches batches(bundles, spline, D);
        ASSERT_EQ(batches.NumberOfFibers(), static_cast<vtkIdType>(expected.size()));
        EXPECT_EQ(batches.NumberOfSourcePoints(), sourcePoints);
        for (vtkIdType batch : {1, 7, 1000})
          ASSERT_EQ(WalkInBatches(batches, batch), expected)
            << bundles.size() << " bundles, spline " << spline << ", D " << D << ", batch " << batch;
      }
  EXPECT_EQ(Read(bits->GetFiberPolyData()), fibers) << "the fibers walked stay as they are";
  mitk::SetConsoleLogEnabled(true);
}

TEST(FiberReference, LinearResamplingLanesTakeMissingPointsAsTheOrigin)
{
  mitk::SetConsoleLogEnabled(false);
  auto pd = Make({{{1, 2, 3}, {2, 2, 3}, {3, 3, 3}, {5, 4, 4}}});
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType ids[] = {0, 1, -1, 2, 99, 3};
  lines->InsertNextCell(6, ids);
  const vtkIdType alone[] = {-5};
  lines->InsertNextCell(1, alone);
  pd->SetLines(lines);
  const Fiber asRead = {{1, 2, 3}, {2, 2, 3}, {0, 0, 0}, {3, 3, 3}, {0, 0, 0}, {5, 4, 4}};
  for (auto isa : {Orvek::Fiber::LaneIsa::Sse2, Orvek::Fiber::LaneIsa::Avx2, Orvek::Fiber::LaneIsa::Avx512})
  {
    if (!Orvek::Fiber::LaneIsaSupported(isa))
      continue;
    std::vector<float> lengths;
    const std::vector<Fiber> got = ResampleLanes(pd, 0.8, isa, lengths);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], ResampleReference(asRead, 0.8)) << static_cast<int>(isa);
    EXPECT_EQ(got[1], (Fiber{{0, 0, 0}})) << static_cast<int>(isa);
  }
  mitk::SetConsoleLogEnabled(true);
}

TEST(FiberReference, LinearResamplingLanesStopAFiberThatOutgrowsItsPlace)
{
  mitk::SetConsoleLogEnabled(false);
  // Fibers of 1 to 10 new points in places of 4 points each (and the scratch point), and a fiber
  // at 100 mm.
  std::vector<Fiber> fibers;
  for (int k = 1; k <= 10; ++k)
    fibers.push_back(Line({0, double(k), 0}, {0.5, 0, 0}, 2 * k - 1));
  fibers.push_back({{100, 0, 0}, {101, 0, 0}});
  fibers = Read(Make(fibers));
  auto pd = Make(fibers);
  const std::vector<std::uint64_t> places = Places(pd, 1.0, 4);
  for (auto isa : {Orvek::Fiber::LaneIsa::Sse2, Orvek::Fiber::LaneIsa::Avx2, Orvek::Fiber::LaneIsa::Avx512})
  {
    if (!Orvek::Fiber::LaneIsaSupported(isa))
      continue;
    for (double D : {1.0, 1e-15})
    {
      std::vector<float> lengths, staged;
      std::vector<Orvek::Fiber::IdValue> counts;
      const std::vector<Fiber> got = ResampleLanes(pd, D, isa, lengths, places, staged, counts);
      for (size_t i = 0; i < fibers.size(); ++i)
      {
        // At the tiny distance only the single point fits, the others would need about 1e15,
        // and the walk at 100 mm (where D is below the precision) never ends. Five points fit
        // when nothing is written after the fifth.
        const bool endless = D < 1 && i + 1 == fibers.size();
        const size_t needed = D < 1 ? (fibers[i].size() == 1 ? 1 : 100) : ResampleReference(fibers[i], D).size();
        if (endless)
          EXPECT_EQ(counts[i + 1], -2) << "fiber " << i;
        else if (needed <= 4 || (needed == 5 && counts[i + 1] >= 0))
          EXPECT_EQ(got[i], D < 1 ? fibers[i] : ResampleReference(fibers[i], D)) << "fiber " << i << " D " << D;
        else
          EXPECT_EQ(counts[i + 1], -1) << "fiber " << i << " D " << D;
      }
    }
  }
  mitk::SetConsoleLogEnabled(true);
}

TEST(FiberReference, ResampleDistanceBoundsAreExactForTheRootTests)
{
  // Each bound is the first squared distance that passes its test on the rounded root.
  auto before = [](double x) { return std::nextafter(x, 0.0); };
  for (double D : {0.7, 1.0, 2.5, 1e-3, 0.1, 3.3e5, 1e-150, 1e150})
  {
    const Orvek::Fiber::ResampleDistance r(D);
    EXPECT_TRUE(std::sqrt(r.farFrom) >= D) << D;
    EXPECT_FALSE(std::sqrt(before(r.farFrom)) >= D) << D;
    EXPECT_FALSE(std::sqrt(r.nearBelow) - D <= mitk::eps) << D;
    EXPECT_TRUE(std::sqrt(before(r.nearBelow)) - D <= mitk::eps) << D;
    EXPECT_TRUE(std::sqrt(r.tailFrom) > 0.0001) << D;
    EXPECT_FALSE(std::sqrt(before(r.tailFrom)) > 0.0001) << D;
    EXPECT_EQ(r.squared, D * D);
  }
  // Only an infinite distance reaches an infinite distance's sphere, and it is not within eps of
  // it (inf - inf is NaN): near needs d2 < inf.
  const double inf = std::numeric_limits<double>::infinity();
  const Orvek::Fiber::ResampleDistance infinite(inf);
  EXPECT_EQ(infinite.farFrom, inf);
  EXPECT_EQ(infinite.nearBelow, inf);
}

TEST(FiberReference, OrientationColorsAreThePlainExpressionWithEveryInstructionSet)
{
  // Awkward directions (zero, signed zeros, NaN, infinite, subnormal, a norm that overflows, the
  // axes) and random ones of every scale, in runs that end inside a vector and on its edge.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min(), huge = std::numeric_limits<double>::max();
  std::vector<std::array<double, 3>> d = {{0, 0, 0},     {-0.0, 0, -0.0}, {1, 0, 0},      {0, -1, 0},
                                          {0, 0, 3},     {1, 1, 1},       {nan, 1, 0},    {inf, 0, 0},
                                          {inf, -inf, 1}, {tiny, 0, 0},   {tiny, tiny, 0}, {huge, huge, 0},
                                          {-huge, 1, 0}, {1e-300, 1e-300, 1e-300}};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> scale(-30, 30);
  for (int k = 0; k < 500; ++k)
    d.push_back({std::ldexp(unit(random), scale(random)), std::ldexp(unit(random), scale(random)),
                 std::ldexp(unit(random), scale(random))});
  std::vector<unsigned char> expected;
  for (const auto& v : d)
  {
    const double norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int c = 0; c < 3; ++c)
      expected.push_back(Orvek::Fiber::SaturatedByte(std::fabs(norm != 0.0 ? v[c] / norm : v[c]) * 255.0));
    expected.push_back(255);
  }
  for (auto isa : {Orvek::Fiber::LaneIsa::Sse2, Orvek::Fiber::LaneIsa::Avx2, Orvek::Fiber::LaneIsa::Avx512})
  {
    if (!Orvek::Fiber::LaneIsaSupported(isa))
      continue;
    for (size_t n : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(8), size_t(9), size_t(16), d.size()})
    {
      std::vector<double> x, y, z;
      for (size_t j = 0; j < n; ++j)
      {
        x.push_back(d[j][0]);
        y.push_back(d[j][1]);
        z.push_back(d[j][2]);
      }
      // A guard byte after the colours must stay.
      std::vector<unsigned char> rgba(4 * n + 1, 77);
      Orvek::Fiber::OrientationColorsOfDirections(isa, x.data(), y.data(), z.data(), static_cast<vtkIdType>(n),
                                                  rgba.data());
      EXPECT_EQ(rgba.back(), 77) << "set " << static_cast<int>(isa) << " n " << n;
      rgba.pop_back();
      EXPECT_EQ(rgba, std::vector<unsigned char>(expected.begin(), expected.begin() + 4 * static_cast<long>(n)))
        << "set " << static_cast<int>(isa) << " n " << n;
    }
  }
}

TEST(FiberReference, CurvatureColorsAreExactlyTheRule)
{
  mitk::SetConsoleLogEnabled(false);
  const std::vector<Fiber> fibers = Read(Make(AwkwardFibers()));
  std::vector<double> values;
  for (const Fiber& f : fibers)
    for (double v : CurvatureReference(f))
      values.push_back(v);
  double lo = 1.0, hi = 0.0;
  for (double v : values)
  {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  auto lut = Orvek::Fiber::ValueColorTable::MakeDefault();
  const Orvek::Fiber::ValueColorTable table(lut);

  for (bool normalize : {true, false})
  {
    auto bundle = mitk::FilteredFiberBundle::New(Make(fibers));
    bundle->ColorFibersByCurvature(normalize);
    vtkUnsignedCharArray* colors = bundle->GetFiberColors();
    ASSERT_EQ(colors->GetNumberOfTuples(), static_cast<vtkIdType>(values.size()));
    for (size_t k = 0; k < values.size(); ++k)
    {
      double v = values[k];
      v = normalize ? (v - lo) / (hi - lo) : std::min(v, 1.0);
      unsigned char expected[4];
      table.Color(v, expected);
      expected[3] = 255;
      unsigned char got[4];
      colors->GetTypedTuple(static_cast<vtkIdType>(k), got);
      ASSERT_TRUE(std::equal(got, got + 4, expected)) << "point " << k << " normalize " << normalize;
    }
  }
  mitk::SetConsoleLogEnabled(true);
}

namespace
{
  // Fibers on which the window ends, the running sums or the unit vectors are delicate.
  std::vector<Fiber> DelicateFibers()
  {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Fiber> fibers;
    // Every size up to two sets of sixteen points (the widest lanes) and one, bent half-way.
    for (int n = 0; n <= 33; ++n)
    {
      Fiber f = Line({0, 0, 0}, {1.5, 0, 0}, n);
      for (int j = n / 2; j < n; ++j)
        f[j][1] += 2.0 * (j - n / 2);
      fibers.push_back(f);
    }
    // A staircase of 12.5 mm steps: the walks reach exactly 37.5 mm.
    Fiber stairs;
    for (int j = 0; j < 12; ++j)
      stairs.push_back({12.5 * ((j + 1) / 2), 12.5 * (j / 2), 0.0});
    fibers.push_back(stairs);
    // Many short steps along a helix.
    Fiber helix;
    for (int j = 0; j < 700; ++j)
      helix.push_back({10 * std::cos(0.01 * j), 10 * std::sin(0.01 * j), 0.1 * j});
    fibers.push_back(helix);
    // Repeated points at both ends and in the middle; a fiber of one repeated point.
    fibers.push_back({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 1, 0}, {3, 3, 0}, {3, 3, 0}});
    fibers.push_back(Fiber(6, Point{4, 4, 4}));
    // U-turns (cosines near -1).
    fibers.push_back({{0, 0, 0}, {10, 0, 0}, {0, 0.001, 0}, {10, 0.002, 0}, {0, 0.003, 0}});
    // A step far below the others: their sums are no longer exact.
    fibers.push_back({{0, 0, 0}, {1e-20, 0, 0}, {10, 0, 0}, {20, 5, 0}, {30, 5, 5}, {40, 0, 5}, {50, 0, 0}});
    // Very long steps, a point at infinity, a point with a NaN coordinate.
    fibers.push_back({{0, 0, 0}, {1e30, 0, 0}, {1e30, 1e30, 0}, {2e30, 1e30, 0}});
    fibers.push_back({{0, 0, 0}, {1, 0, 0}, {inf, 0, 0}, {3, 1, 0}, {4, 1, 0}, {5, 2, 0}});
    fibers.push_back({{0, 0, 0}, {1, 0, 0}, {2, nan, 0}, {3, 1, 0}, {4, 1, 0}, {5, 2, 0}});
    return fibers;
  }

  bool SameValue(double a, double b)
  {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
  }
} // namespace

TEST(FiberReference, CurvatureValuesAreExactlyTheRuleOnDelicateFibers)
{
  // Enough copies for the threaded path; the awkward fibers too.
  std::vector<Fiber> fibers;
  while (fibers.size() < 4096)
  {
    for (const Fiber& f : DelicateFibers())
      fibers.push_back(f);
    for (const Fiber& f : AwkwardFibers())
      fibers.push_back(f);
  }
  vtkSmartPointer<vtkPolyData> pd = Make(fibers);
  // The points as the bundle holds them (float).
  fibers = Read(pd);
  const Orvek::Fiber::FiberLines lines(pd);
  const Orvek::Fiber::PointCoords points(pd->GetPoints());
  std::vector<double> reference;
  for (const Fiber& f : fibers)
    for (double v : CurvatureReference(f))
      reference.push_back(v);
  ASSERT_EQ(reference.size(), static_cast<size_t>(lines.NumberOfIds()));
  double lo = 1.0, hi = 0.0;
  for (double v : reference)
  {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }

  // Every instruction set compiled in that this processor runs gives the same bits.
  using Orvek::Fiber::LaneIsa;
  for (LaneIsa isa : {LaneIsa::Sse2, LaneIsa::Avx2, LaneIsa::Avx512})
  {
    if (!Orvek::Fiber::LaneIsaSupported(isa))
    {
      std::cout << "instruction set " << static_cast<int>(isa) << " not run: the processor lacks it\n";
      continue;
    }
    std::vector<double> values(reference.size(), -7.0);
    const Orvek::Fiber::CurvatureRange range = Orvek::Fiber::CurvatureValues(lines, points, values.data(), isa);
    for (size_t k = 0; k < values.size(); ++k)
      ASSERT_TRUE(SameValue(values[k], reference[k]))
        << "set " << static_cast<int>(isa) << " point " << k << ": " << values[k] << " " << reference[k];
    EXPECT_EQ(range.min, lo);
    EXPECT_EQ(range.max, hi);
  }

  // Rounded to float, with the range of the exact values; one fiber at a time.
  std::vector<float> rounded(reference.size(), -7.0f);
  const Orvek::Fiber::CurvatureRange range = Orvek::Fiber::CurvatureValues(lines, points, rounded.data());
  EXPECT_EQ(range.min, lo);
  EXPECT_EQ(range.max, hi);
  for (size_t k = 0; k < rounded.size(); ++k)
  {
    const float expected = static_cast<float>(reference[k]);
    ASSERT_TRUE((std::isnan(expected) && std::isnan(rounded[k])) || std::memcmp(&expected, &rounded[k], 4) == 0) << k;
  }
  std::vector<double> fiber;
  for (vtkIdType i = 0; i < lines.NumberOfCells(); ++i)
  {
    fiber.assign(static_cast<size_t>(lines.Size(i)), -7.0);
    Orvek::Fiber::FiberCurvatureValues(lines, points, i, fiber.data());
    for (size_t j = 0; j < fiber.size(); ++j)
      ASSERT_TRUE(SameValue(fiber[j], reference[static_cast<size_t>(lines.Begin(i)) + j])) << "fiber " << i << " point " << j;
  }
}

TEST(FiberReference, CurvatureValuesTreatMissingPointsAsTheOrigin)
{
  auto pd = Make({{{1, 2, 3}, {2, 2, 3}, {3, 3, 3}, {5, 4, 4}}});
  // Point ids -1 and 99 are outside the point set.
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType ids[] = {0, 1, -1, 2, 99, 3};
  lines->InsertNextCell(6, ids);
  pd->SetLines(lines);
  const Fiber expected = {{1, 2, 3}, {2, 2, 3}, {0, 0, 0}, {3, 3, 3}, {0, 0, 0}, {5, 4, 4}};

  std::vector<double> values(6);
  Orvek::Fiber::CurvatureValues(Orvek::Fiber::FiberLines(pd), Orvek::Fiber::PointCoords(pd->GetPoints()),
                                values.data());
  const std::vector<double> reference = CurvatureReference(expected);
  for (size_t j = 0; j < values.size(); ++j)
    EXPECT_TRUE(SameValue(values[j], reference[j])) << j;
}

TEST(FiberReference, TabledAnglesAreExactlyTheFormula)
{
  const auto& degrees = Orvek::Fiber::AngleDegrees::Instance();
  auto formula = [](float cosine) {
    double c = std::min(cosine, 1.0f);
    c = std::max(c, -1.0);
    return std::acos(c) * 180.0 / M_PI;
  };
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  auto fromBits = [](std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
  };
  // Every float of the table and around its start; a sample of the others from -1 to 1.
  std::uint32_t first, one, minusOne;
  const float tableFrom = Orvek::Fiber::AngleDegrees::TableFrom, unit = 1.0f, minusUnit = -1.0f;
  std::memcpy(&first, &tableFrom, 4);
  std::memcpy(&one, &unit, 4);
  std::memcpy(&minusOne, &minusUnit, 4);
  for (std::uint32_t b = first - 1000; b <= one; ++b)
    ASSERT_TRUE(same(degrees(fromBits(b)), formula(fromBits(b)))) << fromBits(b);
  for (std::uint32_t b = 0; b < first; b += 97)
    ASSERT_TRUE(same(degrees(fromBits(b)), formula(fromBits(b)))) << fromBits(b);
  for (std::uint32_t b = 0x80000000u; b <= minusOne; b += 97)
    ASSERT_TRUE(same(degrees(fromBits(b)), formula(fromBits(b)))) << fromBits(b);
  // Beyond [-1, 1], infinities and NaN.
  for (float c : {1.5f, -1.5f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::nextafter(1.0f, 2.0f), -0.0f})
    EXPECT_TRUE(same(degrees(c), formula(c))) << c;
  EXPECT_TRUE(std::isnan(degrees(std::numeric_limits<float>::quiet_NaN())));
}

TEST(FiberReference, CurvatureColorIndexOfFloatsIsThatOfTheExactValues)
{
  struct Case
  {
    double lo, hi; // table range
    int colors;
    double min, max; // range of the values
    bool normalize;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The colourings' table, a range with few colours, one wider than [0, 1]; values normalised or
  // capped, equal values.
  const Case cases[] = {{0.0, 0.8, 256, 0.31, 1.0, true},  {0.0, 0.8, 256, 0.31, 1.0, false},
                        {0.0, 0.8, 256, 0.0, 0.97, true},  {0.2, 0.6, 7, 0.1, 0.9, true},
                        {-0.5, 1.5, 1000, 0.4, 1.0, true}, {0.0, 0.8, 256, 0.5, 0.5, true}};
  for (const Case& c : cases)
  {
    auto lut = vtkSmartPointer<vtkLookupTable>::New();
    lut->SetTableRange(c.lo, c.hi);
    lut->SetNumberOfColors(c.colors);
    lut->Build();
    const Orvek::Fiber::ValueColorTable table(lut);
    Orvek::Fiber::CurvatureRange range;
    range.min = c.min;
    range.max = c.max;
    const Orvek::Fiber::CurvatureColorIndex index(table, c.normalize, range);

    std::vector<double> values = {c.min, c.max, std::nextafter(c.min, inf), std::nextafter(c.max, -inf)};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> any(c.min, c.max);
    for (int k = 0; k < 100000; ++k)
      values.push_back(any(rng));
    // Around every change of index: the doubles next to it and those whose floats are next to it.
    vtkIdType last = index.Of(c.min);
    for (double v = c.min; v < c.max; v = std::nextafter(v, inf))
    {
      // Walk in steps of about a thousandth of the colours' width, then bisect the change.
      double next = std::min(c.max, v + (c.hi - c.lo) / c.colors / 1000);
      if (index.Of(next) == last)
      {
        v = next;
        continue;
      }
      double a = v, b = next;
      while (std::nextafter(a, inf) < b)
      {
        const double mid = a + (b - a) / 2;
        (index.Of(mid) == last ? a : b) = mid;
        if (mid == a && mid == b)
          break;
      }
      for (double w = b, k = 0; k < 40; ++k, w = std::nextafter(w, -inf))
        values.push_back(w);
      for (double w = b, k = 0; k < 40; ++k, w = std::nextafter(w, inf))
        values.push_back(w);
      const float f = static_cast<float>(b);
      for (float g : {std::nextafter(f, -1.0f), f, std::nextafter(f, 2.0f)})
        values.push_back(g);
      last = index.Of(b);
      v = b;
    }
    // Values next to a change are left to the exact value, and only those.
    int undecidedRandom = 0;
    for (size_t k = 0; k < values.size(); ++k)
    {
      const double v = values[k];
      vtkIdType got;
      if (index.OfRounded(static_cast<float>(v), got))
        ASSERT_EQ(got, index.Of(v)) << "value " << v << " case " << &c - cases;
      else if (k >= 4 && k < 100004)
        ++undecidedRandom;
    }
    EXPECT_LT(undecidedRandom, 100) << "case " << &c - cases;
  }
  // Not a number is told by its float.
  auto lut = Orvek::Fiber::ValueColorTable::MakeDefault();
  const Orvek::Fiber::ValueColorTable table(lut);
  Orvek::Fiber::CurvatureRange range;
  range.min = 0.25;
  range.max = 0.9;
  const Orvek::Fiber::CurvatureColorIndex index(table, true, range);
  vtkIdType got = 0;
  EXPECT_TRUE(index.OfRounded(std::numeric_limits<float>::quiet_NaN(), got));
  EXPECT_EQ(got, table.Index(std::numeric_limits<double>::quiet_NaN()));
}

// Not a matter of exactness but of speed: the series is close enough everywhere in the table.
TEST(FiberReference, TableServesEveryCosineFromItsStart)
{
  const auto& degrees = Orvek::Fiber::AngleDegrees::Instance();
  const float tableFrom = Orvek::Fiber::AngleDegrees::TableFrom, unit = 1.0f;
  std::uint32_t first, one;
  std::memcpy(&first, &tableFrom, 4);
  std::memcpy(&one, &unit, 4);
  for (std::uint32_t k = 0; k <= one - first; ++k)
    ASSERT_NE(Orvek::Fiber::AngleDegrees::Unit(degrees.Units(), k), Orvek::Fiber::AngleDegrees::NotTabled) << k;
}
