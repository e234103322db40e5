/*
 * Reads fibre polylines and their points and colours straight out of VTK poly data, and computes
 * on them in parallel on the shared work team: copying and appending fibres, lengths, bounds,
 * sorted length statistics and per-point orientation colours. FiberLines, PointCoords and
 * PointColors point into the VTK arrays without copying them, except where the layout forces a
 * converted copy that they own. The kernels get typed pointers through WithTypedFibers or Typed,
 * then split cells or points into blocks with RunBlocks. Per-slot state (bounds, scratch) is only
 * ever touched by the thread that holds that slot, and it is joined after the run. FiberMeasures
 * gathers lengths, bounds and colours while CopyMeasuredFibers fills a target buffer.
 */
#include "FiberKernels.h"

#include "FiberMeasureLanes.h"
#include "OrientationColors.h"

#include <OrvekWorkTeam.h>

#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace Orvek::Fiber
{
  FiberLines::FiberLines(vtkPolyData* polyData)
  {
    // Without poly data there are no cells: a single offset of 0 gives an empty offsets array that
    // still has its closing entry.
    if (!polyData)
    {
      m_OwnedOffsets.assign(1, 0);
      m_Offsets64 = m_OwnedOffsets.data();
      return;
    }
    // Array order is verts, lines, polys, strips; the copy below keeps that order, so cell ids
    // count across the four arrays in turn.
    vtkCellArray* arrays[4] = {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(),
                               polyData->GetStrips()};
    vtkCellArray* lines = arrays[1];
    bool onlyLines = true;
    for (int k : {0, 2, 3})
      if (arrays[k] && arrays[k]->GetNumberOfCells() > 0)
        onlyLines = false;

    // Lines alone can be read in place: the pointers alias VTK's own offsets and connectivity, in
    // whichever id width the array stores.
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

    // Otherwise every cell of all four arrays is flattened into owned 64-bit offsets and
    // connectivity. Poly data whose four arrays are all empty also ends here, with zero cells.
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
    // One offset more than cells. For example, cells of 2 and 3 ids give offsets {0, 2, 5} and 2
    // cells.
    m_NumCells = static_cast<vtkIdType>(m_OwnedOffsets.size()) - 1;
    // These point into the owned vectors filled just above.
    m_Offsets64 = m_OwnedOffsets.data();
    m_Connectivity64 = m_OwnedConnectivity.data();
  }

  PointCoords::PointCoords(vtkPoints* points)
  {
    if (!points || !points->GetData())
      return;
    vtkDataArray* data = points->GetData();
    m_Count = points->GetNumberOfPoints();
    // Float and double coordinates are used in place; any other type is converted tuple by tuple
    // into an owned double copy.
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
    // A missing or empty array, or one with no components, leaves the colours empty.
    if (!colors || colors->GetNumberOfTuples() == 0 || colors->GetNumberOfComponents() < 1)
      return;
    m_Data = colors->GetPointer(0);
    m_Count = colors->GetNumberOfTuples();
    m_Components = colors->GetNumberOfComponents();
    // At most four components (RGBA) are read per tuple, however many the array has.
    m_Used = m_Components < 4 ? m_Components : 4;
  }

  FiberSource::FiberSource(vtkPolyData* polyData, vtkUnsignedCharArray* colors)
    : lines(polyData), coords(polyData ? polyData->GetPoints() : nullptr), colors(colors)
  {
  }

  // Writes the cell's points as floats into points (3 per point) and, when colors is given, 4
  // bytes per point. It returns the point count, which is the room the caller must give both
  // buffers.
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
    // Fibers are appended as new points and new line cells that use them. Each fibre gets its own
    // copy of its points, even when fibres share points in the source.
    if (count <= 0 || !lines || !points)
      return;
    // Fiber k's points go to firstPoint + starts[k].
    std::vector<vtkIdType> starts(static_cast<size_t>(count) + 1);
    // Prefix sums of the fibre sizes. For example, sizes 3 and 5 give starts {0, 3, 8}, so 8
    // points are added and fibre 1 writes from firstPoint + 3.
    starts[0] = 0;
    for (vtkIdType k = 0; k < count; ++k)
      starts[static_cast<size_t>(k) + 1] = starts[static_cast<size_t>(k)] + source.lines.Size(cells[k]);
    const vtkIdType added = starts[static_cast<size_t>(count)];
    const vtkIdType firstPoint = points->GetNumberOfPoints();
    // Resize before SetNumberOfPoints, as for the colours below, so the points already there are
    // kept.
    points->Resize(firstPoint + added);
    points->SetNumberOfPoints(firstPoint + added);
    vtkIdType firstColor = 0;
    if (colors)
    {
      // The colour array is forced to RGBA, because CopyFiber writes 4 bytes per point.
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
      // The offsets array holds oldCells + 1 entries, so the new fibres' end offsets go from index
      // oldCells + 1 on. Both arrays are grown once, before the parallel writes.
      offsets->SetNumberOfValues(oldCells + 1 + count);
      connectivity->SetNumberOfValues(oldIds + added);
      auto* o = offsets->GetPointer(0) + oldCells + 1;
      auto* c = connectivity->GetPointer(0) + oldIds;
      float* dst = floatData->GetPointer(0) + 3 * firstPoint;
      // The fibres can run in parallel because each one writes only its own slices of points,
      // colours, connectivity and offsets, all placed by starts.
      RunBlocks(static_cast<size_t>(count), 1024, [&](size_t begin, size_t end, unsigned int) {
        for (size_t k = begin; k < end; ++k)
        {
          const vtkIdType at = starts[k];
          const vtkIdType n = starts[k + 1] - at;
          CopyFiber(source, cells[k], dst + 3 * at, rgba ? rgba + 4 * at : nullptr);
          for (vtkIdType j = 0; j < n; ++j)
            c[at + j] = firstPoint + at + j;
          // The end offset of fibre k. With 10 old ids and starts {0, 3, 8}, fibre 0 ends at 13
          // and fibre 1 at 18.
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
        // Float points still receive the copy directly; only the cell array is appended through
        // the slower insert calls.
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
      // The ids of one cell run from offsets[cell] to offsets[cell + 1]; the point count is passed
      // along with the coordinates.
      return PolylineLength(conn + offsets[cell], static_cast<vtkIdType>(offsets[cell + 1] - offsets[cell]), coords,
                            count);
    }
  } // namespace

  float FiberLength(const FiberLines& lines, const PointCoords& points, vtkIdType cell)
  {
    return WithTypedFibers(lines, points, [&](const auto* offsets, const auto* conn, const auto* coords) {
      // Only one cell is measured, so no blocks are run.
      return TypedLength(offsets, conn, coords, points.Count(), cell);
    });
  }

  void ComputeLengths(const FiberLines& lines, const PointCoords& points, float* lengths)
  {
    // lengths must hold one float per cell. Each index is written by exactly one block.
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
      // Starting at the extreme values means the first point seen replaces them. A slot that saw
      // no points keeps them and cannot change the joined result.
      P lo[3] = {std::numeric_limits<P>::max(), std::numeric_limits<P>::max(), std::numeric_limits<P>::max()};
      P hi[3] = {-std::numeric_limits<P>::max(), -std::numeric_limits<P>::max(), -std::numeric_limits<P>::max()};
    };
  } // namespace

  namespace
  {
    // ComputeBounds, or with FiniteOnly ComputeFiniteBounds.
    template <bool FiniteOnly>
    void BoundsOfPoints(const PointCoords& points, double bounds[6])
    {
      const vtkIdType numPoints = points.Count();
      for (int c = 0; c < 3; ++c)
      {
        // Each axis starts as (1, -1), with low above high, which marks it empty. Empty point sets
        // return like that.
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
          ExtendBounds<FiniteOnly>(coords, static_cast<vtkIdType>(begin), static_cast<vtkIdType>(end), slots[slot].lo,
                                   slots[slot].hi);
        });
        for (const SlotBounds<P>& b : slots)
          for (int c = 0; c < 3; ++c)
          {
            lo[c] = b.lo[c] < lo[c] ? b.lo[c] : lo[c];
            hi[c] = b.hi[c] > hi[c] ? b.hi[c] : hi[c];
          }
        for (int c = 0; c < 3; ++c)
        {
          // With FiniteOnly, an axis whose joined low is still above its high saw no finite value.
          // It keeps the (1, -1) empty marker.
          if (FiniteOnly && lo[c] > hi[c])
            continue; // no finite coordinate on this axis
          bounds[2 * c] = static_cast<double>(lo[c]);
          bounds[2 * c + 1] = static_cast<double>(hi[c]);
        }
      });
    }
  } // namespace

  void ComputeBounds(const PointCoords& points, double bounds[6]) { BoundsOfPoints<false>(points, bounds); }

  void ComputeFiniteBounds(const PointCoords& points, double bounds[6]) { BoundsOfPoints<true>(points, bounds); }

  bool CoordinateFinite(const PointCoords& points, int axis)
  {
    // Any block that finds a non-finite value clears the flag; writers only ever store false.
    // Empty points report true.
    std::atomic<bool> finite{true};
    points.Typed([&](const auto* coords) {
      RunBlocks(static_cast<size_t>(points.Count()), size_t(1) << 19, [&](size_t begin, size_t end, unsigned int) {
        bool blockFinite = true;
        for (size_t i = begin; i < end; ++i)
          blockFinite = blockFinite && std::isfinite(coords[3 * i + static_cast<size_t>(axis)]);
        if (!blockFinite)
          finite = false;
      });
    });
    return finite;
  }

  namespace
  {
    // Keys that order floats other than NaN as unsigned integers: -inf < ... < -0 < +0 < ... < +inf.
    inline std::uint32_t SortKey(float value)
    {
      std::uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      // Negative floats have all bits flipped and positive ones get the sign bit set. For example,
      // +0 (bits 0) becomes 0x80000000, -0 becomes 0x7FFFFFFF, and 1.0f (0x3F800000) becomes
      // 0xBF800000.
      return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    }

    inline float FromSortKey(std::uint32_t key)
    {
      // Undoes SortKey: a set top bit marks a positive float, whose sign bit is cleared again; any
      // other key was flipped and is flipped back.
      const std::uint32_t bits = (key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key;
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }

    // Stable least-significant-byte radix sort of n floats that are not NaN, passing between the
    // floats and their keys in scratch; bytes that all keys share are skipped.
    void RadixSortNumbers(float* values, std::size_t n, std::uint32_t* scratch)
    {
      // One histogram per key byte, all filled in a single pass over the values.
      std::size_t counts[4][256] = {};
      for (std::size_t i = 0; i < n; ++i)
      {
        const std::uint32_t key = SortKey(values[i]);
        for (int b = 0; b < 4; ++b)
          ++counts[b][(key >> (8 * b)) & 0xFFu];
      }
      // If the first key's byte value occurs n times, every key shares that byte, so the pass
      // would not move anything. This reads values[0], so n must be at least 1; the only caller
      // passes n of 256 or more.
      const std::uint32_t anyKey = SortKey(values[0]);
      bool inKeys = false; // where the data is: values (as floats) or scratch (as keys)
      for (int b = 0; b < 4; ++b)
      {
        std::size_t* count = counts[b];
        const int shift = 8 * b;
        if (count[(anyKey >> shift) & 0xFFu] == n)
          continue;
        std::size_t start = 0;
        // The exclusive prefix sum turns each count into the first output position for that byte
        // value.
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
        // Each pass moves the data between the floats and the scratch keys. An odd number of
        // passes leaves it in scratch, and the final loop copies it back.
        inKeys = !inKeys;
      }
      if (inKeys)
        for (std::size_t i = 0; i < n; ++i)
          values[i] = FromSortKey(scratch[i]);
    }

    // Blocks of the sort on the work team, in a fixed order (the result is the same sort anyway).
    constexpr std::size_t SortBlock = std::size_t(1) << 16;

    // The bits that the keys of the numbers among n values do not all share, and whether NaN is
    // among them, on the work team.
    std::uint32_t DifferingKeyBits(const float* values, std::size_t n, bool& anyNaN)
    {
      const std::size_t numBlocks = (n + SortBlock - 1) / SortBlock;
      std::vector<std::uint32_t> ands(numBlocks, ~0u), ors(numBlocks, 0u);
      std::vector<char> nans(numBlocks, 0);
      RunBlocks(n, SortBlock, [&](std::size_t begin, std::size_t end, unsigned int) {
        std::uint32_t a = ~0u, o = 0u;
        bool nan = false;
        for (std::size_t i = begin; i < end; ++i)
        {
          const std::uint32_t key = SortKey(values[i]);
          const bool number = !std::isnan(values[i]);
          // NaN contributes all ones to the AND and zeros to the OR, so it leaves both unchanged.
          a &= number ? key : ~0u;
          o |= number ? key : 0u;
          nan |= !number;
        }
        // Every block except the last one starts on a multiple of SortBlock, so begin / SortBlock
        // is its own index and no two blocks write the same entry.
        ands[begin / SortBlock] = a;
        ors[begin / SortBlock] = o;
        nans[begin / SortBlock] = nan;
      });
      std::uint32_t all = ~0u, any = 0u;
      anyNaN = false;
      for (std::size_t b = 0; b < numBlocks; ++b)
      {
        all &= ands[b];
        any |= ors[b];
        anyNaN |= nans[b] != 0;
      }
      // A bit is set where the numbers' keys disagree. For example, keys 0xBF800000 and 0xC0000000
      // give AND 0x80000000 and OR 0xFF800000, which differ in 0x7F800000. With no numbers at all,
      // every bit is set.
      return all ^ any;
    }

    // RadixSortNumbers on the work team, by digits of 11 bits (those where `differ` has a bit):
    // per digit, each block of values is counted, then written to its place. n < 2^32.
    void RadixSortNumbersOnTeam(float* values, std::size_t n, std::uint32_t differ)
    {
      constexpr int DigitBits = 11;
      constexpr std::uint32_t DigitMask = (1u << DigitBits) - 1;
      const std::size_t numBlocks = (n + SortBlock - 1) / SortBlock;
      // First touched by the passes, on the team.
      const std::unique_ptr<std::uint32_t[]> keys(new std::uint32_t[n]);
      std::vector<std::array<std::uint32_t, DigitMask + 1>> places(numBlocks);
      bool inKeys = false; // where the data is: values (as floats) or keys
      // Shifts 0, 11 and 22 give three digits; the last holds bits 22 to 31. A digit with no
      // differing bit is the same in every key, and skipping it leaves the order unchanged.
      for (int shift = 0; shift < 32; shift += DigitBits)
      {
        if (((differ >> shift) & DigitMask) == 0)
          continue;
        RunBlocks(n, SortBlock, [&](std::size_t begin, std::size_t end, unsigned int) {
          auto& count = places[begin / SortBlock];
          count.fill(0);
          if (inKeys)
            for (std::size_t i = begin; i < end; ++i)
              ++count[(keys[i] >> shift) & DigitMask];
          else
            for (std::size_t i = begin; i < end; ++i)
              ++count[(SortKey(values[i]) >> shift) & DigitMask];
        });
        std::uint32_t start = 0;
        // Positions go digit by digit, and within a digit block by block. Values of block 0
        // therefore land before those of block 1 with the same digit, which keeps each pass stable
        // across blocks.
        for (std::uint32_t d = 0; d <= DigitMask; ++d)
          for (std::size_t b = 0; b < numBlocks; ++b)
          {
            // 32-bit positions are enough because n < 2^32.
            const std::uint32_t c = places[b][d];
            places[b][d] = start;
            start += c;
          }
        RunBlocks(n, SortBlock, [&](std::size_t begin, std::size_t end, unsigned int) {
          auto& place = places[begin / SortBlock];
          // inKeys tells whether the last pass left the data in keys or in values, and the write
          // pass moves it to the other.
          if (inKeys)
            for (std::size_t i = begin; i < end; ++i)
            {
              const std::uint32_t key = keys[i];
              values[place[(key >> shift) & DigitMask]++] = FromSortKey(key);
            }
          else
            for (std::size_t i = begin; i < end; ++i)
            {
              const std::uint32_t key = SortKey(values[i]);
              keys[place[(key >> shift) & DigitMask]++] = key;
            }
        });
        inKeys = !inKeys;
      }
      if (inKeys)
        RunBlocks(n, SortBlock, [&](std::size_t begin, std::size_t end, unsigned int) {
          for (std::size_t i = begin; i < end; ++i)
            values[i] = FromSortKey(keys[i]);
        });
    }
  } // namespace

  void SortLengths(std::vector<float>& lengths, std::vector<std::uint32_t>& scratch)
  {
    // Many values: on the team, the NaN looked for there first (rarely any to move).
    if (lengths.size() >= ParallelSortValues && lengths.size() <= std::numeric_limits<std::uint32_t>::max())
    {
      bool anyNaN = false;
      const std::uint32_t differ = DifferingKeyBits(lengths.data(), lengths.size(), anyNaN);
      std::size_t n = lengths.size();
      if (anyNaN)
        n = static_cast<std::size_t>(
          std::partition(lengths.begin(), lengths.end(), [](float l) { return !std::isnan(l); }) - lengths.begin());
      // If removing NaN leaves too few numbers, the serial path below is used instead. Its
      // partition finds the NaN already at the end.
      if (n >= ParallelSortValues)
      {
        RadixSortNumbersOnTeam(lengths.data(), n, differ);
        return;
      }
    }
    // Numbers go first and NaN after. The numbers are then sorted ascending, with -0 before +0.
    const auto numbers = std::partition(lengths.begin(), lengths.end(), [](float l) { return !std::isnan(l); });
    const auto n = static_cast<std::size_t>(numbers - lengths.begin());
    if (n < 2)
      return;
    // Few values: the counting passes would cost more than a comparison sort in the same order.
    if (n < 256)
    {
      // Comparing keys gives the radix sort's order, including -0 before +0.
      std::sort(lengths.begin(), numbers, [](float a, float b) { return SortKey(a) < SortKey(b); });
      return;
    }
    // The scratch only grows, so a caller that passes the same vector again reuses its room.
    if (scratch.size() < n)
      scratch.resize(n);
    RadixSortNumbers(lengths.data(), n, scratch.data());
  }

  // lengths is reordered in place by the sort. With no lengths, or no finite ones, the default
  // statistics are returned.
  LengthStatistics ComputeLengthStatistics(std::vector<float>& lengths, std::vector<std::uint32_t>& scratch)
  {
    LengthStatistics s;
    if (lengths.empty())
      return s;
    float sum = 0;
    // The sum and count take only finite values, and are taken before sorting.
    size_t n = 0; // finite lengths
    for (float l : lengths)
      if (std::isfinite(l))
      {
        sum += l;
        ++n;
      }
    SortLengths(lengths, scratch);
    if (n == 0)
      return s;
    // Sorted: -inf first, then the finite lengths, then +inf and NaN.
    const float* finite = lengths.data();
    // Skips the leading -inf entries. This ends within the array because n > 0 finite values
    // follow.
    while (!std::isfinite(*finite))
      ++finite;
    // Example: {2, inf, 1, NaN, 3} gives n = 3, sum 6 and mean 2. After sorting it is {1, 2, 3,
    // inf, NaN}, so min is 1, max is 3, median is finite[1] = 2 and stdev is sqrt((1 + 0 + 1) / 2)
    // = 1.
    s.mean = sum / static_cast<float>(n);
    s.min = finite[0];
    s.max = finite[n - 1];
    float squares = 0;
    for (size_t i = 0; i < n; ++i)
      squares += (s.mean - finite[i]) * (s.mean - finite[i]);
    s.stdev = n < 2 ? 0.0f : std::sqrt(squares / static_cast<float>(n - 1));
    // For an even count this takes the upper of the two middle values; n = 4 gives index 2.
    s.median = finite[n / 2];
    return s;
  }

  // Uses a scratch that lives only for this call.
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
      // n must be at least 2, because the first point reads ids[1]; both callers return earlier
      // for shorter fibres.
      const vtkIdType stride = n + 1;
      double* dx = d;
      double* dy = d + stride;
      double* dz = d + 2 * stride;
      for (vtkIdType j = 0; j < n; ++j)
      {
        // Interior points use p[j-1] - p[j+1]; the first point uses p0 - p1 and the last uses
        // p[n-1] - p[n-2].
        const auto from = j == 0 ? ids[0] : (j == n - 1 ? ids[n - 1] : ids[j - 1]);
        const auto to = j == 0 ? ids[1] : (j == n - 1 ? ids[n - 2] : ids[j + 1]);
        dx[j] = dy[j] = dz[j] = 0.0;
        // An id outside the point range leaves that point's direction at zero.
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
      // The three component arrays start n + 1 doubles apart, matching the layout that
      // OrientationDirections writes.
      OrientationColorsOfDirections(BestLaneIsa(), d, d + n + 1, d + 2 * (n + 1), n, rgba);
    }
  } // namespace

  void ColorByOrientation(const FiberLines& lines, const PointCoords& points, unsigned char* rgba,
                          vtkIdType numTuples)
  {
    // rgba holds numTuples RGBA tuples indexed by point id. Fibres shorter than 2 points leave
    // their points' colours as they were.
    const vtkIdType numCells = lines.NumberOfCells();
    const vtkIdType count = points.Count();
    // One scratch per slot, reused across the fibres that slot handles and grown only to the
    // largest need.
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
          // After the 3(n + 1) direction doubles come the 4n colour bytes. (n + 1) / 2 + 1 doubles
          // is at least that; n = 5 gives 4 doubles, which is 32 bytes for the 20 needed.
          if (scratch.size() < directions + static_cast<size_t>(n + 1) / 2 + 1)
            scratch.resize(directions + static_cast<size_t>(n + 1) / 2 + 1);
          const auto* ids = conn + offsets[i];
          auto* colors = reinterpret_cast<unsigned char*>(scratch.data() + directions);
          OrientationDirections(ids, n, coords, count, scratch.data());
          OrientationColors(scratch.data(), n, colors);
          // Colours go back by point id, and only ids below numTuples are written.
          for (vtkIdType j = 0; j < n; ++j)
            if (ids[j] >= 0 && ids[j] < numTuples)
              std::memcpy(rgba + 4 * ids[j], colors + 4 * j, 4);
        }
      });
    });
  }

  // The points are consecutive floats, so the ids are 0 to n - 1 and all of them are in range.
  // scratch must hold 3(n + 1) doubles, and rgba 4n bytes.
  void ColorFiberByOrientation(const float* points, vtkIdType n, unsigned char* rgba, double* scratch)
  {
    if (n < 2)
      return;
    OrientationDirections(ConsecutiveIds{}, n, points, n, scratch);
    OrientationColors(scratch, n, rgba);
  }

  // There is always at least one slot, even when teamSlots is 0. Each slot's bounds start at the
  // extremes, so they stay empty until a point is measured.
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
    // A single fibre is measured as a run of one: its start and end give one points range.
    const IdValue starts[2] = {first, first + n};
    MeasureRun(slot, fiber, starts, 1, points, rgba);
  }

  void FiberMeasures::MeasureRun(unsigned int slot, size_t fiber, const IdValue* starts, size_t count,
                                 const float* points, unsigned char* rgba)
  {
    // Only the thread that holds this slot may use it. Its bounds and scratch are not shared.
    Slot& s = m_Slots[slot];
    unsigned char* colors = m_OrientationColors ? rgba : nullptr;
    // Fibers are measured in groups of up to MeasureGroup. Each group's lengths go to m_Lengths at
    // fiber + k onward, and colours and bounds are extended in place.
    for (size_t k = 0; k < count; k += MeasureGroup)
    {
      const int group = static_cast<int>(std::min<size_t>(MeasureGroup, count - k));
      vtkIdType longest = 0;
      for (int g = 0; g < group; ++g)
        longest = std::max<vtkIdType>(longest, static_cast<vtkIdType>(starts[k + g + 1] - starts[k + g]));
      // The scratch is sized for the longest fibre of the group, so every fibre in it fits.
      const size_t scratch = MeasureScratchDoubles(longest);
      if (s.scratch.size() < scratch)
        s.scratch.resize(scratch);
      MeasureFibersLanes(BestLaneIsa(), points, starts + k, group, s.lo, s.hi, colors, s.scratch.data(),
                         m_Lengths.data() + fiber + k);
      // A lone point has no direction; an empty fiber may come before any point (no colours at all).
      if (colors)
        for (int g = 0; g < group; ++g)
          if (starts[k + g + 1] - starts[k + g] == 1)
            std::memset(colors + 4 * starts[k + g], 0, 4);
    }
  }

  void FiberMeasures::Bounds(size_t numPoints, double bounds[6]) const
  {
    // (1, -1) on each axis marks empty bounds when no point was measured.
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

  namespace
  {
    // Points of the target per item of CopyMeasuredFibers: their colours fill a huge page, so that
    // no two threads fault on one page (both would clear it). Fewer where that leaves too few items.
    std::size_t CopyItemPoints(IdValue numPoints, unsigned int slots)
    {
      // Starts at 2^19 points, which is 2 MiB of 4-byte colours. It halves down to no fewer than
      // 2^13 while the target would give fewer than 4 items per slot. For example, 10M points and
      // 8 slots give 19 items at 2^19, so it halves once to 2^18, which gives 38.
      std::size_t points = std::size_t(1) << 19;
      while (points > (std::size_t(1) << 13) && static_cast<std::size_t>(numPoints) / points < 4 * std::size_t(slots))
        points >>= 1;
      return points;
    }
  } // namespace

  void CopyMeasuredFibers(const FiberSource& source, const vtkIdType* cells, std::size_t count,
                          const IdValue* starts, std::size_t firstFiber, const FiberTarget& target,
                          FiberMeasures& measures)
  {
    if (count == 0)
      return;
    // Orientation colours are computed by the measures, so source colours are copied only when
    // those are off.
    const bool copyColors = target.colors && !measures.OrientationColors();
    const vtkIdType numCoords = source.coords.Count();
    // An item is the fibers that start in one run of `block` target points (aligned to the run).
    const IdValue firstPoint = starts[0], endPoint = starts[count];
    const std::size_t block = CopyItemPoints(endPoint - firstPoint, WorkTeam::Instance().Slots());
    // Items are aligned to multiples of block in absolute target point ids, not relative to
    // firstPoint.
    const std::size_t firstBlock = static_cast<std::size_t>(firstPoint) / block;
    const std::size_t numBlocks =
      endPoint > firstPoint ? static_cast<std::size_t>(endPoint - 1) / block - firstBlock + 1 : 1;
    // The first fibre of item b is the first one starting at or after that item's first point.
    // Item 0 starts at fibre 0 and the end is count, so the items split the fibres with no
    // overlap.
    auto fiberAt = [&](std::size_t b) {
      if (b == 0)
        return std::size_t(0);
      if (b >= numBlocks)
        return count;
      const IdValue point = static_cast<IdValue>((firstBlock + b) * block);
      return static_cast<std::size_t>(std::lower_bound(starts, starts + count, point) - starts);
    };
    WithTypedFibers(source.lines, source.coords, [&](const auto* offsets, const auto* connectivity, const auto* coords) {
      // Each item runs on one thread. It writes only the target points of its own fibres and
      // measures them in its own slot.
      WorkTeam::Instance().Run(numBlocks, [&](std::size_t b, unsigned int slot) {
        const std::size_t end = fiberAt(b + 1);
        // A few fibers are copied, then measured while they are still in the cache.
        std::size_t group = fiberAt(b);
        for (std::size_t k = group; k < end; ++k)
        {
          const vtkIdType cell = cells[k];
          const IdValue from = offsets[cell];
          const auto n = static_cast<vtkIdType>(offsets[cell + 1] - from);
          const IdValue at = starts[k];
          float* q = target.points + 3 * at;
          // Ids that follow each other (the library's layout) are copied as runs.
          const IdValue first = n > 0 ? static_cast<IdValue>(connectivity[from]) : 0;
          // A run must be fully inside the source points. A fibre that jumps or leaves the range
          // takes the per-point path.
          bool run = n > 0 && first >= 0 && first + n <= numCoords;
          for (vtkIdType j = 1; j < n && run; ++j)
            run = static_cast<IdValue>(connectivity[from + j]) == first + j;
          if (run)
          {
            using P = std::remove_const_t<std::remove_pointer_t<decltype(coords)>>;
            // Float sources are copied as one block; double sources are converted value by value.
            if constexpr (std::is_same_v<P, float>)
              std::memcpy(q, coords + 3 * first, 3 * sizeof(float) * static_cast<size_t>(n));
            else
              for (vtkIdType j = 0; j < 3 * n; ++j)
                q[j] = static_cast<float>(coords[3 * first + j]);
            if (copyColors)
              source.colors.GetRun(first, n, target.colors + 4 * at);
          }
          else
          {
            for (vtkIdType j = 0; j < n; ++j, q += 3)
            {
              const IdValue id = connectivity[from + j];
              // Ids outside the source points give a zero point.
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
          }
          if (target.ids)
            for (vtkIdType j = 0; j < n; ++j)
              target.ids[at + j] = static_cast<Id32>(at + j);
          // A group is measured when it reaches MeasureGroup fibres or at the item's last fibre.
          // group is then moved past it, so every fibre is measured exactly once.
          if (k + 1 - group == MeasureGroup || k + 1 == end)
          {
            measures.MeasureRun(slot, firstFiber + group, starts + group, k + 1 - group, target.points, target.colors);
            group = k + 1;
          }
        }
      });
    });
  }

  std::uint64_t CountCellPoints(vtkPolyData* polyData)
  {
    if (!polyData)
      return 0;
    // Counts the connectivity ids of all four cell arrays. That is the total the flattening in
    // FiberLines would copy.
    std::uint64_t sum = 0;
    for (vtkCellArray* cells : {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(),
                                polyData->GetStrips()})
      if (cells)
        sum += static_cast<std::uint64_t>(cells->GetNumberOfConnectivityIds());
    return sum;
  }
} // namespace Orvek::Fiber
