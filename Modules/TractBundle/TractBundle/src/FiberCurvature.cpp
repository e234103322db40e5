#include "FiberCurvature.h"

#include "AngleDegrees.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

// Points are evaluated four at a time, one lane each, so that the long running sums of
// neighbouring points overlap instead of waiting on each other. Every lane performs exactly the
// float and double operations of one point, in the same order: a lane outside its window adds
// +0, which leaves a sum unchanged (these sums start at +0 and can never become -0).
// Built without contraction into fused multiply-adds (see AngleDegrees.h).

namespace Orvek::Fiber
{
  namespace
  {
    constexpr int Width = AngleDegrees::Lanes;
    using Floats = AngleDegrees::FloatLanes;
    using Mask = AngleDegrees::MaskLanes;

    // Per-thread scratch, reused from fiber to fiber.
    struct Scratch
    {
      std::vector<float> ux, uy, uz, length; // segment s: unit vector and length
      std::vector<double> prefix;            // prefix[s]: sum of the lengths of segments 0 .. s-1
      std::vector<vtkIdType> first, end;     // window of point j: segments [first[j], end[j])

      void Resize(vtkIdType n)
      {
        const size_t segments = n > 1 ? static_cast<size_t>(n - 1) : 0;
        for (auto* v : {&ux, &uy, &uz, &length})
          v->resize(segments);
        prefix.resize(segments + 1);
        first.resize(static_cast<size_t>(n));
        end.resize(static_cast<size_t>(n));
      }
    };

    void Segments(const CellIds& ids, vtkIdType n, const PointCoords& points, Scratch& s)
    {
      for (vtkIdType k = 0; k + 1 < n; ++k)
      {
        double a[3], b[3];
        points.GetOrZero(ids[k], a);
        points.GetOrZero(ids[k + 1], b);
        const float u[3] = {static_cast<float>(b[0] - a[0]), static_cast<float>(b[1] - a[1]),
                            static_cast<float>(b[2] - a[2])};
        const float len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        s.length[k] = len;
        s.ux[k] = len != 0.0f ? u[0] / len : 0.0f;
        s.uy[k] = len != 0.0f ? u[1] / len : 0.0f;
        s.uz[k] = len != 0.0f ? u[2] / len : 0.0f;
      }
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

    // Calls step(s, active) for the segments s in [lo, hi) in order, active holding the lanes
    // whose window [first[l], end[l]) holds s.
    template <typename Step>
    void ForLaneWindows(const vtkIdType* first, const vtkIdType* end, Step&& step)
    {
      vtkIdType lo = first[0], hi = end[0], coreBegin = first[0], coreEnd = end[0];
      for (int l = 1; l < Width; ++l)
      {
        lo = std::min(lo, first[l]);
        hi = std::max(hi, end[l]);
        coreBegin = std::max(coreBegin, first[l]);
        coreEnd = std::min(coreEnd, end[l]);
      }
      if (coreBegin >= coreEnd)
        coreBegin = coreEnd = hi;
      auto partial = [&](vtkIdType s) {
        Mask active;
        for (int l = 0; l < Width; ++l)
          active[l] = s >= first[l] && s < end[l] ? -1 : 0;
        step(s, active);
      };
      const Mask all = {-1, -1, -1, -1};
      for (vtkIdType s = lo; s < coreBegin; ++s)
        partial(s);
      for (vtkIdType s = coreBegin; s < coreEnd; ++s)
        step(s, all);
      for (vtkIdType s = coreEnd; s < hi; ++s)
        partial(s);
    }

    Floats Broadcast(float v) { return Floats{v, v, v, v}; }
    Floats Select(Mask active, Floats v) { return reinterpret_cast<Floats>(active & reinterpret_cast<Mask>(v)); }

    // Values of the points j0 .. j0 + Width - 1 (those below n) into out[j0 ..].
    void LaneValues(const Scratch& s, vtkIdType j0, vtkIdType n, const AngleDegrees& degrees, double* out)
    {
      vtkIdType first[Width], end[Width];
      for (int l = 0; l < Width; ++l)
      {
        const vtkIdType j = std::min(j0 + l, n - 1); // lanes past the fiber repeat its last point
        first[l] = s.first[j];
        end[l] = s.end[j];
      }

      Floats mx = {0, 0, 0, 0}, my = mx, mz = mx;
      ForLaneWindows(first, end, [&](vtkIdType k, Mask active) __attribute__((always_inline)) {
        mx += Select(active, Broadcast(s.ux[k]));
        my += Select(active, Broadcast(s.uy[k]));
        mz += Select(active, Broadcast(s.uz[k]));
      });
      const Floats squared = mx * mx + my * my + mz * mz;
      Floats norm;
      for (int l = 0; l < Width; ++l)
        norm[l] = std::sqrt(squared[l]);
      const Mask nonzero = norm != Broadcast(0.0f);
      mx = nonzero ? mx / norm : mx;
      my = nonzero ? my / norm : my;
      mz = nonzero ? mz / norm : mz;

      AngleDegrees::DoubleHalf devLo = {0, 0}, devHi = {0, 0};
      ForLaneWindows(first, end, [&](vtkIdType k, Mask active) __attribute__((always_inline)) {
        const Floats cosine = mx * Broadcast(s.ux[k]) + my * Broadcast(s.uy[k]) + mz * Broadcast(s.uz[k]);
        AngleDegrees::DoubleHalf lo, hi;
        degrees(cosine, active, lo, hi);
        devLo += lo;
        devHi += hi;
      });
      const double dev[Width] = {devLo[0], devLo[1], devHi[0], devHi[1]};

      for (int l = 0; l < Width && j0 + l < n; ++l)
      {
        const vtkIdType count = end[l] - first[l];
        const double mean = count > 0 ? dev[l] / static_cast<double>(count) : dev[l];
        out[j0 + l] = 1.0 - mean / 180.0;
      }
    }

    void FiberValues(const CellIds& ids, vtkIdType n, const PointCoords& points, const AngleDegrees& degrees,
                     Scratch& s, double* out)
    {
      s.Resize(n);
      Segments(ids, n, points, s);
      const vtkIdType segments = n > 1 ? n - 1 : 0;
      if (ExactPrefixSums(s.length.data(), segments, s.prefix.data()))
        WindowsFromPrefix(s.prefix.data(), n, s.first.data(), s.end.data());
      else
        WindowsByWalking(s.length.data(), n, s.first.data(), s.end.data());
      for (vtkIdType j0 = 0; j0 < n; j0 += Width)
        LaneValues(s, j0, n, degrees, out);
    }
  } // namespace

  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, double* values)
  {
    const vtkIdType numCells = lines.NumberOfCells();
    const AngleDegrees& degrees = AngleDegrees::Instance();
    CurvatureRange range;
#pragma omp parallel if (numCells > ParallelThreshold)
    {
      Scratch scratch;
      CurvatureRange local;
#pragma omp for schedule(dynamic, 256) nowait
      for (vtkIdType i = 0; i < numCells; ++i)
      {
        const vtkIdType n = lines.Size(i);
        double* out = values + lines.Begin(i);
        FiberValues(lines.Ids(i), n, points, degrees, scratch, out);
        for (vtkIdType j = 0; j < n; ++j)
        {
          local.min = out[j] < local.min ? out[j] : local.min;
          local.max = out[j] > local.max ? out[j] : local.max;
        }
      }
#pragma omp critical(TractBundleCurvatureRange)
      {
        range.min = std::min(range.min, local.min);
        range.max = std::max(range.max, local.max);
      }
    }
    return range;
  }
} // namespace Orvek::Fiber
