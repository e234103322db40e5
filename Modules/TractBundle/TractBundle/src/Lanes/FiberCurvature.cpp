// GCC 12 takes the undefined pass-through operand of AVX-512 intrinsics for an uninitialised value.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "FiberCurvature.h"

#include "AngleDegrees.h"
#include "CurvatureColorIndex.h"
#include "FiberArrays.h"

#include <OrvekWorkTeam.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <immintrin.h>

// Windows are found per fiber with scalar code; the values are then evaluated W points at a time
// (CurvatureLanes.inl), so that the long running sums of neighbouring points overlap instead of
// waiting on each other. The lane code is compiled for SSE2 (any x86-64), AVX2 and AVX-512 and
// chosen at run time: IEEE operations give the same bits at every width, and the library is built
// without contraction into fused multiply-adds (see AngleDegrees.h).

namespace Orvek::Fiber
{
  namespace
  {
    // Segments and windows of one fiber, as the lane code reads them.
    struct SegmentWindows
    {
      const float* ux;
      const float* uy;
      const float* uz;
      const vtkIdType* first;
      const vtkIdType* end;
    };

    namespace Sse2
    {
      constexpr int W = 4;
      using F = float __attribute__((vector_size(4 * W)));
      using M = std::int32_t __attribute__((vector_size(4 * W)));
      using D = double __attribute__((vector_size(4 * W)));
      using Q = std::int64_t __attribute__((vector_size(4 * W)));

      inline F Sqrt(F v) { return _mm_sqrt_ps(v); }
      inline D Sqrt(D v) { return _mm_sqrt_pd(v); }
      inline D LowDoubles(F v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), D); }
      inline D HighDoubles(F v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), D); }
      inline Q LowWide(M v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), Q); }
      inline Q HighWide(M v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), Q); }
      inline M GatherUnits(const std::uint8_t* units, M index)
      {
        return M{AngleDegrees::Unit(units, static_cast<std::uint32_t>(index[0])),
                 AngleDegrees::Unit(units, static_cast<std::uint32_t>(index[1])),
                 AngleDegrees::Unit(units, static_cast<std::uint32_t>(index[2])),
                 AngleDegrees::Unit(units, static_cast<std::uint32_t>(index[3]))};
      }
      inline unsigned MaskBits(M m) { return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(m))); }
#include "CurvatureLanes.inl"
    } // namespace Sse2

    AXONEL_LANE_TARGET_BEGIN(AXONEL_AVX2_TARGET)
    namespace Avx2
    {
      constexpr int W = 8;
      using F = float __attribute__((vector_size(4 * W)));
      using M = std::int32_t __attribute__((vector_size(4 * W)));
      using D = double __attribute__((vector_size(4 * W)));
      using Q = std::int64_t __attribute__((vector_size(4 * W)));

      inline F Sqrt(F v) { return _mm256_sqrt_ps(v); }
      inline D Sqrt(D v) { return _mm256_sqrt_pd(v); }
      inline D LowDoubles(F v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), D); }
      inline D HighDoubles(F v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), D); }
      inline Q LowWide(M v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), Q); }
      inline Q HighWide(M v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), Q); }
      // Loads 32 bits at each entry's byte and keeps its sign-extended half.
      inline M GatherUnits(const std::uint8_t* units, M index)
      {
        const M words = reinterpret_cast<M>(_mm256_i32gather_epi32(reinterpret_cast<const int*>(units),
                                                                     reinterpret_cast<__m256i>(index >> 1), 1));
        return (words << (28 - ((index & 1) << 2))) >> 28;
      }
      inline unsigned MaskBits(M m)
      {
        return static_cast<unsigned>(_mm256_movemask_ps(reinterpret_cast<__m256>(m)));
      }
#include "CurvatureLanes.inl"
    } // namespace Avx2
    AXONEL_LANE_TARGET_END

    AXONEL_LANE_TARGET_BEGIN(AXONEL_AVX512_TARGET)
    namespace Avx512
    {
      constexpr int W = 16;
      using F = float __attribute__((vector_size(4 * W)));
      using M = std::int32_t __attribute__((vector_size(4 * W)));
      using D = double __attribute__((vector_size(4 * W)));
      using Q = std::int64_t __attribute__((vector_size(4 * W)));

      inline F Sqrt(F v) { return _mm512_sqrt_ps(v); }
      inline D Sqrt(D v) { return _mm512_sqrt_pd(v); }
      inline D LowDoubles(F v)
      {
        return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7), D);
      }
      inline D HighDoubles(F v)
      {
        return __builtin_convertvector(__builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15), D);
      }
      inline Q LowWide(M v)
      {
        return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7), Q);
      }
      inline Q HighWide(M v)
      {
        return __builtin_convertvector(__builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15), Q);
      }
      // Loads 32 bits at each entry's byte and keeps its sign-extended half.
      inline M GatherUnits(const std::uint8_t* units, M index)
      {
        const M words =
          reinterpret_cast<M>(_mm512_i32gather_epi32(reinterpret_cast<__m512i>(index >> 1), units, 1));
        return (words << (28 - ((index & 1) << 2))) >> 28;
      }
      inline unsigned MaskBits(M m) { return _mm512_movepi32_mask(reinterpret_cast<__m512i>(m)); }
#include "CurvatureLanes.inl"
    } // namespace Avx512
    AXONEL_LANE_TARGET_END

    // The lane code of one instruction set.
    struct LaneKernels
    {
      void (*units)(float* ux, float* uy, float* uz, float* length, vtkIdType segments);
      void (*values)(const SegmentWindows&, vtkIdType, const std::uint8_t*, double*);
    };
    constexpr LaneKernels Sse2Lanes = {Sse2::SegmentUnits, Sse2::FiberLaneValues};
    constexpr LaneKernels Avx2Lanes = {Avx2::SegmentUnits, Avx2::FiberLaneValues};
    constexpr LaneKernels Avx512Lanes = {Avx512::SegmentUnits, Avx512::FiberLaneValues};

    using LaneCode = const LaneKernels*;

    LaneCode LaneCodeFor(LaneIsa isa)
    {
      switch (isa)
      {
        case LaneIsa::Avx512:
          return &Avx512Lanes;
        case LaneIsa::Avx2:
          return &Avx2Lanes;
        default:
          return &Sse2Lanes;
      }
    }

    // Floats per lane of the widest instruction set.
    constexpr size_t MaxLanes = 16;

    // Working memory of one thread, reused from fiber to fiber.
    struct Scratch
    {
      std::vector<float> ux, uy, uz, length; // segment s: unit vector and length
      std::vector<double> prefix;            // prefix[s]: sum of the lengths of segments 0 .. s-1
      std::vector<vtkIdType> first, end;     // window of point j: segments [first[j], end[j])
      std::vector<double> values;            // of one fiber, exact

      // Room for a fiber of n points; it only grows.
      void Reserve(vtkIdType n)
      {
        const size_t points = static_cast<size_t>(std::max<vtkIdType>(n, 1));
        if (first.size() >= points)
          return;
        // The lane code reads and writes whole lanes of segments.
        for (auto* v : {&ux, &uy, &uz, &length})
          v->resize(points + MaxLanes);
        prefix.resize(points + 1);
        first.resize(points);
        end.resize(points);
        values.resize(points);
      }
    };

    // Segment k: the float vector of the double difference of its points, then (lane code) its
    // float length and unit vector.
    void Segments(const CellIds& ids, vtkIdType n, const PointCoords& points, LaneCode lanes, Scratch& s)
    {
      if (n < 2)
        return;
      double a[3];
      points.GetOrZero(ids[0], a);
      for (vtkIdType k = 0; k + 1 < n; ++k)
      {
        double b[3];
        points.GetOrZero(ids[k + 1], b);
        s.ux[k] = static_cast<float>(b[0] - a[0]);
        s.uy[k] = static_cast<float>(b[1] - a[1]);
        s.uz[k] = static_cast<float>(b[2] - a[2]);
        a[0] = b[0];
        a[1] = b[1];
        a[2] = b[2];
      }
      lanes->units(s.ux.data(), s.uy.data(), s.uz.data(), s.length.data(), n - 1);
    }

    // Prefix sums of the lengths. Returns true when they are exact: every length is a finite
    // multiple of the smallest unit in the last place q among them, and the total stays below
    // 2^53 q, so every sum of lengths, in any order, is exact.
    bool ExactPrefixSums(const float* length, vtkIdType segments, double* prefix)
    {
      prefix[0] = 0.0;
      int unitExponent = INT_MAX;
      for (vtkIdType k = 0; k < segments; ++k)
      {
        const float len = length[k];
        if (!(len <= FLT_MAX))
          return false;
        if (len > 0.0f)
        {
          int e;
          std::frexp(len, &e);
          unitExponent = std::min(unitExponent, std::max(e - FLT_MANT_DIG, FLT_MIN_EXP - FLT_MANT_DIG));
        }
        prefix[k + 1] = prefix[k] + len;
      }
      return unitExponent == INT_MAX || prefix[segments] <= std::ldexp(1.0, unitExponent + DBL_MANT_DIG - 1);
    }

    // Windows from exact prefix sums: a walk's running sum is then a difference of two prefix
    // sums, and both window ends only move forward from point to point.
    void WindowsFromPrefix(const double* prefix, vtkIdType n, vtkIdType* first, vtkIdType* end)
    {
      vtkIdType f = 1, e = 0;
      for (vtkIdType j = 0; j < n; ++j)
      {
        if (j > 1)
        {
          while (f + 1 < j && prefix[j] - prefix[f + 1] >= CurvatureWindow)
            ++f;
          first[j] = f;
        }
        else
          first[j] = j;
        if (j < n - 1)
        {
          e = std::max(e, j + 1);
          while (e < n - 1 && prefix[e] - prefix[j] < CurvatureWindow)
            ++e;
          end[j] = e;
        }
        else
          end[j] = j;
      }
    }

    // Windows by walking from each point, for lengths whose sums are not exact.
    void WindowsByWalking(const float* length, vtkIdType n, vtkIdType* first, vtkIdType* end)
    {
      for (vtkIdType j = 0; j < n; ++j)
      {
        vtkIdType f = j;
        double d = 0;
        for (vtkIdType c = j; d < CurvatureWindow && c > 1; --c)
        {
          d += length[c - 1];
          f = c - 1;
        }
        first[j] = f;
        vtkIdType e = j;
        d = 0;
        for (vtkIdType c = j; d < CurvatureWindow && c < n - 1; ++c)
        {
          d += length[c];
          e = c + 1;
        }
        end[j] = e;
      }
    }

    void FiberValues(const CellIds& ids, vtkIdType n, const PointCoords& points, LaneCode laneValues,
                     const std::uint8_t* units, Scratch& s, double* out)
    {
      s.Reserve(n);
      Segments(ids, n, points, laneValues, s);
      const vtkIdType segments = n > 1 ? n - 1 : 0;
      if (ExactPrefixSums(s.length.data(), segments, s.prefix.data()))
        WindowsFromPrefix(s.prefix.data(), n, s.first.data(), s.end.data());
      else
        WindowsByWalking(s.length.data(), n, s.first.data(), s.end.data());
      const SegmentWindows windows = {s.ux.data(), s.uy.data(), s.uz.data(), s.first.data(), s.end.data()};
      laneValues->values(windows, n, units, out);
    }
  } // namespace

  namespace
  {
    // Fibers per block. A block is the smallest share of a pass: one thread runs it in cell order,
    // so the fibers of a block may share point ids freely.
    constexpr vtkIdType BlockFibers = 64;
    // Bundles of up to this many fibers are coloured by the caller alone, in one range.
    constexpr vtkIdType ParallelFibers = 2048;

    vtkIdType NumberOfBlocks(const FiberLines& lines)
    {
      return (lines.NumberOfCells() + BlockFibers - 1) / BlockFibers;
    }

    // Runs body(firstBlock, endBlock, slot) over the blocks of the fibers, each block on one thread
    // of the work team.
    template <typename Body>
    void RunFiberBlocks(const FiberLines& lines, Body&& body)
    {
      const vtkIdType numBlocks = NumberOfBlocks(lines);
      if (lines.NumberOfCells() <= ParallelFibers)
      {
        body(vtkIdType(0), numBlocks, 0u);
        return;
      }
      WorkTeam::Instance().Run(static_cast<std::size_t>(numBlocks), [&](std::size_t k, unsigned int slot) {
        const vtkIdType b = static_cast<vtkIdType>(k);
        body(b, b + 1, slot);
      });
    }

    // One thread's state in the passes.
    struct alignas(64) Slot
    {
      Scratch scratch;
      CurvatureRange range;
    };

    // A slot per thread of the work team, each with room for the longest fiber, so that the
    // passes allocate nothing.
    std::vector<Slot> MakeSlots(const FiberLines& lines)
    {
      const vtkIdType numCells = lines.NumberOfCells();
      const vtkIdType longest = lines.Typed([numCells](const auto* offsets, const auto*) {
        vtkIdType n = 0;
        for (vtkIdType i = 0; i < numCells; ++i)
          n = std::max(n, static_cast<vtkIdType>(offsets[i + 1] - offsets[i]));
        return n;
      });
      std::vector<Slot> slots(WorkTeam::Instance().Slots());
      for (Slot& slot : slots)
        slot.scratch.Reserve(longest);
      return slots;
    }

    // The smallest and largest non-negative point id of a block (lo > hi when it has none).
    struct IdRange
    {
      IdValue lo = 1;
      IdValue hi = 0;
    };

    IdRange BlockIds(const FiberLines& lines, vtkIdType block)
    {
      const IdValue begin = lines.Begin(block * BlockFibers);
      const IdValue end = lines.Begin(std::min(lines.NumberOfCells(), (block + 1) * BlockFibers));
      return lines.Typed([begin, end](const auto*, const auto* conn) {
        IdValue lo = std::numeric_limits<IdValue>::max(), hi = -1;
        for (IdValue k = begin; k < end; ++k)
        {
          const IdValue id = conn[k];
          lo = id >= 0 && id < lo ? id : lo;
          hi = id > hi ? id : hi;
        }
        return hi < 0 ? IdRange() : IdRange{lo, hi};
      });
    }

    // Whether no point id lies in the ranges of two blocks, so that blocks may be coloured in any
    // order. Sorts the ranges.
    bool BlocksDisjoint(std::vector<IdRange>& blocks)
    {
      // Ids usually ascend with the cells.
      IdValue last = -1;
      bool ascending = true;
      for (const IdRange& r : blocks)
        if (r.lo <= r.hi)
        {
          ascending = ascending && r.lo > last;
          last = r.hi;
        }
      if (ascending)
        return true;
      blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [](const IdRange& r) { return r.lo > r.hi; }),
                   blocks.end());
      std::sort(blocks.begin(), blocks.end(), [](const IdRange& a, const IdRange& b) { return a.lo < b.lo; });
      for (size_t k = 1; k < blocks.size(); ++k)
        if (blocks[k].lo <= blocks[k - 1].hi)
          return false;
      return true;
    }

    // The values of fiber i in cell order into out; doubles in place, floats through scratch.
    void StoreFiberValues(const FiberLines& lines, const PointCoords& points, vtkIdType i, LaneCode laneValues,
                          const std::uint8_t* units, Scratch& scratch, CurvatureRange& range, double* values)
    {
      const vtkIdType n = lines.Size(i);
      double* out = values + lines.Begin(i);
      FiberValues(lines.Ids(i), n, points, laneValues, units, scratch, out);
      for (vtkIdType j = 0; j < n; ++j)
      {
        range.min = out[j] < range.min ? out[j] : range.min;
        range.max = out[j] > range.max ? out[j] : range.max;
      }
    }

    // The values of fiber i through scratch, rounded to float: store(j, value) for its j-th point.
    template <typename Store>
    void StoreRoundedFiberValues(const FiberLines& lines, const PointCoords& points, vtkIdType i,
                                 LaneCode laneValues, const std::uint8_t* units, Scratch& scratch,
                                 CurvatureRange& range, Store&& store)
    {
      const vtkIdType n = lines.Size(i);
      scratch.Reserve(n);
      const double* exact = scratch.values.data();
      FiberValues(lines.Ids(i), n, points, laneValues, units, scratch, scratch.values.data());
      for (vtkIdType j = 0; j < n; ++j)
      {
        range.min = exact[j] < range.min ? exact[j] : range.min;
        range.max = exact[j] > range.max ? exact[j] : range.max;
        store(j, static_cast<float>(exact[j]));
      }
    }

    void StoreFiberValues(const FiberLines& lines, const PointCoords& points, vtkIdType i, LaneCode laneValues,
                          const std::uint8_t* units, Scratch& scratch, CurvatureRange& range, float* values)
    {
      float* out = values + lines.Begin(i);
      StoreRoundedFiberValues(lines, points, i, laneValues, units, scratch, range,
                              [out](vtkIdType j, float v) { out[j] = v; });
    }

    // The colour tuples of the points as the store of their values until the colour pass: a
    // value goes, as a float, into the tuple of its point id. Only while every tuple belongs to
    // one point reference: the connectivity's ids strictly ascend.
    struct ValuesInColors
    {
      unsigned char* rgba;
      vtkIdType numTuples;
      // Set once a block's ids do not ascend; the remaining blocks are then skipped.
      std::atomic<bool> refused{false};

      bool Holds(IdValue id) const { return id >= 0 && id < numTuples; }
      // An atomic store: blocks that ascend on their own but not after each other may meet in a
      // tuple before the pass is refused.
      void Store(IdValue id, float v)
      {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        __atomic_store_n(reinterpret_cast<std::uint32_t*>(rgba + 4 * id), bits, __ATOMIC_RELAXED);
      }
      float Value(IdValue id) const
      {
        float v;
        std::memcpy(&v, rgba + 4 * id, sizeof v);
        return v;
      }
    };

    void StoreFiberValues(const FiberLines& lines, const PointCoords& points, vtkIdType i, LaneCode laneValues,
                          const std::uint8_t* units, Scratch& scratch, CurvatureRange& range, ValuesInColors* store)
    {
      const CellIds ids = lines.Ids(i);
      StoreRoundedFiberValues(lines, points, i, laneValues, units, scratch, range, [&ids, store](vtkIdType j, float v) {
        const IdValue id = ids[j];
        if (store->Holds(id))
          store->Store(id, v);
      });
    }

    // Whether the ids of a block strictly ascend, from the last id of the block before.
    bool BlockAscends(const FiberLines& lines, vtkIdType block)
    {
      const IdValue begin = lines.Begin(block * BlockFibers);
      const IdValue end = lines.Begin(std::min(lines.NumberOfCells(), (block + 1) * BlockFibers));
      return lines.Typed([begin, end](const auto*, const auto* conn) {
        bool ascends = true;
        for (IdValue k = begin > 0 ? begin : 1; k < end; ++k)
          ascends &= conn[k - 1] < conn[k];
        return ascends;
      });
    }

    // Whether the values of a block are to be computed into values.
    template <typename T>
    bool TakeBlock(const FiberLines&, vtkIdType, T*)
    {
      return true;
    }

    bool TakeBlock(const FiberLines& lines, vtkIdType block, ValuesInColors* store)
    {
      if (store->refused.load(std::memory_order_relaxed))
        return false;
      if (BlockAscends(lines, block))
        return true;
      store->refused.store(true, std::memory_order_relaxed);
      return false;
    }

    // The values of all fibers and their range; the id range of every block into blockIds when
    // it is not null.
    template <typename T>
    CurvatureRange AllValues(const FiberLines& lines, const PointCoords& points, T* values, LaneIsa isa,
                             std::vector<Slot>& slots, IdRange* blockIds)
    {
      const vtkIdType numCells = lines.NumberOfCells();
      const LaneCode laneValues = LaneCodeFor(LaneIsaSupported(isa) ? isa : LaneIsa::Sse2);
      const std::uint8_t* units = AngleDegrees::Instance().Units();
      for (Slot& slot : slots)
        slot.range = CurvatureRange();
      RunFiberBlocks(lines, [&](vtkIdType firstBlock, vtkIdType endBlock, unsigned int s) {
        Slot& slot = slots[s];
        for (vtkIdType b = firstBlock; b < endBlock; ++b)
        {
          if (!TakeBlock(lines, b, values))
            continue;
          const vtkIdType endCell = std::min(numCells, (b + 1) * BlockFibers);
          for (vtkIdType i = b * BlockFibers; i < endCell; ++i)
            StoreFiberValues(lines, points, i, laneValues, units, slot.scratch, slot.range, values);
          if (blockIds)
            blockIds[b] = BlockIds(lines, b);
        }
      });
      CurvatureRange range;
      for (const Slot& slot : slots)
      {
        range.min = std::min(range.min, slot.range.min);
        range.max = std::max(range.max, slot.range.max);
      }
      return range;
    }

    // Colours of the points of fiber i from their rounded values (rounded(j, id) of point j with
    // that id); where a rounded value cannot tell the table index, from the fiber's exact values.
    template <typename Rounded>
    void ColorFiber(const FiberLines& lines, const PointCoords& points, vtkIdType i, Rounded&& rounded,
                    const CurvatureColorIndex& colorIndex, const ValueColorTable& table, LaneCode laneValues,
                    const std::uint8_t* units, Scratch& scratch, unsigned char* rgba, vtkIdType numTuples)
    {
      const CellIds ids = lines.Ids(i);
      const vtkIdType n = lines.Size(i);
      bool exactKnown = false;
      for (vtkIdType j = 0; j < n; ++j)
      {
        const IdValue id = ids[j];
        if (id < 0 || id >= numTuples)
          continue;
        vtkIdType index;
        if (!colorIndex.OfRounded(rounded(j, id), index))
        {
          if (!exactKnown)
          {
            scratch.Reserve(n);
            FiberValues(ids, n, points, laneValues, units, scratch, scratch.values.data());
            exactKnown = true;
          }
          index = colorIndex.Of(scratch.values[static_cast<size_t>(j)]);
        }
        unsigned char* c = rgba + 4 * id;
        table.ColorOfIndex(index, c);
        c[3] = 255;
      }
    }
  } // namespace

  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, double* values)
  {
    return CurvatureValues(lines, points, values, BestLaneIsa());
  }

  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, double* values, LaneIsa isa)
  {
    std::vector<Slot> slots = MakeSlots(lines);
    return AllValues(lines, points, values, isa, slots, nullptr);
  }

  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, float* values)
  {
    std::vector<Slot> slots = MakeSlots(lines);
    return AllValues(lines, points, values, BestLaneIsa(), slots, nullptr);
  }

  void FiberCurvatureValues(const FiberLines& lines, const PointCoords& points, vtkIdType i, double* out)
  {
    Scratch scratch;
    FiberValues(lines.Ids(i), lines.Size(i), points, LaneCodeFor(BestLaneIsa()), AngleDegrees::Instance().Units(),
                scratch, out);
  }

  void ColorByCurvature(const FiberLines& lines, const PointCoords& points, const ValueColorTable& table,
                        bool normalize, unsigned char* rgba, vtkIdType numTuples)
  {
    std::vector<Slot> slots = MakeSlots(lines);
    const LaneIsa isa = BestLaneIsa();
    const LaneCode laneValues = LaneCodeFor(isa);
    const std::uint8_t* units = AngleDegrees::Instance().Units();
    const vtkIdType numCells = lines.NumberOfCells();
    // Colours of the blocks from the rounded value of each point, rounded(k, id) for the k-th id
    // of the connectivity.
    auto colorBlocks = [&](const CurvatureColorIndex& colorIndex, auto rounded) {
      return [&, rounded](vtkIdType firstBlock, vtkIdType endBlock, unsigned int s) {
        const vtkIdType endCell = std::min(numCells, endBlock * BlockFibers);
        for (vtkIdType i = firstBlock * BlockFibers; i < endCell; ++i)
        {
          const IdValue begin = lines.Begin(i);
          ColorFiber(
            lines, points, i, [&rounded, begin](vtkIdType j, IdValue id) { return rounded(begin + j, id); },
            colorIndex, table, laneValues, units, slots[s].scratch, rgba, numTuples);
        }
      };
    };

    // Usually every point id is used once, in cell order: the values then wait in the colour
    // tuples, and take no memory of their own.
    ValuesInColors inColors{rgba, numTuples};
    const CurvatureRange inPlace = AllValues(lines, points, &inColors, isa, slots, nullptr);
    if (!inColors.refused.load())
    {
      const CurvatureColorIndex colorIndex(table, normalize, inPlace);
      RunFiberBlocks(lines, colorBlocks(colorIndex, [&inColors](IdValue, IdValue id) { return inColors.Value(id); }));
      return;
    }

    // One value per point reference, in cell order, rounded to float. Every entry is written by
    // the thread that computes it, so its pages are first touched there.
    RawBuffer<float> values;
    values.Resize(static_cast<size_t>(lines.NumberOfIds()));
    std::vector<IdRange> blockIds(static_cast<size_t>(NumberOfBlocks(lines)));
    const CurvatureRange range = AllValues(lines, points, values.Data(), isa, slots, blockIds.data());
    const CurvatureColorIndex colorIndex(table, normalize, range);
    const float* stored = values.Data();
    auto blocks = colorBlocks(colorIndex, [stored](IdValue k, IdValue) { return stored[k]; });
    // Where blocks share point ids the later fiber's colour stays, as in cell order.
    if (BlocksDisjoint(blockIds))
      RunFiberBlocks(lines, blocks);
    else
      blocks(0, NumberOfBlocks(lines), 0u);
  }
} // namespace Orvek::Fiber
