#pragma once
// The lane kernel of linear resampling: 2W fibers at a time, one per lane, W chosen by the
// instruction set (SSE2 4, AVX2 4, AVX-512 8). Every lane performs exactly the IEEE operations of
// the scalar rule, so the points do not depend on the set, the lane or the thread.

#include "FiberArrays.h"
#include "FiberKernels.h"
#include "LaneIsa.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvek::Fiber
{
  // Lanes of the widest instruction set: two groups of eight.
  constexpr int MaxResampleLanes = 16;

  // The fibers that the lanes walk, copied as doubles: MaxResampleLanes slots of `slot` points.
  // The walk grows it for a longer fiber; a caller that must not allocate during the walk reserves
  // room for its longest fiber first.
  struct ResampleStaging
  {
    std::vector<double> data;
    vtkIdType slot = 0;

    void Reserve(vtkIdType points);
  };

  // Where a walk puts the new points of its fibers, and what it measures of them. Fiber i gets
  // the floats points[places[i - base] .. places[i - base + 1]): room for its points and one more
  // (a point is written before the walk decides to keep it). A fiber that needs more room is
  // stopped there and counted -1; one whose walk never ends (a new point equal to the last one
  // on the same segment: below the precision of the points) is stopped and counted -2.
  struct ResampleTarget
  {
    float* points;
    const std::uint64_t* places;
    vtkIdType base;
    IdValue* counts;   // counts[i - base + 1]: the new points of fiber i, or -1, -2
    float* lengths;    // lengths[i - base]
    float lo[3];       // bounds of the kept points, extended
    float hi[3];
    std::uint64_t behind; // segments where no crossing lies ahead ("ERROR1")
    std::uint64_t missed; // segments that miss the sphere or have no length ("ERROR2")
    bool measure = true;  // false: lengths and bounds are neither measured nor written

    // Bounds that nothing has extended yet, no errors.
    void ResetMeasures();
  };

  // Logs the errors that walks counted, as the rule's messages, one line each.
  void LogResampleErrors(std::uint64_t behind, std::uint64_t missed);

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
  // count points (float or double), 2W at a time: each lane walks one fiber and takes the next one
  // when it is done. For fiber i with points V[0..n-1] (an id outside the points is the origin),
  // from last = V[0] (always kept) and j = 1 while j < n, with d = |V[j] - last|:
  //  - d >= D and d - D <= eps: the point last + D (V[j] - last) / d, next j;
  //  - d >= D otherwise: the point where the segment p = V[j-1], s = V[j] - p meets the sphere of
  //    radius D around last (t1 = (sqrt(q) - b) / 2a, else t2 = (-b - sqrt(q)) / 2a, the first
  //    positive one), staying at j; no such point repeats last and goes to the next j, counted;
  //  - d < D: the fiber's end point when j = n - 1 and d > 0.0001, next j.
  // Each fiber's points go, as floats, to its place in the target and are measured there. The
  // walk allocates nothing unless the staging is too small for a fiber, and throws nothing else.
  template <typename C, typename P>
  void ResampleLinearFibers(LaneIsa isa, const C* offsets, const C* connectivity, const P* coords, vtkIdType count,
                            const ResampleDistance& r, vtkIdType first, vtkIdType last, ResampleStaging& staging,
                            ResampleTarget& target);

  // Room for the points that the walk keeps of a fiber, from its measured length: points lie D
  // apart along it, then its first and end point and one for rounding. Without a finite length:
  // its point count and two. A walk that needs more is stopped and done again with the room of
  // ResampleWalkBound.
  inline double FiberRoom(float length, vtkIdType n, double distance)
  {
    if (!std::isfinite(length))
      return static_cast<double>(n) + 2;
    return std::floor(static_cast<double>(length) / distance) + 3;
  }

  // Most points the walk can keep for a fiber of n points (a list of double triples): the first
  // and the end point, and per segment of length l, floor(l / D) + 1 on the segment and one
  // repeated or landing point (+1 for rounding); a non-finite segment counts 3. A walk that needs
  // more runs away from its fiber (possible only after a repeated point) and never ends.
  double ResampleWalkBound(const double* points, vtkIdType n, double distance);
} // namespace Orvek::Fiber
