/*
 * Wraps a poly data's cells, points and colours as raw offset, connectivity, coordinate and byte
 * pointers, and runs per-fiber loops over them: copying fibers into other arrays, fiber lengths,
 * point bounds, length statistics, orientation colours and connectivity counts. FiberLines and
 * PointCoords point straight into the toolkit arrays when their layout allows and otherwise gather
 * copies they own, so the source poly data must outlive them and stay unchanged while they are
 * used. FiberSource bundles the three views for CopyFiber and AppendFibers. The length and colour
 * loops dispatch through WithTypedFibers on the stored id and coordinate types and run in parallel
 * above ParallelThreshold cells.
 */
#include "FiberKernels.h"

#include <parallel/algorithm>

#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <type_traits>
#include <limits>

namespace Orvek::Fiber
{
  FiberLines::FiberLines(vtkPolyData* polyData)
  {
    if (!polyData)
    {
      // A single zero offset gives zero cells while the offsets pointer stays valid for Size and
      // NumberOfIds.
      m_OwnedOffsets.assign(1, 0);
      m_Offsets64 = m_OwnedOffsets.data();
      return;
    }
    vtkCellArray* arrays[4] = {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(),
                               polyData->GetStrips()};
    vtkCellArray* lines = arrays[1];
    // Any vertex, polygon or strip cell forces the gathered path, so cell numbering then runs over
    // all four arrays in the toolkit's order.
    bool onlyLines = true;
    for (int k : {0, 2, 3})
      if (arrays[k] && arrays[k]->GetNumberOfCells() > 0)
        onlyLines = false;

    if (onlyLines && lines && lines->GetNumberOfCells() > 0)
    {
      m_NumCells = lines->GetNumberOfCells();
      // The lines' own offsets and connectivity are used in place in whichever of 32-bit or 64-bit
      // storage they have; only that pair of pointers is set.
      if (lines->IsStorage64Bit())
      {
        m_Offsets64 = lines->GetOffsetsArray64()->GetPointer(0);
        m_Connectivity64 = lines->GetConnectivityArray64()->GetPointer(0);
      }
      else
      {
        m_Offsets32 = lines->GetOffsetsArray32()->GetPointer(0);
        m_Connectivity32 = lines->GetConnectivityArray32()->GetPointer(0);
      }
      return;
    }

    // Every cell of every non-empty array is copied in order into owned 64-bit vectors; offsets
    // start at 0 and each cell appends its end, e.g. a vertex of 1 point then a line of 3 points
    // give offsets {0, 1, 4}.
    m_OwnedOffsets.push_back(0);
    for (vtkCellArray* cells : arrays)
    {
      if (!cells || cells->GetNumberOfCells() == 0)
        continue;
      auto it = vtk::TakeSmartPointer(cells->NewIterator());
      for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell())
      {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        m_OwnedConnectivity.insert(m_OwnedConnectivity.end(), ids, ids + n);
        m_OwnedOffsets.push_back(static_cast<IdValue>(m_OwnedConnectivity.size()));
      }
    }
    // One offset more than cells; when every array is empty this yields zero cells with offsets
    // {0}.
    m_NumCells = static_cast<vtkIdType>(m_OwnedOffsets.size()) - 1;
    // The pointers are taken only after all push_backs, so no later reallocation can leave them
    // dangling.
    m_Offsets64 = m_OwnedOffsets.data();
    m_Connectivity64 = m_OwnedConnectivity.data();
  }

  // Float and double coordinate arrays are read in place; any other type is converted once into an
  // owned double copy through GetTuple. Null points or null data leave Count at zero and both
  // pointers null.
  PointCoords::PointCoords(vtkPoints* points)
  {
    if (!points || !points->GetData())
      return;
    vtkDataArray* data = points->GetData();
    m_Count = points->GetNumberOfPoints();
    if (auto* f = vtkFloatArray::SafeDownCast(data))
      m_Float = f->GetPointer(0);
    else if (auto* d = vtkDoubleArray::SafeDownCast(data))
      m_Double = d->GetPointer(0);
    else
    {
      m_Owned.resize(3 * static_cast<size_t>(m_Count));
      for (vtkIdType i = 0; i < m_Count; ++i)
        data->GetTuple(i, &m_Owned[3 * static_cast<size_t>(i)]);
      m_Double = m_Owned.data();
    }
  }

  // An empty array or one with no components leaves the view empty; otherwise the bytes are used
  // in place.
  PointColors::PointColors(vtkUnsignedCharArray* colors)
  {
    if (!colors || colors->GetNumberOfTuples() == 0 || colors->GetNumberOfComponents() < 1)
      return;
    m_Data = colors->GetPointer(0);
    m_Count = colors->GetNumberOfTuples();
    m_Components = colors->GetNumberOfComponents();
    // At most four components are used per tuple, e.g. an RGB array gives 3 and a five-component
    // array gives 4.
    m_Used = m_Components < 4 ? m_Components : 4;
  }

  // The coordinate view comes from the same poly data and is empty when it is null; colors may be
  // null.
  FiberSource::FiberSource(vtkPolyData* polyData, vtkUnsignedCharArray* colors)
    : lines(polyData), coords(polyData ? polyData->GetPoints() : nullptr), colors(colors)
  {
  }

  // Writes each point VisitFiberPoints reports as a float triple at points + 3j and, when colors
  // is given, its four colour bytes at colors + 4j; both buffers need room for Size(cell) points,
  // which is also the return value.
  vtkIdType CopyFiber(const FiberSource& source, vtkIdType cell, float* points, unsigned char* colors)
  {
    VisitFiberPoints(source, cell, [points, colors](vtkIdType j, const double* p, const unsigned char* rgba) {
      float* q = points + 3 * j;
      q[0] = static_cast<float>(p[0]);
      q[1] = static_cast<float>(p[1]);
      q[2] = static_cast<float>(p[2]);
      if (colors)
        std::memcpy(colors + 4 * j, rgba, 4);
    });
    return source.lines.Size(cell);
  }

  // Appends the listed cells of source as new polylines whose points follow the existing points
  // with consecutive ids; colours, when given, grow by the same number of RGBA tuples. A
  // nonpositive count or missing lines or points does nothing.
  void AppendFibers(const FiberSource& source, const vtkIdType* cells, vtkIdType count, vtkCellArray* lines,
                    vtkPoints* points, vtkUnsignedCharArray* colors)
  {
    if (count <= 0 || !lines || !points)
      return;
    vtkIdType added = 0;
    // The total point count is summed first so the point and colour arrays are sized once and raw
    // pointers into them stay valid through the loop.
    for (vtkIdType k = 0; k < count; ++k)
      added += source.lines.Size(cells[k]);
    const vtkIdType firstPoint = points->GetNumberOfPoints();
    points->Resize(firstPoint + added);
    points->SetNumberOfPoints(firstPoint + added);
    vtkIdType firstColor = 0;
    if (colors)
    {
      // CopyFiber writes four bytes per point, so the colour array is made four-component.
      if (colors->GetNumberOfComponents() != 4)
        colors->SetNumberOfComponents(4);
      firstColor = colors->GetNumberOfTuples();
      colors->SetNumberOfTuples(firstColor + added);
    }
    // Float points are written in place; other point types through a float block per fiber.
    auto* floatData = vtkFloatArray::SafeDownCast(points->GetData());
    std::vector<float> block;
    vtkIdType next = firstPoint;
    for (vtkIdType k = 0; k < count; ++k)
    {
      const vtkIdType n = source.lines.Size(cells[k]);
      float* dst = nullptr;
      if (floatData)
        dst = floatData->GetPointer(0) + 3 * next;
      else
      {
        block.resize(3 * static_cast<size_t>(n));
        dst = block.data();
      }
      // Colour tuples are counted from the colour array's own old end, e.g. with 100 points and 90
      // colour tuples the first new point (id 100) gets tuple 90.
      unsigned char* rgba = colors ? colors->GetPointer(0) + 4 * (firstColor + next - firstPoint) : nullptr;
      CopyFiber(source, cells[k], dst, rgba);
      // Non-float point arrays get the block copied through SetPoint, which converts to the stored
      // type.
      if (!floatData)
        for (vtkIdType j = 0; j < n; ++j)
          points->SetPoint(next + j, block[3 * j], block[3 * j + 1], block[3 * j + 2]);
      // Each new cell references the just-written ids next to next + n - 1.
      lines->InsertNextCell(n);
      for (vtkIdType j = 0; j < n; ++j)
        lines->InsertCellPoint(next + j);
      next += n;
    }
    // The arrays were written through raw pointers, so they are marked modified by hand.
    points->Modified();
    if (colors)
      colors->Modified();
  }

  namespace
  {
    // Length of one cell from its typed offsets and connectivity; the point count is handed on to
    // PolylineLength with the coordinates.
    template <typename O, typename C, typename P>
    inline float TypedLength(const O* offsets, const C* conn, const P* coords, vtkIdType count, vtkIdType cell)
    {
      return PolylineLength(conn + offsets[cell], static_cast<vtkIdType>(offsets[cell + 1] - offsets[cell]), coords,
                            count);
    }
  } // namespace

  // Same per-cell length as ComputeLengths, for a single cell.
  float FiberLength(const FiberLines& lines, const PointCoords& points, vtkIdType cell)
  {
    return WithTypedFibers(lines, points, [&](const auto* offsets, const auto* conn, const auto* coords) {
      return TypedLength(offsets, conn, coords, points.Count(), cell);
    });
  }

  // lengths needs NumberOfCells entries; cells are independent, so they are split in dynamic
  // chunks of 4096 over threads.
  void ComputeLengths(const FiberLines& lines, const PointCoords& points, float* lengths)
  {
    const vtkIdType numCells = lines.NumberOfCells();
    const vtkIdType count = points.Count();
    WithTypedFibers(lines, points, [&](const auto* offsets, const auto* conn, const auto* coords) {
#pragma omp parallel for schedule(dynamic, 4096) if (numCells > ParallelThreshold)
      for (vtkIdType i = 0; i < numCells; ++i)
        lengths[i] = TypedLength(offsets, conn, coords, count, i);
    });
  }

  // Each axis starts inverted (min 1, max -1), which is what an empty point set returns. Otherwise
  // extremes are found in the coordinate type over blocks of 65536 points, parallel only above 8
  // blocks (more than 524288 points), each thread merging its own extremes in a named critical
  // section.
  void ComputeBounds(const PointCoords& points, double bounds[6])
  {
    const vtkIdType numPoints = points.Count();
    for (int c = 0; c < 3; ++c)
    {
      bounds[2 * c] = 1.0;
      bounds[2 * c + 1] = -1.0;
    }
    if (numPoints == 0)
      return;
    points.Typed([&](const auto* coords) {
      using P = std::remove_const_t<std::remove_pointer_t<decltype(coords)>>;
      constexpr P Max = std::numeric_limits<P>::max();
      P lo[3] = {Max, Max, Max};
      // -max is the lowest finite value for both float and double.
      P hi[3] = {-Max, -Max, -Max};
      constexpr vtkIdType Block = vtkIdType(1) << 16;
      // Rounded-up block count, e.g. 200000 points give 4 blocks and run serially.
      const vtkIdType blocks = (numPoints + Block - 1) / Block;
#pragma omp parallel if (blocks > 8)
      {
        P tlo[3] = {lo[0], lo[1], lo[2]};
        P thi[3] = {hi[0], hi[1], hi[2]};
#pragma omp for schedule(dynamic, 8) nowait
        for (vtkIdType b = 0; b < blocks; ++b)
        {
          ExtendBounds(coords, b * Block, std::min(numPoints, (b + 1) * Block), tlo, thi);
        }
#pragma omp critical(TractBundleBounds)
        for (int c = 0; c < 3; ++c)
        {
          lo[c] = tlo[c] < lo[c] ? tlo[c] : lo[c];
          hi[c] = thi[c] > hi[c] ? thi[c] : hi[c];
        }
      }
      for (int c = 0; c < 3; ++c)
      {
        bounds[2 * c] = static_cast<double>(lo[c]);
        bounds[2 * c + 1] = static_cast<double>(hi[c]);
      }
    });
  }

  // Sorts the caller's vector in place. The comparator treats NaN as greater than every number, so
  // NaNs collect at the end and min stays the smallest number.
  LengthStatistics ComputeLengthStatistics(std::vector<float>& lengths)
  {
    LengthStatistics s;
    const size_t n = lengths.size();
    if (n == 0)
      return s;
    float sum = 0;
    for (float l : lengths)
      sum += l;
    s.mean = sum / static_cast<float>(n);
    auto less = [](float a, float b) {
      if (std::isnan(a))
        return false;
      if (std::isnan(b))
        return true;
      return a < b;
    };
    // Parallel sort only above 100000 lengths.
    if (n > 100000)
      __gnu_parallel::sort(lengths.begin(), lengths.end(), less);
    else
      std::sort(lengths.begin(), lengths.end(), less);
    s.min = lengths.front();
    s.max = lengths.back();
    float squares = 0;
    for (float l : lengths)
      squares += (s.mean - l) * (s.mean - l);
    // Sample deviation with n - 1; a single length gives 0.
    s.stdev = n < 2 ? 0.0f : std::sqrt(squares / static_cast<float>(n - 1));
    // Upper median for even counts, e.g. 4 sorted lengths give index 2.
    s.median = lengths[n / 2];
    return s;
  }

  // Colours every in-range point of each cell of at least two points by its absolute unit
  // direction scaled to 255, e.g. a fiber along x gives (255, 0, 0, 255); rgba needs 4 bytes for
  // each of numTuples ids.
  void ColorByOrientation(const FiberLines& lines, const PointCoords& points, unsigned char* rgba,
                          vtkIdType numTuples)
  {
    const vtkIdType numCells = lines.NumberOfCells();
    const vtkIdType count = points.Count();
    WithTypedFibers(lines, points, [&](const auto* offsets, const auto* conn, const auto* coords) {
#pragma omp parallel for schedule(dynamic, 4096) if (numCells > ParallelThreshold)
      for (vtkIdType i = 0; i < numCells; ++i)
      {
        const auto* ids = conn + offsets[i];
        const vtkIdType n = static_cast<vtkIdType>(offsets[i + 1] - offsets[i]);
        if (n < 2)
          continue;
        for (vtkIdType j = 0; j < n; ++j)
        {
          const IdValue id = ids[j];
          if (id < 0 || id >= numTuples)
            continue;
          // Interior points use the difference of their two neighbours; the first point uses
          // itself and the second, the last uses itself and the one before. The sign drops out in
          // fabs.
          const IdValue from = j == 0 ? ids[0] : (j == n - 1 ? ids[n - 1] : ids[j - 1]);
          const IdValue to = j == 0 ? ids[1] : (j == n - 1 ? ids[n - 2] : ids[j + 1]);
          double d[3] = {0.0, 0.0, 0.0};
          // Out-of-range neighbours or a zero-length direction leave d zero, giving opaque black.
          if (from >= 0 && from < count && to >= 0 && to < count)
          {
            const auto* a = coords + 3 * from;
            const auto* b = coords + 3 * to;
            d[0] = double(a[0]) - double(b[0]);
            d[1] = double(a[1]) - double(b[1]);
            d[2] = double(a[2]) - double(b[2]);
            const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (norm != 0.0)
            {
              d[0] /= norm;
              d[1] /= norm;
              d[2] /= norm;
            }
          }
          unsigned char* c = rgba + 4 * id;
          c[0] = SaturatedByte(std::fabs(d[0]) * 255.0);
          c[1] = SaturatedByte(std::fabs(d[1]) * 255.0);
          c[2] = SaturatedByte(std::fabs(d[2]) * 255.0);
          c[3] = 255;
        }
      }
    });
  }

  // Sum of connectivity entries over all four cell arrays, so a point referenced by several cells
  // counts each time; a null poly data gives 0.
  std::uint64_t CountCellPoints(vtkPolyData* polyData)
  {
    if (!polyData)
      return 0;
    std::uint64_t sum = 0;
    for (vtkCellArray* cells : {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(),
                                polyData->GetStrips()})
      if (cells)
        sum += static_cast<std::uint64_t>(cells->GetNumberOfConnectivityIds());
    return sum;
  }
} // namespace Orvek::Fiber
