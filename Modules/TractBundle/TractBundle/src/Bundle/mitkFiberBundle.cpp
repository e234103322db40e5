/*
 * Keeps a fiber bundle's poly data, colours, length statistics and bounding geometry consistent.
 * The held vtkPolyData object stays for the bundle's lifetime: new fibers are shared or copied
 * into it. The replace methods take the fibers first, then the colours, and end in
 * UpdateFiberGeometry. That method refreshes colours where needed, measures or adopts lengths,
 * stores their statistics, sets the bounds and stamps the 2-D and 3-D update times. Mirroring
 * builds fresh arrays and goes through the same replace path.
 */
#include "mitkFiberBundle.h"

#include "FiberArrays.h"
#include "FiberKernels.h"

#include <mitkGeometry3D.h>
#include <mitkLogMacros.h>

#include <boost/timer/progress_display.hpp>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace Orvek::Fiber;

namespace
{
  // Gives a bundle without fibers a valid unit box instead of empty bounds.
  void SetUnitGeometry(mitk::BaseData* data)
  {
    auto geometry = mitk::Geometry3D::New();
    const float bounds[6] = {0, 1, 0, 1, 0, 1};
    geometry->SetFloatBounds(bounds);
    data->SetGeometry(geometry);
  }
} // namespace

const char* mitk::FiberBundle::FIBER_ID_ARRAY = "Fiber_IDs";

// A null argument still yields points and lines, which later code uses without checks. False keeps
// a new empty bundle from requesting an update.
mitk::FiberBundle::FiberBundle(vtkPolyData* fiberPolyData)
{
  if (fiberPolyData)
  {
    m_FiberPolyData = fiberPolyData;
  }
  else
  {
    m_FiberPolyData = vtkSmartPointer<vtkPolyData>::New();
    m_FiberPolyData->SetPoints(vtkSmartPointer<vtkPoints>::New());
    m_FiberPolyData->SetLines(vtkSmartPointer<vtkCellArray>::New());
  }
  UpdateFiberGeometry(false);
}

mitk::FiberBundle::~FiberBundle() = default;

// Produces an empty bundle, not a copy of this one.
itk::LightObject::Pointer mitk::FiberBundle::CreateAnother() const
{
  itk::LightObject::Pointer p = FiberBundle::New(nullptr).GetPointer();
  return p;
}

void mitk::FiberBundle::SetReferenceGeometry(itk::SmartPointer<BaseGeometry> referenceGeometry)
{
  // An unchanged pointer returns early so no Modified event is raised.
  if (m_ReferenceGeometry == referenceGeometry)
    return;
  m_ReferenceGeometry = referenceGeometry;
  Modified();
}

itk::Point<float, 3> mitk::FiberBundle::GetItkPoint(double point[3])
{
  itk::Point<float, 3> p;
  p[0] = static_cast<float>(point[0]);
  p[1] = static_cast<float>(point[1]);
  p[2] = static_cast<float>(point[2]);
  return p;
}

std::uint64_t mitk::FiberBundle::GetNumberOfPoints() const
{
  return CountCellPoints(m_FiberPolyData);
}

void mitk::FiberBundle::SetFiberPolyData(vtkSmartPointer<vtkPolyData> fiberPD, bool updateGeometry)
{
  // The held object stays (see the identity rule in the header): null empties it completely.
  if (fiberPD == nullptr)
    m_FiberPolyData->Initialize();
  else if (fiberPD != m_FiberPolyData)
    m_FiberPolyData->DeepCopy(fiberPD);

  // This count covers line cells only; UpdateFiberGeometry recounts over all cells.
  m_NumFibers = m_FiberPolyData->GetLines() ? static_cast<int>(m_FiberPolyData->GetLines()->GetNumberOfCells()) : 0;
  if (updateGeometry)
    UpdateFiberGeometry();
}

void mitk::FiberBundle::ReplaceFibers(vtkPolyData* fibers, vtkSmartPointer<vtkUnsignedCharArray> colors)
{
  // Fibers must come first so TakeColors compares against the new point count. Passing the held
  // object to SetFiberPolyData skips the copy and only recounts and updates geometry.
  TakeFibers(fibers);
  TakeColors(colors);
  SetFiberPolyData(m_FiberPolyData, true);
}

// Lengths and bounds measured by the caller spare the recomputation. The lengths are used only
// when their count equals the fiber count.
void mitk::FiberBundle::ReplaceMeasuredFibers(vtkPolyData* fibers, std::vector<float>&& lengths, const double bounds[6],
                                               vtkSmartPointer<vtkUnsignedCharArray> colors, bool orientationColors)
{
  TakeFibers(fibers);
  bool oriented = false;
  if (orientationColors)
    oriented = TakeOrientationColors(colors);
  else
    TakeColors(colors);
  m_NumFibers = static_cast<int>(m_FiberPolyData->GetLines()->GetNumberOfCells());
  // The lengths move into a local vector; UpdateFiberGeometry swaps them into m_FiberLengths when
  // the sizes match.
  std::vector<float> taken(std::move(lengths));
  UpdateFiberGeometry(true, &taken, bounds, oriented);
}

void mitk::FiberBundle::TakeColors(vtkSmartPointer<vtkUnsignedCharArray> colors)
{
  if (colors == nullptr)
    return;
  // Taken over without a copy when it has the bundle's layout.
  if (colors->GetNumberOfComponents() == 4 && colors->GetNumberOfTuples() == m_FiberPolyData->GetNumberOfPoints())
    m_FiberColors = colors;
  this->SetFiberColors(colors);
}

// Returns true only when the bundle has points, the array has 4 components and one tuple per
// point, and any existing array is empty with 4 components. Example: 1000 points, colours of 1000
// tuples, no array held yet: the array is taken and the geometry update skips recolouring.
bool mitk::FiberBundle::TakeOrientationColors(vtkSmartPointer<vtkUnsignedCharArray> colors)
{
  const vtkIdType numPoints = m_FiberPolyData->GetNumberOfPoints();
  if (colors == nullptr || numPoints == 0 || colors->GetNumberOfComponents() != 4 ||
      colors->GetNumberOfTuples() != numPoints)
    return false;
  // Only where the pass would colour a fresh array: an array with tuples keeps what the pass
  // leaves of it.
  if (m_FiberColors != nullptr)
  {
    if (m_FiberColors->GetNumberOfTuples() != 0 || m_FiberColors->GetNumberOfComponents() != 4)
      return false;
    // The old array's name is kept so lookups by name find the new array.
    colors->SetName(m_FiberColors->GetName());
  }
  m_FiberColors = colors;
  m_FiberColors->Modified();
  return true;
}

// Without colours, the caller states whether the colours already held are orientation colours.
void mitk::FiberBundle::ReplaceMeasuredFibers(vtkPolyData* fibers, std::vector<float>&& lengths, const double bounds[6],
                                               bool orientationColored)
{
  TakeFibers(fibers);
  m_NumFibers = static_cast<int>(m_FiberPolyData->GetLines()->GetNumberOfCells());
  std::vector<float> taken(std::move(lengths));
  UpdateFiberGeometry(true, &taken, bounds, orientationColored);
}

// Points, lines and cell data are shared with the argument, not copied. Null clears the held
// object. Afterwards points and lines are never null.
void mitk::FiberBundle::TakeFibers(vtkPolyData* fibers)
{
  if (fibers != m_FiberPolyData)
  {
    // Shares the arrays; the held object stays.
    m_FiberPolyData->Initialize();
    if (fibers)
    {
      m_FiberPolyData->SetPoints(fibers->GetPoints());
      m_FiberPolyData->SetLines(fibers->GetLines());
      m_FiberPolyData->GetCellData()->ShallowCopy(fibers->GetCellData());
    }
  }
  if (m_FiberPolyData->GetPoints() == nullptr)
    m_FiberPolyData->SetPoints(vtkSmartPointer<vtkPoints>::New());
  if (m_FiberPolyData->GetLines() == nullptr)
    m_FiberPolyData->SetLines(vtkSmartPointer<vtkCellArray>::New());
}

void mitk::FiberBundle::UpdateFiberGeometry()
{
  UpdateFiberGeometry(true);
}

void mitk::FiberBundle::UpdateFiberGeometry(bool renewStampsWhenEmpty)
{
  UpdateFiberGeometry(renewStampsWhenEmpty, nullptr, nullptr);
}

void mitk::FiberBundle::UpdateFiberGeometry(bool renewStampsWhenEmpty, std::vector<float>* lengths,
                                            const double* knownBounds, bool orientationColored)
{
  // Statistics are reset first so an empty bundle reports zeros.
  m_FiberLengths.clear();
  m_MeanFiberLength = 0;
  m_MedianFiberLength = 0;
  m_LengthStDev = 0;
  // Counts every cell of the poly data, not only lines.
  m_NumFibers = static_cast<int>(m_FiberPolyData->GetNumberOfCells());

  // Orientation colours are recomputed only when there are no colours or their tuple count differs
  // from the point count.
  if (orientationColored)
    this->OrientationColorsSet();
  else if (m_FiberColors == nullptr || m_FiberColors->GetNumberOfTuples() != m_FiberPolyData->GetNumberOfPoints())
    this->ColorFibersByOrientation();

  if (m_NumFibers < 1)
  {
    m_MinFiberLength = 0;
    m_MaxFiberLength = 0;
    SetUnitGeometry(this);
    this->AllFibersMeasured();
    // A bundle that lost its fibers must disappear from the views.
    if (renewStampsWhenEmpty)
      RequestUpdate();
    return;
  }

  FiberLines lines(m_FiberPolyData);
  PointCoords points(m_FiberPolyData->GetPoints());
  // On a size match the swap leaves the caller's vector holding the cleared old contents.
  if (lengths && lengths->size() == static_cast<size_t>(m_NumFibers))
    m_FiberLengths.swap(*lengths);
  else
  {
    m_FiberLengths.resize(static_cast<size_t>(m_NumFibers));
    ComputeLengths(lines, points, m_FiberLengths.data());
  }
  double bounds[6];
  // Known bounds must be six values laid out as ComputeBounds writes them.
  if (knownBounds)
    std::copy(knownBounds, knownBounds + 6, bounds);
  else
    ComputeBounds(points, bounds);

  // The statistics take the vector by non-const reference, so a copy is passed to keep
  // m_FiberLengths in fiber order.
  std::vector<float> sorted(m_FiberLengths);
  StoreLengthStatistics(sorted);
  this->AllFibersMeasured();

  // SetFloatBounds takes floats, so the bounds are narrowed here.
  float floatBounds[6];
  for (int i = 0; i < 6; ++i)
    floatBounds[i] = static_cast<float>(bounds[i]);
  auto geometry = Geometry3D::New();
  geometry->SetFloatBounds(floatBounds);
  SetGeometry(geometry);

  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}

void mitk::FiberBundle::StoreLengthStatistics(std::vector<float>& lengths)
{
  // The scratch buffer lives only for this call; the two-argument overload lets callers reuse one.
  std::vector<std::uint32_t> scratch;
  StoreLengthStatistics(lengths, scratch);
}

void mitk::FiberBundle::StoreLengthStatistics(std::vector<float>& lengths, std::vector<std::uint32_t>& scratch)
{
  const LengthStatistics statistics = ComputeLengthStatistics(lengths, scratch);
  m_MinFiberLength = statistics.min;
  m_MaxFiberLength = statistics.max;
  m_MeanFiberLength = statistics.mean;
  m_MedianFiberLength = statistics.median;
  m_LengthStDev = statistics.stdev;
}

mitk::FiberBundle::Pointer mitk::FiberBundle::GetDeepCopy()
{
  auto copyPD = vtkSmartPointer<vtkPolyData>::New();
  copyPD->DeepCopy(m_FiberPolyData);
  FiberBundle::Pointer copy = FiberBundle::New(copyPD);
  // Without colours of its own the copy keeps the orientation colours it computed.
  if (m_FiberColors != nullptr && m_FiberColors->GetNumberOfTuples() >= copyPD->GetNumberOfPoints())
    copy->SetFiberColors(m_FiberColors);
  return copy;
}

void mitk::FiberBundle::MirrorFibers(unsigned int axis)
{
  // Axis 0, 1 and 2 negate x, y or z; any other value leaves the fibers unchanged.
  if (axis > 2)
    return;
  MITK_INFO << "Mirroring fibers";
  boost::timer::progress_display display(static_cast<unsigned long>(std::max(m_NumFibers, 0)));

  FiberLines lines(m_FiberPolyData);
  PointCoords points(m_FiberPolyData->GetPoints());
  const vtkIdType numCells = lines.NumberOfCells();
  const size_t numIds = static_cast<size_t>(lines.NumberOfIds());

  FiberBuffers out;
  out.points.Resize(3 * numIds);
  out.offsets.Resize(static_cast<size_t>(numCells) + 1);
  // The offsets repeat each cell's start, then the total id count. Example: fibers of 3 and 2
  // points give 0, 3, 5, and fiber 1's mirrored points land in slots 3 and 4. The new points are
  // thus in cell order, matching the identity connectivity that TakeLines builds.
  for (vtkIdType i = 0; i <= numCells; ++i)
    out.offsets[i] = i < numCells ? lines.Begin(i) : static_cast<IdValue>(numIds);

  float* dst = out.points.Data();
  RunBlocks(static_cast<size_t>(numCells), FiberBlock, [&](size_t first, size_t last, unsigned int) {
    for (vtkIdType i = static_cast<vtkIdType>(first); i < static_cast<vtkIdType>(last); ++i)
    {
      const IdValue begin = lines.Begin(i);
      const vtkIdType n = lines.Size(i);
      const CellIds ids = lines.Ids(i);
      for (vtkIdType j = 0; j < n; ++j)
      {
        // A point with an invalid id is written as the origin, which mirroring leaves at the
        // origin.
        double p[3] = {0, 0, 0};
        if (points.Valid(ids[j]))
          points.Get(ids[j], p);
        p[axis] = -p[axis];
        float* q = dst + 3 * (begin + j);
        q[0] = static_cast<float>(p[0]);
        q[1] = static_cast<float>(p[1]);
        q[2] = static_cast<float>(p[2]);
      }
    }
  });
  // The workers report no progress, so the display advances once for all fibers.
  display += static_cast<unsigned long>(std::max(m_NumFibers, 0));

  auto newPoints = out.TakePoints();
  auto newLines = out.TakeLines();
  // The new poly data carries no cell data, so TakeFibers leaves the bundle without the old cell
  // arrays. Colours are kept because the point count does not change.
  ReplaceFibers(MakeFiberPolyData(newPoints, newLines));
}

// Compares fiber counts, then points per fiber coordinate by coordinate within eps, logging the
// first difference. A point with an invalid id counts as the origin.
bool mitk::FiberBundle::Equals(FiberBundle* fib, double eps)
{
  if (fib == nullptr)
  {
    MITK_INFO << "Reference bundle is nullptr!";
    return false;
  }
  if (static_cast<unsigned int>(m_NumFibers) != fib->GetNumFibers())
  {
    MITK_INFO << "Unequal number of fibers!";
    MITK_INFO << m_NumFibers << " vs. " << fib->GetNumFibers();
    return false;
  }
  // Two bundles without fibers are equal.
  if (m_NumFibers < 1)
    return true;

  FiberLines mine(m_FiberPolyData);
  FiberLines theirs(fib->GetFiberPolyData());
  PointCoords myPoints(m_FiberPolyData->GetPoints());
  PointCoords theirPoints(fib->GetFiberPolyData()->GetPoints());
  const vtkIdType n = std::min(mine.NumberOfCells(), theirs.NumberOfCells());
  for (vtkIdType i = 0; i < n; ++i)
  {
    if (mine.Size(i) != theirs.Size(i))
    {
      MITK_INFO << "Unequal number of points in fiber " << i << "!";
      MITK_INFO << theirs.Size(i) << " vs. " << mine.Size(i);
      return false;
    }
    for (vtkIdType j = 0; j < mine.Size(i); ++j)
    {
      double p1[3] = {0, 0, 0}, p2[3] = {0, 0, 0};
      if (myPoints.Valid(mine.Ids(i)[j]))
        myPoints.Get(mine.Ids(i)[j], p1);
      if (theirPoints.Valid(theirs.Ids(i)[j]))
        theirPoints.Get(theirs.Ids(i)[j], p2);
      if (std::fabs(p1[0] - p2[0]) > eps || std::fabs(p1[1] - p2[1]) > eps || std::fabs(p1[2] - p2[2]) > eps)
      {
        MITK_INFO << "Unequal points in fiber " << i << " at position " << j << "!";
        MITK_INFO << "p1: " << p1[0] << ", " << p1[1] << ", " << p1[2];
        MITK_INFO << "p2: " << p2[0] << ", " << p2[1] << ", " << p2[2];
        return false;
      }
    }
  }
  return true;
}

void mitk::FiberBundle::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  os << this->GetNameOfClass() << ":\n";
  os << indent << "Number of fibers: " << this->GetNumFibers() << std::endl;
  os << indent << "Min. fiber length: " << this->GetMinFiberLength() << std::endl;
  os << indent << "Max. fiber length: " << this->GetMaxFiberLength() << std::endl;
  os << indent << "Mean fiber length: " << this->GetMeanFiberLength() << std::endl;
  os << indent << "Median fiber length: " << this->GetMedianFiberLength() << std::endl;
  os << indent << "STDEV fiber length: " << this->GetLengthStDev() << std::endl;
  os << indent << "Number of points: " << this->GetNumberOfPoints() << std::endl;
  // Extents are printed only when the bundle has a geometry.
  const BaseGeometry* geometry = this->GetGeometry();
  if (geometry)
  {
    os << indent << "Extent x: " << geometry->GetExtentInMM(0) << "mm" << std::endl;
    os << indent << "Extent y: " << geometry->GetExtentInMM(1) << "mm" << std::endl;
    os << indent << "Extent z: " << geometry->GetExtentInMM(2) << "mm" << std::endl;
    os << indent << "Diagonal: " << geometry->GetDiagonalLength() << "mm" << std::endl;
  }
  Superclass::PrintSelf(os, indent);
}
