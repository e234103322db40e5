#pragma once
// The lane kernel of linear resampling: W fibers at a time, one per lane, W chosen by the
// instruction set (SSE2 4, AVX2 4, AVX-512 8). Every lane performs exactly the IEEE operations of
// the scalar rule, so the points do not depend on the set, the lane or the thread.

#include "FiberArrays.h"
#include "FiberKernels.h"
#include "LaneIsa.h"

#include <algorithm>
#include <cstddef>

namespace Orvek::Fiber
{
  // Lanes of the widest instruction set.
  constexpr int MaxResampleLanes = 8;
  int ResampleLanes(LaneIsa isa);

  // Appends new points to a growing buffer, as floats.
  struct AppendPoints
  {
    RawBuffer<float>& buffer;
    float* next;
    float* end;

    explicit AppendPoints(RawBuffer<float>& b)
      : buffer(b), next(b.Data() + b.Size()), end(b.Data() + b.Capacity())
    {
    }
    // Writes a point and keeps it when keep is 1 (0: the next point overwrites it).
    __attribute__((always_inline)) void Put(float x, float y, float z, int keep)
    {
      if (end - next < 3)
        Grow();
      next[0] = x;
      next[1] = y;
      next[2] = z;
      next += 3 * keep;
    }
    // Floats written so far.
    size_t Used() const { return static_cast<size_t>(next - buffer.Data()); }
    // Hands the points written so far to the buffer.
    void Commit() { buffer.Resize(Used()); }

  private:
    __attribute__((noinline)) void Grow()
    {
      const size_t used = static_cast<size_t>(next - buffer.Data());
      buffer.Reserve(std::max<size_t>(2 * buffer.Capacity(), used + (size_t(1) << 16)));
      next = buffer.Data() + used;
      end = buffer.Data() + buffer.Capacity();
    }
  };

  // Where the new points of one fiber lie: a lane buffer and the first float in it.
  struct ResampleSlot
  {
    int buffer;
    size_t begin;
  };

  // Per fiber results of a batch: point counts (into offsets[i + 1]), lengths, slots (indexed
  // from the batch start), and the bounds of all points.
  struct ResampleMeasures
  {
    IdValue* offsets;
    float* lengths;
    ResampleSlot* slots;
    vtkIdType batchStart;
    float lo[3];
    float hi[3];
  };

  // The point distance D and, for the squared distance d2 from the last new point to a fiber
  // point, the bounds that decide the rule's tests on d = sqrt(d2) without taking the root:
  // d >= D iff d2 >= farFrom; d - D <= eps iff d2 < nearBelow; d > 0.0001 iff d2 >= tailFrom
  // (NaN where no d2 passes). Exact, since the rounded root is monotonic.
  struct ResampleDistance
  {
    explicit ResampleDistance(double distance);
    double distance;
    double squared; // D * D
    double farFrom;
    double nearBelow;
    double tailFrom;
  };

  // Linear resampling of the fibers [first, last) of offsets/connectivity (Id32 or IdValue) over
  // count points (float or double), W at a time: each lane walks one fiber and takes the next one
  // when it is done. For fiber i with points V[0..n-1] (an id outside the points is the origin),
  // from last = V[0] (always kept) and j = 1 while j < n, with d = |V[j] - last|:
  //  - d >= D and d - D <= eps: the point last + D (V[j] - last) / d, next j;
  //  - d >= D otherwise: the point where the segment p = V[j-1], s = V[j] - p meets the sphere of
  //    radius D around last (t1 = (sqrt(q) - b) / 2a, else t2 = (-b - sqrt(q)) / 2a, the first
  //    positive one), staying at j; no such point repeats last and goes to the next j, logged;
  //  - d < D: the fiber's end point when j = n - 1 and d > 0.0001, next j.
  // Each fiber's points go, as floats, to the buffer of its lane (sinks[0 .. W), buffer ids
  // firstBuffer + lane) and are measured there.
  template <typename C, typename P>
  void ResampleLinearFibers(LaneIsa isa, const C* offsets, const C* connectivity, const P* coords, vtkIdType count,
                            const ResampleDistance& r, vtkIdType first, vtkIdType last, AppendPoints* sinks,
                            int firstBuffer, ResampleMeasures& m);
} // namespace Orvek::Fiber
