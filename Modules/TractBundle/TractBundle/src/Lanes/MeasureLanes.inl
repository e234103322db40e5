// Lengths, bounds and orientation colours of fibers of consecutive float points, W points (or
// segments) at a time. Included once per vector width after OrientationColorLanes.inl, inside a
// namespace that defines W, the lane types D (W doubles), Q (W int64), H (W floats), Sqrt and
// LoadPoints (W points of x y z floats as doubles), under the instruction set that the namespace
// compiles for, and MeasureScratch.
//
// Each fiber's points are first staged as doubles, x, y and z apart, with the first point
// repeated before the fiber and the last after it: point j is at j + 1. Then, per lane:
//  - segment j (1 <= j < n) is float(sqrt(dx dx + dy dy + dz dz)) with d = point j-1 - point j,
//    the double expression of PolylineLength; the segments are added in order, as floats (the
//    fibers of a group side by side, one per lane);
//  - the bounds take v < lo (v > hi) point by point, so each lane keeps the first of its equal
//    values; the lanes are joined in lane order once per group, where only zeros can differ (-0
//    and +0 are equal): a bound that becomes zero is taken again from the points in order;
//  - the colour of point j comes from d = point j-1 - point j+1 (of the staging: the ends take
//    point 0 - point 1 and point n-2 - point n-1, the opposite of ColorFiberByOrientation's
//    direction, which gives the same colour: every step of ColorLanes is symmetric in sign).

#define AXONEL_LAMBDA_INLINE __attribute__((always_inline))

inline __attribute__((always_inline)) D LoadLanes(const double* p)
{
  D v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The first count values from p, the other lanes fill.
inline __attribute__((always_inline)) D LoadFirstLanes(const double* p, vtkIdType count, double fill)
{
  D v = D{} + fill;
  for (vtkIdType l = 0; l < count; ++l)
    v[l] = p[l];
  return v;
}

// Widens lo/hi by the lanes, in lane order.
inline __attribute__((always_inline)) void JoinBounds(D lanesLo, D lanesHi, float& lo, float& hi)
{
  double l = lo, h = hi;
  for (int k = 0; k < W; ++k)
  {
    l = lanesLo[k] < l ? lanesLo[k] : l;
    h = lanesHi[k] > h ? lanesHi[k] : h;
  }
  lo = static_cast<float>(l);
  hi = static_cast<float>(h);
}

inline __attribute__((always_inline)) void StoreLanes(double* p, D v)
{
  std::memcpy(p, &v, sizeof v);
}

// Bounds per lane: x, y and z.
struct LaneBounds
{
  D lo[3];
  D hi[3];
};

// Stages the fiber of the n > 0 points points[0 .. 3n) into x, y and z (staging.staging doubles
// apart), widens the lane bounds by its points, writes its segment lengths to segments[1 .. n)
// and, with rgba and n >= 2, its colours to rgba[0 .. 4n).
inline __attribute__((always_inline)) void StageFiber(const float* points, vtkIdType n, const MeasureScratch& staging,
                                                      LaneBounds& bounds, unsigned char* rgba, double* x,
                                                      float* segments)
{
  const vtkIdType stride = staging.staging;
  double* y = x + stride;
  double* z = y + stride;

  // Staging and bounds (points 1 .. n of the staging); a short last step repeats the first point.
  auto bound = [&bounds](D vx, D vy, D vz) AXONEL_LAMBDA_INLINE {
    const D v[3] = {vx, vy, vz};
    for (int c = 0; c < 3; ++c)
    {
      bounds.lo[c] = v[c] < bounds.lo[c] ? v[c] : bounds.lo[c];
      bounds.hi[c] = v[c] > bounds.hi[c] ? v[c] : bounds.hi[c];
    }
  };
  vtkIdType j = 0;
  for (; j + W <= n; j += W)
  {
    D vx, vy, vz;
    LoadPoints(points + 3 * j, vx, vy, vz);
    StoreLanes(x + j + 1, vx);
    StoreLanes(y + j + 1, vy);
    StoreLanes(z + j + 1, vz);
    bound(vx, vy, vz);
  }
  if (j < n)
  {
    for (vtkIdType k = j; k < n; ++k)
    {
      x[k + 1] = points[3 * k];
      y[k + 1] = points[3 * k + 1];
      z[k + 1] = points[3 * k + 2];
    }
    bound(LoadFirstLanes(x + j + 1, n - j, x[1]), LoadFirstLanes(y + j + 1, n - j, y[1]),
          LoadFirstLanes(z + j + 1, n - j, z[1]));
  }
  x[0] = x[1];
  y[0] = y[1];
  z[0] = z[1];
  x[n + 1] = x[n];
  y[n + 1] = y[n];
  z[n + 1] = z[n];
  // Lanes past the fiber read the room behind it: zeros, never slow denormals left from before.
  for (vtkIdType k = n + 2; k < n + 10; ++k)
    x[k] = y[k] = z[k] = 0.0;

  // Segment j joins staged points j and j + 1; lanes past the last segment are not kept.
  for (j = 1; j < n; j += W)
  {
    const D dx = LoadLanes(x + j) - LoadLanes(x + j + 1);
    const D dy = LoadLanes(y + j) - LoadLanes(y + j + 1);
    const D dz = LoadLanes(z + j) - LoadLanes(z + j + 1);
    const H s = __builtin_convertvector(Sqrt(dx * dx + dy * dy + dz * dz), H);
    std::memcpy(segments + j, &s, sizeof s);
  }

  if (rgba && n >= 2)
    for (j = 0; j < n; j += W)
    {
      const D dx = LoadLanes(x + j) - LoadLanes(x + j + 2);
      const D dy = LoadLanes(y + j) - LoadLanes(y + j + 2);
      const D dz = LoadLanes(z + j) - LoadLanes(z + j + 2);
      ColorLanes(dx, dy, dz, rgba + 4 * j, static_cast<int>(n - j < W ? n - j : W));
    }
}

void MeasureFibers(const float* points, const IdValue* starts, int count, float lo[3], float hi[3],
                   unsigned char* rgba, double* scratch, float* lengths)
{
  vtkIdType longest = 0;
  for (int k = 0; k < count; ++k)
    longest = std::max<vtkIdType>(longest, static_cast<vtkIdType>(starts[k + 1] - starts[k]));
  const MeasureScratch room(longest);
  float* segments = reinterpret_cast<float*>(scratch + 3 * room.staging);
  LaneBounds bounds;
  for (int c = 0; c < 3; ++c)
  {
    bounds.lo[c] = D{} + static_cast<double>(lo[c]);
    bounds.hi[c] = D{} + static_cast<double>(hi[c]);
  }
  vtkIdType last[MeasureGroup] = {}; // the last segment of each fiber (0: none)
  for (int k = 0; k < count; ++k)
  {
    const auto n = static_cast<vtkIdType>(starts[k + 1] - starts[k]);
    if (n > 0)
      StageFiber(points + 3 * starts[k], n, room, bounds, rgba ? rgba + 4 * starts[k] : nullptr, scratch,
                 segments + k * room.segments);
    last[k] = n > 1 ? n - 1 : 0;
  }
  const float oldLo[3] = {lo[0], lo[1], lo[2]}, oldHi[3] = {hi[0], hi[1], hi[2]};
  for (int c = 0; c < 3; ++c)
    JoinBounds(bounds.lo[c], bounds.hi[c], lo[c], hi[c]);
  // A bound that became zero may be -0 or +0, whichever lane was joined first: the points in
  // order settle it.
  for (int c = 0; c < 3; ++c)
    if ((lo[c] == 0.0f && oldLo[c] != 0.0f) || (hi[c] == 0.0f && oldHi[c] != 0.0f))
    {
      for (int k = 0; k < 3; ++k)
      {
        lo[k] = oldLo[k];
        hi[k] = oldHi[k];
      }
      ExtendBounds(points, static_cast<vtkIdType>(starts[0]), static_cast<vtkIdType>(starts[count]), lo, hi);
      break;
    }

  // The sums, each in its own order; a full group adds its fibers' segments side by side, one
  // fiber per lane of a vector kept in a register.
  float sums[MeasureGroup] = {};
  vtkIdType together = 0;
  if (count == MeasureGroup)
  {
    static_assert(MeasureGroup == 4, "one fiber per lane of Sums");
    using Sums = float __attribute__((vector_size(16)));
    const float* s0 = segments;
    const float* s1 = s0 + room.segments;
    const float* s2 = s1 + room.segments;
    const float* s3 = s2 + room.segments;
    together = *std::min_element(last, last + MeasureGroup);
    Sums sum = {};
    for (vtkIdType j = 1; j <= together; ++j)
    {
      const Sums next = {s0[j], s1[j], s2[j], s3[j]};
      sum += next;
    }
    for (int k = 0; k < MeasureGroup; ++k)
      sums[k] = sum[k];
  }
  for (int k = 0; k < count; ++k)
  {
    for (vtkIdType j = together + 1; j <= last[k]; ++j)
      sums[k] += segments[k * room.segments + j];
    lengths[k] = sums[k];
  }
}
