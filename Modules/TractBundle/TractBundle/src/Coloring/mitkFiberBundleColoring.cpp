/*
 * Fills the bundle's per-point colour array (four bytes, RGBA, per point) from fiber orientation,
 * curvature or length, from a caller's array, or with one colour, and edits its alpha channel.
 * Each colouring method creates the array when there is none, gets a writable pointer for every
 * point through EnsureColorTuples, writes the tuples (directly, through a kernel, or in parallel
 * blocks with RunBlocks), and then stamps the array and both update times. The stamps are what
 * make the 2D and 3D renderings pick up the new colours. Per-fiber colourings write one colour to
 * every point id of the fiber and skip ids that fall outside the array.
 */
#include "mitkFiberBundle.h"

#include "FiberArrays.h"
#include "FiberCurvature.h"
#include "FiberKernels.h"
#include "ValueColorTable.h"

#include <OrvekPropertyKeys.h>
#include <mitkLogMacros.h>

#include <boost/timer/progress_display.hpp>

#include <vtkDoubleArray.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Orvek::Fiber;

namespace
{
  // A missing polydata or point set counts as zero points, so callers can size arrays without
  // checking first.
  vtkIdType PointCount(vtkPolyData* pd)
  {
    return pd && pd->GetPoints() ? pd->GetNumberOfPoints() : 0;
  }
} // namespace

// Allocate only reserves room for numPoints tuples and grows in steps of 1000. The array holds no
// tuples yet, so callers size it through EnsureColorTuples before they write.
vtkSmartPointer<vtkUnsignedCharArray> mitk::FiberBundle::GetNewColorArray(unsigned int numPoints)
{
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  if (numPoints > 0)
    colors->Allocate(4 * static_cast<vtkIdType>(numPoints), 1000);
  colors->SetName(Orvek::ArrayNames::FiberColors);
  return colors;
}

void mitk::FiberBundle::ColorFibersByOrientation()
{
  const vtkIdType numPoints = PointCount(m_FiberPolyData);
  // The array is created before the check for lines below, so a bundle without lines still ends up
  // with an (empty) colour array.
  if (m_FiberColors == nullptr)
    m_FiberColors = GetNewColorArray(static_cast<unsigned int>(numPoints));

  vtkCellArray* lines = m_FiberPolyData->GetLines();
  if (lines == nullptr || lines->GetNumberOfCells() == 0)
    return;

  FiberLines fibers(m_FiberPolyData);
  PointCoords points(m_FiberPolyData->GetPoints());
  unsigned char* rgba = EnsureColorTuples(m_FiberColors, numPoints);
  Orvek::Fiber::ColorByOrientation(fibers, points, rgba, m_FiberColors->GetNumberOfTuples());
  // Without these stamps the mappers keep drawing the old colours.
  m_FiberColors->Modified();
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}

void mitk::FiberBundle::ColorFibersByCurvature(bool normalize)
{
  const vtkIdType numPoints = PointCount(m_FiberPolyData);
  if (m_FiberColors == nullptr)
    m_FiberColors = GetNewColorArray(static_cast<unsigned int>(numPoints));
  auto lut = ValueColorTable::MakeDefault();
  const ValueColorTable table(lut);
  MITK_INFO << "Coloring fibers by curvature";

  FiberLines fibers(m_FiberPolyData);
  PointCoords points(m_FiberPolyData->GetPoints());
  const vtkIdType numCells = fibers.NumberOfCells();
  // The display counts cells but is advanced in one step after the kernel returns, so it jumps
  // straight from empty to full.
  boost::timer::progress_display display(static_cast<unsigned long>(numCells));

  unsigned char* rgba = EnsureColorTuples(m_FiberColors, numPoints);
  ColorByCurvature(fibers, points, table, normalize, rgba, m_FiberColors->GetNumberOfTuples());
  display += static_cast<unsigned long>(numCells);
  m_FiberColors->Modified();
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}

void mitk::FiberBundle::ColorFibersByLength(bool opacity, bool normalize)
{
  // Returns before any array is created; the negated test also catches a maximum length that is
  // not a number.
  if (!(m_MaxFiberLength > 0))
    return;
  FiberLines fibers(m_FiberPolyData);
  if (m_FiberColors == nullptr)
    m_FiberColors = GetNewColorArray(static_cast<unsigned int>(fibers.NumberOfIds()));
  vtkCellArray* lines = m_FiberPolyData->GetLines();
  if (lines == nullptr || lines->GetNumberOfCells() == 0)
    return;

  auto lut = ValueColorTable::MakeDefault();
  const ValueColorTable table(lut);
  const vtkIdType numCells = fibers.NumberOfCells();
  // Every fiber needs its stored length.
  (void)m_FiberLengths.at(static_cast<size_t>(numCells - 1));
  unsigned char* rgba = EnsureColorTuples(m_FiberColors, PointCount(m_FiberPolyData));
  const vtkIdType numTuples = m_FiberColors->GetNumberOfTuples();
  RunBlocks(static_cast<size_t>(numCells), FiberBlock, [&](size_t first, size_t last, unsigned int) {
    for (vtkIdType i = static_cast<vtkIdType>(first); i < static_cast<vtkIdType>(last); ++i)
    {
      // With normalize, h is the length over the longest fiber: 60 of 120 gives 0.5. Without it,
      // the length over 255 is capped at 1: 51 gives 0.2, and 300 gives 1. The table is read at 1
      // - h, so the longest fibers take its low end. With opacity, short fibers are also more
      // transparent.
      double h = m_FiberLengths[static_cast<size_t>(i)];
      if (normalize)
        h /= m_MaxFiberLength;
      else
        h = std::min(h / 255.0, 1.0);
      unsigned char color[4];
      table.Color(1.0 - h, color);
      color[3] = opacity ? SaturatedByte(h * 255.0) : 255;
      const CellIds ids = fibers.Ids(i);
      for (vtkIdType j = 0; j < fibers.Size(i); ++j)
        if (ids[j] >= 0 && ids[j] < numTuples)
          std::memcpy(rgba + 4 * ids[j], color, 4);
    }
  });
  m_FiberColors->Modified();
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}

void mitk::FiberBundle::SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray> fiberColors)
{
  // A null array leaves the colours untouched.
  if (fiberColors == nullptr)
    return;
  const vtkIdType numPoints = PointCount(m_FiberPolyData);
  if (m_FiberColors == nullptr)
    m_FiberColors = GetNewColorArray(static_cast<unsigned int>(numPoints));
  // Passing the bundle's own, already full RGBA array only refreshes the stamps.
  if (fiberColors == m_FiberColors && fiberColors->GetNumberOfComponents() == 4 &&
      fiberColors->GetNumberOfTuples() >= numPoints)
  {
    // Already the bundle's own array: nothing to copy.
    m_FiberColors->Modified();
    m_UpdateTime3D.Modified();
    m_UpdateTime2D.Modified();
    return;
  }
  unsigned char* dst = EnsureColorTuples(m_FiberColors, numPoints);
  // Up to four source components are copied, and missing ones stay 0. A 3-component RGB source
  // therefore gives alpha 0, and points beyond the source's tuples become (0, 0, 0, 0). srcComps
  // is the stride of the source, which may differ from comps.
  const int comps = std::min(fiberColors->GetNumberOfComponents(), 4);
  const vtkIdType available = std::min(numPoints, fiberColors->GetNumberOfTuples());
  const unsigned char* src = fiberColors->GetPointer(0);
  const int srcComps = fiberColors->GetNumberOfComponents();
  RunBlocks(static_cast<size_t>(numPoints), PointBlock, [&](size_t first, size_t last, unsigned int) {
    for (vtkIdType k = static_cast<vtkIdType>(first); k < static_cast<vtkIdType>(last); ++k)
    {
      unsigned char rgba[4] = {0, 0, 0, 0};
      if (k < available)
        for (int c = 0; c < comps; ++c)
          rgba[c] = src[k * srcComps + c];
      std::memcpy(dst + 4 * k, rgba, 4);
    }
  });
  m_FiberColors->Modified();
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}

void mitk::FiberBundle::SetFiberColors(float r, float g, float b, float alpha)
{
  const vtkIdType numPoints = PointCount(m_FiberPolyData);
  if (m_FiberColors == nullptr)
    m_FiberColors = GetNewColorArray(static_cast<unsigned int>(numPoints));
  unsigned char* dst = EnsureColorTuples(m_FiberColors, numPoints);
  // The channels are on the 0–255 scale; ApplyColorCoding passes 255 times the node colour and 255
  // for alpha.
  const unsigned char rgba[4] = {SaturatedByte(r), SaturatedByte(g), SaturatedByte(b), SaturatedByte(alpha)};
  RunBlocks(static_cast<size_t>(numPoints), PointBlock, [&](size_t first, size_t last, unsigned int) {
    for (vtkIdType k = static_cast<vtkIdType>(first); k < static_cast<vtkIdType>(last); ++k)
      std::memcpy(dst + 4 * k, rgba, 4);
  });
  m_FiberColors->Modified();
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}

void mitk::FiberBundle::SetFiberOpacity(vtkDoubleArray* fa)
{
  if (m_FiberColors == nullptr || fa == nullptr)
    return;
  // The values are read as one flat list, one value per colour tuple, whatever their component
  // count. Tuples past the shorter of the two keep their alpha, and RGB is never touched.
  const vtkIdType n = std::min(m_FiberColors->GetNumberOfTuples(), fa->GetNumberOfTuples() * fa->GetNumberOfComponents());
  unsigned char* rgba = m_FiberColors->GetPointer(0);
  const double* values = fa->GetPointer(0);
  for (vtkIdType i = 0; i < n; ++i)
    rgba[4 * i + 3] = WrappedByte(values[i] * 255.0);
  m_FiberColors->Modified();
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}

void mitk::FiberBundle::ResetFiberOpacity()
{
  if (m_FiberColors == nullptr)
    return;
  unsigned char* rgba = m_FiberColors->GetPointer(0);
  const vtkIdType n = m_FiberColors->GetNumberOfTuples();
  // Only alpha is reset to opaque; RGB stays as the last colouring left it.
  for (vtkIdType i = 0; i < n; ++i)
    rgba[4 * i + 3] = 255;
  m_FiberColors->Modified();
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}
