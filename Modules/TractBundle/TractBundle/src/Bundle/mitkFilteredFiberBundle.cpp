/*
 * Adds to the fiber bundle a record of the colouring last applied, which orders the export
 * filters, and a set of visible fiber ids kept together with the bit table it was built from.
 * ShownCells gives the cells to export: every cell of a real-time bundle, otherwise the visible
 * ones. It reads them from the bits while the set still equals the copy taken when the bits were
 * stored, and walks the set otherwise. MergeShownFibers lists, places and allocates the shown
 * fibers of all bundles before copying and measuring them on the work team, then hands the arrays
 * to a new bundle. Statistics, mirroring and shuffling work on the bundle's polydata in place or
 * replace it whole.
 */
#include "mitkFilteredFiberBundle.h"

#include "FiberArrays.h"
#include "FiberKernels.h"

#include <mitkException.h>
#include <mitkGeometry3D.h>
#include <mitkLogMacros.h>

#include <boost/timer/progress_display.hpp>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <utility>

using namespace Orvek::Fiber;

// The ITK idiom: the raw object starts with one reference, the Pointer adds a second, and
// UnRegister drops it back to one owner.
mitk::FilteredFiberBundle::Pointer mitk::FilteredFiberBundle::New()
{
  // The cast selects the polydata constructor instead of the real-time one taking a bool.
  Pointer p = new FilteredFiberBundle(static_cast<vtkPolyData*>(nullptr));
  p->UnRegister();
  return p;
}

mitk::FilteredFiberBundle::FilteredFiberBundle(vtkPolyData* fiberPolyData) : FiberBundle(fiberPolyData)
{
  // The base constructor's statistics pass cannot reach the override.
  AllFibersMeasured();
}

namespace
{
  // The new polydata references the given points and lines instead of copying them.
  vtkSmartPointer<vtkPolyData> PolyDataOf(vtkCellArray* lines, vtkPoints* points)
  {
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pd->SetPoints(points);
    pd->SetLines(lines);
    return pd;
  }
} // namespace

mitk::FilteredFiberBundle::FilteredFiberBundle(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors)
  : FiberBundle(PolyDataOf(lines, points))
{
  AllFibersMeasured();
  // Colours are only set when given; through this class's own override that also marks the
  // colouring CUSTOM.
  if (colors != nullptr)
    this->SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray>(colors));
}

mitk::FilteredFiberBundle::FilteredFiberBundle(bool realTime) : FiberBundle(nullptr), m_RealTime(realTime)
{
  // A real-time bundle starts with empty points and lines and a colour array from
  // GetNewColorArray(100), so later appends have arrays to fill.
  m_FiberPolyData->SetPoints(vtkSmartPointer<vtkPoints>::New());
  m_FiberPolyData->SetLines(vtkSmartPointer<vtkCellArray>::New());
  m_FiberColors = GetNewColorArray(100);
}

mitk::FilteredFiberBundle::~FilteredFiberBundle() = default;

itk::LightObject::Pointer mitk::FilteredFiberBundle::CreateAnother() const
{
  itk::LightObject::Pointer p = FilteredFiberBundle::New().GetPointer();
  return p;
}

void mitk::FilteredFiberBundle::ColorFibersByCurvature(bool normalize)
{
  // Each colouring override records which colouring was applied last, and Filters reads that
  // record.
  FiberBundle::ColorFibersByCurvature(normalize);
  m_Coloring = CURVATURE;
}

void mitk::FilteredFiberBundle::ColorFibersByOrientation()
{
  FiberBundle::ColorFibersByOrientation();
  m_Coloring = ORIENTATION;
}

void mitk::FilteredFiberBundle::SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray> fiberColors)
{
  FiberBundle::SetFiberColors(fiberColors);
  // A null array leaves the recorded colouring unchanged.
  if (fiberColors != nullptr)
    m_Coloring = CUSTOM;
}

void mitk::FilteredFiberBundle::SetFiberColors(float r, float g, float b, float alpha)
{
  FiberBundle::SetFiberColors(r, g, b, alpha);
  m_Coloring = UNIFORM;
}

void mitk::FilteredFiberBundle::MirrorFibers(unsigned int axis)
{
  FiberBundle::MirrorFibers(axis);
}

QStringList mitk::FilteredFiberBundle::Filters() const
{
  const QString trk = "Fibers TrackVis (*.trk)";
  const QString tck = "Fibers MRtrix (*.tck)";
  const QString fib = "Fibers VTK (*.fib)";
  // Orientation-coloured bundles list the MRtrix filter first, all others the TrackVis one.
  if (m_Coloring != ORIENTATION)
    return {trk, tck, fib};
  return {tck, trk, fib};
}

QString mitk::FilteredFiberBundle::Filter() const
{
  // The filters are joined with ";;", the separator Qt file dialogs expect.
  return Filters().join(";;");
}

void mitk::FilteredFiberBundle::ExportDataTo(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors) const
{
  // A real-time bundle exports every cell; otherwise only the ids in m_VisibleFibers are exported.
  if (m_RealTime)
    ExportDataRTT(lines, points, colors);
  else
    ExportDataTo(lines, points, colors, m_VisibleFibers);
}

namespace
{
  // The cells below numCells whose ids the set holds, in cell order.
  CellList CellsIn(const QSet<long long>& ids, vtkIdType numCells)
  {
    // One flag per cell, so the ids come out in ascending order whatever the set's hash order.
    // Negative ids and ids at or above numCells are dropped. Because a set holds no duplicates,
    // count equals the number of flags set. Example: ids {5, 2, 9} with 6 cells give [2, 5].
    std::vector<unsigned char> held(static_cast<size_t>(std::max<vtkIdType>(numCells, 0)), 0);
    size_t count = 0;
    for (const long long id : ids)
      if (id >= 0 && id < numCells)
      {
        held[static_cast<size_t>(id)] = 1;
        ++count;
      }
    CellList list(count);
    vtkIdType* out = list.cells.get();
    for (vtkIdType i = 0; i < numCells; ++i)
      if (held[static_cast<size_t>(i)])
        *out++ = i;
    return list;
  }
} // namespace

void mitk::FilteredFiberBundle::ExportDataTo(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors,
                                             const QSet<long long>& ids) const
{
  // Colours are read from the bundle only when the caller asks for them.
  const FiberSource source(m_FiberPolyData, colors ? m_FiberColors.Get() : nullptr);
  const CellList shown = CellsIn(ids, source.lines.NumberOfCells());
  AppendFibers(source, shown.cells.get(), static_cast<vtkIdType>(shown.count), lines, points, colors);
}

namespace
{
  // The cells below numCells whose bits are set (bit i % 64 of words[i / 64] for cell i), in cell
  // order, found on the work team.
  CellList CellsOfBits(const std::vector<std::uint64_t>& words, vtkIdType numCells)
  {
    const size_t cellsLeft = static_cast<size_t>(std::max<vtkIdType>(numCells, 0));
    // Words beyond those covering numCells are ignored.
    const size_t numWords = std::min(words.size(), (cellsLeft + 63) / 64);
    auto bitsOf = [&](size_t w) {
      // The last word is masked to its cells. Example: 70 cells leave 6 cells in word 1, so the
      // mask is 0x3F.
      const size_t below = cellsLeft - 64 * w; // cells from this word on
      return below >= 64 ? words[w] : words[w] & ((std::uint64_t(1) << below) - 1);
    };
    constexpr size_t Block = 1024; // words per item
    std::vector<size_t> firsts((numWords + Block - 1) / Block + 1, 0);
    // The first pass counts each block's bits into firsts[block + 1].
    RunBlocks(numWords, Block, [&](size_t begin, size_t end, unsigned int) {
      size_t count = 0;
      for (size_t w = begin; w < end; ++w)
        count += static_cast<size_t>(__builtin_popcountll(bitsOf(w)));
      firsts[begin / Block + 1] = count;
    });
    // The prefix sum turns the counts into each block's start. Example: counts 3 and 5 give starts
    // 0, 3, 8, and a list of 8 cells.
    for (size_t b = 1; b < firsts.size(); ++b)
      firsts[b] += firsts[b - 1];
    CellList list(firsts.back());
    // Each block writes from its own start, so the cells come out in order without locking.
    RunBlocks(numWords, Block, [&](size_t begin, size_t end, unsigned int) {
      vtkIdType* out = list.cells.get() + firsts[begin / Block];
      for (size_t w = begin; w < end; ++w)
        for (std::uint64_t bits = bitsOf(w); bits != 0; bits &= bits - 1)
          *out++ = static_cast<vtkIdType>(64 * w + static_cast<size_t>(__builtin_ctzll(bits)));
    });
    return list;
  }

  // The cells 0 .. numCells - 1.
  CellList AllCells(vtkIdType numCells)
  {
    CellList list(static_cast<size_t>(std::max<vtkIdType>(numCells, 0)));
    vtkIdType* cells = list.cells.get();
    // Writes the identity list in blocks of 65536 cells.
    RunBlocks(list.count, size_t(1) << 16, [cells](size_t begin, size_t end, unsigned int) {
      for (size_t i = begin; i < end; ++i)
        cells[i] = static_cast<vtkIdType>(i);
    });
    return list;
  }
} // namespace

void mitk::FilteredFiberBundle::SetVisibleFibers(const std::uint64_t* words, std::size_t numWords)
{
  // The kept copy is let go first, so that the old table is freed before the new one is made.
  m_VisibleBitsOf.clear();
  m_VisibleFibers.clear();
  size_t count = 0;
  // The set bits are counted first so that the set is reserved once before the inserts.
  for (size_t w = 0; w < numWords; ++w)
    count += static_cast<size_t>(__builtin_popcountll(words[w]));
  m_VisibleFibers.reserve(static_cast<qsizetype>(count));
  for (size_t w = 0; w < numWords; ++w)
    for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
      m_VisibleFibers.insert(static_cast<long long>(64 * w + static_cast<size_t>(__builtin_ctzll(bits))));
  // The raw words and a shared copy of the set are kept together; ShownCells reads the words only
  // while the set still compares equal to that copy.
  m_VisibleBits.assign(words, words + numWords);
  m_VisibleBitsOf = m_VisibleFibers;
}

namespace
{
  // ends[k] = base + the sizes of cells[0 .. k] for k < count, on the work team; returns base plus
  // the sizes of all.
  IdValue PlaceFibers(const FiberLines& lines, const vtkIdType* cells, size_t count, IdValue base, IdValue* ends)
  {
    // Works in two passes like CellsOfBits: block sums, then a prefix sum that starts at base,
    // then per-block running ends. Example: base 10 and sizes 3 and 4 give ends 13 and 17, and the
    // function returns 17.
    constexpr size_t Block = size_t(1) << 16;
    std::vector<IdValue> firsts((count + Block - 1) / Block + 1, 0);
    RunBlocks(count, Block, [&](size_t begin, size_t end, unsigned int) {
      IdValue sum = 0;
      for (size_t k = begin; k < end; ++k)
        sum += lines.Size(cells[k]);
      firsts[begin / Block + 1] = sum;
    });
    firsts[0] = base;
    for (size_t b = 1; b < firsts.size(); ++b)
      firsts[b] += firsts[b - 1];
    RunBlocks(count, Block, [&](size_t begin, size_t end, unsigned int) {
      IdValue sum = firsts[begin / Block];
      for (size_t k = begin; k < end; ++k)
        ends[k] = sum += lines.Size(cells[k]);
    });
    return firsts.back();
  }
} // namespace

Orvek::Fiber::CellList mitk::FilteredFiberBundle::ShownCells() const
{
  // The cells ExportDataTo exports: all of a real-time result, else the visible ones, read from
  // the bits while the set is the one they were made with (then the two share their data and
  // compare equal at once).
  const vtkIdType numCells = FiberLines(m_FiberPolyData).NumberOfCells();
  if (m_RealTime)
    return AllCells(numCells);
  if (m_VisibleFibers == m_VisibleBitsOf)
    return CellsOfBits(m_VisibleBits, numCells);
  // Taken when the set was changed after SetVisibleFibers, so the bits no longer match it.
  return CellsIn(m_VisibleFibers, numCells);
}

mitk::FilteredFiberBundle::Pointer mitk::FilteredFiberBundle::MergeShownFibers(
  const std::vector<const FilteredFiberBundle*>& bundles, bool keepColors)
{
  // The shown cells of each bundle and the place of its first fiber in the new bundle.
  struct Part
  {
    // The source reads the bundle's colours only when they are to be kept.
    Part(const FilteredFiberBundle* bundle, bool colors)
      : source(bundle->m_FiberPolyData, colors ? bundle->m_FiberColors.Get() : nullptr)
    {
    }
    FiberSource source;
    CellList shown{0};
    size_t firstFiber = 0;
  };
  std::vector<Part> parts;
  parts.reserve(bundles.size()); // no part moves: its source points into itself
  // Everything is listed, placed and allocated before the copy, which first touches the new
  // arrays (each huge page on one thread, CopyMeasuredFibers) and writes the connectivity 0, 1,
  // 2, ... as it goes (beyond 32-bit ids the hand-off, TakeLines, makes it).
  FiberBuffers out;
  size_t numFibers = 0;
  IdValue total = 0;
  FiberMeasures measures(WorkTeam::Instance().Slots(), !keepColors);
  // Only listing, placing and allocating are guarded; a std::bad_alloc here becomes an MITK
  // exception that reports the fiber and point counts reached.
  try
  {
    for (const FilteredFiberBundle* bundle : bundles)
    {
      Part& part = parts.emplace_back(bundle, keepColors);
      part.shown = bundle->ShownCells();
      part.firstFiber = numFibers;
      numFibers += part.shown.count;
    }
    // Holds numFibers + 1 offsets; ends[k + 1] is the end of merged fiber k.
    out.offsets.Resize(numFibers + 1);
    IdValue* ends = out.offsets.Data();
    ends[0] = 0;
    // Each bundle's fibers are placed after the points of the bundles before it. Example: A with
    // sizes 3 and 4, then B with size 5, give offsets 0, 3, 7, 12 and a total of 12.
    for (const Part& part : parts)
      total = PlaceFibers(part.source.lines, part.shown.cells.get(), part.shown.count, total, ends + part.firstFiber + 1);
    // Allocates three floats of coordinates and four colour bytes for every point.
    out.points.Resize(3 * static_cast<size_t>(total));
    out.colors.Resize(4 * static_cast<size_t>(total));
    // The 32-bit identity connectivity is made only when every point id fits; otherwise the target
    // gets a null pointer for it.
    if (total < std::numeric_limits<Id32>::max())
      out.identity32.Resize(static_cast<size_t>(total));
    measures.Resize(numFibers);
  }
  catch (const std::bad_alloc&)
  {
    mitkThrow() << "Cannot merge the visible fibers (" << numFibers << " fibers, " << total
                << " points): not enough memory";
  }

  const FiberTarget target{out.points.Data(), out.colors.Data(), out.identity32.Size() ? out.identity32.Data() : nullptr};
  // Each part copies from its first fiber's start offset and records measures at its merged fiber
  // indices.
  for (const Part& part : parts)
    CopyMeasuredFibers(part.source, part.shown.cells.get(), part.shown.count, out.offsets.Data() + part.firstFiber,
                       part.firstFiber, target, measures);

  double bounds[6];
  // The bounds come from the measures gathered during the copy, with no second pass over the
  // points.
  measures.Bounds(static_cast<size_t>(total), bounds);
  auto colors = out.TakeColors();
  auto points = out.TakePoints();
  auto lines = out.TakeLines();
  Pointer merged = New();
  // The lengths measured during the copy are passed on with the bounds, so the new bundle does not
  // measure its fibers again.
  merged->ReplaceMeasuredFibers(MakeFiberPolyData(points, lines), measures.TakeLengths(), bounds, colors, !keepColors);
  return merged;
}

void mitk::FilteredFiberBundle::ExportDataRTT(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors) const
{
  const FiberSource source(m_FiberPolyData, colors ? m_FiberColors.Get() : nullptr);
  // Exports every cell in order, through a serial identity list.
  std::vector<vtkIdType> cells(static_cast<size_t>(source.lines.NumberOfCells()));
  for (size_t i = 0; i < cells.size(); ++i)
    cells[i] = static_cast<vtkIdType>(i);
  AppendFibers(source, cells.data(), static_cast<vtkIdType>(cells.size()), lines, points, colors);
}

void mitk::FilteredFiberBundle::CalculateStatsUsingVisibility()
{
  // The statistics are zeroed first, so every early return leaves them at zero.
  m_MinFiberLength = 0;
  m_MaxFiberLength = 0;
  m_MeanFiberLength = 0;
  m_MedianFiberLength = 0;
  m_LengthStDev = 0;

  std::vector<float>& lengths = m_StatisticsLengths;
  lengths.clear();
  if (m_RealTime)
  {
    // In real time every fiber is measured afresh, and the whole-bundle maximum follows this pass.
    m_NumFibers = static_cast<int>(m_FiberPolyData->GetNumberOfCells());
    m_WholeMaxFiberLength = 0;
    if (m_NumFibers == 0)
      return;
    FiberLines fibers(m_FiberPolyData);
    PointCoords coords(m_FiberPolyData->GetPoints());
    lengths.resize(static_cast<size_t>(fibers.NumberOfCells()));
    ComputeLengths(fibers, coords, lengths.data());
    StoreLengthStatistics(lengths, m_StatisticsScratch);
    m_WholeMaxFiberLength = m_MaxFiberLength;
    return;
  }
  else
  {
    // Otherwise the stored per-fiber lengths of the visible ids are used; m_NumFibers is not
    // changed here.
    if (m_VisibleFibers.isEmpty())
      return;
    lengths.reserve(static_cast<size_t>(m_VisibleFibers.size()));
    // Read through a const view: a non-const walk would detach the set from the kept copy,
    // copying it, and the merge would no longer read the bits.
    for (long long id : std::as_const(m_VisibleFibers))
      if (id >= 0 && static_cast<size_t>(id) < m_FiberLengths.size()) // ids left from other fibers
        lengths.push_back(m_FiberLengths[static_cast<size_t>(id)]);
    if (lengths.empty())
      return;
  }

  // The lengths are gathered in the set's iteration order.
  StoreLengthStatistics(lengths, m_StatisticsScratch);
}

void mitk::FilteredFiberBundle::MirrorFibers(const BaseGeometry* geometry, unsigned int axis)
{
  // An axis above 2 or a null geometry leaves the bundle unchanged.
  if (axis > 2 || geometry == nullptr)
    return;
  vtkPoints* pts = m_FiberPolyData->GetPoints();
  const vtkIdType numPoints = pts ? pts->GetNumberOfPoints() : 0;
  MITK_INFO << "Mirroring fibers";
  boost::timer::progress_display display(static_cast<unsigned long>(numPoints));

  const double center = geometry->GetCenter()[axis];
  // The reflection is p' = 2c - p, with 2c rounded to float. Example: a centre of 10 takes 3 to
  // 17.
  const double m = static_cast<float>(2.0 * center);
  if (numPoints > 0)
  {
    vtkDataArray* data = pts->GetData();
    // Float and double point arrays are reflected in place on the work team; any other type goes
    // point by point through GetPoint and SetPoint.
    if (auto* f = vtkFloatArray::SafeDownCast(data))
    {
      float* p = f->GetPointer(0);
      RunBlocks(static_cast<size_t>(numPoints), PointBlock, [&](size_t begin, size_t end, unsigned int) {
        for (size_t k = begin; k < end; ++k)
          p[3 * k + axis] = static_cast<float>(m - static_cast<double>(p[3 * k + axis]));
      });
    }
    else if (auto* d = vtkDoubleArray::SafeDownCast(data))
    {
      double* p = d->GetPointer(0);
      RunBlocks(static_cast<size_t>(numPoints), PointBlock, [&](size_t begin, size_t end, unsigned int) {
        for (size_t k = begin; k < end; ++k)
          p[3 * k + axis] = m - p[3 * k + axis];
      });
    }
    else
    {
      for (vtkIdType k = 0; k < numPoints; ++k)
      {
        double p[3];
        pts->GetPoint(k, p);
        p[axis] = m - p[axis];
        pts->SetPoint(k, p);
      }
    }
    // The progress display advances in one step after all points are done.
    display += static_cast<unsigned long>(numPoints);
    pts->Modified();
  }
  m_FiberPolyData->Modified();
  double bounds[6];
  // The bounds are recomputed from the moved points, and a new Geometry3D built from them replaces
  // the old geometry.
  m_FiberPolyData->ComputeBounds();
  m_FiberPolyData->GetBounds(bounds);
  auto newGeometry = Geometry3D::New();
  newGeometry->SetFloatBounds(bounds);
  SetGeometry(newGeometry);
}

void mitk::FilteredFiberBundle::Shuffle()
{
  FiberLines fibers(m_FiberPolyData);
  const vtkIdType n = fibers.NumberOfCells();
  if (n == 0)
    return;

  std::vector<long long> perm(static_cast<size_t>(n));
  for (vtkIdType k = 0; k < n; ++k)
    perm[static_cast<size_t>(k)] = k;
  std::random_device device("/dev/urandom");
  // The generator is seeded once from std::random_device.
  std::mt19937 generator(device());
  // Fisher–Yates: step k swaps perm[k] with a uniformly drawn perm[k + i], with i in [0, n - 1 -
  // k], giving a uniform permutation.
  for (vtkIdType k = 0; k + 1 < n; ++k)
  {
    std::uniform_int_distribution<long long> draw(0, n - 1 - k);
    const long long i = draw(generator);
    if (i != 0)
      std::swap(perm[static_cast<size_t>(k)], perm[static_cast<size_t>(k + i)]);
  }

  const FiberSource source(m_FiberPolyData, m_FiberColors);
  FiberBuffers out;
  out.offsets.Resize(static_cast<size_t>(n) + 1);
  out.offsets[0] = 0;
  // Offsets follow the new order: out.offsets[k + 1] adds the size of fiber perm[k].
  for (vtkIdType k = 0; k < n; ++k)
    out.offsets[k + 1] = out.offsets[k] + fibers.Size(perm[static_cast<size_t>(k)]);
  const size_t total = static_cast<size_t>(out.offsets[n]);
  out.points.Resize(3 * total);
  vtkSmartPointer<vtkUnsignedCharArray> newColors;
  unsigned char* dstColors = nullptr;
  // Colours are copied only when the bundle has some; otherwise the new colour array stays null.
  if (m_FiberColors != nullptr)
  {
    newColors = GetNewColorArray(static_cast<unsigned int>(total));
    newColors->SetNumberOfTuples(static_cast<vtkIdType>(total));
    dstColors = newColors->GetPointer(0);
  }
  float* dstPoints = out.points.Data();
  const IdValue* offsets = out.offsets.Data();
  // Each fiber is copied to its offset in parallel, and no two fibers' destinations overlap.
  RunBlocks(static_cast<size_t>(n), FiberBlock, [&](size_t begin, size_t end, unsigned int) {
    for (size_t k = begin; k < end; ++k)
      CopyFiber(source, perm[k], dstPoints + 3 * offsets[k], dstColors ? dstColors + 4 * offsets[k] : nullptr);
  });
  auto newPoints = out.TakePoints();
  auto newLines = out.TakeLines();
  ReplaceFibers(MakeFiberPolyData(newPoints, newLines), newColors);
  // Both update times are bumped after the fibers are replaced.
  m_UpdateTime2D.Modified();
  m_UpdateTime3D.Modified();
}

void mitk::FilteredFiberBundle::DeleteColoring()
{
  m_FiberColors = nullptr;
  // With the colours gone, the colouring is recorded as ORIENTATION, so Filters lists MRtrix
  // first.
  m_Coloring = ORIENTATION;
}
