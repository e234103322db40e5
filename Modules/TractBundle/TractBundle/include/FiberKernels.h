#pragma once
// The loops over the fibers of a poly data, one copy each: cell and point views, the kernel that
// copies a fiber's points and colours, fiber lengths and their statistics. Every loop of this
// library, of the fiber engine and of the fiber file services goes through these.
//
// Colours follow the points: the colour of a point is the colour tuple of its point id, whatever
// the order of the ids in the cells.

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkType.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace Orvek::Fiber
{
  using IdValue = vtkCellArray::ArrayType64::ValueType;
  using Id32 = vtkCellArray::ArrayType32::ValueType;

  // The point ids of one cell, read from 32-bit or 64-bit cell storage.
  class CellIds
  {
  public:
    CellIds(const Id32* ids32, const IdValue* ids64) : m_Ids32(ids32), m_Ids64(ids64) {}
    IdValue operator[](vtkIdType j) const { return m_Ids32 ? m_Ids32[j] : m_Ids64[j]; }

  private:
    const Id32* m_Ids32;
    const IdValue* m_Ids64;
  };

  // Read-only view of the cells of a poly data in VTK's cell order (verts, lines, polys, strips)
  // as offsets and connectivity. A fiber poly data holds only lines: then VTK's own arrays are read
  // in place, 32-bit or 64-bit; anything else is gathered once into owned 64-bit arrays.
  // The poly data must not change while the view is used. Safe for concurrent readers.
  class FiberLines
  {
  public:
    explicit FiberLines(vtkPolyData* polyData);

    vtkIdType NumberOfCells() const { return m_NumCells; }
    // Number of point ids of a cell.
    vtkIdType Size(vtkIdType cell) const { return static_cast<vtkIdType>(Offset(cell + 1) - Offset(cell)); }
    // Position of a cell's first id in the connectivity (the sum of the sizes of the cells before).
    IdValue Begin(vtkIdType cell) const { return Offset(cell); }
    CellIds Ids(vtkIdType cell) const
    {
      const IdValue b = Offset(cell);
      return m_Connectivity32 ? CellIds(m_Connectivity32 + b, nullptr) : CellIds(nullptr, m_Connectivity64 + b);
    }
    IdValue NumberOfIds() const { return m_NumCells > 0 ? Offset(m_NumCells) : 0; }

    // Calls body(offsets, connectivity) with the typed arrays (Id32 or IdValue pointers), so that
    // hot loops are compiled once per storage instead of testing it per id.
    template <typename Body>
    decltype(auto) Typed(Body&& body) const
    {
      if (m_Offsets32)
        return body(m_Offsets32, m_Connectivity32);
      return body(m_Offsets64, m_Connectivity64);
    }

  private:
    IdValue Offset(vtkIdType k) const { return m_Offsets32 ? m_Offsets32[k] : m_Offsets64[k]; }

    const Id32* m_Offsets32 = nullptr;
    const Id32* m_Connectivity32 = nullptr;
    const IdValue* m_Offsets64 = nullptr;
    const IdValue* m_Connectivity64 = nullptr;
    vtkIdType m_NumCells = 0;
    std::vector<IdValue> m_OwnedOffsets;
    std::vector<IdValue> m_OwnedConnectivity;
  };

  // Read-only view of the coordinates of a point set as float or double triples.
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
    // Calls body(coordinates) with the typed x, y, z array (float or double pointer).
    template <typename Body>
    decltype(auto) Typed(Body&& body) const
    {
      if (m_Float)
        return body(m_Float);
      return body(m_Double);
    }

    // The point of an id, or the origin for an id outside the point set.
    void GetOrZero(IdValue id, double p[3]) const
    {
      if (Valid(id))
        Get(id, p);
      else
        p[0] = p[1] = p[2] = 0.0;
    }

  private:
    const float* m_Float = nullptr;
    const double* m_Double = nullptr;
    std::vector<double> m_Owned;
    vtkIdType m_Count = 0;
  };

  // Read-only view of a colour array by point id. The first four components of a tuple are read;
  // missing components, missing tuples and a null array give zero bytes.
  class PointColors
  {
  public:
    explicit PointColors(vtkUnsignedCharArray* colors);
    bool Empty() const { return m_Data == nullptr; }
    void Get(IdValue id, unsigned char rgba[4]) const
    {
      std::uint32_t zero = 0;
      std::memcpy(rgba, &zero, 4);
      if (id < 0 || id >= m_Count)
        return;
      const unsigned char* t = m_Data + m_Components * id;
      if (m_Components == 4)
        std::memcpy(rgba, t, 4);
      else
        for (int c = 0; c < m_Used; ++c)
          rgba[c] = t[c];
    }
    // The colours of the ids first .. first + n - 1 into rgba[0 .. 4n), as Get gives them.
    void GetRun(IdValue first, vtkIdType n, unsigned char* rgba) const
    {
      if (m_Components == 4 && first >= 0 && first + n <= m_Count)
        std::memcpy(rgba, m_Data + 4 * first, 4 * static_cast<size_t>(n));
      else
        for (vtkIdType j = 0; j < n; ++j)
          Get(first + j, rgba + 4 * j);
    }

  private:
    const unsigned char* m_Data = nullptr;
    vtkIdType m_Count = 0;
    int m_Components = 0;
    int m_Used = 0;
  };

  // A list of cells, not cleared when made (every entry is written).
  struct CellList
  {
    explicit CellList(size_t n) : cells(new vtkIdType[n]), count(n) {}
    std::unique_ptr<vtkIdType[]> cells;
    size_t count;
  };

  // The fibers of a poly data with their colours.
  struct FiberSource
  {
    FiberSource(vtkPolyData* polyData, vtkUnsignedCharArray* colors);
    FiberLines lines;
    PointCoords coords;
    PointColors colors;
  };

  // The kernel behind every "copy a fiber" loop: calls visit(j, point, rgba) for the points
  // j = 0 .. n-1 of a cell, in cell order, with the point of the j-th id (the origin for an id
  // outside the point set) and that point id's colour (zero bytes without colours). No allocation.
  template <typename Visit>
  void VisitFiberPoints(const FiberSource& source, vtkIdType cell, Visit&& visit)
  {
    const vtkIdType n = source.lines.Size(cell);
    const CellIds ids = source.lines.Ids(cell);
    for (vtkIdType j = 0; j < n; ++j)
    {
      double p[3];
      source.coords.GetOrZero(ids[j], p);
      unsigned char rgba[4];
      source.colors.Get(ids[j], rgba);
      visit(j, static_cast<const double*>(p), static_cast<const unsigned char*>(rgba));
    }
  }

  // Copies the points of a cell as float triples to points[0 .. 3n) and, when colors is not null,
  // their colours to colors[0 .. 4n); returns n, the cell's size.
  vtkIdType CopyFiber(const FiberSource& source, vtkIdType cell, float* points, unsigned char* colors);

  // Appends cells of a source to VTK arrays: each cell becomes a new polyline over new points
  // (ids continue after the points already held) and, when colors is not null, the points'
  // colours are appended to it. Cells are appended in the order given.
  void AppendFibers(const FiberSource& source, const vtkIdType* cells, vtkIdType count, vtkCellArray* lines,
                    vtkPoints* points, vtkUnsignedCharArray* colors);

  // The ids first, first + 1, ... of a fiber stored in the library's own layout.
  struct ConsecutiveIds
  {
    IdValue first = 0;
    IdValue operator[](vtkIdType j) const { return first + j; }
  };

  // Length of a polyline of n point ids (a pointer or ConsecutiveIds) into count x y z triples:
  // the float sum of the double segment lengths, each rounded to float; 0 below two points.
  // Segments with an id outside the points add nothing.
  template <typename Ids, typename P>
  inline float PolylineLength(const Ids& ids, vtkIdType n, const P* coords, vtkIdType count)
  {
    float length = 0.0f;
    for (vtkIdType j = 1; j < n; ++j)
    {
      const auto a = ids[j - 1], b = ids[j];
      if (a < 0 || a >= count || b < 0 || b >= count)
        continue;
      const P* p = coords + 3 * a;
      const P* q = coords + 3 * b;
      const double dx = double(p[0]) - double(q[0]), dy = double(p[1]) - double(q[1]),
                   dz = double(p[2]) - double(q[2]);
      length += static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return length;
  }

  // The value when finite, else NaN (which no bound takes).
  template <typename P>
  inline P FiniteOrNaN(P v)
  {
    return std::isfinite(v) ? v : std::numeric_limits<P>::quiet_NaN();
  }

  // Widens lo/hi (per axis) by the x y z triples [from, to) of coords; NaN is never taken, nor,
  // with FiniteOnly, an infinite coordinate.
  template <bool FiniteOnly = false, typename P>
  inline void ExtendBounds(const P* coords, vtkIdType from, vtkIdType to, P lo[3], P hi[3])
  {
    // One variable per axis, so that the compiler keeps them in registers.
    P lx = lo[0], ly = lo[1], lz = lo[2];
    P hx = hi[0], hy = hi[1], hz = hi[2];
    for (vtkIdType k = from; k < to; ++k)
    {
      P x = coords[3 * k], y = coords[3 * k + 1], z = coords[3 * k + 2];
      if constexpr (FiniteOnly)
      {
        x = FiniteOrNaN(x);
        y = FiniteOrNaN(y);
        z = FiniteOrNaN(z);
      }
      lx = x < lx ? x : lx;
      hx = x > hx ? x : hx;
      ly = y < ly ? y : ly;
      hy = y > hy ? y : hy;
      lz = z < lz ? z : lz;
      hz = z > hz ? z : hz;
    }
    lo[0] = lx;
    lo[1] = ly;
    lo[2] = lz;
    hi[0] = hx;
    hi[1] = hy;
    hi[2] = hz;
  }

  // Length of one cell in millimetres (PolylineLength of its ids).
  float FiberLength(const FiberLines& lines, const PointCoords& points, vtkIdType cell);

  // Lengths of all cells (FiberLength, in parallel) into lengths[0 .. NumberOfCells()).
  void ComputeLengths(const FiberLines& lines, const PointCoords& points, float* lengths);

  // Bounds (xmin, xmax, ymin, ymax, zmin, zmax) of all points of a point set; (1, -1, ...) when
  // it has none.
  void ComputeBounds(const PointCoords& points, double bounds[6]);
  // The same over the finite coordinates only: a point at infinity or not a number (a damaged
  // file's) widens no axis where it is not finite; an axis without a finite coordinate gives
  // (1, -1).
  void ComputeFiniteBounds(const PointCoords& points, double bounds[6]);
  // Whether coordinate `axis` (0, 1 or 2) of every point is finite (true without points).
  bool CoordinateFinite(const PointCoords& points, int axis);

  struct LengthStatistics
  {
    float min = 0;
    float max = 0;
    float mean = 0;
    float median = 0;
    float stdev = 0;
  };

  // Statistics of the n finite values of a set of fiber lengths (a fiber with a point at infinity
  // or not a number, from a damaged file, has none and counts for nothing): mean = float sum in
  // the given order / n; then the lengths are sorted ascending in place (SortLengths: infinite
  // ones at the ends, NaN last); min and max are the first and last finite sorted value, median
  // the finite sorted value at n / 2 (the upper middle for an even n), stdev the square root of
  // the float sum over the finite sorted values of (mean - l)^2 / (n - 1) (0 for n < 2). All
  // zero without a finite length. scratch is grown to the count of lengths when smaller; the
  // form without it allocates its own.
  LengthStatistics ComputeLengthStatistics(std::vector<float>& lengths, std::vector<std::uint32_t>& scratch);
  LengthStatistics ComputeLengthStatistics(std::vector<float>& lengths);

  // Sorts lengths ascending in place, NaN last (in no particular order), -0 before +0; the same
  // order as std::sort by value otherwise. A radix sort on the float bits, using scratch (grown
  // to the count of lengths when smaller); from ParallelSortValues values on, on the work team
  // with keys of its own.
  void SortLengths(std::vector<float>& lengths, std::vector<std::uint32_t>& scratch);
  constexpr std::size_t ParallelSortValues = std::size_t(1) << 17;

  // Orientation colour of every point referenced by a cell of at least two points.
  void ColorByOrientation(const FiberLines& lines, const PointCoords& points, unsigned char* rgba,
                          vtkIdType numTuples);

  // The same colours for one fiber of n consecutive float points (x y z) into rgba[0 .. 4n);
  // nothing below two points. scratch holds at least 3 (n + 1) doubles.
  void ColorFiberByOrientation(const float* points, vtkIdType n, unsigned char* rgba, double* scratch);

  // What a reader measures of the fibers it converts, so that the bundle's statistics pass need
  // not walk them again (FiberBundle::ReplaceMeasuredFibers): each fiber's length (PolylineLength),
  // the bounds of the points (ExtendBounds, per team slot) and, when asked, the orientation colours
  // (ColorFiberByOrientation; zero bytes for fibers below two points), the same bits by the lane
  // code of FiberMeasureLanes.h. Fibers are float points in the library's layout (fiber k's points
  // follow those of fiber k - 1). Measure may run concurrently for different fibers on different
  // slots; it allocates only to grow a slot's scratch for a longer fiber than before.
  class FiberMeasures
  {
  public:
    FiberMeasures(unsigned int teamSlots, bool orientationColors);

    bool OrientationColors() const { return m_OrientationColors; }
    // Room for the lengths of `fibers` fibers; those measured stay. Not during Measure.
    void Resize(size_t fibers) { m_Lengths.resize(fibers); }
    // Fiber `fiber` of n points from point `first` on, in points (x y z) and, when colouring,
    // rgba (4 per point).
    void Measure(unsigned int slot, size_t fiber, IdValue first, vtkIdType n, const float* points, unsigned char* rgba);
    // Fibers fiber .. fiber + count - 1 as Measure measures them one by one: fiber + k has the
    // points starts[k] .. starts[k + 1] - 1. Faster than one by one: fibers side by side.
    void MeasureRun(unsigned int slot, size_t fiber, const IdValue* starts, size_t count, const float* points,
                    unsigned char* rgba);
    // Bounds as ComputeBounds gives them for a point set of numPoints points, all measured.
    void Bounds(size_t numPoints, double bounds[6]) const;
    // The lengths, one per fiber, for the hand-off.
    std::vector<float>&& TakeLengths() { return std::move(m_Lengths); }

  private:
    struct alignas(64) Slot
    {
      float lo[3];
      float hi[3];
      std::vector<double> scratch;
    };
    std::vector<Slot> m_Slots;
    std::vector<float> m_Lengths;
    bool m_OrientationColors;
  };

  // Where CopyMeasuredFibers writes, in the library's layout: float points (x y z), when not null
  // their colours (4 per point), and when not null the connectivity 0, 1, 2, ... of the points.
  struct FiberTarget
  {
    float* points = nullptr;
    unsigned char* colors = nullptr;
    Id32* ids = nullptr;
  };

  // Copies the cells cells[0 .. count) of a source to the target on the work team, each measured
  // while it is written: cells[k] becomes fiber firstFiber + k of `measures`, its points (as
  // CopyFiber gives them) and their colours go to point starts[k] on, and starts[k + 1] - starts[k]
  // must be its size; the ids, when asked, are the point numbers. Colours by orientation, when
  // `measures` makes them, go to target.colors. An item of the team is the fibers that start in
  // one run of target points whose colours fill a huge page, so the target is best left untouched
  // before: each page is then first touched by one thread, as it is written (a page that several
  // threads fault at once is cleared by each). No allocation beyond a slot's scratch for a longer
  // fiber than before.
  void CopyMeasuredFibers(const FiberSource& source, const vtkIdType* cells, std::size_t count,
                          const IdValue* starts, std::size_t firstFiber, const FiberTarget& target,
                          FiberMeasures& measures);

  // Sum of cell sizes.
  std::uint64_t CountCellPoints(vtkPolyData* polyData);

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

  // Calls body(offsets, connectivity, coordinates) with typed pointers for the storage at hand.
  template <typename Body>
  decltype(auto) WithTypedFibers(const FiberLines& lines, const PointCoords& points, Body&& body)
  {
    return lines.Typed([&](const auto* offsets, const auto* connectivity) {
      return points.Typed([&](const auto* coords) { return body(offsets, connectivity, coords); });
    });
  }

  // Items of the parallel loops on the work team: fibers, and points, per item (a loop over at
  // most one item runs on the caller alone).
  constexpr std::size_t FiberBlock = 1024;
  constexpr std::size_t PointBlock = std::size_t(1) << 17;
} // namespace Orvek::Fiber
