/*
 * Checks itk::TractDensityImageFilter by building fiber bundles from point lists, running the
 * filter on small grids, and comparing its output image, maximum density, covered-voxel count and
 * logged outside-point warnings with hand-worked values or with PlainForm, a point-by-point
 * reimplementation. MakeBundle, Grid, RunFilter, NonZero and OutsideWarnings are shared by every
 * test: RunFilter sets the flags, optionally an input grid, and calls Update. ExpectPlainForm and
 * CrowdedVoxelsEqualPlainForm run the filter and PlainForm on the same bundle and the filter's own
 * output geometry and require equal buffers. The remaining tests cover byte saturation, 64-bit
 * voxel offsets, reruns, shown fibers of several filtered bundles, and progress cleanup after a
 * refused map.
 */
#include "itkTractDensityImageFilter.h"

#include <mitkFiberBundle.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLog.h>
#include <mitkProgressBar.h>

#include <itkImage.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using ByteImage = itk::Image<unsigned char, 3>;
  using Point = std::array<float, 3>;
  using Fiber = std::vector<Point>;

  // Each fiber becomes one polyline cell and every point is inserted anew, so repeated coordinates
  // get distinct point ids, and an empty fiber list gives a bundle with no lines.
  mitk::FiberBundle::Pointer MakeBundle(const std::vector<Fiber>& fibers)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const Fiber& fiber : fibers)
    {
      // The cell's point count is declared first; InsertCellPoint then fills it with the ids that
      // InsertNextPoint returns.
      lines->InsertNextCell(static_cast<vtkIdType>(fiber.size()));
      for (const Point& p : fiber)
        lines->InsertCellPoint(points->InsertNextPoint(p[0], p[1], p[2]));
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return mitk::FiberBundle::New(polyData);
  }

  // Flattens all coordinates as x, y, z triples in point-id order, so two calls can be compared to
  // prove the filter left the given bundle's points unchanged.
  std::vector<double> PointsOf(const mitk::FiberBundle* bundle)
  {
    std::vector<double> out;
    vtkPoints* points = bundle->GetFiberPolyData()->GetPoints();
    for (vtkIdType k = 0; k < points->GetNumberOfPoints(); ++k)
      for (int c = 0; c < 3; ++c)
        out.push_back(points->GetPoint(k)[c]);
    return out;
  }

  // An empty image describing a grid, as the actions describe the anatomy's.
  template <class TImage>
  typename TImage::Pointer Grid(unsigned int size, double spacing, std::array<double, 3> origin = {0, 0, 0})
  {
    // The region starts at index 0 with equal spacing on every axis and the default direction, so
    // Grid(4, 1.0) has voxel centres at 0..3 and a point at x = 3.6 lies outside.
    auto image = TImage::New();
    typename TImage::RegionType region;
    region.SetSize({{size, size, size}});
    image->SetRegions(region);
    image->SetSpacing(spacing);
    typename TImage::PointType o;
    for (int a = 0; a < 3; ++a)
      o[a] = origin[a];
    image->SetOrigin(o);
    return image;
  }

  // The defaults give an absolute density map without resampling, inversion or interpolation; the
  // tests copy this and change one or two fields.
  struct Flags
  {
    bool binary = false;
    bool absolute = true;
    bool invert = false;
    bool resample = false;
    bool trilinear = false;
  };

  template <class TImage>
  typename itk::TractDensityImageFilter<TImage>::Pointer RunFilter(mitk::FiberBundle* bundle, typename TImage::Pointer grid,
                                                             const Flags& flags)
  {
    auto filter = itk::TractDensityImageFilter<TImage>::New();
    filter->SetFiberBundle(bundle);
    filter->SetBinaryOutput(flags.binary);
    filter->SetOutputAbsoluteValues(flags.absolute);
    filter->SetInvertImage(flags.invert);
    filter->SetDoFiberResampling(flags.resample);
    filter->SetUseTrilinearInterpolation(flags.trilinear);
    // With a null grid the filter picks its own geometry from the bundle, as
    // BundleGridKeepsPointsOnTheUpperBound relies on.
    if (grid)
    {
      filter->SetInputImage(grid);
      filter->SetUseImageGeometry(true);
    }
    filter->Update();
    // The filter itself is returned so callers can read the output and the counters it keeps after
    // Update.
    return filter;
  }

  // The voxels that are not zero, by index.
  template <class TImage>
  std::map<std::array<long, 3>, double> NonZero(const TImage* image)
  {
    // Keyed by index, so EXPECT_EQ compares the set of hit voxels and their values independently
    // of the scan order.
    std::map<std::array<long, 3>, double> out;
    const auto size = image->GetLargestPossibleRegion().GetSize();
    for (long z = 0; z < static_cast<long>(size[2]); ++z)
      for (long y = 0; y < static_cast<long>(size[1]); ++y)
        for (long x = 0; x < static_cast<long>(size[0]); ++x)
        {
          const double v = image->GetPixel({{x, y, z}});
          if (v != 0)
            out[{x, y, z}] = v;
        }
    return out;
  }

  // The counts of the filter's warnings about points outside the grid, one per warning line:
  // "Warning: fiber point outside of output image, skipping point (N points outside)".
  std::vector<std::uint64_t> OutsideWarnings(const mitk::ScopedLogCapture& log)
  {
    // The prefix ends at the opening parenthesis, so what follows it starts with the count.
    const std::string text = "Warning: fiber point outside of output image, skipping point (";
    std::vector<std::uint64_t> counts;
    for (const std::string& line : log.Lines(mitk::LogLevel::Warn))
      if (line.rfind(text, 0) == 0)
      {
        const std::string rest = line.substr(text.size());
        // After the number there must be exactly " points outside)"; find(' ') finds the space
        // that ends the count.
        EXPECT_EQ(rest.substr(rest.find(' ')), " points outside)") << line;
        // stoull reads the leading digits and stops at that space, e.g. "6 points outside)" gives
        // 6.
        counts.push_back(std::stoull(rest));
      }
      else
        EXPECT_EQ(line.find("outside of output image"), std::string::npos) << line;
    return counts;
  }

  // One warning line with the count, or none.
  std::vector<std::uint64_t> WarningOf(std::uint64_t outside)
  {
    // Zero points outside means no warning line is expected at all.
    return outside ? std::vector<std::uint64_t>{outside} : std::vector<std::uint64_t>{};
  }

  // The worked cases on a 4 x 4 x 4 grid of unit voxels centred on whole coordinates.
  struct WorkedCase
  {
    const char* name;
    std::vector<Fiber> fibers;
    Flags flags;
    std::map<std::array<long, 3>, double> expected; // voxels not zero
    double defaultValue;                               // every other voxel
    // The value GetMaxDensity must return; 0 when no point lands in the grid.
    double maxDensity;
    // The value GetNumCoveredVoxels must return: voxels that became non-zero.
    unsigned int covered;
    std::uint64_t outside; // points outside the grid
  };

  TEST(TractDensityImageFilterTest, WorkedCases)
  {
    Flags binary;
    binary.binary = true;
    Flags density;
    Flags normalised;
    normalised.absolute = false;
    // Built from binary, so hit voxels become 0 and all the others 1.
    Flags inverted = binary;
    inverted.invert = true;
    Flags resampled = binary;
    resampled.resample = true;

    // Worked numbers: 0.5, 1.5, 2.5 round up to voxel (1, 2, 3); in "points outside on every side"
    // x = -1 and 4, y = -0.6 and 3.6, z = 9 and -3 all miss the 0..3 grid, six in one warning,
    // leaving only (1, 1, 1); in "normalise" (1, 1, 1.1) joins (1, 1, 1) for a count of 2 against
    // 1 at (2, 2, 2), so dividing by the maximum 2 gives 1 and 0.5; with nothing inside the
    // maximum stays 0 and nothing is divided.
    const std::vector<WorkedCase> cases = {
      {"grid points", {{{0, 0, 0}, {1, 0, 0}, {1, 2, 3}}}, binary, {{{0, 0, 0}, 1}, {{1, 0, 0}, 1}, {{1, 2, 3}, 1}}, 0, 1, 3, 0},
      {"two points in one voxel", {{{1, 1, 1}, {1.2f, 0.9f, 1.3f}}}, density, {{{1, 1, 1}, 2}}, 0, 2, 1, 0},
      {"half-way rounds up", {{{0.5f, 1.5f, 2.5f}}}, density, {{{1, 2, 3}, 1}}, 0, 1, 1, 0},
      {"outside point", {{{1, 1, 1}, {7, 1, 1}}}, density, {{{1, 1, 1}, 1}}, 0, 1, 1, 1},
      {"points outside on every side", {{{-1, 1, 1}, {1, 1, 1}, {4, 1, 1}}, {{1, -0.6f, 2}, {1, 3.6f, 2}}, {{2, 2, 9}, {0, 0, -3}}},
       density, {{{1, 1, 1}, 1}}, 0, 1, 1, 6},
      {"normalise", {{{1, 1, 1}, {1, 1, 1.1f}, {2, 2, 2}}}, normalised, {{{1, 1, 1}, 1}, {{2, 2, 2}, 0.5}}, 0, 2, 2, 0},
      {"normalise nothing", {{{9, 9, 9}}}, normalised, {}, 0, 0, 0, 1},
      {"invert", {{{1, 1, 1}, {2, 1, 1}}}, inverted, {{{0, 0, 0}, 1}}, 1, 1, 2, 0},
      {"empty bundle", {}, density, {}, 0, 0, 0, 0},
      {"resampled segment", {{{0, 1, 1}, {3, 1, 1}}}, resampled,
       {{{0, 1, 1}, 1}, {{1, 1, 1}, 1}, {{2, 1, 1}, 1}, {{3, 1, 1}, 1}}, 0, 1, 4, 0},
    };
    for (const WorkedCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      auto bundle = MakeBundle(c.fibers);
      // Taken before the run so the bundle can be compared afterwards.
      const std::vector<double> before = PointsOf(bundle);
      // One capture per case, so the warnings of one case never count towards the next.
      mitk::ScopedLogCapture log;
      // A fresh 4 x 4 x 4 grid of 1 mm voxels for every case.
      auto filter = RunFilter<FloatImage>(bundle, Grid<FloatImage>(4, 1.0), c.flags);
      const FloatImage* out = filter->GetOutput();
      EXPECT_EQ(out->GetLargestPossibleRegion().GetSize(), (FloatImage::SizeType{{4, 4, 4}}));
      auto expected = c.expected;
      // A non-zero default marks the inverted case: the listed expectation is replaced by the
      // whole grid at the default value minus the voxels the points round to.
      if (c.defaultValue != 0)
      {
        // Inverted: everything else holds the default value, the listed voxels 0.
        std::map<std::array<long, 3>, double> all;
        for (long z = 0; z < 4; ++z)
          for (long y = 0; y < 4; ++y)
            for (long x = 0; x < 4; ++x)
              all[{x, y, z}] = c.defaultValue;
        for (const auto& fiber : c.fibers)
          for (const Point& p : fiber)
            all.erase({std::lround(p[0]), std::lround(p[1]), std::lround(p[2])});
        expected = all;
      }
      EXPECT_EQ(NonZero(out), expected);
      EXPECT_EQ(filter->GetMaxDensity(), c.maxDensity);
      EXPECT_EQ(filter->GetNumCoveredVoxels(), c.covered);
      // The whole run must give a single warning line carrying the total count.
      EXPECT_EQ(OutsideWarnings(log), WarningOf(c.outside)) << "one line per run, with the count";
      // Covers every case, including the resampled one, so any resampling must happen on a copy.
      EXPECT_EQ(PointsOf(bundle), before) << "the bundle given is left untouched";
    }
  }

  TEST(TractDensityImageFilterTest, BundleGridKeepsPointsOnTheUpperBound)
  {
    // Extent 3 mm: a whole number of voxels. The grid has 4 voxels along x, centred half a voxel
    // inside the lower corner, so both end points land.
    auto bundle = MakeBundle({{{10, 20, 30}, {13, 20, 30}}});
    Flags flags;
    flags.binary = true;
    mitk::ScopedLogCapture log;
    auto filter = RunFilter<ByteImage>(bundle, nullptr, flags);
    const ByteImage* out = filter->GetOutput();
    const auto size = out->GetLargestPossibleRegion().GetSize();
    // A 3 mm extent along x gives 4 voxels; the zero extents along y and z give one voxel each.
    EXPECT_EQ(size[0], 4u);
    EXPECT_EQ(size[1], 1u);
    EXPECT_EQ(size[2], 1u);
    // Origin 10.5 means the first voxel centre sits half a voxel above the lowest point.
    EXPECT_DOUBLE_EQ(out->GetOrigin()[0], 10.5);
    EXPECT_DOUBLE_EQ(out->GetOrigin()[1], 20.5);
    // End point 10 lies half a voxel below the first centre and 13 half a voxel past the third,
    // and rounding half up puts them in voxels 0 and 3, so only two voxels are covered without
    // resampling.
    EXPECT_EQ(filter->GetNumCoveredVoxels(), 2u);
    EXPECT_EQ(out->GetPixel({{0, 0, 0}}), 1);
    EXPECT_EQ(out->GetPixel({{3, 0, 0}}), 1);
    // Neither end point counts as outside, so no warning is logged.
    EXPECT_TRUE(log.Lines(mitk::LogLevel::Warn).empty());

    // Resampled: every voxel along the way.
    flags.resample = true;
    // Resampling adds points between the ends, filling voxels 1 and 2 as well.
    auto again = RunFilter<ByteImage>(bundle, nullptr, flags);
    EXPECT_EQ(again->GetNumCoveredVoxels(), 4u);
  }

  TEST(TractDensityImageFilterTest, SecondRunCountsTheSame)
  {
    // A diagonal across the whole grid, resampled, crosses more voxels than its two ends.
    auto bundle = MakeBundle({{{0, 0, 0}, {3, 3, 3}}});
    Flags flags;
    flags.resample = true;
    auto filter = RunFilter<FloatImage>(bundle, Grid<FloatImage>(4, 1.0), flags);
    const unsigned int covered = filter->GetNumCoveredVoxels();
    const auto voxels = NonZero(filter->GetOutput());
    EXPECT_GT(covered, 3u);
    // Modified makes the following Update run the filter again instead of keeping the first
    // output.
    filter->Modified();
    filter->Update();
    // Equal counts show the covered counter restarts on every run instead of adding up.
    EXPECT_EQ(filter->GetNumCoveredVoxels(), covered);
    EXPECT_EQ(NonZero(filter->GetOutput()), voxels) << "the buffer of the first run is cleared";
  }

  TEST(TractDensityImageFilterTest, ByteDensitySaturates)
  {
    // 300 copies of one point all land in the single centre voxel of a 3-voxel grid.
    Fiber many(300, Point{1, 1, 1});
    auto filter = RunFilter<ByteImage>(MakeBundle({many}), Grid<ByteImage>(3, 1.0), Flags{});
    // A byte density stops at 255 rather than wrapping round to 300 - 256 = 44.
    EXPECT_EQ(filter->GetOutput()->GetPixel({{1, 1, 1}}), 255);
    EXPECT_EQ(filter->GetMaxDensity(), 255);
    EXPECT_EQ(filter->GetNumCoveredVoxels(), 1u);
  }

  TEST(TractDensityImageFilterTest, OffsetsBeyond32Bits)
  {
    using Filter = itk::TractDensityImageFilter<ByteImage>;
    // 3000 x 2000 x 1000 = 6,000,000,000 voxels, more than 32 bits can count; VoxelOffset is
    // called without allocating any image.
    const ByteImage::SizeType size{{3000, 2000, 1000}};
    // The last voxel has offset 6e9 - 1.
    EXPECT_EQ(Filter::VoxelOffset({{2999, 1999, 999}}, size), 6000000000ull - 1);
    // 5 + 3000 x (0 + 2000 x 800) = 4,800,000,005.
    EXPECT_EQ(Filter::VoxelOffset({{5, 0, 800}}, size), 4800000005ull);
  }

  // The plain form: a deep copy resampled as a whole, then one point after the other.
  template <class TImage>
  struct PlainResult
  {
    // The whole buffer in memory order, x fastest.
    std::vector<typename TImage::PixelType> values;
    double max = 0;
    unsigned int covered = 0;
    std::uint64_t outside = 0; // points whose nearest voxel lies outside the grid
  };

  // Maps the bundle the direct way on a zeroed image with the given grid's geometry: resample a
  // deep copy if asked, drop each point into its nearest voxel or spread it trilinearly, then take
  // the maximum, normalise and invert.
  template <class TImage>
  PlainResult<TImage> PlainForm(mitk::FiberBundle* bundle, const TImage* grid, const Flags& flags)
  {
    using Pixel = typename TImage::PixelType;
    auto image = TImage::New();
    image->CopyInformation(grid);
    image->SetRegions(grid->GetLargestPossibleRegion());
    // Allocate(true) zero-fills, so the density counts start at 0.
    image->Allocate(true);
    const auto size = image->GetLargestPossibleRegion().GetSize();
    const long w = size[0], h = size[1], d = size[2];
    // Working on a deep copy keeps ResampleLinear from changing the caller's bundle.
    mitk::FiberBundle::Pointer fibers = bundle->GetDeepCopy();
    if (flags.resample)
    {
      const auto s = image->GetSpacing();
      // The smallest of the three spacings; the resampling step is a tenth of it, e.g. 0.125 mm
      // for 1.25 mm voxels.
      const double smallest = (s[0] < s[1] && s[0] < s[2]) ? s[0] : (s[1] < s[2] ? s[1] : s[2]);
      fibers->ResampleLinear(static_cast<float>(smallest) / 10.0f);
    }
    PlainResult<TImage> r;
    Pixel* v = image->GetBufferPointer();
    vtkPolyData* pd = fibers->GetFiberPolyData();
    for (vtkIdType i = 0; i < static_cast<vtkIdType>(fibers->GetNumFibers()); ++i)
    {
      vtkIdType count = 0;
      const vtkIdType* ids = nullptr;
      // The i-th polyline: its point count and point ids.
      pd->GetLines()->GetCellAtId(i, count, ids);
      for (vtkIdType j = 0; j < count; ++j)
      {
        const double* q = pd->GetPoint(ids[j]);
        itk::Point<float, 3> p;
        for (int a = 0; a < 3; ++a)
          p[a] = static_cast<float>(q[a]);
        // The nearest voxel; outside-ness is judged on it in both modes, so a trilinear point is
        // counted outside only when its nearest voxel is.
        auto index = image->TransformPhysicalPointToIndex(p);
        if (!image->GetLargestPossibleRegion().IsInside(index))
        {
          ++r.outside;
          continue;
        }
        if (!flags.trilinear)
        {
          // Offset x + w(y + hz): in a 4-voxel grid, (1, 2, 3) is 1 + 4(2 + 4 x 3) = 57.
          Pixel& voxel = v[index[0] + w * (index[1] + h * index[2])];
          // A voxel counts as covered the first time a point reaches it while it still holds 0.
          if (voxel == 0)
            ++r.covered;
          voxel = flags.binary ? Pixel(1) : Pixel(voxel + 1);
          continue;
        }
        // The fractional offset from the nearest index is made non-negative by stepping that axis
        // down one, so index becomes the lower corner of the 2 x 2 x 2 cell: a continuous 2.7 has
        // nearest 3 and f = -0.3, giving corner 2 and f = 0.7.
        const auto c = image->template TransformPhysicalPointToContinuousIndex<float>(p);
        float f[3];
        for (int a = 0; a < 3; ++a)
        {
          f[a] = c[a] - static_cast<float>(index[a]);
          if (f[a] < 0)
          {
            index[a] -= 1;
            f[a] += 1;
          }
        }
        // Points whose cell would reach past the last voxel on any axis are skipped without
        // counting as outside.
        if (!(index[0] >= 0 && index[0] < w - 1 && index[1] >= 0 && index[1] < h - 1 && index[2] >= 0 && index[2] < d - 1))
          continue;
        // All eight corners are checked before this point adds any weight, so a corner first
        // reached by this point counts once.
        for (int k = 0; k < 8; ++k)
          if (v[(index[0] + (k & 1)) + w * ((index[1] + ((k >> 1) & 1)) + h * (index[2] + ((k >> 2) & 1)))] == 0)
            ++r.covered;
        for (int k = 0; k < 8; ++k)
        {
          const int dx = k & 1, dy = (k >> 1) & 1, dz = (k >> 2) & 1;
          Pixel& voxel = v[(index[0] + dx) + w * ((index[1] + dy) + h * (index[2] + dz))];
          // The eight weights sum to 1; with f = (0.5, 0, 0) only the two corners with dy = dz = 0
          // receive 0.5 each.
          const float g = (dx ? f[0] : 1 - f[0]) * (dy ? f[1] : 1 - f[1]) * (dz ? f[2] : 1 - f[2]);
          voxel = flags.binary ? Pixel(1) : static_cast<Pixel>(voxel + g);
        }
      }
    }
    // The maximum is taken over the whole buffer before any normalising or inverting.
    const size_t n = static_cast<size_t>(w * h * d);
    Pixel max = 0;
    for (size_t k = 0; k < n; ++k)
      max = v[k] > max ? v[k] : max;
    r.max = max;
    // Normalising is only for non-binary maps with absolute values off; a maximum of 0 leaves the
    // buffer as it is.
    if (!flags.absolute && !flags.binary && max > 0)
      for (size_t k = 0; k < n; ++k)
        v[k] = static_cast<Pixel>(v[k] / max);
    // Applied after normalising; on a binary map it swaps 0 and 1.
    if (flags.invert)
      for (size_t k = 0; k < n; ++k)
        v[k] = static_cast<Pixel>(Pixel(1) - v[k]);
    r.values.assign(v, v + n);
    return r;
  }

  // Curved fibers through and around a rotated grid, some leaving it, some with repeated points.
  std::vector<Fiber> RandomFibers(int count, unsigned seed)
  {
    // A fixed seed keeps the fibers the same on every run.
    std::mt19937 rng(seed);
    // Start points lie in -4..34 on each axis, so some fibers begin outside the test grids.
    std::uniform_real_distribution<float> start(-4.0f, 34.0f), turn(-0.4f, 0.4f), step(0.3f, 3.0f);
    std::vector<Fiber> fibers;
    for (int i = 0; i < count; ++i)
    {
      Fiber fiber;
      Point p{start(rng), start(rng), start(rng)};
      Point dir{1, 0.3f, -0.2f};
      // Fiber lengths cycle through 1 to 40 points.
      const int n = 1 + i % 40;
      for (int j = 0; j < n; ++j)
      {
        fiber.push_back(p);
        // The sixth point of each 13 is written twice, so fibers of six or more points contain a
        // repeated point.
        if (j % 13 == 5)
          fiber.push_back(p);
        const float s = step(rng);
        for (int a = 0; a < 3; ++a)
        {
          // The direction drifts by up to 0.4 per axis each step, which bends the fibers.
          dir[a] += turn(rng);
          p[a] += s * dir[a];
        }
      }
      fibers.push_back(fiber);
    }
    return fibers;
  }

  enum class GridKind
  {
    Bundle,  // the bundle's own
    Rotated, // an anatomy turned about z
    Flipped  // an axis-aligned anatomy with x and y reversed and 1.25 mm voxels
  };

  template <class TImage>
  void ExpectPlainForm(const Flags& flags, GridKind kind)
  {
    std::vector<Fiber> fibers = RandomFibers(700, 7);
    // Points exactly half-way between voxel centres of the flipped grid, and on them.
    Fiber halves;
    // In the flipped grid these points have index (0.5 + k, k, 0.5 + k): x and z exactly half-way,
    // y on a centre; k = -2, -1 and 24, 25 fall outside its 24 voxels.
    for (int k = -2; k < 26; ++k)
      halves.push_back({29.0f - 0.625f - 1.25f * k, 32.0f - 1.25f * k, 0.5f + 0.625f + 1.25f * k});
    fibers.push_back(halves);
    // On the flipped grid these three points land in voxels (0, 0, 0), (1, 1, 1) and (23, 23, 19).
    fibers.push_back({{29.0f, 32.0f, 0.5f}, {27.75f, 30.75f, 1.75f}, {0.25f, 3.25f, 24.25f}});
    auto bundle = MakeBundle(fibers);
    typename TImage::Pointer grid;
    typename TImage::DirectionType direction;
    direction.SetIdentity();
    if (kind == GridKind::Rotated)
    {
      // 20 voxels of 1.5 mm turned 0.3 rad about z.
      grid = Grid<TImage>(20, 1.5, {-1.0, 2.0, 0.5});
      const double a = 0.3;
      direction[0][0] = std::cos(a);
      direction[0][1] = -std::sin(a);
      direction[1][0] = std::sin(a);
      direction[1][1] = std::cos(a);
      grid->SetDirection(direction);
    }
    else if (kind == GridKind::Flipped)
    {
      // Origin (29, 32, 0.5) with x and y reversed; 24 voxels of 1.25 mm.
      grid = Grid<TImage>(24, 1.25, {29.0, 32.0, 0.5});
      direction[0][0] = -1;
      direction[1][1] = -1;
      grid->SetDirection(direction);
    }
    mitk::ScopedLogCapture log;
    auto filter = RunFilter<TImage>(bundle, grid, flags);
    const TImage* out = filter->GetOutput();
    // The filter's own output supplies the geometry, so the comparison also works for the grid the
    // filter chose from the bundle.
    const PlainResult<TImage> plain = PlainForm<TImage>(bundle, out, flags);
    const size_t n = out->GetLargestPossibleRegion().GetNumberOfPixels();
    const std::vector<typename TImage::PixelType> streamed(out->GetBufferPointer(), out->GetBufferPointer() + n);
    EXPECT_EQ(streamed, plain.values);
    EXPECT_EQ(static_cast<double>(filter->GetMaxDensity()), plain.max);
    EXPECT_EQ(filter->GetNumCoveredVoxels(), plain.covered);
    // Guards against a case that compares two nearly empty maps.
    EXPECT_GT(plain.covered, 40u);
    EXPECT_EQ(OutsideWarnings(log), WarningOf(plain.outside));
    // Only the anatomy grids are required to leave points outside.
    if (kind != GridKind::Bundle)
    {
      EXPECT_GT(plain.outside, 0u);
    }
  }

  TEST(TractDensityImageFilterTest, StreamedEqualsPlainForm)
  {
    Flags binary;
    binary.binary = true;
    binary.resample = true;
    Flags density;
    density.resample = true;
    Flags normalised = density;
    normalised.absolute = false;
    Flags trilinear = density;
    trilinear.trilinear = true;
    Flags trilinearBinary = binary;
    trilinearBinary.trilinear = true;
    Flags asIs;
    Flags asIsBinary = binary;
    // Copies binary but switches resampling off again.
    asIsBinary.resample = false;
    const struct
    {
      const char* name;
      Flags flags;
      GridKind grid;
      bool bytes;
    } cases[] = {
      {"binary bytes, rotated anatomy", binary, GridKind::Rotated, true},
      {"binary bytes, flipped anatomy", binary, GridKind::Flipped, true},
      {"density, rotated anatomy", density, GridKind::Rotated, false},
      {"density, flipped anatomy", density, GridKind::Flipped, false},
      {"normalised density, bundle grid", normalised, GridKind::Bundle, false},
      {"trilinear density", trilinear, GridKind::Rotated, false},
      {"trilinear binary bytes", trilinearBinary, GridKind::Flipped, true},
      {"not resampled", asIs, GridKind::Rotated, false},
      {"not resampled, half-way points", asIsBinary, GridKind::Flipped, true},
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      // The binary cases use byte images, the density cases float images.
      if (c.bytes)
        ExpectPlainForm<ByteImage>(c.flags, c.grid);
      else
        ExpectPlainForm<FloatImage>(c.flags, c.grid);
    }
  }

  // Many zig-zag fibers through a grid of a few voxels: every thread holds thousands of runs for
  // the same voxels, so they write them while others walk and wait for each other's locks.
  TEST(TractDensityImageFilterTest, CrowdedVoxelsEqualPlainForm)
  {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
    std::vector<Fiber> fibers;
    for (int i = 0; i < 3000; ++i)
    {
      Fiber fiber;
      for (int j = 0; j < 60; ++j)
      {
        // x alternates near 0.4 and 3.6 with up to 0.2 of jitter, so points 3.5 or beyond fall
        // outside the 4-voxel grid.
        const float x = (j % 2 == 0 ? 0.4f : 3.6f) + jitter(rng);
        // Every third point jumps up 1.2 in y and every fifth drops 1.3 in z, so the zig-zag also
        // crosses voxels in y and z.
        fiber.push_back({x, 2.0f + jitter(rng) + (j % 3 == 0 ? 1.2f : 0.0f), 2.0f + jitter(rng) - (j % 5 == 0 ? 1.3f : 0.0f)});
      }
      fibers.push_back(fiber);
    }
    auto bundle = MakeBundle(fibers);
    Flags density;
    // Resampling turns each of the 59 segments per fiber into many points along the same few
    // voxels.
    density.resample = true;
    auto filter = RunFilter<FloatImage>(bundle, Grid<FloatImage>(4, 1.0), density);
    const FloatImage* out = filter->GetOutput();
    const PlainResult<FloatImage> plain = PlainForm<FloatImage>(bundle, out, density);
    const size_t n = out->GetLargestPossibleRegion().GetNumberOfPixels();
    const std::vector<float> streamed(out->GetBufferPointer(), out->GetBufferPointer() + n);
    EXPECT_EQ(streamed, plain.values);
    EXPECT_EQ(filter->GetNumCoveredVoxels(), plain.covered);
    // Runs of a few points each: far more runs than one flush of every thread holds.
    EXPECT_GT(plain.max, 1000.0);
  }

  // The fibers that bundles show, mapped where they lie, give the map of the bundle merged of
  // them (spline-resampled first for a density map), which is never made.
  TEST(TractDensityImageFilterTest, ShownFibersMapAsTheirMergedBundle)
  {
    using Bundle = mitk::FilteredFiberBundle;
    // The same seed as ExpectPlainForm, so these are the same 700 fibers.
    const std::vector<Fiber> fibers = RandomFibers(700, 7);
    auto some = Bundle::New(MakeBundle(fibers)->GetFiberPolyData());
    // One visibility bit per fiber, 64 per word; fibers with i % 5 == 2, such as 2 and 7, stay
    // hidden.
    std::vector<std::uint64_t> words((fibers.size() + 63) / 64, 0);
    for (size_t i = 0; i < fibers.size(); ++i)
      if (i % 5 != 2)
        words[i / 64] |= std::uint64_t(1) << (i % 64);
    some->SetVisibleFibers(words.data(), words.size());
    auto others = Bundle::New(MakeBundle(RandomFibers(300, 19))->GetFiberPolyData());
    // The other bundle shows five fibers set through the member directly, including its last one,
    // 299.
    others->m_VisibleFibers = {0, 3, 4, 150, 299};
    const std::vector<const Bundle*> bundles = {some, others};

    for (bool binary : {true, false})
    {
      SCOPED_TRACE(binary ? "binary" : "density");
      // The merged bundle is built anew each pass, so the spline resampling of the density pass
      // leaves nothing behind for later.
      auto merged = Bundle::MergeShownFibers(bundles, false);
      if (!binary)
        merged->ResampleSpline(1.0f);
      auto grid = Grid<FloatImage>(20, 1.5, {-1.0, 2.0, 0.5});
      Flags flags;
      flags.binary = binary;
      flags.resample = true;
      mitk::ScopedLogCapture mergedLog;
      auto expected = RunFilter<FloatImage>(merged, grid, flags);
      const auto mergedWarnings = OutsideWarnings(mergedLog);

      auto filter = itk::TractDensityImageFilter<FloatImage>::New();
      // 1.0 for density matches the ResampleSpline(1.0f) applied to the merged bundle; 0 for
      // binary, where the merged bundle is not spline-resampled.
      filter->SetShownFibers(bundles, binary ? 0.0f : 1.0f);
      filter->SetBinaryOutput(binary);
      filter->SetOutputAbsoluteValues(true);
      filter->SetInputImage(grid);
      filter->SetUseImageGeometry(true);
      mitk::ScopedLogCapture log;
      filter->Update();
      const size_t n = grid->GetLargestPossibleRegion().GetNumberOfPixels();
      const FloatImage* want = expected->GetOutput();
      const FloatImage* got = filter->GetOutput();
      EXPECT_EQ(std::vector<float>(got->GetBufferPointer(), got->GetBufferPointer() + n),
                std::vector<float>(want->GetBufferPointer(), want->GetBufferPointer() + n));
      EXPECT_EQ(filter->GetNumCoveredVoxels(), expected->GetNumCoveredVoxels());
      EXPECT_GT(filter->GetNumCoveredVoxels(), 40u);
      EXPECT_EQ(OutsideWarnings(log), mergedWarnings);
      // A fresh merge is used because the merged bundle above may have been spline-resampled.
      EXPECT_EQ(filter->GetNumSourcePoints(), static_cast<std::uint64_t>(Bundle::MergeShownFibers(bundles, false)->GetNumberOfPoints()));
    }

    // Only onto an image's grid.
    auto filter = itk::TractDensityImageFilter<FloatImage>::New();
    filter->SetShownFibers(bundles, 0.0f);
    // Without an input image the shown fibers cannot be mapped, and Update must throw.
    EXPECT_THROW(filter->Update(), itk::ExceptionObject);
  }

  // A map refused on the way (a point 1e20 mm away asks for more points than fit in memory)
  // leaves no progress step pending, whichever way the fibers are walked.
  TEST(TractDensityImageFilterTest, ARefusedMapLeavesNoStepPending)
  {
    // The middle fiber runs to 1e20 mm along x, so resampling it would need more points than fit
    // in memory.
    const std::vector<Fiber> fibers = {{{0, 0, 0}, {3, 3, 3}}, {{0, 1, 0}, {1e20f, 1, 0}}, {{1, 1, 1}, {2, 2, 2}}};
    for (const char* walk : {"shown fibers", "bundle copy", "bundle in place"})
    {
      SCOPED_TRACE(walk);
      auto bundle = mitk::FilteredFiberBundle::New(MakeBundle(fibers)->GetFiberPolyData());
      // All three fibers are visible, so the far one is walked every way.
      bundle->m_VisibleFibers = {0, 1, 2};
      auto filter = itk::TractDensityImageFilter<FloatImage>::New();
      if (std::string(walk) == "shown fibers")
        filter->SetShownFibers({bundle.GetPointer()}, 0.0f);
      else
      {
        filter->SetFiberBundle(bundle);
        filter->SetDoFiberResampling(true);
        // True only for "bundle copy"; "bundle in place" walks the given bundle itself.
        filter->SetWorkOnFiberCopy(std::string(walk) == "bundle copy");
      }
      filter->SetInputImage(Grid<FloatImage>(4, 1.0));
      filter->SetUseImageGeometry(true);
      auto* bar = mitk::ProgressBar::GetInstance();
      // Starts from no pending steps, so any left afterwards come from this Update.
      bar->Reset();
      std::string failure;
      try
      {
        filter->Update();
      }
      catch (const std::exception& e)
      {
        // itk::ExceptionObject derives from std::exception, so the filter's refusal is caught here
        // as well.
        failure = e.what();
      }
      EXPECT_NE(failure.find("do not fit in memory"), std::string::npos) << failure;
      // A failed map must still finish every progress step it announced.
      EXPECT_EQ(bar->GetStepsToDo(), 0u) << "progress steps left pending";
    }
  }
} // namespace
