/*
 * Turns a peak image into line polydata. Its fourth dimension holds P peaks of three float
 * components each, stored as separate volumes. ConstructPolydata makes one two-point line per peak
 * whose norm is at least 0.001. Each line is centred at its voxel's world position and scaled by
 * the smallest spacing, and the lines are then coloured by orientation. The colour methods do
 * nothing until ConstructPolydata has built the polydata, and each new colour array is added to
 * its point data.
 */
#include "mitkPeakImage.h"

#include "FiberArrays.h"
#include "FiberKernels.h"

#include <OrvekPropertyKeys.h>
#include <mitkException.h>
#include <mitkImageReadAccessor.h>
#include <mitkLogMacros.h>

#include <vtkCellArrayIterator.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Orvek::Fiber;

mitk::PeakImage::PeakImage() = default;

mitk::PeakImage::~PeakImage()
{
  // Drops this image's reference to the polydata.
  m_PolyData = nullptr;
}

void mitk::PeakImage::ConstructPolydata()
{
  MITK_INFO << "PeakImage constructing polydata";
  if (!IsInitialized() || GetDimension(3) % 3 != 0)
    mitkThrow() << "Fourth dimension needs to be a multiple of 3";
  if (GetPixelType().GetComponentType() != itk::CommonEnums::IOComponent::FLOAT ||
      GetPixelType().GetNumberOfComponents() != 1)
    mitkThrow() << "A peaks image holds float values, not " << GetPixelType().GetTypeAsString();

  const long long X = GetDimension(0), Y = GetDimension(1), Z = GetDimension(2);
  const long long P = GetDimension(3) / 3;
  // Each component is a volume of X*Y*Z voxels with x fastest; component 3k + d of peak k starts
  // at volume * (3k + d).
  const size_t volume = static_cast<size_t>(X * Y * Z);
  const BaseGeometry* geometry = GetGeometry(0);
  const Vector3D spacing = geometry->GetSpacing();
  // s is the smallest of the three spacings.
  const double s = (spacing[0] < spacing[1] && spacing[0] < spacing[2]) ? spacing[0] : std::min(spacing[1], spacing[2]);
  ImageReadAccessor accessor(this);
  const float* data = static_cast<const float*>(accessor.GetData());

  // Each block of voxels keeps its lines (two points each); joined in block order they follow
  // the voxels.
  constexpr long long VoxelBlock = 1 << 16;
  const long long total = X * Y * Z;
  // There is one output vector per block of 65536 voxels, so the blocks need no locking.
  std::vector<std::vector<float>> local(static_cast<size_t>((total + VoxelBlock - 1) / VoxelBlock));
  WorkTeam::Instance().Run(local.size(), [&](size_t block, unsigned int) {
    std::vector<float>& out = local[block];
    const long long first = static_cast<long long>(block) * VoxelBlock;
    for (long long i = first; i < std::min(total, first + VoxelBlock); ++i)
    {
      // i runs z fastest, then y, then x, while the memory index runs x fastest. Example: X=2,
      // Y=3, Z=4 and i=5 give x=0, y=1, z=1 and voxel 8.
      const long long x = i / (Y * Z), y = (i / Z) % Y, z = i % Z;
      const size_t voxel = static_cast<size_t>(x + X * (y + Y * z));
      bool centred = false;
      Point3D c;
      for (long long k = 0; k < P; ++k)
      {
        const float v[3] = {data[voxel + volume * static_cast<size_t>(3 * k)],
                            data[voxel + volume * static_cast<size_t>(3 * k + 1)],
                            data[voxel + volume * static_cast<size_t>(3 * k + 2)]};
        const float norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The negated test also skips NaN norms.
        if (!(norm >= 0.001f))
          continue;
        // The voxel's world centre is computed at most once, and only when a peak is kept.
        if (!centred)
        {
          Point3D index;
          index[0] = static_cast<double>(x);
          index[1] = static_cast<double>(y);
          index[2] = static_cast<double>(z);
          geometry->IndexToWorld(index, c);
          centred = true;
        }
        // The two ends are c - 0.5*v*s and c + 0.5*v*s, so the line is |v|*s long. Example:
        // v=(2,0,0), s=1.5 and c_x=10 give 8.5 and 11.5.
        for (int sign : {-1, 1})
          for (int d = 0; d < 3; ++d)
          {
            const float half = sign * 0.5f * v[d];
            out.push_back(static_cast<float>(c[d] + static_cast<double>(half) * s));
          }
      }
    }
  });

  FiberBuffers lines;
  size_t numPoints = 0;
  for (const auto& l : local)
    numPoints += l.size() / 3;
  lines.points.Resize(3 * numPoints);
  lines.offsets.Resize(numPoints / 2 + 1);
  size_t at = 0;
  for (const auto& l : local)
  {
    // at counts points, so each block is copied in after the points of the blocks before it.
    std::memcpy(lines.points.Data() + 3 * at, l.data(), l.size() * sizeof(float));
    at += l.size() / 3;
  }
  // Every line has two points, so the offsets are 0, 2, 4, …
  for (size_t k = 0; k <= numPoints / 2; ++k)
    lines.offsets[k] = static_cast<IdValue>(2 * k);

  auto points = lines.TakePoints();
  auto cells = lines.TakeLines();
  m_PolyData = MakeFiberPolyData(points, cells);
  MITK_INFO << "PeakImage finished constructing polydata";
  ColorByOrientation();
  Modified();
}

void mitk::PeakImage::ColorByOrientation()
{
  if (m_PolyData == nullptr)
    return;
  const vtkIdType numPoints = m_PolyData->GetNumberOfPoints();
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  colors->SetName(Orvek::ArrayNames::FiberColors);
  colors->SetNumberOfTuples(numPoints);
  // Every colour is zeroed first, so a skipped cell keeps black with alpha 0.
  std::memset(colors->GetPointer(0), 0, static_cast<size_t>(4 * numPoints));
  vtkCellArray* lines = m_PolyData->GetLines();
  if (lines == nullptr || lines->GetNumberOfCells() == 0)
    return;
  auto it = vtk::TakeSmartPointer(lines->NewIterator());
  for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell())
  {
    vtkIdType n;
    const vtkIdType* ids;
    it->GetCurrentCell(n, ids);
    if (n != 2)
    {
      MITK_INFO << "Peak with point number!=2 detected!";
      continue;
    }
    double p[3], q[3];
    m_PolyData->GetPoint(ids[0], p);
    m_PolyData->GetPoint(ids[1], q);
    // The colour is the absolute unit direction times 255, and both ends get the same colour.
    // Example: a direction of (3,4,0)/5 gives (153, 204, 0, 255).
    double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero-length peak is not divided, and it gets (0, 0, 0, 255).
    if (norm > 0)
      for (double& v : d)
        v /= norm;
    const unsigned char rgba[4] = {static_cast<unsigned char>(std::fabs(d[0]) * 255),
                                   static_cast<unsigned char>(std::fabs(d[1]) * 255),
                                   static_cast<unsigned char>(std::fabs(d[2]) * 255), 255};
    colors->SetTypedTuple(ids[0], rgba);
    colors->SetTypedTuple(ids[1], rgba);
  }
  m_PolyData->GetPointData()->AddArray(colors);
  Modified();
}

void mitk::PeakImage::SetCustomColor(float r, float g, float b)
{
  if (m_PolyData == nullptr)
    return;
  const vtkIdType numPoints = m_PolyData->GetNumberOfPoints();
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  colors->SetName(Orvek::ArrayNames::FiberColors);
  colors->SetNumberOfTuples(numPoints);
  auto toByte = [](float v) { return WrappedByte(v); };
  const unsigned char rgba[4] = {toByte(r), toByte(g), toByte(b), 255};
  // Every point gets the same RGBA, with alpha 255.
  for (vtkIdType i = 0; i < numPoints; ++i)
    colors->SetTypedTuple(i, rgba);
  m_PolyData->GetPointData()->AddArray(colors);
  Modified();
}
