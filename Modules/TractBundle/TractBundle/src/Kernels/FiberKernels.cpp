#include "FiberKernels.h"

#include "OrientationColors.h"

#include <OrvekWorkTeam.h>

#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Orvek::Fiber
{
  FiberLines::FiberLines(vtkPolyData* polyData)
  {
    if (!polyData)
    {
      m_OwnedOffsets.assign(1, 0);
      m_Offsets64 = m_OwnedOffsets.data();
      return;
    }
    vtkCellArray* arrays[4] = {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(),
                               polyData->GetStrips()};
    vtkCellArray* lines = arrays[1];
    bool onlyLines = true;
    for (int k : {0, 2, 3})
      if (arrays[k] && arrays[k]->GetNumberOfCells() > 0)
        onlyLines = false;

    if (onlyLines && lines && lines->GetNumberOfCells() > 0)
    {
      m_NumCells = lines->GetNumberOfCells();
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
    m_NumCells = static_cast<vtkIdType>(m_OwnedOffsets.size()) - 1;
    m_Offsets64 = m_OwnedOffsets.data();
    m_Connectivity64 = m_OwnedConnectivity.data();
  }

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

  PointColors::PointColors(vtkUnsignedCharArray* colors)
  {
    if (!colors || colors->GetNumberOfTuples() == 0 || colors->GetNumberOfComponents() < 1)
      return;
    m_Data = colors->GetPointer(0);
    m_Count = colors->GetNumberOfTuples();
    m_Components = colors->GetNumberOfComponents();
    m_Used = m_Components < 4 ? m_Components : 4;
  }

  FiberSource::FiberSource(vtkPolyData* polyData, vtkUnsignedCharArray* colors)
    : lines(polyData), coords(polyData ? polyData->GetPoints() : nullptr), colors(colors)
  {
  }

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

  void AppendFibers(const FiberSource& source, const vtkIdType* cells, vtkIdType count, vtkCellArray* lines,
                    vtkPoints* points, vtkUnsignedCharArray* colors)
  {
    if (count <= 0 || !lines || !points)
      return;
    // Fiber k's points go to firstPoint + starts[k].
    std::vector<vtkIdType> starts(static_cast<size_t>(count) + 1);
    starts[0] = 0;
    for (vtkIdType k = 0; k < count; ++k)
      starts[static_cast<size_t>(k) + 1] = starts[static_cast<size_t>(k)] + source.lines.Size(cells[k]);
    const vtkIdType added = starts[static_cast<size_t>(count)];
    const vtkIdType firstPoint = points->GetNumberOfPoints();
    points->Resize(firstPoint + added);
    points->SetNumberOfPoints(firstPoint + added);
    vtkIdType firstColor = 0;
    if (colors)
    {
      if (colors->GetNumberOfComponents() != 4)
        colors->SetNumberOfComponents(4);
      firstColor = colors->GetNumberOfTuples();
      // SetNumberOfTuples alone drops the tuples already there when it needs more room.
      colors->Resize(firstColor + added);
      colors->SetNumberOfTuples(firstColor + added);
    }
    auto* floatData = vtkFloatArray::SafeDownCast(points->GetData());
    unsigned char* rgba = colors ? colors->GetPointer(0) + 4 * firstColor : nullptr;

    if (floatData && lines->IsStorage64Bit())
    {
      // Float points, 64-bit cells: everything written in place, the fibers in parallel.
      auto* offsets = lines->GetOffsetsArray64();
      auto* connectivity = lines->GetConnectivityArray64();
      const vtkIdType oldCells = lines->GetNumberOfCells();
      const vtkIdType oldIds = connectivity->GetNumberOfValues();
      offsets->SetNumberOfValues(oldCells + 1 + count);
      connectivity->SetNumberOfValues(oldIds + added);
      auto* o = offsets->GetPointer(0) + oldCells + 1;
      auto* c = connectivity->GetPointer(0) + oldIds;
      float* dst = floatData->GetPointer(0) + 3 * firstPoint;
      RunBlocks(static_cast<size_t>(count), 1024, [&](size_t begin, size_t end, unsigned int) {
        for (size_t k = begin; k < end; ++k)
        {
          const vtkIdType at = starts[k];
          const vtkIdType n = starts[k + 1] - at;
          CopyFiber(source, cells[k], dst + 3 * at, rgba ? rgba + 4 * at : nullptr);
          for (vtkIdType j = 0; j < n; ++j)
            c[at + j] = firstPoint + at + j;
          o[k] = oldIds + at + n;
        }
      });
      lines->Modified();
    }
    else
    {
      // Other point types through a float block per fiber.
      std::vector<float> block;
      for (vtkIdType k = 0; k < count; ++k)
      {
        const vtkIdType at = starts[static_cast<size_t>(k)];
        const vtkIdType n = starts[static_cast<size_t>(k) + 1] - at;
        float* q = nullptr;
        if (floatData)
          q = floatData->GetPointer(0) + 3 * (firstPoint + at);
        else
        {
          block.resize(3 * static_cast<size_t>(n));
          q = block.data();
        }
        CopyFiber(source, cells[k], q, rgba ? rgba + 4 * at : nullptr);
        if (!floatData)
          for (vtkIdType j = 0; j < n; ++j)
            points->SetPoint(firstPoint + at + j, block[3 * j], block[3 * j + 1], block[3 * j + 2]);
        lines->InsertNextCell(n);
        for (vtkIdType j = 0; j < n; ++j)
          lines->InsertCellPoint(firstPoint + at + j);
      }
    }
    points->Modified();
    if (colors)
      colors->Modified();
  }

  namespace
  {
    // Length of one cell: its ids walked by the shared polyline kernel.
    template <typename O, typename C, typename P>
    inline float TypedLength(const O* offsets, const C* conn, const P* coords, vtkIdType count, vtkIdType cell)
    {
      return PolylineLength(conn + offsets[cell], static_cast<vtkIdType>(offsets[cell + 1] - offsets[cell]), coords,
                            count);
    }
  } // namespace

  float FiberLength(const FiberLines& lines, const PointCoords& points, vtkIdType cell)
  {
    return WithTypedFibers(lines, points, [&](const auto* offsets, const auto* conn, const auto* coords) {
      return TypedLength(offsets, conn, coords, points.Count(), cell);
    });
  }

  void ComputeLengths(const FiberLines& lines, const PointCoords& points, float* lengths)
  {
    const vtkIdType numCells = lines.NumberOfCells();
    const vtkIdType count = points.Count();
    WithTypedFibers(lines, points, [&](const auto* offsets, const auto* conn, const auto* coords) {
      RunBlocks(static_cast<size_t>(numCells), 4096, [&](size_t begin, size_t end, unsigned int) {
        for (vtkIdType i = static_cast<vtkIdType>(begin); i < static_cast<vtkIdType>(end); ++i)
          lengths[i] = TypedLength(offsets, conn, coords, count, i);
      });
    });
  }

  namespace
  {
    // Bounds of the points one thread saw.
    template <typename P>
    struct SlotBounds
    {
      P lo[3] = {std::numeric_limits<P>::max(), std::numeric_limits<P>::max(), std::numeric_limits<P>::max()};
      P hi[3] = {-std::numeric_limits<P>::max(), -std::numeric_limits<P>::max(), -std::numeric_limits<P>::max()};
    };
  } // namespace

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
      P hi[3] = {-Max, -Max, -Max};
      // Per slot, then joined: minima and maxima do not depend on the order.
      std::vector<SlotBounds<P>> slots(WorkTeam::Instance().Slots());
      RunBlocks(static_cast<size_t>(numPoints), size_t(1) << 19, [&](size_t begin, size_t end, unsigned int slot) {
        ExtendBounds(coords, static_cast<vtkIdType>(begin), static_cast<vtkIdType>(end), slots[slot].lo, slots[slot].hi);
      });
      for (const SlotBounds<P>& b : slots)
        for (int c = 0; c < 3; ++c)
        {
          lo[c] = b.lo[c] < lo[c] ? b.lo[c] : lo[c];
          hi[c] = b.hi[c] > hi[c] ? b.hi[c] : hi[c];
        }
      for (int c = 0; c < 3; ++c)
      {
        bounds[2 * c] = static_cast<double>(lo[c]);
        bounds[2 * c + 1] = static_cast<double>(hi[c]);
      }
    });
  }

  namespace
  {
    // Keys that order floats other than NaN as unsigned integers: -inf < ... < -0 < +0 < ... < +inf.
    inline std::uint32_t SortKey(float value)
    {
      std::uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    }

    inline float FromSortKey(std::uint32_t key)
    {
      const std::uint32_t bits = (key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key;
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }

    // Stable least-significant-byte radix sort of n floats that are not NaN, passing between the
    // floats and their keys in scratch; bytes that all keys share are skipped.
    void RadixSortNumbers(float* values, std::size_t n, std::uint32_t* scratch)
    {
      std::size_t counts[4][256] = {};
      for (std::size_t i = 0; i < n; ++i)
      {
        const std::uint32_t key = SortKey(values[i]);
        for (int b = 0; b < 4; ++b)
          ++counts[b][(key >> (8 * b)) & 0xFFu];
      }
      const std::uint32_t anyKey = SortKey(values[0]);
      bool inKeys = false; // where the data is: values (as floats) or scratch (as keys)
      for (int b = 0; b < 4; ++b)
      {
        std::size_t* count = counts[b];
        const int shift = 8 * b;
        if (count[(anyKey >> shift) & 0xFFu] == n)
          continue;
        std::size_t start = 0;
        for (int d = 0; d < 256; ++d)
        {
          const std::size_t c = count[d];
          count[d] = start;
          start += c;
        }
        if (inKeys)
          for (std::size_t i = 0; i < n; ++i)
          {
            const std::uint32_t key = scratch[i];
            values[count[(key >> shift) & 0xFFu]++] = FromSortKey(key);
          }
        else
          for (std::size_t i = 0; i < n; ++i)
          {
            const std::uint32_t key = SortKey(values[i]);
            scratch[count[(key >> shift) & 0xFFu]++] = key;
          }
        inKeys = !inKeys;
      }
      if (inKeys)
        for (std::size_t i = 0; i < n; ++i)
          values[i] = FromSortKey(scratch[i]);
    }
  } // namespace

  void SortLengths(std::vector<float>& lengths, std::vector<std::uint32_t>& scratch)
  {
    const auto numbers = std::partition(lengths.begin(), lengths.end(), [](float l) { return !std::isnan(l); });
    const auto n = static_cast<std::size_t>(numbers - lengths.begin());
    if (n < 2)
      return;
    // Few values: the counting passes would cost more than a comparison sort in the same order.
    if (n < 256)
    {
      std::sort(lengths.begin(), numbers, [](float a, float b) { return SortKey(a) < SortKey(b); });
      return;
    }
    if (scratch.size() < n)
      scratch.resize(n);
    RadixSortNumbers(lengths.data(), n, scratch.data());
  }

  LengthStatistics ComputeLengthStatistics(std::vector<float>& lengths, std::vector<std::uint32_t>& scratch)
  {
    LengthStatistics s;
    const size_t n = lengths.size();
    if (n == 0)
      return s;
    float sum = 0;
    for (float l : lengths)
      sum += l;
    s.mean = sum / static_cast<float>(n);
    // One thread: a shared machine may not grant the others.
    SortLengths(lengths, scratch);
    s.min = lengths.front();
    s.max = lengths.back();
    float squares = 0;
    for (float l : lengths)
      squares += (s.mean - l) * (s.mean - l);
    s.stdev = n < 2 ? 0.0f : std::sqrt(squares / static_cast<float>(n - 1));
    s.median = lengths[n / 2];
    return s;
  }

  LengthStatistics ComputeLengthStatistics(std::vector<float>& lengths)
  {
    std::vector<std::uint32_t> scratch;
    return ComputeLengthStatistics(lengths, scratch);
  }

  namespace
  {
    // The direction of each point of one fiber (neighbour to neighbour, end to its neighbour; zero
    // when one of them is missing) into d: x, y and z each n + 1 doubles apart.
    template <typename Ids, typename P>
    void OrientationDirections(const Ids& ids, vtkIdType n, const P* coords, vtkIdType count, double* d)
    {
      const vtkIdType stride = n + 1;
      double* dx = d;
      double* dy = d + stride;
      double* dz = d + 2 * stride;
      for (vtkIdType j = 0; j < n; ++j)
      {
        const auto from = j == 0 ? ids[0] : (j == n - 1 ? ids[n - 1] : ids[j - 1]);
        const auto to = j == 0 ? ids[1] : (j == n - 1 ? ids[n - 2] : ids[j + 1]);
        dx[j] = dy[j] = dz[j] = 0.0;
        if (from >= 0 && from < count && to >= 0 && to < count)
        {
          const P* a = coords + 3 * from;
          const P* b = coords + 3 * to;
          dx[j] = double(a[0]) - double(b[0]);
          dy[j] = double(a[1]) - double(b[1]);
          dz[j] = double(a[2]) - double(b[2]);
        }
      }
    }

    // The colours of the n points whose directions d holds (as OrientationDirections leaves them).
    void OrientationColors(const double* d, vtkIdType n, unsigned char* rgba)
    {
      OrientationColorsOfDirections(BestLaneIsa(), d, d + n + 1, d + 2 * (n + 1), n, rgba);
    }
  } // namespace

  void ColorByOrientation(const FiberLines& lines, const PointCoords& points, unsigned char* rgba,
                          vtkIdType numTuples)
  {
    const vtkIdType numCells = lines.NumberOfCells();
    const vtkIdType count = points.Count();
    std::vector<std::vector<double>> scratches(WorkTeam::Instance().Slots()); // per slot
    WithTypedFibers(lines, points, [&](const auto* offsets, const auto* conn, const auto* coords) {
      RunBlocks(static_cast<size_t>(numCells), 4096, [&](size_t begin, size_t end, unsigned int slot) {
        std::vector<double>& scratch = scratches[slot];
        for (vtkIdType i = static_cast<vtkIdType>(begin); i < static_cast<vtkIdType>(end); ++i)
        {
          const vtkIdType n = static_cast<vtkIdType>(offsets[i + 1] - offsets[i]);
          if (n < 2)
            continue;
          // The directions, then the colours in order (4 bytes per point), then to their ids.
          const size_t directions = 3 * static_cast<size_t>(n + 1);
          if (scratch.size() < directions + static_cast<size_t>(n + 1) / 2 + 1)
            scratch.resize(directions + static_cast<size_t>(n + 1) / 2 + 1);
          const auto* ids = conn + offsets[i];
          auto* colors = reinterpret_cast<unsigned char*>(scratch.data() + directions);
          OrientationDirections(ids, n, coords, count, scratch.data());
          OrientationColors(scratch.data(), n, colors);
          for (vtkIdType j = 0; j < n; ++j)
            if (ids[j] >= 0 && ids[j] < numTuples)
              std::memcpy(rgba + 4 * ids[j], colors + 4 * j, 4);
        }
      });
    });
  }

  void ColorFiberByOrientation(const float* points, vtkIdType n, unsigned char* rgba, double* scratch)
  {
    if (n < 2)
      return;
    OrientationDirections(ConsecutiveIds{}, n, points, n, scratch);
    OrientationColors(scratch, n, rgba);
  }

  FiberMeasures::FiberMeasures(unsigned int teamSlots, bool orientationColors)
    : m_Slots(std::max(teamSlots, 1u)), m_OrientationColors(orientationColors)
  {
    constexpr float Max = std::numeric_limits<float>::max();
    for (Slot& slot : m_Slots)
      for (int c = 0; c < 3; ++c)
      {
        slot.lo[c] = Max;
        slot.hi[c] = -Max;
      }
  }

  void FiberMeasures::Measure(unsigned int slot, size_t fiber, IdValue first, vtkIdType n, const float* points,
                              unsigned char* rgba)
  {
    Slot& s = m_Slots[slot];
    m_Lengths[fiber] = PolylineLength(ConsecutiveIds{first}, n, points, static_cast<vtkIdType>(first) + n);
    ExtendBounds(points, static_cast<vtkIdType>(first), static_cast<vtkIdType>(first) + n, s.lo, s.hi);
    if (!m_OrientationColors)
      return;
    if (n < 2)
    {
      // An empty fiber may come before any point (no colours at all).
      if (n == 1)
        std::memset(rgba + 4 * first, 0, 4);
      return;
    }
    if (s.scratch.size() < 3 * static_cast<size_t>(n + 1))
      s.scratch.resize(3 * static_cast<size_t>(n + 1));
    ColorFiberByOrientation(points + 3 * first, n, rgba + 4 * first, s.scratch.data());
  }

  void FiberMeasures::Bounds(size_t numPoints, double bounds[6]) const
  {
    for (int c = 0; c < 3; ++c)
    {
      bounds[2 * c] = 1.0;
      bounds[2 * c + 1] = -1.0;
    }
    if (numPoints == 0)
      return;
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c)
    {
      lo[c] = m_Slots[0].lo[c];
      hi[c] = m_Slots[0].hi[c];
    }
    for (const Slot& s : m_Slots)
      for (int c = 0; c < 3; ++c)
      {
        lo[c] = s.lo[c] < lo[c] ? s.lo[c] : lo[c];
        hi[c] = s.hi[c] > hi[c] ? s.hi[c] : hi[c];
      }
    for (int c = 0; c < 3; ++c)
    {
      bounds[2 * c] = static_cast<double>(lo[c]);
      bounds[2 * c + 1] = static_cast<double>(hi[c]);
    }
  }

  void CopyMeasuredFibers(const FiberSource& source, const vtkIdType* cells, std::size_t count,
                          const IdValue* starts, std::size_t firstFiber, const FiberTarget& target,
                          FiberMeasures& measures)
  {
    const bool copyColors = target.colors && !measures.OrientationColors();
    const vtkIdType numCoords = source.coords.Count();
    WithTypedFibers(source.lines, source.coords, [&](const auto* offsets, const auto* connectivity, const auto* coords) {
      RunBlocks(count, FiberBlock, [&](std::size_t begin, std::size_t end, unsigned int slot) {
        for (std::size_t k = begin; k < end; ++k)
        {
          const vtkIdType cell = cells[k];
          const IdValue from = offsets[cell];
          const auto n = static_cast<vtkIdType>(offsets[cell + 1] - from);
          const IdValue at = starts[k];
          float* q = target.points + 3 * at;
          for (vtkIdType j = 0; j < n; ++j, q += 3)
          {
            const IdValue id = connectivity[from + j];
            if (id >= 0 && id < numCoords)
            {
              const auto* p = coords + 3 * id;
              q[0] = static_cast<float>(p[0]);
              q[1] = static_cast<float>(p[1]);
              q[2] = static_cast<float>(p[2]);
            }
            else
              q[0] = q[1] = q[2] = 0.0f;
          }
          if (copyColors)
            for (vtkIdType j = 0; j < n; ++j)
              source.colors.Get(connectivity[from + j], target.colors + 4 * (at + j));
          measures.Measure(slot, firstFiber + k, at, n, target.points, target.colors);
        }
      });
    });
  }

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
