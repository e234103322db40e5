// Linear resampling, W fibers at a time, one per lane. Included once per vector width, inside a
// namespace that defines W, the lane types D (W doubles), Q (W int64), H (W floats), M (W int32)
// and Sqrt, Bits and Gather, under the instruction set that the namespace compiles for.
//
// A lane's fiber is first copied, as doubles, to the lane's slot of a small staging buffer that
// stays in cache. The lane holds last, p = V[j-1], v = V[j] and w = V[j+1] (fetched one segment
// ahead, off the chain from one new point to the next) and the place of V[j] in the staging
// buffer. The tests on d use the squared distance against exact bounds (ResampleDistance); the
// root of d is taken only for the rare landing on the sphere. Unless the target asks for none,
// each lane also measures its fiber as its points are kept: the length (the float sum of the float
// points' double distances, as PolylineLength) and the bounds (as ExtendBounds).

#define AXONEL_LANES_INLINE inline __attribute__((always_inline))
#define AXONEL_LAMBDA_INLINE __attribute__((always_inline))

AXONEL_LANES_INLINE D Broadcast(double v)
{
  return D{} + v;
}

// The lanes as arrays, for starting and finishing fibers. cur and stop are places (in doubles) in
// the staging buffer: of V[j], and of the end of the fiber.
struct LaneArrays
{
  double lx[W], ly[W], lz[W], px[W], py[W], pz[W], vx[W], vy[W], vz[W], wx[W], wy[W], wz[W];
  std::int64_t cur[W], stop[W], active[W];
  // Where the lane writes its next point, and the end of its room (addresses). An idle lane
  // writes to its own spare room, which it never fills.
  std::int64_t next[W], end[W];
  double fx[W], fy[W], fz[W]; // the last kept point (a float)
  float length[W], lox[W], loy[W], loz[W], hix[W], hiy[W], hiz[W];
};

AXONEL_LANES_INLINE float Lower(float v, float l)
{
  return v < l ? v : l;
}
AXONEL_LANES_INLINE float Higher(float v, float h)
{
  return v > h ? v : h;
}

template <typename T>
AXONEL_LANES_INLINE void PrefetchLines(const T* begin, const T* end)
{
  for (const char* p = reinterpret_cast<const char*>(begin); p < reinterpret_cast<const char*>(end); p += 64)
    __builtin_prefetch(p);
}

AXONEL_LANES_INLINE std::int64_t Address(const float* p)
{
  return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Bytes of one point written as floats.
constexpr std::int64_t PointBytes = 3 * sizeof(float);

template <typename C, typename P>
struct FiberFeed
{
  const C* offsets;
  const C* connectivity;
  const P* coords;
  vtkIdType count;
  vtkIdType next;
  vtkIdType last;
  ResampleTarget& m;
  ResampleStaging& staging;
  vtkIdType fiber[W];
  float* begin[W];
  // Room that a lane writes to once its fiber ran out of room, or while it is idle.
  float spare[W][8];
  unsigned spilled;
  unsigned endless; // lanes whose walk never ends (bits, also spilled)
  std::uint64_t behind[W];
  std::uint64_t missed[W];

  // The point at a place of the connectivity (the origin for an id outside the points).
  void Point(IdValue at, double* p) const
  {
    const IdValue id = connectivity[at];
    if (id >= 0 && id < count)
    {
      p[0] = coords[3 * id];
      p[1] = coords[3 * id + 1];
      p[2] = coords[3 * id + 2];
    }
    else
      p[0] = p[1] = p[2] = 0;
  }

  // Records the fiber of lane k, whose points are all written, with its measures.
  void Finish(const LaneArrays& a, int k)
  {
    const vtkIdType i = fiber[k];
    const unsigned bit = 1u << k;
    const std::uint64_t behindHere = behind[k], missedHere = missed[k];
    behind[k] = missed[k] = 0;
    if (spilled & bit)
    {
      m.counts[i - m.base + 1] = endless & bit ? -2 : -1;
      spilled &= ~bit;
      endless &= ~bit;
      return;
    }
    m.behind += behindHere;
    m.missed += missedHere;
    m.counts[i - m.base + 1] = static_cast<IdValue>((a.next[k] - Address(begin[k])) / PointBytes);
    if (!m.measure)
      return;
    m.lengths[i - m.base] = a.length[k];
    const float lo[3] = {a.lox[k], a.loy[k], a.loz[k]}, hi[3] = {a.hix[k], a.hiy[k], a.hiz[k]};
    for (int c = 0; c < 3; ++c)
    {
      m.lo[c] = Lower(lo[c], m.lo[c]);
      m.hi[c] = Higher(hi[c], m.hi[c]);
    }
  }

  // The lanes (bits) stop as their walks never end.
  __attribute__((noinline)) void Endless(unsigned lanes)
  {
    endless |= lanes;
    spilled |= lanes;
  }

  // Lane k writes fiber i to its place from now on.
  void Place(LaneArrays& a, int k, vtkIdType i)
  {
    fiber[k] = i;
    begin[k] = m.points + m.places[i - m.base];
    a.next[k] = Address(begin[k]);
    a.end[k] = Address(m.points + m.places[i - m.base + 1]);
  }

  // Lane k writes to its spare room from now on.
  void Idle(LaneArrays& a, int k)
  {
    a.next[k] = Address(spare[k]);
    a.end[k] = Address(spare[k] + 6);
  }

  // The lanes (bits) ran out of room: they are marked and write to their spare room.
  __attribute__((noinline)) void Spill(LaneArrays& a, unsigned lanes)
  {
    spilled |= lanes;
    for (unsigned bits = lanes; bits != 0; bits &= bits - 1)
      Idle(a, __builtin_ctz(bits));
  }

  // Keeps the first point of lane k's fiber and starts its measures there.
  void Start(LaneArrays& a, int k, const double* v)
  {
    const float f[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    if (a.end[k] - a.next[k] < PointBytes)
      Spill(a, 1u << k);
    std::memcpy(reinterpret_cast<float*>(a.next[k]), f, sizeof f);
    a.next[k] += PointBytes;
    a.fx[k] = f[0];
    a.fy[k] = f[1];
    a.fz[k] = f[2];
    a.length[k] = 0.0f;
    const float most = std::numeric_limits<float>::max();
    a.lox[k] = Lower(f[0], most);
    a.loy[k] = Lower(f[1], most);
    a.loz[k] = Lower(f[2], most);
    a.hix[k] = Higher(f[0], -most);
    a.hiy[k] = Higher(f[1], -most);
    a.hiz[k] = Higher(f[2], -most);
  }

  // Asks for the memory of the fibers ahead: the ids of fiber i + 2W, and the points of fiber
  // i + W when its ids (asked for W fibers ago) run consecutively.
  void Prefetch(vtkIdType i) const
  {
    if (i + 2 * W < last)
      PrefetchLines(connectivity + offsets[i + 2 * W], connectivity + offsets[i + 2 * W + 1]);
    if (i + W < last)
    {
      const IdValue b = offsets[i + W], e = offsets[i + W + 1];
      if (e - b < 1)
        return;
      const IdValue from = connectivity[b], to = connectivity[e - 1];
      if (from >= 0 && to < count && to >= from && to - from < 4 * (e - b))
        PrefetchLines(coords + 3 * from, coords + 3 * to + 3);
    }
  }

  // Room for n points in every slot; the fibers of the active lanes move along.
  void Reserve(LaneArrays& a, vtkIdType n)
  {
    const vtkIdType old = staging.slot;
    if (n <= old)
      return;
    const vtkIdType slot = std::max<vtkIdType>({n, 2 * old, 256});
    std::vector<double> grown(static_cast<size_t>(3 * slot * MaxResampleLanes));
    for (int l = 0; l < W; ++l)
      if (a.active[l])
      {
        std::memcpy(grown.data() + 3 * slot * l, staging.data.data() + 3 * old * l,
                    static_cast<size_t>(3 * old) * sizeof(double));
        a.cur[l] += 3 * (slot - old) * l;
        a.stop[l] += 3 * (slot - old) * l;
      }
    staging.data.swap(grown);
    staging.slot = slot;
  }

  // Gives lane k the next fiber that has a segment to walk (fibers of fewer points are done on
  // the way); the lane is inactive when none is left.
  __attribute__((noinline)) void Refill(LaneArrays& a, int k)
  {
    a.active[k] = 0;
    Idle(a, k);
    while (next < last)
    {
      const vtkIdType i = next++;
      Prefetch(i);
      const IdValue b = offsets[i], e = offsets[i + 1];
      Place(a, k, i);
      if (e - b >= 2)
      {
        const vtkIdType n = static_cast<vtkIdType>(e - b);
        Reserve(a, n);
        const vtkIdType base = 3 * staging.slot * k;
        double* v = staging.data.data() + base;
        for (vtkIdType j = 0; j < n; ++j)
          Point(b + j, v + 3 * j);
        Start(a, k, v);
        a.lx[k] = a.px[k] = v[0];
        a.ly[k] = a.py[k] = v[1];
        a.lz[k] = a.pz[k] = v[2];
        a.vx[k] = v[3];
        a.vy[k] = v[4];
        a.vz[k] = v[5];
        if (n >= 3)
        {
          a.wx[k] = v[6];
          a.wy[k] = v[7];
          a.wz[k] = v[8];
        }
        a.cur[k] = base + 3;
        a.stop[k] = base + 3 * n;
        a.active[k] = -1;
        return;
      }
      if (e - b == 1)
      {
        double v[3];
        Point(b, v);
        Start(a, k, v);
      }
      else
      {
        const float most = std::numeric_limits<float>::max();
        a.length[k] = 0.0f;
        a.lox[k] = a.loy[k] = a.loz[k] = most;
        a.hix[k] = a.hiy[k] = a.hiz[k] = -most;
      }
      Finish(a, k);
      Idle(a, k);
    }
  }
};

template <typename C, typename P>
__attribute__((noinline)) void Walk(const C* offsets, const C* connectivity, const P* coords, vtkIdType count,
                                    const ResampleDistance& r, vtkIdType first, vtkIdType last,
                                    ResampleStaging& staging, ResampleTarget& m)
{
  FiberFeed<C, P> feed{offsets, connectivity, coords, count, first, last, m, staging, {}, {}, {}, 0, 0, {}, {}};
  LaneArrays a = {};
  for (int k = 0; k < W; ++k)
    feed.Refill(a, k);

  D lx, ly, lz, px, py, pz, vx, vy, vz, wx, wy, wz, fx, fy, fz;
  Q cur, stop, active, next, end;
  H length, lox, loy, loz, hix, hiy, hiz;
  auto load = [&]() AXONEL_LAMBDA_INLINE {
    std::memcpy(&lx, a.lx, sizeof lx);
    std::memcpy(&ly, a.ly, sizeof ly);
    std::memcpy(&lz, a.lz, sizeof lz);
    std::memcpy(&px, a.px, sizeof px);
    std::memcpy(&py, a.py, sizeof py);
    std::memcpy(&pz, a.pz, sizeof pz);
    std::memcpy(&vx, a.vx, sizeof vx);
    std::memcpy(&vy, a.vy, sizeof vy);
    std::memcpy(&vz, a.vz, sizeof vz);
    std::memcpy(&wx, a.wx, sizeof wx);
    std::memcpy(&wy, a.wy, sizeof wy);
    std::memcpy(&wz, a.wz, sizeof wz);
    std::memcpy(&cur, a.cur, sizeof cur);
    std::memcpy(&stop, a.stop, sizeof stop);
    std::memcpy(&active, a.active, sizeof active);
    std::memcpy(&next, a.next, sizeof next);
    std::memcpy(&end, a.end, sizeof end);
    std::memcpy(&fx, a.fx, sizeof fx);
    std::memcpy(&fy, a.fy, sizeof fy);
    std::memcpy(&fz, a.fz, sizeof fz);
    std::memcpy(&length, a.length, sizeof length);
    std::memcpy(&lox, a.lox, sizeof lox);
    std::memcpy(&loy, a.loy, sizeof loy);
    std::memcpy(&loz, a.loz, sizeof loz);
    std::memcpy(&hix, a.hix, sizeof hix);
    std::memcpy(&hiy, a.hiy, sizeof hiy);
    std::memcpy(&hiz, a.hiz, sizeof hiz);
  };
  auto store = [&]() AXONEL_LAMBDA_INLINE {
    std::memcpy(a.lx, &lx, sizeof lx);
    std::memcpy(a.ly, &ly, sizeof ly);
    std::memcpy(a.lz, &lz, sizeof lz);
    std::memcpy(a.px, &px, sizeof px);
    std::memcpy(a.py, &py, sizeof py);
    std::memcpy(a.pz, &pz, sizeof pz);
    std::memcpy(a.vx, &vx, sizeof vx);
    std::memcpy(a.vy, &vy, sizeof vy);
    std::memcpy(a.vz, &vz, sizeof vz);
    std::memcpy(a.wx, &wx, sizeof wx);
    std::memcpy(a.wy, &wy, sizeof wy);
    std::memcpy(a.wz, &wz, sizeof wz);
    std::memcpy(a.cur, &cur, sizeof cur);
    std::memcpy(a.stop, &stop, sizeof stop);
    std::memcpy(a.active, &active, sizeof active);
    std::memcpy(a.next, &next, sizeof next);
    std::memcpy(a.end, &end, sizeof end);
    std::memcpy(a.fx, &fx, sizeof fx);
    std::memcpy(a.fy, &fy, sizeof fy);
    std::memcpy(a.fz, &fz, sizeof fz);
    std::memcpy(a.length, &length, sizeof length);
    std::memcpy(a.lox, &lox, sizeof lox);
    std::memcpy(a.loy, &loy, sizeof loy);
    std::memcpy(a.loz, &loz, sizeof loz);
    std::memcpy(a.hix, &hix, sizeof hix);
    std::memcpy(a.hiy, &hiy, sizeof hiy);
    std::memcpy(a.hiz, &hiz, sizeof hiz);
  };
  load();

  const D distance = Broadcast(r.distance), squared = Broadcast(r.squared), farFrom = Broadcast(r.farFrom),
          nearBelow = Broadcast(r.nearBelow), tailFrom = Broadcast(r.tailFrom), zero = {}, two = Broadcast(2.0),
          four = Broadcast(4.0);
  const Q three = Q{} + 3, pointBytes = Q{} + PointBytes;
  const bool measure = m.measure;
  const double* staged = feed.staging.data.data();
  for (unsigned activeBits = Bits(active); activeBits != 0; activeBits = Bits(active))
  {
    const D sx = vx - px, sy = vy - py, sz = vz - pz;
    const D dx = vx - lx, dy = vy - ly, dz = vz - lz;
    const D d2 = dx * dx + dy * dy + dz * dz;
    const Q far = (d2 >= farFrom) & active;
    const D qx = px - lx, qy = py - ly, qz = pz - lz;
    const D A = sx * sx + sy * sy + sz * sz;
    const D b = two * (sx * qx + sy * qy + sz * qz);
    const D c = qx * qx + qy * qy + qz * qz - squared;
    const D q = b * b - four * A * c;
    const D root = Sqrt(q);
    const D t1 = (root - b) / (two * A);
    const Q bad = (q < zero) | (A == zero);
    const Q t1Positive = t1 > zero;
    const Q near = far & (d2 < nearBelow);
    Q hit = t1Positive & ~bad;
    D nx = px + t1 * sx, ny = py + t1 * sy, nz = pz + t1 * sz;
    if (Bits(far & (near | ~hit)))
    {
      // Rare: landing on the sphere, the second crossing, or no crossing ahead.
      D t = t1;
      if (Bits(far & ~near & ~t1Positive))
      {
        const D t2 = (-b - root) / (two * A);
        hit = ~bad & (t1Positive | (t2 > zero));
        t = t1Positive ? t1 : t2;
      }
      nx = hit ? px + t * sx : lx;
      ny = hit ? py + t * sy : ly;
      nz = hit ? pz + t * sz : lz;
      if (Bits(near))
      {
        const D d = Sqrt(d2);
        nx = near ? lx + distance * dx / d : nx;
        ny = near ? ly + distance * dy / d : ny;
        nz = near ? lz + distance * dz / d : nz;
      }
      if (const unsigned errors = Bits(far & ~near & ~hit))
      {
        const unsigned missed = Bits(bad);
        for (unsigned bits = errors; bits != 0; bits &= bits - 1)
        {
          const int k = __builtin_ctz(bits);
          ++((missed >> k) & 1 ? feed.missed : feed.behind)[k];
        }
      }
    }
    const Q stay = far & ~near & hit;
    // A new point equal to the last one on the same segment repeats forever: the lane stops.
    if (__builtin_expect(Bits(stay & (nx == lx) & (ny == ly) & (nz == lz)) != 0, 0))
      feed.Endless(Bits(stay & (nx == lx) & (ny == ly) & (nz == lz)));
    const Q emit = active & (far | ((cur == stop - three) & (d2 >= tailFrom)));
    const H ox = __builtin_convertvector(far ? nx : vx, H), oy = __builtin_convertvector(far ? ny : vy, H),
            oz = __builtin_convertvector(far ? nz : vz, H);
    lx = far ? nx : lx;
    ly = far ? ny : ly;
    lz = far ? nz : lz;
    // Every lane writes its point (an idle one to its spare room); a lane keeps it by moving on.
    if (const unsigned full = Bits(end - next < pointBytes); __builtin_expect(full != 0, 0))
    {
      store();
      feed.Spill(a, full);
      load();
    }
    {
      alignas(64) std::int64_t at[W];
      alignas(64) float xs[W], ys[W], zs[W];
      std::memcpy(at, &next, sizeof at);
      std::memcpy(xs, &ox, sizeof xs);
      std::memcpy(ys, &oy, sizeof ys);
      std::memcpy(zs, &oz, sizeof zs);
#pragma GCC unroll 8
      for (int k = 0; k < W; ++k)
      {
        float* p = reinterpret_cast<float*>(at[k]);
        p[0] = xs[k];
        p[1] = ys[k];
        p[2] = zs[k];
      }
    }
    next += emit & pointBytes;
    // Lanes whose fiber ran out of room stop here.
    Q spilled = {};
    if (__builtin_expect(feed.spilled != 0, 0))
      for (unsigned bits = feed.spilled; bits != 0; bits &= bits - 1)
        spilled[__builtin_ctz(bits)] = -1;
    if (measure)
    {
      // Measures of the kept points.
      const D cx = __builtin_convertvector(ox, D), cy = __builtin_convertvector(oy, D),
              cz = __builtin_convertvector(oz, D);
      const D ex = fx - cx, ey = fy - cy, ez = fz - cz;
      const H segment = __builtin_convertvector(Sqrt(ex * ex + ey * ey + ez * ez), H);
      const M kept = __builtin_convertvector(emit, M);
      length = kept ? length + segment : length;
      fx = emit ? cx : fx;
      fy = emit ? cy : fy;
      fz = emit ? cz : fz;
      lox = (kept & (ox < lox)) ? ox : lox;
      loy = (kept & (oy < loy)) ? oy : loy;
      loz = (kept & (oz < loz)) ? oz : loz;
      hix = (kept & (ox > hix)) ? ox : hix;
      hiy = (kept & (oy > hiy)) ? oy : hiy;
      hiz = (kept & (oz > hiz)) ? oz : hiz;
    }

    // Lanes that leave their segment take the next one; V[j+1] is fetched for the one after.
    const Q advance = active & ~stay;
    cur += advance & three;
    const Q done = (advance & (cur == stop)) | spilled;
    const Q move = advance & ~done;
    px = move ? vx : px;
    py = move ? vy : py;
    pz = move ? vz : pz;
    vx = move ? wx : vx;
    vy = move ? wy : vy;
    vz = move ? wz : vz;
    // Gathered at every step: a branch on whether any lane moves on is taken at random when the
    // segments hold many new points.
    const Q ahead = move & (cur + three < stop);
    const Q at = cur + three;
    wx = ahead ? Gather(staged, at, ahead) : wx;
    wy = ahead ? Gather(staged + 1, at, ahead) : wy;
    wz = ahead ? Gather(staged + 2, at, ahead) : wz;
    if (const unsigned doneBits = Bits(done))
    {
      store();
      for (unsigned bits = doneBits; bits != 0; bits &= bits - 1)
      {
        const int k = __builtin_ctz(bits);
        feed.Finish(a, k);
        feed.Refill(a, k);
      }
      load();
      staged = feed.staging.data.data();
    }
  }
}

#undef AXONEL_LANES_INLINE
#undef AXONEL_LAMBDA_INLINE
