// The curvature values of a fiber, W points at a time, one lane each. Included once per vector
// width, inside a namespace that defines W, the lane types F (W floats), M (W int32), D (W / 2
// doubles), Q (W / 2 int64) and their operations Sqrt, LowDoubles, HighDoubles, LowWide,
// HighWide, GatherUnits and MaskBits, under the instruction set that the namespace compiles for.
//
// Every lane performs exactly the float and double operations of one point, in the same order:
// a lane outside its window adds +0, which leaves a sum unchanged (these sums start at +0 and can
// never become -0).

#include "AngleSeries.inl"

#define AXONEL_LANES_INLINE inline __attribute__((always_inline))
#define AXONEL_LAMBDA_INLINE __attribute__((always_inline))

AXONEL_LANES_INLINE F Broadcast(float v)
{
  return F{} + v;
}

AXONEL_LANES_INLINE M Broadcast(std::int32_t v)
{
  return M{} + v;
}

AXONEL_LANES_INLINE F Select(M active, F v)
{
  return reinterpret_cast<F>(active & reinterpret_cast<M>(v));
}

// Calls step(s, active) for the segments s in [lo, hi) in order, active holding the lanes whose
// window [first[l], end[l]) holds s.
template <typename Step>
AXONEL_LANES_INLINE void ForLaneWindows(const vtkIdType* first, const vtkIdType* end, Step&& step)
{
  vtkIdType lo = first[0], hi = end[0], coreBegin = first[0], coreEnd = end[0];
  for (int l = 1; l < W; ++l)
  {
    lo = std::min(lo, first[l]);
    hi = std::max(hi, end[l]);
    coreBegin = std::max(coreBegin, first[l]);
    coreEnd = std::min(coreEnd, end[l]);
  }
  if (coreBegin >= coreEnd)
    coreBegin = coreEnd = hi;
  // Window ends relative to lo, as int32 lanes when they fit.
  const bool narrow = hi - lo <= INT32_MAX;
  M firstLanes = {}, endLanes = {};
  for (int l = 0; l < W && narrow; ++l)
  {
    firstLanes[l] = static_cast<std::int32_t>(first[l] - lo);
    endLanes[l] = static_cast<std::int32_t>(end[l] - lo);
  }
  auto partial = [&](vtkIdType s) AXONEL_LAMBDA_INLINE {
    M active;
    if (narrow)
    {
      const M at = Broadcast(static_cast<std::int32_t>(s - lo));
      active = (at >= firstLanes) & (at < endLanes);
    }
    else
      for (int l = 0; l < W; ++l)
        active[l] = s >= first[l] && s < end[l] ? -1 : 0;
    step(s, active);
  };
  const M all = Broadcast(std::int32_t(-1));
  for (vtkIdType s = lo; s < coreBegin; ++s)
    partial(s);
  for (vtkIdType s = coreBegin; s < coreEnd; ++s)
    step(s, all);
  for (vtkIdType s = coreEnd; s < hi; ++s)
    partial(s);
}

// Degrees of the active lanes' cosines (AngleDegrees), lanes 0 .. W/2 - 1 into lo, the others
// into hi; inactive lanes give +0.
AXONEL_LANES_INLINE void Degrees(F cosine, M active, const std::uint8_t* units, D& lo, D& hi)
{
  const F one = Broadcast(1.0f);
  cosine = cosine > one ? one : cosine;
  const M tabled = (cosine >= Broadcast(AngleDegrees::TableFrom)) & active;
  const M index =
    tabled & (reinterpret_cast<M>(cosine) - static_cast<std::int32_t>(AngleDegrees::Bits(AngleDegrees::TableFrom)));
  const M correction = GatherUnits(units, index);
  const M served = tabled & (correction != Broadcast(std::int32_t(AngleDegrees::NotTabled)));
  const D xLo = 1.0 - LowDoubles(cosine), xHi = 1.0 - HighDoubles(cosine);
  const D seriesLo = AngleSeries(xLo, Sqrt(2.0 * xLo));
  const D seriesHi = AngleSeries(xHi, Sqrt(2.0 * xHi));
  lo = reinterpret_cast<D>(LowWide(served) & (reinterpret_cast<Q>(seriesLo) + LowWide(correction)));
  hi = reinterpret_cast<D>(HighWide(served) & (reinterpret_cast<Q>(seriesHi) + HighWide(correction)));
  unsigned computed = MaskBits(active & ~served);
  if (computed == 0)
    return;
  double out[W];
  std::memcpy(out, &lo, sizeof lo);
  std::memcpy(out + W / 2, &hi, sizeof hi);
  for (; computed != 0; computed &= computed - 1)
  {
    const int l = __builtin_ctz(computed);
    out[l] = AngleDegrees::Compute(cosine[l]);
  }
  std::memcpy(&lo, out, sizeof lo);
  std::memcpy(&hi, out + W / 2, sizeof hi);
}

// Values of the points j0 .. j0 + W - 1 (those below n) into out[j0 ..].
AXONEL_LANES_INLINE void LaneValues(const SegmentWindows& s, vtkIdType j0, vtkIdType n, const std::uint8_t* units,
                                    double* out)
{
  vtkIdType first[W], end[W];
  for (int l = 0; l < W; ++l)
  {
    const vtkIdType j = std::min(j0 + l, n - 1); // lanes past the fiber repeat its last point
    first[l] = s.first[j];
    end[l] = s.end[j];
  }

  F mx = {}, my = {}, mz = {};
  ForLaneWindows(first, end, [&](vtkIdType k, M active) AXONEL_LAMBDA_INLINE {
    mx += Select(active, Broadcast(s.ux[k]));
    my += Select(active, Broadcast(s.uy[k]));
    mz += Select(active, Broadcast(s.uz[k]));
  });
  const F norm = Sqrt(mx * mx + my * my + mz * mz);
  const M nonzero = norm != Broadcast(0.0f);
  mx = nonzero ? mx / norm : mx;
  my = nonzero ? my / norm : my;
  mz = nonzero ? mz / norm : mz;

  D devLo = {}, devHi = {};
  ForLaneWindows(first, end, [&](vtkIdType k, M active) AXONEL_LAMBDA_INLINE {
    const F cosine = mx * Broadcast(s.ux[k]) + my * Broadcast(s.uy[k]) + mz * Broadcast(s.uz[k]);
    D lo, hi;
    Degrees(cosine, active, units, lo, hi);
    devLo += lo;
    devHi += hi;
  });
  double dev[W];
  std::memcpy(dev, &devLo, sizeof devLo);
  std::memcpy(dev + W / 2, &devHi, sizeof devHi);

  for (int l = 0; l < W && j0 + l < n; ++l)
  {
    const vtkIdType count = end[l] - first[l];
    const double mean = count > 0 ? dev[l] / static_cast<double>(count) : dev[l];
    out[j0 + l] = 1.0 - mean / 180.0;
  }
}

// Length and unit vector of each segment from its vector (ux, uy, uz in place), a lane of
// segments at a time; the arrays have room for a whole last lane.
__attribute__((noinline)) void SegmentUnits(float* ux, float* uy, float* uz, float* length, vtkIdType segments)
{
  for (vtkIdType k = 0; k < segments; k += W)
  {
    F x, y, z;
    std::memcpy(&x, ux + k, sizeof x);
    std::memcpy(&y, uy + k, sizeof y);
    std::memcpy(&z, uz + k, sizeof z);
    const F len = Sqrt(x * x + y * y + z * z);
    const M nonzero = len != Broadcast(0.0f);
    x = Select(nonzero, x / len);
    y = Select(nonzero, y / len);
    z = Select(nonzero, z / len);
    std::memcpy(length + k, &len, sizeof len);
    std::memcpy(ux + k, &x, sizeof x);
    std::memcpy(uy + k, &y, sizeof y);
    std::memcpy(uz + k, &z, sizeof z);
  }
}

// Values of the n points of a fiber whose segments and windows are given.
__attribute__((noinline)) void FiberLaneValues(const SegmentWindows& s, vtkIdType n, const std::uint8_t* units,
                                               double* out)
{
  for (vtkIdType j0 = 0; j0 < n; j0 += W)
    LaneValues(s, j0, n, units, out);
}

#undef AXONEL_LANES_INLINE
#undef AXONEL_LAMBDA_INLINE
