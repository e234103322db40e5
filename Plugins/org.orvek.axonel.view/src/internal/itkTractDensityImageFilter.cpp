// GCC 12 takes the undefined pass-through operand of AVX-512 intrinsics for an uninitialised value.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "itkTractDensityImageFilter.h"

#include <FiberKernels.h>
#include <LinearResampleBatches.h>
#include <OrvekWorkTeam.h>

#include <mitkLogMacros.h>
#include <mitkProgressBar.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <immintrin.h>

namespace itk
{
  namespace
  {
    using Orvek::Fiber::LinearResampleBatches;
    using Orvek::Fiber::WorkTeam;

    // Fibers per item of the work team.
    constexpr vtkIdType ItemFibers = 64;

    // Voxels per block: the unit of voxel groups (VoxelGroups).
    constexpr unsigned int BlockBits = 12;

    // The largest size of a grid axis that is tried at all.
    constexpr double MostVoxelsPerAxis = 1099511627776.0; // 2^40

    // The offset of a point outside the grid.
    constexpr std::uint64_t Outside = ~std::uint64_t(0);
    constexpr std::uint32_t Outside32 = ~std::uint32_t(0);

    // k single-point additions to a voxel at once, with the result of adding one k times:
    // float sums stop growing at 2^24, 8-bit ones saturate at 255.
    constexpr std::uint32_t LongestRun = 1u << 24;

    // Points ahead whose voxel is fetched while a run is written.
    constexpr vtkIdType Ahead = 64;
    inline float AddPoints(float v, std::uint32_t k)
    {
      constexpr float Top = 16777216.0f;
      if (!(v < Top))
        return v;
      const float sum = v + static_cast<float>(k);
      return sum < Top ? sum : Top;
    }
    inline unsigned char AddPoints(unsigned char v, std::uint32_t k)
    {
      return static_cast<unsigned char>(std::min<std::uint32_t>(255u, v + std::min<std::uint32_t>(k, 255u)));
    }

    // A trilinear weight added to a voxel: the sum in single precision, stored in the pixel type
    // (truncated, and saturated at 255, for 8 bits).
    inline float AddWeight(float v, float w) { return v + w; }
    inline unsigned char AddWeight(unsigned char v, float w)
    {
      const float sum = static_cast<float>(v) + w;
      return sum >= 255.0f ? static_cast<unsigned char>(255) : static_cast<unsigned char>(sum);
    }

    // Points in one voxel, held until the voxel's group is written: the voxel's offset in the low
    // 32 bits, the points (at most LongestRun) in the high ones. One 64-bit value, made in a
    // register: a pair of 32-bit fields is stored in halves and read back whole, which stalls the
    // store.
    using HeldRun = std::uint64_t;
    inline HeldRun MakeRun(std::uint32_t offset, std::uint32_t points)
    {
      return static_cast<std::uint64_t>(points) << 32 | offset;
    }
    inline std::uint32_t RunOffset(HeldRun run) { return static_cast<std::uint32_t>(run); }
    inline std::uint32_t RunPoints(HeldRun run) { return static_cast<std::uint32_t>(run >> 32); }

    // Voxel groups: block b of voxels lies in group b % groups, and only the holder of a group's
    // lock writes its voxels.
    struct VoxelGroups
    {
      explicit VoxelGroups(std::uint32_t n) : count(n), magic(~std::uint64_t(0) / n + 1), locks(new std::mutex[n]) {}
      // Found by a multiplication, exact for 32-bit blocks and counts, rather than a division.
      std::uint32_t Of(std::uint32_t offset) const
      {
        const std::uint32_t block = offset >> BlockBits;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(magic * block) * count) >> 64);
      }
      std::uint32_t count;
      std::uint64_t magic; // 2^64 / count, rounded up
      std::unique_ptr<std::mutex[]> locks;
    };

    // Runs a thread holds per voxel group until it writes them under the group's lock. A thread
    // writes a group's runs once it holds FlushRuns of them and the lock is free; it waits for
    // the lock only once it holds four times as many.
    constexpr std::size_t FlushRuns = 2048;
    struct HeldRuns
    {
      const VoxelGroups* groups = nullptr; // none: runs are written at once
      std::vector<std::vector<HeldRun>> lists;
      std::vector<std::size_t> flushAt;
    };

    // What one thread counts while it maps points.
    struct alignas(64) SlotCounts
    {
      HeldRuns held;
      std::uint64_t covered = 0;
      std::uint64_t outside = 0;
      std::exception_ptr failure;
      std::vector<float> points;          // one fiber as it is, when not resampled
      std::vector<std::uint64_t> offsets;   // the voxels of one fiber's points
      std::vector<std::uint32_t> offsets32; // the same on grids of fewer than 2^31 voxels
    };

    // The image's own physical-point-to-index matrix (kept protected by ITK), so that indices are
    // computed from exactly its values.
    template <class TImage>
    struct ToIndexMatrix : TImage
    {
      static const typename TImage::DirectionType& Of(const TImage* image)
      {
        return image->*(&ToIndexMatrix::m_PhysicalPointToIndex);
      }
    };

    // Maps points onto the voxels of an allocated image. Threads may map at once: a thread holds
    // the runs of points it finds per group of voxels (SlotCounts::held) and writes a group's
    // runs under its lock; counts do not depend on the order of the points.
    template <class TImage>
    class PointMapper
    {
    public:
      using Pixel = typename TImage::PixelType;

      PointMapper(TImage* image, bool binary) : m_Image(image), m_Buffer(image->GetBufferPointer()), m_Binary(binary)
      {
        const auto& region = image->GetLargestPossibleRegion();
        m_Size = region.GetSize();
        m_Start = region.GetIndex();
        const auto& toIndex = ToIndexMatrix<TImage>::Of(image);
        for (unsigned int r = 0; r < 3; ++r)
        {
          m_Origin[r] = image->GetOrigin()[r];
          for (unsigned int c = 0; c < 3; ++c)
          {
            m_ToIndex[r][c] = toIndex[r][c];
            m_Diagonal = m_Diagonal && (r == c || toIndex[r][c] == 0);
          }
        }
        // The lane grid: diagonal, starting at 0, fewer than 2^31 voxels.
        m_Lanes = m_Diagonal && static_cast<double>(m_Size[0]) * static_cast<double>(m_Size[1]) * static_cast<double>(m_Size[2]) <
                                  2147483647.0;
        m_Width = static_cast<std::uint32_t>(m_Size[0]);
        m_Height = static_cast<std::uint32_t>(m_Size[1]);
        m_Avx2 = __builtin_cpu_supports("avx2");
        m_Avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
        for (unsigned int a = 0; a < 3; ++a)
        {
          m_Lanes = m_Lanes && m_Start[a] == 0 && m_Size[a] > 0;
          m_Lane.origin[a] = _mm_set1_pd(m_Origin[a]);
          m_Lane.scale[a] = _mm_set1_pd(m_ToIndex[a][a]);
          m_Lane.size[a] = _mm_set1_epi32(static_cast<std::int32_t>(std::min<SizeValueType>(m_Size[a], 0x7FFFFFFF)));
        }
      }

      // The voxel of a point as the image's TransformPhysicalPointToIndex finds it for a float
      // point: per axis a float sum of double terms, rounded half up. The zero terms of a
      // diagonal matrix change no sum and are skipped. False outside the grid.
      bool Offset(const float* p, std::uint64_t& offset) const
      {
        typename TImage::IndexType index;
        for (unsigned int r = 0; r < 3; ++r)
        {
          float sum = 0.0f;
          if (m_Diagonal)
            sum = static_cast<float>(m_ToIndex[r][r] * (static_cast<double>(p[r]) - m_Origin[r]));
          else
            for (unsigned int c = 0; c < 3; ++c)
              sum += m_ToIndex[r][c] * (static_cast<double>(p[c]) - m_Origin[c]);
          index[r] = Math::RoundHalfIntegerUp<IndexValueType>(sum) - m_Start[r];
          if (static_cast<SizeValueType>(index[r]) >= m_Size[r])
            return false;
        }
        offset = TractDensityImageFilter<TImage>::VoxelOffset(index, m_Size);
        return true;
      }

      // x y z of four points, from their interleaved coordinates.
      static void Axes4(const float* p, __m128 axes[3])
      {
        const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
        axes[0] = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
        axes[1] = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)),
                                 _MM_SHUFFLE(2, 0, 2, 0));
        axes[2] = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)),
                                 _MM_SHUFFLE(2, 0, 2, 0));
      }

      // Offsets of four points at once on the lane grid (m_Lanes): the operations of Offset, two
      // doubles or four floats per instruction, with indices and offsets in 32 bits (only points
      // far outside the grid exceed those; they stay outside). Returns the points outside.
      int Offsets4(const float* p, std::uint32_t* offsets) const
      {
        __m128 axes[3];
        Axes4(p, axes);
        __m128i index[3];
        __m128i inside = _mm_set1_epi32(-1);
        for (unsigned int r = 0; r < 3; ++r)
        {
          const __m128 v = axes[r];
          const __m128d lo = _mm_mul_pd(m_Lane.scale[r], _mm_sub_pd(_mm_cvtps_pd(v), m_Lane.origin[r]));
          const __m128d hi = _mm_mul_pd(m_Lane.scale[r], _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), m_Lane.origin[r]));
          __m128 sum = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
          sum = _mm_add_ps(_mm_add_ps(sum, sum), _mm_set1_ps(0.5f));
          index[r] = _mm_srai_epi32(_mm_cvtps_epi32(sum), 1);
          inside = _mm_and_si128(inside, _mm_and_si128(_mm_cmpgt_epi32(index[r], _mm_set1_epi32(-1)),
                                                       _mm_cmpgt_epi32(m_Lane.size[r], index[r])));
        }
        alignas(16) std::uint32_t i[3][4];
        for (unsigned int r = 0; r < 3; ++r)
          _mm_store_si128(reinterpret_cast<__m128i*>(i[r]), index[r]);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(inside));
        for (int k = 0; k < 4; ++k)
          offsets[k] = (mask >> k) & 1 ? i[0][k] + m_Width * (i[1][k] + m_Height * i[2][k]) : Outside32;
        return 4 - __builtin_popcount(static_cast<unsigned>(mask));
      }

      // The same for eight points, with AVX2.
      __attribute__((target("avx2"))) int Offsets8(const float* p, std::uint32_t* offsets) const
      {
        __m128 first[3], second[3];
        Axes4(p, first);
        Axes4(p + 12, second);
        __m256i index[3];
        __m256i inside = _mm256_set1_epi32(-1);
        for (unsigned int r = 0; r < 3; ++r)
        {
          const __m256d origin = _mm256_set1_pd(m_Origin[r]), scale = _mm256_set1_pd(m_ToIndex[r][r]);
          const __m256d lo = _mm256_mul_pd(scale, _mm256_sub_pd(_mm256_cvtps_pd(first[r]), origin));
          const __m256d hi = _mm256_mul_pd(scale, _mm256_sub_pd(_mm256_cvtps_pd(second[r]), origin));
          __m256 sum = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1);
          sum = _mm256_add_ps(_mm256_add_ps(sum, sum), _mm256_set1_ps(0.5f));
          index[r] = _mm256_srai_epi32(_mm256_cvtps_epi32(sum), 1);
          const __m256i size = _mm256_set1_epi32(static_cast<std::int32_t>(m_Size[r]));
          inside = _mm256_and_si256(inside, _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), index[r]),
                                                                _mm256_cmpgt_epi32(size, index[r])));
        }
        const __m256i offset = _mm256_add_epi32(
          index[0], _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(m_Width)),
                                       _mm256_add_epi32(index[1], _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(m_Height)), index[2]))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets), _mm256_or_si256(offset, _mm256_xor_si256(inside, _mm256_set1_epi32(-1))));
        return 8 - __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(inside))));
      }

      // The same for sixteen points, with AVX-512.
      __attribute__((target("avx512f,avx512dq"))) int Offsets16(const float* p, std::uint32_t* offsets) const
      {
        // Axis r of point i is float r + 3 i of the 48: the first 32 come from a and b, the rest
        // from c.
        struct Picks
        {
          alignas(64) std::int32_t fromAB[3][16];
          alignas(64) std::int32_t withC[3][16];
          Picks()
          {
            for (int r = 0; r < 3; ++r)
              for (int i = 0; i < 16; ++i)
              {
                const int f = r + 3 * i;
                fromAB[r][i] = f < 32 ? f : 0;
                withC[r][i] = f < 32 ? i : 16 + f - 32;
              }
          }
        };
        static const Picks picks;
        const __m512 a = _mm512_loadu_ps(p), b = _mm512_loadu_ps(p + 16), c = _mm512_loadu_ps(p + 32);
        __m512i index[3];
        __mmask16 inside = 0xFFFF;
        for (unsigned int r = 0; r < 3; ++r)
        {
          const __m512 ab = _mm512_permutex2var_ps(a, _mm512_load_si512(picks.fromAB[r]), b);
          const __m512 v = _mm512_permutex2var_ps(ab, _mm512_load_si512(picks.withC[r]), c);
          const __m512d origin = _mm512_set1_pd(m_Origin[r]), scale = _mm512_set1_pd(m_ToIndex[r][r]);
          const __m512d lo = _mm512_mul_pd(scale, _mm512_sub_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(v)), origin));
          const __m512d hi = _mm512_mul_pd(scale, _mm512_sub_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(v, 1)), origin));
          __m512 sum = _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo)), _mm512_cvtpd_ps(hi), 1);
          sum = _mm512_add_ps(_mm512_add_ps(sum, sum), _mm512_set1_ps(0.5f));
          index[r] = _mm512_srai_epi32(_mm512_cvtps_epi32(sum), 1);
          const __m512i size = _mm512_set1_epi32(static_cast<std::int32_t>(m_Size[r]));
          inside &= _mm512_cmpge_epi32_mask(index[r], _mm512_setzero_si512()) & _mm512_cmpgt_epi32_mask(size, index[r]);
        }
        const __m512i offset = _mm512_add_epi32(
          index[0], _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<std::int32_t>(m_Width)),
                                       _mm512_add_epi32(index[1], _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<std::int32_t>(m_Height)), index[2]))));
        _mm512_storeu_si512(offsets, _mm512_mask_blend_epi32(inside, _mm512_set1_epi32(-1), offset));
        return 16 - __builtin_popcount(static_cast<unsigned>(inside));
      }

      // Offsets of the points [0, n) sixteen at a time, as far as they go; returns where they
      // stopped.
      __attribute__((target("avx512f,avx512dq"))) vtkIdType Offsets16All(const float* points, vtkIdType n,
                                                                         std::uint32_t* offsets,
                                                                         std::uint64_t& outside) const
      {
        vtkIdType j = 0;
        for (; j + 16 <= n; j += 16)
          outside += Offsets16(points + 3 * j, offsets + j);
        return j;
      }

      // Ends a run at each point from j on, sixteen at a time, whose voxel differs from the point
      // before; returns where they stopped.
      template <class EndRun>
      __attribute__((target("avx512f"))) static vtkIdType RunStarts16All(const std::uint32_t* offsets, vtkIdType j,
                                                                         vtkIdType n, EndRun& endRun)
      {
        for (; j + 16 <= n; j += 16)
          for (unsigned starts = _mm512_cmpneq_epi32_mask(_mm512_loadu_si512(offsets + j - 1), _mm512_loadu_si512(offsets + j));
               starts != 0; starts &= starts - 1)
            endRun(j + __builtin_ctz(starts));
        return j;
      }

      std::uint64_t Offset(const typename TImage::IndexType& index) const
      {
        typename TImage::IndexType local;
        for (unsigned int a = 0; a < 3; ++a)
          local[a] = index[a] - m_Start[a];
        return TractDensityImageFilter<TImage>::VoxelOffset(local, m_Size);
      }

      // Points of n x y z floats, each to its nearest voxel: their voxels first, then each run
      // of points in one voxel written at once, the voxel some points ahead fetched meanwhile
      // (the grid is far larger than a cache).
      void MapNearest(const float* points, vtkIdType n, SlotCounts& counts) const
      {
        if (m_Lanes)
          MapNearest32(points, n, counts);
        else
          MapNearest64(points, n, counts);
      }

      void MapNearest64(const float* points, vtkIdType n, SlotCounts& counts) const
      {
        counts.offsets.resize(static_cast<size_t>(n) + Ahead);
        std::uint64_t* offsets = counts.offsets.data();
        for (vtkIdType j = 0; j < n; ++j)
          if (!Offset(points + 3 * j, offsets[j]))
          {
            offsets[j] = Outside;
            ++counts.outside;
          }
        std::fill(offsets + n, offsets + n + Ahead, Outside);
        for (vtkIdType j = 0; j < n;)
        {
          const std::uint64_t offset = offsets[j];
          const vtkIdType first = j;
          while (++j < n && offsets[j] == offset)
            ;
          if (!counts.held.groups && offsets[first + Ahead] != Outside)
            __builtin_prefetch(m_Buffer + offsets[first + Ahead], 1);
          if (offset != Outside)
            AddRun(offset, j - first, counts);
        }
      }

      // The lane grid: offsets in 32 bits, and runs found, sixteen, eight or four points at a
      // time.
      void MapNearest32(const float* points, vtkIdType n, SlotCounts& counts) const
      {
        counts.offsets32.resize(static_cast<size_t>(n) + Ahead);
        std::uint32_t* offsets = counts.offsets32.data();
        vtkIdType j = 0;
        if (m_Avx512)
          j = Offsets16All(points, n, offsets, counts.outside);
        if (m_Avx2)
          for (; j + 8 <= n; j += 8)
            counts.outside += Offsets8(points + 3 * j, offsets + j);
        for (; j + 4 <= n; j += 4)
          counts.outside += Offsets4(points + 3 * j, offsets + j);
        for (; j < n; ++j)
        {
          std::uint64_t offset;
          if (Offset(points + 3 * j, offset))
            offsets[j] = static_cast<std::uint32_t>(offset);
          else
          {
            offsets[j] = Outside32;
            ++counts.outside;
          }
        }
        std::fill(offsets + n, offsets + n + Ahead, Outside32);
        if (n == 0)
          return;

        // A run starts where a point's voxel differs from the one before.
        vtkIdType first = 0;
        // Voxels written at once are fetched ahead; held runs touch no voxel here.
        const bool fetch = !counts.held.groups;
        auto endRun = [&](vtkIdType end) {
          const std::uint32_t offset = offsets[first];
          if (fetch && offsets[first + Ahead] != Outside32)
            __builtin_prefetch(m_Buffer + offsets[first + Ahead], 1);
          if (offset != Outside32)
            AddRun(offset, end - first, counts);
          first = end;
        };
        j = 1;
        if (m_Avx512)
          j = RunStarts16All(offsets, j, n, endRun);
        for (; j + 8 <= n; j += 8)
        {
          const __m128i* before = reinterpret_cast<const __m128i*>(offsets + j - 1);
          const __m128i* here = reinterpret_cast<const __m128i*>(offsets + j);
          const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_loadu_si128(before), _mm_loadu_si128(here)))) |
                           _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_loadu_si128(before + 1), _mm_loadu_si128(here + 1))))
                             << 4;
          for (unsigned starts = ~static_cast<unsigned>(same) & 0xFFu; starts != 0; starts &= starts - 1)
            endRun(j + __builtin_ctz(starts));
        }
        for (; j < n; ++j)
          if (offsets[j] != offsets[j - 1])
            endRun(j);
        endRun(n);
      }

      // A run of points, at most LongestRun at a time: held for its voxel group, or added
      // at once.
      void AddRun(std::uint64_t offset, vtkIdType points, SlotCounts& counts) const
      {
        for (; points > LongestRun; points -= LongestRun)
          AddPiece(offset, LongestRun, counts);
        AddPiece(offset, static_cast<std::uint32_t>(points), counts);
      }

      void AddPiece(std::uint64_t offset, std::uint32_t points, SlotCounts& counts) const
      {
        HeldRuns& held = counts.held;
        if (!held.groups)
          return Add(offset, points, counts);
        const std::uint32_t group = held.groups->Of(static_cast<std::uint32_t>(offset));
        std::vector<HeldRun>& runs = held.lists[group];
        runs.push_back(MakeRun(static_cast<std::uint32_t>(offset), points));
        if (runs.size() >= held.flushAt[group])
          Flush(group, counts, runs.size() >= 4 * FlushRuns);
      }

      // Writes the runs a thread holds for a group when its lock is free, or once it is, when
      // asked to wait.
      __attribute__((noinline)) void Flush(std::uint32_t group, SlotCounts& counts, bool wait) const
      {
        HeldRuns& held = counts.held;
        std::mutex& lock = held.groups->locks[group];
        if (wait)
          lock.lock();
        else if (!lock.try_lock())
        {
          held.flushAt[group] += FlushRuns / 4;
          return;
        }
        AddHeldRuns(held.lists[group], counts.covered);
        lock.unlock();
        held.flushAt[group] = FlushRuns;
      }

      // Adds points to their voxel at once, by atomic operations: a binary voxel is written once,
      // then only read.
      void Add(std::uint64_t offset, std::uint32_t points, SlotCounts& counts) const
      {
        Pixel* voxel = m_Buffer + offset;
        Pixel old;
        __atomic_load(voxel, &old, __ATOMIC_RELAXED);
        if (m_Binary)
        {
          if (old == Pixel(0))
          {
            Pixel one = 1;
            __atomic_exchange(voxel, &one, &old, __ATOMIC_RELAXED);
          }
        }
        else
        {
          Pixel sum;
          do
          {
            sum = AddPoints(old, points);
          } while (sum != old && !__atomic_compare_exchange(voxel, &old, &sum, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
        }
        if (old == Pixel(0))
          ++counts.covered;
      }

      // Adds a run of points to its voxel, which no other thread writes meanwhile (only density
      // runs are held). Counts the voxel when it was empty.
      void AddHeld(std::uint32_t offset, std::uint32_t points, std::uint64_t& covered) const
      {
        Pixel& voxel = m_Buffer[offset];
        const Pixel old = voxel;
        voxel = AddPoints(old, points);
        if (old == Pixel(0))
          ++covered;
      }

      // Runs held for one group, with the voxels of some runs ahead fetched meanwhile.
      void AddHeldRuns(std::vector<HeldRun>& runs, std::uint64_t& covered) const
      {
        constexpr std::size_t RunsAhead = 16;
        const std::size_t n = runs.size();
        for (std::size_t k = 0; k < n; ++k)
        {
          if (k + RunsAhead < n)
            __builtin_prefetch(m_Buffer + RunOffset(runs[k + RunsAhead]), 1);
          AddHeld(RunOffset(runs[k]), RunPoints(runs[k]), covered);
        }
        runs.clear();
      }

      // Points spread over their eight neighbours; one thread only, in point order (the float
      // sums depend on it).
      void MapTrilinear(const float* points, vtkIdType n, SlotCounts& counts) const
      {
        for (vtkIdType j = 0; j < n; ++j)
        {
          Point<float, 3> point;
          point[0] = points[3 * j];
          point[1] = points[3 * j + 1];
          point[2] = points[3 * j + 2];
          auto index = m_Image->TransformPhysicalPointToIndex(point);
          if (!m_Image->GetLargestPossibleRegion().IsInside(index))
          {
            ++counts.outside;
            continue;
          }
          const auto continuous = m_Image->template TransformPhysicalPointToContinuousIndex<float>(point);
          float f[3];
          bool inside = true;
          for (unsigned int a = 0; a < 3; ++a)
          {
            f[a] = continuous[a] - static_cast<float>(index[a]);
            if (f[a] < 0)
            {
              index[a] -= 1;
              f[a] += 1;
            }
            const IndexValueType local = index[a] - m_Start[a];
            inside = inside && local >= 0 && local + 1 < static_cast<IndexValueType>(m_Size[a]);
          }
          if (!inside)
            continue;
          Pixel* voxels[8];
          float weights[8];
          for (int k = 0; k < 8; ++k)
          {
            typename TImage::IndexType corner = index;
            float w = 1.0f;
            for (unsigned int a = 0; a < 3; ++a)
            {
              const bool upper = (k >> a) & 1;
              corner[a] += upper ? 1 : 0;
              w *= upper ? f[a] : 1.0f - f[a];
            }
            voxels[k] = m_Buffer + Offset(corner);
            weights[k] = w;
            if (*voxels[k] == Pixel(0))
              ++counts.covered;
          }
          for (int k = 0; k < 8; ++k)
            *voxels[k] = m_Binary ? Pixel(1) : AddWeight(*voxels[k], weights[k]);
        }
      }

    private:
      TImage* m_Image;
      Pixel* m_Buffer;
      typename TImage::SizeType m_Size;
      typename TImage::IndexType m_Start;
      double m_ToIndex[3][3];
      double m_Origin[3];
      bool m_Diagonal = true;
      bool m_Lanes = false;
      bool m_Avx2 = false;
      bool m_Avx512 = false;
      std::uint32_t m_Width = 0;
      std::uint32_t m_Height = 0;
      struct
      {
        __m128d origin[3];
        __m128d scale[3];
        __m128i size[3];
      } m_Lane;
      bool m_Binary;
    };
  } // namespace

  template <class TOutputImage>
  typename TractDensityImageFilter<TOutputImage>::Pointer TractDensityImageFilter<TOutputImage>::New()
  {
    Pointer filter = new Self;
    filter->UnRegister();
    return filter;
  }

  template <class TOutputImage>
  LightObject::Pointer TractDensityImageFilter<TOutputImage>::CreateAnother() const
  {
    LightObject::Pointer another = New().GetPointer();
    return another;
  }

  template <class TOutputImage>
  TractDensityImageFilter<TOutputImage>::~TractDensityImageFilter()
  {
    m_FiberBundle = nullptr;
    m_InputImage = nullptr;
  }

  template <class TOutputImage>
  void TractDensityImageFilter<TOutputImage>::SetFiberBundle(mitk::FiberBundle::Pointer bundle)
  {
    if (m_FiberBundle == bundle)
      return;
    m_FiberBundle = bundle;
    m_MapShownFibers = false;
    this->Modified();
  }

  template <class TOutputImage>
  void TractDensityImageFilter<TOutputImage>::SetShownFibers(const std::vector<const mitk::FilteredFiberBundle*>& bundles,
                                                             float splineDistance)
  {
    m_ShownBundles = bundles;
    m_SplineDistance = splineDistance;
    m_MapShownFibers = true;
    m_FiberBundle = nullptr;
    this->Modified();
  }

  template <class TOutputImage>
  void TractDensityImageFilter<TOutputImage>::SetInputImage(OutputImagePointer image)
  {
    if (m_InputImage == image)
      return;
    m_InputImage = image;
    this->Modified();
  }

  template <class TOutputImage>
  void TractDensityImageFilter<TOutputImage>::SetOutputGrid(OutputImageType* output) const
  {
    const double factor = m_UpsamplingFactor;
    if (!(factor > 0) || !std::isfinite(factor))
      itkExceptionMacro("The upsampling factor must be a positive number, not " << m_UpsamplingFactor);

    typename OutputImageType::SpacingType spacing;
    typename OutputImageType::PointType origin;
    typename OutputImageType::DirectionType direction;
    double sizes[3];
    if (m_UseImageGeometry && m_InputImage)
    {
      MITK_INFO << "TractDensityImageFilter: using image geometry";
      const auto inputSize = m_InputImage->GetLargestPossibleRegion().GetSize();
      for (unsigned int a = 0; a < 3; ++a)
      {
        spacing[a] = m_InputImage->GetSpacing()[a] / factor;
        sizes[a] = std::trunc(static_cast<float>(inputSize[a]) * m_UpsamplingFactor);
      }
      origin = m_InputImage->GetOrigin();
      direction = m_InputImage->GetDirection();
    }
    else
    {
      MITK_INFO << "TractDensityImageFilter: using fiber bundle geometry";
      // The grid covers the bundle's bounds: voxel 0 is centred half a voxel inside their lower
      // corner, and the last voxel holds the points on the upper bound.
      const mitk::BaseGeometry* geometry = m_FiberBundle->GetGeometry(0);
      if (!geometry)
        itkExceptionMacro("The fiber bundle has no geometry");
      const mitk::Vector3D bundleSpacing = geometry->GetSpacing();
      const auto& bounds = geometry->GetBounds();
      mitk::Point3D lower, corner;
      for (unsigned int a = 0; a < 3; ++a)
        lower[a] = bounds[2 * a];
      geometry->IndexToWorld(lower, corner);
      for (unsigned int c = 0; c < 3; ++c)
      {
        spacing[c] = bundleSpacing[c] / factor;
        const mitk::Vector3D column = geometry->GetMatrixColumn(c);
        for (unsigned int r = 0; r < 3; ++r)
          direction[r][c] = column[r] / bundleSpacing[c];
        sizes[c] = std::floor((bounds[2 * c + 1] - bounds[2 * c]) * factor) + 1;
      }
      for (unsigned int r = 0; r < 3; ++r)
      {
        origin[r] = corner[r];
        for (unsigned int c = 0; c < 3; ++c)
          origin[r] += direction[r][c] * spacing[c] / 2;
      }
    }

    typename OutputImageType::RegionType region;
    for (unsigned int a = 0; a < 3; ++a)
    {
      if (!(sizes[a] >= 0 && sizes[a] <= MostVoxelsPerAxis))
        itkExceptionMacro("Cannot map the fibers onto a grid of " << sizes[0] << " x " << sizes[1] << " x "
                                                                  << sizes[2] << " voxels");
      region.SetIndex(a, 0);
      region.SetSize(a, static_cast<SizeValueType>(sizes[a]));
    }
    output->SetSpacing(spacing);
    output->SetOrigin(origin);
    output->SetDirection(direction);
    output->SetRegions(region);
  }

  template <class TOutputImage>
  void TractDensityImageFilter<TOutputImage>::MapFibers(OutputImageType* output, const LinearResampleBatches* batches,
                                                        vtkPolyData* fibers, vtkIdType numFibers,
                                                        mitk::ProgressBar::Steps& steps)
  {
    const PointMapper<OutputImageType> mapper(output, m_BinaryOutput);
    const bool resample = batches != nullptr;
    std::unique_ptr<Orvek::Fiber::FiberSource> source;
    if (!resample)
      source = std::make_unique<Orvek::Fiber::FiberSource>(fibers, nullptr);

    WorkTeam& team = WorkTeam::Instance();
    // Trilinear sums depend on the order of the points: those run in fiber order on this thread.
    const bool parallel = !m_UseTrilinearInterpolation;
    std::vector<SlotCounts> slots(parallel ? team.Slots() : 1);
    std::vector<LinearResampleBatches::Scratch> scratch(slots.size());
    // Densities in parallel: each thread holds the runs it finds per group of voxels and writes
    // a group's runs under its lock, so no voxel is written by two threads at once and no atomic
    // operation is needed per run (a compare-and-swap per run costs more than the walk). Binary
    // voxels are written at once: each is written once, then only read.
    const bool grouped = parallel && !m_BinaryOutput &&
                         output->GetLargestPossibleRegion().GetNumberOfPixels() <= std::numeric_limits<std::uint32_t>::max();
    const VoxelGroups groups(static_cast<std::uint32_t>(4 * slots.size()));
    if (grouped)
      for (SlotCounts& counts : slots)
      {
        counts.held.groups = &groups;
        counts.held.lists.resize(groups.count);
        counts.held.flushAt.assign(groups.count, FlushRuns);
      }

    auto mapRange = [&](vtkIdType first, vtkIdType last, unsigned int slot) {
      SlotCounts& counts = slots[slot];
      auto map = [&](const float* points, vtkIdType n) {
        if (parallel)
          mapper.MapNearest(points, n, counts);
        else
          mapper.MapTrilinear(points, n, counts);
      };
      if (resample)
      {
        LinearResampleBatches::Scratch& s = scratch[slot];
        batches->Walk(first, last, s);
        for (vtkIdType i = first; i < last; ++i)
          map(s.Points(i), s.Count(i));
      }
      else
        for (vtkIdType i = first; i < last; ++i)
        {
          counts.points.resize(3 * static_cast<size_t>(source->lines.Size(i)));
          map(counts.points.data(), Orvek::Fiber::CopyFiber(*source, i, counts.points.data(), nullptr));
        }
    };

    // One run of the team for all fibers; the calling thread advances the progress bar between
    // its items, and the first failure stops the items that have not started.
    const auto interval = static_cast<vtkIdType>(std::ceil(static_cast<float>(numFibers) / 100.0f));
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<vtkIdType> mappedFibers{0};
    std::atomic<bool> failed{false};
    vtkIdType shown = 0;
    auto showProgress = [&]() {
      const vtkIdType done = mappedFibers.load(std::memory_order_relaxed);
      if (interval > 0 && done / interval > shown / interval)
        steps.Progress(static_cast<unsigned int>(done / interval - shown / interval));
      shown = done;
    };
    auto item = [&](std::size_t k, unsigned int slot) {
      if (failed.load(std::memory_order_relaxed))
        return;
      const vtkIdType first = static_cast<vtkIdType>(k) * ItemFibers;
      const vtkIdType last = std::min(numFibers, first + ItemFibers);
      try
      {
        mapRange(first, last, slot);
      }
      catch (...)
      {
        if (!slots[slot].failure)
          slots[slot].failure = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
      mappedFibers.fetch_add(last - first, std::memory_order_relaxed);
      if (std::this_thread::get_id() == caller)
        showProgress();
    };
    const auto items = static_cast<std::size_t>((std::max<vtkIdType>(numFibers, 0) + ItemFibers - 1) / ItemFibers);
    if (parallel)
      team.Run(items, item);
    else
      for (std::size_t k = 0; k < items; ++k)
        item(k, 0);
    for (SlotCounts& counts : slots)
      if (counts.failure)
        std::rethrow_exception(counts.failure);
    showProgress();
    std::uint64_t outside = 0;
    for (const SlotCounts& counts : slots)
      outside += counts.outside;
    if (outside > 0)
      MITK_WARN << "Warning: fiber point outside of output image, skipping point (" << outside << " points outside)";

    // The runs still held, a group per item.
    std::vector<std::uint64_t> groupCovered(grouped ? groups.count : 0, 0);
    if (grouped)
      team.Run(groups.count, [&](std::size_t group, unsigned int) {
        for (SlotCounts& counts : slots)
          mapper.AddHeldRuns(counts.held.lists[group], groupCovered[group]);
      });

    std::uint64_t covered = 0;
    for (const SlotCounts& counts : slots)
      covered += counts.covered;
    for (const std::uint64_t count : groupCovered)
      covered += count;
    m_NumCoveredVoxels = static_cast<unsigned int>(std::min<std::uint64_t>(covered, std::numeric_limits<unsigned int>::max()));
  }

  template <class TOutputImage>
  void TractDensityImageFilter<TOutputImage>::FinishValues(OutputImageType* output)
  {
    OutPixelType* values = output->GetBufferPointer();
    const std::uint64_t count = output->GetLargestPossibleRegion().GetNumberOfPixels();
    m_MaxDensity = 0;
    for (std::uint64_t k = 0; k < count; ++k)
      if (values[k] > m_MaxDensity)
        m_MaxDensity = values[k];

    if (!m_OutputAbsoluteValues && !m_BinaryOutput)
    {
      MITK_INFO << "TractDensityImageFilter: max-normalizing output image";
      if (m_MaxDensity > 0)
        for (std::uint64_t k = 0; k < count; ++k)
          values[k] = static_cast<OutPixelType>(values[k] / m_MaxDensity);
    }
    if (m_InvertImage)
    {
      MITK_INFO << "TractDensityImageFilter: inverting image";
      for (std::uint64_t k = 0; k < count; ++k)
        values[k] = static_cast<OutPixelType>(OutPixelType(1) - values[k]);
    }
  }

  template <class TOutputImage>
  void TractDensityImageFilter<TOutputImage>::GenerateData()
  {
    if (m_MapShownFibers)
    {
      if (!m_UseImageGeometry || !m_InputImage)
        itkExceptionMacro("The shown fibers are mapped onto an image's grid only");
      if (!m_DoFiberResampling)
        itkExceptionMacro("The shown fibers are mapped resampled only");
    }
    else if (!m_FiberBundle)
      itkExceptionMacro("No fiber bundle to map");
    m_NumCoveredVoxels = 0;
    m_NumSourcePoints = 0;
    m_MaxDensity = 0;

    OutputImageType* output = this->GetOutput();
    SetOutputGrid(output);
    // A buffer kept from an earlier run is not cleared by Allocate.
    output->Allocate();
    output->FillBuffer(0);

    const auto& spacing = output->GetSpacing();
    double smallest = spacing[2];
    if (spacing[0] < spacing[1] && spacing[0] < spacing[2])
      smallest = spacing[0];
    else if (spacing[1] < spacing[2])
      smallest = spacing[1];

    vtkSmartPointer<vtkPolyData> fibers = m_FiberBundle ? m_FiberBundle->GetFiberPolyData() : nullptr;
    if (fibers)
      m_NumSourcePoints = static_cast<std::uint64_t>(std::max<vtkIdType>(fibers->GetNumberOfPoints(), 0));
    std::unique_ptr<LinearResampleBatches> batches;
    if (m_DoFiberResampling)
    {
      MITK_INFO << "TractDensityImageFilter: resampling fibers to ensure sufficient voxel coverage";
      const float distance = static_cast<float>(smallest) / 10.0f;
      // The bundle itself is resampled only when asked; otherwise each batch of fibers is
      // resampled into scratch and mapped at once.
      if (m_MapShownFibers)
        batches = std::make_unique<LinearResampleBatches>(m_ShownBundles, m_SplineDistance, distance);
      else if (m_WorkOnFiberCopy)
        batches = std::make_unique<LinearResampleBatches>(fibers, distance);
      else
        m_FiberBundle->ResampleLinear(distance);
    }

    if (m_MapShownFibers)
      m_NumSourcePoints = batches->NumberOfSourcePoints();
    MITK_INFO << "TractDensityImageFilter: starting image generation";
    const int numFibers =
      m_MapShownFibers ? static_cast<int>(batches->NumberOfFibers()) : static_cast<int>(m_FiberBundle->GetNumFibers());
    const auto size = output->GetLargestPossibleRegion().GetSize();
    MITK_INFO << "Number of fibers to process: " << numFibers;
    MITK_INFO << "Output image size: " << size[0] << " x " << size[1] << " x " << size[2];

    mitk::ProgressBar::GetInstance()->Reset();
    const float interval = numFibers > 0 ? std::ceil(static_cast<float>(numFibers) / 100.0f) : 1.0f;
    mitk::ProgressBar::Steps steps(
      numFibers > 0 ? static_cast<unsigned int>(std::ceil(static_cast<float>(numFibers) / interval) + 3) : 0);
    steps.Progress(1);

    vtkIdType mapped = std::max(numFibers, 0);
    if (!m_MapShownFibers)
      mapped = std::min<vtkIdType>(mapped, fibers ? fibers->GetNumberOfCells() : 0);
    MapFibers(output, batches.get(), fibers, mapped, steps);
    steps.Progress(1);

    FinishValues(output);
    steps.Progress(2);
    MITK_INFO << "TractDensityImageFilter: finished processing";
    MITK_INFO << "TractDensityImageFilter: Max density = " << static_cast<double>(m_MaxDensity);
    MITK_INFO << "TractDensityImageFilter: Covered voxels = " << m_NumCoveredVoxels;
  }

  template class TractDensityImageFilter<Image<unsigned char, 3>>;
  template class TractDensityImageFilter<Image<float, 3>>;
} // namespace itk
