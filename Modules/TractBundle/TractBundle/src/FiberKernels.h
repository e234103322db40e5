#pragma once
// Allocation-free, parallel loops over the polylines of a fiber data set.

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkType.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace TractBundleDetail
{
  using IdValue = vtkCellArray::ArrayType64::ValueType;

  // Cells of a poly data in VTK's cell order (verts, lines, polys, strips) as offsets and
  // connectivity. Fiber data sets hold only lines with 64-bit storage: then the arrays are used
  // in place; anything else is gathered once into owned vectors.
  class FiberLines
  {
  public:
    explicit FiberLines(vtkPolyData* polyData);

    vtkIdType NumberOfCells() const { return m_NumCells; }
    vtkIdType Size(vtkIdType cell) const { return static_cast<vtkIdType>(m_Offsets[cell + 1] - m_Offsets[cell]); }
    const IdValue* Ids(vtkIdType cell) const { return m_Connectivity + m_Offsets[cell]; }
    IdValue Begin(vtkIdType cell) const { return m_Offsets[cell]; }
    IdValue NumberOfIds() const { return m_NumCells > 0 ? m_Offsets[m_NumCells] : 0; }

  private:
    const IdValue* m_Offsets = nullptr;
    const IdValue* m_Connectivity = nullptr;
    vtkIdType m_NumCells = 0;
    std::vector<IdValue> m_OwnedOffsets;
    std::vector<IdValue> m_OwnedConnectivity;
  };

  // Coordinates of a point set as float or double triples.
  class PointCoords
  {
  public:
    explicit PointCoords(vtkPoints* points);
    vtkIdType Count() const { return m_Count; }
    bool Valid(IdValue id) const { return id >= 0 && id < m_Count; }
    void Get(IdValue id, double p[3]) const
    {
      if (m_Float)
      {
        const float* f = m_Float + 3 * id;
        p[0] = f[0]; p[1] = f[1]; p[2] = f[2];
      }
      else
      {
        const double* d = m_Double + 3 * id;
        p[0] = d[0]; p[1] = d[1]; p[2] = d[2];
      }
    }

  private:
    const float* m_Float = nullptr;
    const double* m_Double = nullptr;
    std::vector<double> m_Owned;
    vtkIdType m_Count = 0;
  };

  // Byte of a colour channel: trunc(v) saturated to 0..255, NaN gives 0.
  inline unsigned char SaturatedByte(double v)
  {
    if (!(v > 0.0))
      return 0;
    if (v >= 255.0)
      return 255;
    return static_cast<unsigned char>(v);
  }

  // Low 8 bits of trunc(v); values that no 64-bit integer holds (and NaN) give 0.
  inline unsigned char WrappedByte(double v)
  {
    if (!(std::fabs(v) < 9.0e18))
      return 0;
    return static_cast<unsigned char>(static_cast<std::int64_t>(v) & 0xFF);
  }

  // Lengths of all fibers as float sums of float-rounded double segment lengths, and the
  // bounds of all points of the point set.
  void ComputeLengthsAndBounds(const FiberLines& lines, const PointCoords& points, float* lengths,
                               double bounds[6]);

  // Orientation colour of every point referenced by a cell of at least two points.
  void ColorByOrientation(const FiberLines& lines, const PointCoords& points, unsigned char* rgba,
                          vtkIdType numTuples);

  // Sum of cell sizes.
  std::uint64_t CountCellPoints(vtkPolyData* polyData);

  // Parallel loops use OpenMP only above this many items.
  constexpr vtkIdType ParallelThreshold = 2048;
} // namespace TractBundleDetail
