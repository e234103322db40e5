/*
 * A fiber bundle that records how its colours were made and exports fibers, length statistics,
 * mirrored points or a shuffled order from the base bundle's poly data and colour array. Colour
 * tuples are read by point position: by the running sum of fiber sizes for a subset export, or by
 * each fiber's first point id in real-time export and Shuffle. In real-time mode, export and
 * statistics cover every fiber; otherwise they cover m_VisibleFibers. The colouring overrides call
 * the base and then set m_Coloring, which orders the save filters.
 */
#include "mitkFilteredFiberBundle.h"

#include "FiberArrays.h"
#include "FiberKernels.h"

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
#include <random>

using namespace TractBundleDetail;

mitk::FilteredFiberBundle::Pointer mitk::FilteredFiberBundle::New()
{
  // The cast selects the poly data constructor over the bool one. UnRegister drops the reference
  // taken by new, so the returned smart pointer holds the only one.
  Pointer p = new FilteredFiberBundle(static_cast<vtkPolyData*>(nullptr));
  p->UnRegister();
  return p;
}

mitk::FilteredFiberBundle::FilteredFiberBundle(vtkPolyData* fiberPolyData) : FiberBundle(fiberPolyData)
{
}

namespace
{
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
  // SetFiberColors resolves to this class's override, so given colours mark the bundle CUSTOM.
  // Null leaves the colours and m_Coloring as they were.
  if (colors != nullptr)
    this->SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray>(colors));
}

mitk::FilteredFiberBundle::FilteredFiberBundle(bool realTime) : FiberBundle(nullptr), m_RealTime(realTime)
{
  // A real-time bundle starts with empty points and lines and a fresh colour array.
  m_FiberPolyData->SetPoints(vtkSmartPointer<vtkPoints>::New());
  m_FiberPolyData->SetLines(vtkSmartPointer<vtkCellArray>::New());
  m_FiberColors = GetNewColorArray(100);
}

mitk::FilteredFiberBundle::~FilteredFiberBundle() = default;

itk::LightObject::Pointer mitk::FilteredFiberBundle::CreateAnother() const
{
  // This returns a new empty bundle, not a copy of this one.
  itk::LightObject::Pointer p = FilteredFiberBundle::New().GetPointer();
  return p;
}

void mitk::FilteredFiberBundle::ColorFibersByCurvature(bool normalize)
{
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
  // Null colours keep the previous m_Coloring.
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
  // TrackVis leads the joined filter string unless the colouring is by orientation, in which case
  // MRtrix leads.
  if (m_Coloring != ORIENTATION)
    return {trk, tck, fib};
  return {tck, trk, fib};
}

QString mitk::FilteredFiberBundle::Filter() const
{
  return Filters().join(";;");
}

void mitk::FilteredFiberBundle::ExportDataTo(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors) const
{
  // Real-time bundles export every fiber; the others export only the visible ids.
  if (m_RealTime)
    ExportDataRTT(lines, points, colors);
  else
    ExportDataTo(lines, points, colors, m_VisibleFibers);
}

namespace
{
  // Appends fiber i (its points, a new cell, and its colours from tuple `firstColor` on).
  void AppendFiber(const FiberLines& fibers, const PointCoords& coords, vtkIdType i, vtkIdType firstColor,
                   vtkUnsignedCharArray* bundleColors, vtkCellArray* lines, vtkPoints* points,
                   vtkUnsignedCharArray* colors)
  {
    const vtkIdType n = fibers.Size(i);
    const IdValue* ids = fibers.Ids(i);
    vtkIdType next = points->GetNumberOfPoints();
    // This makes room for n more points, which InsertPoint then fills at consecutive ids from
    // next.
    points->Resize(next + n);
    lines->InsertNextCell(n);
    const vtkIdType available = bundleColors ? bundleColors->GetNumberOfTuples() : 0;
    // Up to four components are read from tuple firstColor + j. Missing tuples or components come
    // out as zero.
    const int comps = bundleColors ? std::min(bundleColors->GetNumberOfComponents(), 4) : 0;
    for (vtkIdType j = 0; j < n; ++j)
    {
      double p[3] = {0, 0, 0};
      if (coords.Valid(ids[j]))
        coords.Get(ids[j], p);
      points->InsertPoint(next, p);
      lines->InsertCellPoint(next);
      ++next;
      if (colors)
      {
        unsigned char rgba[4] = {0, 0, 0, 0};
        const vtkIdType t = firstColor + j;
        if (t < available)
          for (int c = 0; c < comps; ++c)
            rgba[c] = bundleColors->GetValue(t * bundleColors->GetNumberOfComponents() + c);
        colors->InsertNextTypedTuple(rgba);
      }
    }
  }
} // namespace

void mitk::FilteredFiberBundle::ExportDataTo(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors,
                                             const QSet<long long>& ids) const
{
  FiberLines fibers(m_FiberPolyData);
  PointCoords coords(m_FiberPolyData->GetPoints());
  // r is the running sum of fiber sizes, that is, fiber i's first colour tuple when colours lie
  // fiber after fiber. Sizes 3 and 5 put fiber 1 at tuple 3.
  vtkIdType r = 0;
  for (vtkIdType i = 0; i < fibers.NumberOfCells(); ++i)
  {
    if (ids.contains(i))
      AppendFiber(fibers, coords, i, r, m_FiberColors, lines, points, colors);
    r += fibers.Size(i);
  }
}

void mitk::FilteredFiberBundle::ExportDataRTT(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors) const
{
  FiberLines fibers(m_FiberPolyData);
  PointCoords coords(m_FiberPolyData->GetPoints());
  for (vtkIdType i = 0; i < fibers.NumberOfCells(); ++i)
    AppendFiber(fibers, coords, i, fibers.Size(i) > 0 ? fibers.Ids(i)[0] : 0, m_FiberColors, lines, points, colors);
}

void mitk::FilteredFiberBundle::CalculateStatsUsingVisibility()
{
  // Everything is zeroed first, so each early return leaves all statistics at zero.
  m_MinFiberLength = 0;
  m_MaxFiberLength = 0;
  m_MeanFiberLength = 0;
  m_MedianFiberLength = 0;
  m_LengthStDev = 0;

  std::vector<float> lengths;
  if (m_RealTime)
  {
    // Only the real-time branch updates m_NumFibers.
    m_NumFibers = static_cast<int>(m_FiberPolyData->GetNumberOfCells());
    if (m_NumFibers == 0)
      return;
    FiberLines fibers(m_FiberPolyData);
    PointCoords coords(m_FiberPolyData->GetPoints());
    lengths.reserve(static_cast<size_t>(fibers.NumberOfCells()));
    for (vtkIdType i = 0; i < fibers.NumberOfCells(); ++i)
    {
      float sum = 0;
      const IdValue* ids = fibers.Ids(i);
      for (vtkIdType j = 1; j < fibers.Size(i); ++j)
      {
        double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        // An invalid point id counts as the origin.
        if (coords.Valid(ids[j - 1]))
          coords.Get(ids[j - 1], a);
        if (coords.Valid(ids[j]))
          coords.Get(ids[j], b);
        const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
        sum = static_cast<float>(static_cast<double>(sum) + d);
      }
      lengths.push_back(sum);
    }
  }
  else
  {
    if (m_VisibleFibers.isEmpty())
      return;
    lengths.reserve(static_cast<size_t>(m_VisibleFibers.size()));
    // Ids outside the stored lengths are skipped. If all are outside, the statistics stay zero.
    for (long long id : m_VisibleFibers)
      if (id >= 0 && static_cast<size_t>(id) < m_FiberLengths.size()) // ids left from other fibers
        lengths.push_back(m_FiberLengths[static_cast<size_t>(id)]);
    if (lengths.empty())
      return;
  }

  const size_t n = lengths.size();
  float sum = 0;
  for (float l : lengths)
    sum += l;
  m_MeanFiberLength = sum / static_cast<float>(n);
  // NaN lengths sort to the end, so front and back are NaN only when every length is.
  std::sort(lengths.begin(), lengths.end(), [](float a, float b) {
    if (std::isnan(a))
      return false;
    if (std::isnan(b))
      return true;
    return a < b;
  });
  m_MinFiberLength = lengths.front();
  m_MaxFiberLength = lengths.back();
  float squares = 0;
  for (float l : lengths)
    squares += (m_MeanFiberLength - l) * (m_MeanFiberLength - l);
  // This is the sample deviation with n - 1; a single length gives 0.
  m_LengthStDev = n < 2 ? 0.0f : std::sqrt(squares / static_cast<float>(n - 1));
  // For an even count this takes the upper middle: lengths 1, 2, 3, 4 give 3.
  m_MedianFiberLength = lengths[n / 2];
}

void mitk::FilteredFiberBundle::MirrorFibers(const BaseGeometry* geometry, unsigned int axis)
{
  if (axis > 2 || geometry == nullptr)
    return;
  vtkPoints* pts = m_FiberPolyData->GetPoints();
  const vtkIdType numPoints = pts ? pts->GetNumberOfPoints() : 0;
  MITK_INFO << "Mirroring fibers";
  boost::timer::progress_display display(static_cast<unsigned long>(numPoints));

  const double center = geometry->GetCenter()[axis];
  // The mirror of x is 2·centre − x, with 2·centre rounded through float. A centre of 10 maps 3 to
  // 17.
  const double m = static_cast<float>(2.0 * center);
  if (numPoints > 0)
  {
    vtkDataArray* data = pts->GetData();
    // Float and double point arrays are mirrored in place through their raw pointers, in parallel
    // above 64 × ParallelThreshold points. Other types go point by point.
    if (auto* f = vtkFloatArray::SafeDownCast(data))
    {
      float* p = f->GetPointer(0);
#pragma omp parallel for schedule(static) if (numPoints > 64 * ParallelThreshold)
      for (vtkIdType k = 0; k < numPoints; ++k)
        p[3 * k + axis] = static_cast<float>(m - static_cast<double>(p[3 * k + axis]));
    }
    else if (auto* d = vtkDoubleArray::SafeDownCast(data))
    {
      double* p = d->GetPointer(0);
#pragma omp parallel for schedule(static) if (numPoints > 64 * ParallelThreshold)
      for (vtkIdType k = 0; k < numPoints; ++k)
        p[3 * k + axis] = m - p[3 * k + axis];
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
    display += static_cast<unsigned long>(numPoints);
    // Writes through raw pointers do not mark the array, so it is marked here.
    pts->Modified();
  }
  m_FiberPolyData->Modified();
  double bounds[6];
  // The geometry is rebuilt from the recomputed bounds of the mirrored points.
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
  std::mt19937 generator(device());
  // Fisher–Yates shuffle: step k swaps position k with one drawn uniformly from k to n−1. i is the
  // offset from k, and 0 keeps the fiber in place.
  for (vtkIdType k = 0; k + 1 < n; ++k)
  {
    std::uniform_int_distribution<long long> draw(0, n - 1 - k);
    const long long i = draw(generator);
    if (i != 0)
      std::swap(perm[static_cast<size_t>(k)], perm[static_cast<size_t>(k + i)]);
  }

  PointCoords coords(m_FiberPolyData->GetPoints());
  FiberBuffers out;
  out.offsets.Resize(static_cast<size_t>(n) + 1);
  out.offsets[0] = 0;
  // These are prefix sums of sizes in the new order. With sizes 4, 2, 3 and perm 2, 0, 1, the
  // offsets are 0, 3, 7, 9.
  for (vtkIdType k = 0; k < n; ++k)
    out.offsets[k + 1] = out.offsets[k] + fibers.Size(perm[static_cast<size_t>(k)]);
  const size_t total = static_cast<size_t>(out.offsets[n]);
  out.points.Resize(3 * total);
  out.connectivity.Resize(total);
  const bool withColors = m_FiberColors != nullptr;
  vtkSmartPointer<vtkUnsignedCharArray> newColors;
  unsigned char* dstColors = nullptr;
  const unsigned char* srcColors = nullptr;
  vtkIdType available = 0;
  int comps = 0;
  std::vector<IdValue> oldStart;
  if (withColors)
  {
    newColors = GetNewColorArray(static_cast<unsigned int>(total));
    newColors->SetNumberOfTuples(static_cast<vtkIdType>(total));
    dstColors = newColors->GetPointer(0);
    srcColors = m_FiberColors->GetPointer(0);
    available = m_FiberColors->GetNumberOfTuples();
    comps = m_FiberColors->GetNumberOfComponents();
  }
  float* dstPoints = out.points.Data();
  IdValue* conn = out.connectivity.Data();
  const IdValue* offsets = out.offsets.Data();
#pragma omp parallel for schedule(dynamic, 1024) if (n > ParallelThreshold)
  for (vtkIdType k = 0; k < n; ++k)
  {
    // Each k writes only points offsets[k] to offsets[k+1], so the parallel iterations never
    // overlap.
    const vtkIdType old = perm[static_cast<size_t>(k)];
    const IdValue* ids = fibers.Ids(old);
    // Colours are read from the fiber's first point id + j, as ExportDataRTT does, and only within
    // the old tuple count.
    const IdValue first = fibers.Size(old) > 0 ? ids[0] : 0;
    for (vtkIdType j = 0; j < fibers.Size(old); ++j)
    {
      const IdValue dst = offsets[k] + j;
      double p[3] = {0, 0, 0};
      if (coords.Valid(ids[j]))
        coords.Get(ids[j], p);
      dstPoints[3 * dst] = static_cast<float>(p[0]);
      dstPoints[3 * dst + 1] = static_cast<float>(p[1]);
      dstPoints[3 * dst + 2] = static_cast<float>(p[2]);
      // Points are stored in the new fiber order, so the connectivity is the identity.
      conn[dst] = dst;
      if (dstColors)
      {
        unsigned char rgba[4] = {0, 0, 0, 0};
        const IdValue src = first + j;
        if (src >= 0 && src < available)
          for (int c = 0; c < std::min(comps, 4); ++c)
            rgba[c] = srcColors[src * comps + c];
        std::memcpy(dstColors + 4 * dst, rgba, 4);
      }
    }
  }
  auto newPoints = out.TakePoints();
  auto newLines = out.TakeLines();
  ReplaceFiberPolyData(MakeFiberPolyData(newPoints, newLines), false);
  if (withColors)
    this->SetFiberColors(newColors);
  // The geometry and both update times are refreshed, so 2D and 3D views redraw.
  UpdateFiberGeometry();
  m_UpdateTime2D.Modified();
  m_UpdateTime3D.Modified();
}

void mitk::FilteredFiberBundle::DeleteColoring()
{
  m_FiberColors = nullptr;
  // With no colours left, the colouring reverts to ORIENTATION.
  m_Coloring = ORIENTATION;
}
