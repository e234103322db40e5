// Linear resampling, 2W fibers at a time, one per lane, in two groups of W lanes. Included once per
// vector width, inside a namespace that defines W, the lane types D (W doubles), Q (W int64), H (W
// floats), M (W int32) and Sqrt, Bits and Gather, under the instruction set that the namespace
// compiles for.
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

// Groups of W lanes that walk side by side, and all their lanes.
constexpr int G = 2;
constexpr int L = G * W;

AXONEL_LANES_INLINE D Broadcast(double v)
{
  return D{} + v;
}

// The lanes as arrays, for starting and finishing fibers. cur and stop are places (in doubles) in
// the staging buffer: of V[j], and of the end of the fiber. A lane that leaves its segment takes
// the next one at its next step.
struct LaneArrays
{
  double lx[L], ly[L], lz[L], px[L], py[L], pz[L], vx[L], vy[L], vz[L], wx[L], wy[L], wz[L];
  std::int64_t cur[L], stop[L], active[L], leave[L];
  // Where the lane writes its next point, and the end of its room (addresses). An idle lane
  // writes to its own spare room, which it never fills.
  std::int64_t next[L], end[L];
  double fx[L], fy[L], fz[L]; // the last kept point (a float)
  float length[L], lox[L], loy[L], loz[L], hix[L], hiy[L], hiz[L];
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
  vtkIdType fiber[L];
  float* begin[L];
  // Room that a lane writes to once its fiber ran out of room, or while it is idle.
  float spare[L][8];
  unsigned spilled;
  unsigned endless; // lanes whose walk never ends (bits, also spilled)
  std::uint64_t behind[L];
  std::uint64_t missed[L];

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

  // Asks for the memory of the fibers ahead: the ids of fiber i + 2L, and the points of fiber
  // i + L when its ids (asked for L fibers ago) run consecutively.
  void Prefetch(vtkIdType i) const
  {
    if (i + 2 * L < last)
      PrefetchLines(connectivity + offsets[i + 2 * L], connectivity + offsets[i + 2 * L + 1]);
    if (i + L < last)
    {
      const IdValue b = offsets[i + L], e = offsets[i + L + 1];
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
    for (int l = 0; l < L; ++l)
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
    a.leave[k] = 0;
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

// The vector state of one group of W lanes.
struct LaneGroup
{
  D lx, ly, lz, px, py, pz, vx, vy, vz, wx, wy, wz, fx, fy, fz;
  Q cur, stop, active, leave, next, end;
  H length, lox, loy, loz, hix, hiy, hiz;
};

// Calls move(vector, lanes) for each vector of group g and its lanes in the arrays; the measures
// only when the walk keeps them.
template <bool Measure, typename Group, typename Arrays, typename Move>
AXONEL_LANES_INLINE void EachVector(Group& s, Arrays& a, int g, Move move)
{
  const int o = g * W;
  move(s.lx, a.lx + o);
  move(s.ly, a.ly + o);
  move(s.lz, a.lz + o);
  move(s.px, a.px + o);
  move(s.py, a.py + o);
  move(s.pz, a.pz + o);
  move(s.vx, a.vx + o);
  move(s.vy, a.vy + o);
  move(s.vz, a.vz + o);
  move(s.wx, a.wx + o);
  move(s.wy, a.wy + o);
  move(s.wz, a.wz + o);
  move(s.cur, a.cur + o);
  move(s.stop, a.stop + o);
  move(s.active, a.active + o);
  move(s.leave, a.leave + o);
  move(s.next, a.next + o);
  move(s.end, a.end + o);
  if constexpr (Measure)
  {
    move(s.fx, a.fx + o);
    move(s.fy, a.fy + o);
    move(s.fz, a.fz + o);
    move(s.length, a.length + o);
    move(s.lox, a.lox + o);
    move(s.loy, a.loy + o);
    move(s.loz, a.loz + o);
    move(s.hix, a.hix + o);
    move(s.hiy, a.hiy + o);
    move(s.hiz, a.hiz + o);
  }
}

template <bool Measure>
AXONEL_LANES_INLINE void Load(LaneGroup& s, const LaneArrays& a, int g)
{
  EachVector<Measure>(s, a, g, [](auto& v, const auto* lanes) AXONEL_LAMBDA_INLINE {
    std::memcpy(&v, lanes, sizeof v);
  });
}

template <bool Measure>
AXONEL_LANES_INLINE void Store(const LaneGroup& s, LaneArrays& a, int g)
{
  EachVector<Measure>(s, a, g, [](const auto& v, auto* lanes) AXONEL_LAMBDA_INLINE {
    std::memcpy(lanes, &v, sizeof v);
  });
}

// Bits of the lanes of group g among all L lanes.
AXONEL_LANES_INLINE unsigned GroupBits(unsigned bits, int g)
{
  return bits << (g * W);
}

// The groups' walks are independent: their steps interleave, so one group's chain of root and
// division from one new point to the next overlaps the other's.
template <bool Measure, typename C, typename P>
__attribute__((noinline)) void WalkLanes(const C* offsets, const C* connectivity, const P* coords, vtkIdType count,
                                         const ResampleDistance& r, vtkIdType first, vtkIdType last,
                                         ResampleStaging& staging, ResampleTarget& m)
{
  FiberFeed<C, P> feed{offsets, connectivity, coords, count, first, last, m, staging, {}, {}, {}, 0, 0, {}, {}};
  LaneArrays a = {};
  for (int k = 0; k < L; ++k)
    feed.Refill(a, k);

  LaneGroup groups[G];
  auto loadAll = [&]() AXONEL_LAMBDA_INLINE {
    for (int g = 0; g < G; ++g)
      Load<Measure>(groups[g], a, g);
  };
  auto storeAll = [&]() AXONEL_LAMBDA_INLINE {
    for (int g = 0; g < G; ++g)
      Store<Measure>(groups[g], a, g);
  };
  loadAll();

  const D distance = Broadcast(r.distance), squared = Broadcast(r.squared), farFrom = Broadcast(r.farFrom),
          nearBelow = Broadcast(r.nearBelow), tailFrom = Broadcast(r.tailFrom), zero = {}, two = Broadcast(2.0),
          four = Broadcast(4.0);
  const Q three = Q{} + 3, pointBytes = Q{} + PointBytes;
  const double* staged = feed.staging.data.data();
  // A step of every group: each active lane takes its next segment when it must, then keeps a
  // point or leaves the segment. The groups' roots and divisions come first, close together, so
  // that they overlap.
  struct Crossing
  {
    D sx, sy, sz, dx, dy, dz, d2, b, A, root, t1, nx, ny, nz;
    Q moved, far, near, bad, t1Positive, hit;
  };
  auto cross = [&](LaneGroup& s, Crossing& x) AXONEL_LAMBDA_INLINE {
    {
      // Lanes that left their segment, or whose segment ends within the distance (the end of
      // the fiber aside), take the next one first: the step that only moves on is saved.
      const D ex = s.vx - s.lx, ey = s.vy - s.ly, ez = s.vz - s.lz;
      const Q within = ~(ex * ex + ey * ey + ez * ez >= farFrom);
      x.moved = s.active & (s.leave | within) & (s.cur != s.stop - three);
      const Q moved = x.moved;
      s.cur += moved & three;
      s.leave = s.leave & ~moved;
      s.px = moved ? s.vx : s.px;
      s.py = moved ? s.vy : s.py;
      s.pz = moved ? s.vz : s.pz;
      s.vx = moved ? s.wx : s.vx;
      s.vy = moved ? s.wy : s.vy;
      s.vz = moved ? s.wz : s.vz;
    }
    x.sx = s.vx - s.px;
    x.sy = s.vy - s.py;
    x.sz = s.vz - s.pz;
    x.dx = s.vx - s.lx;
    x.dy = s.vy - s.ly;
    x.dz = s.vz - s.lz;
    x.d2 = x.dx * x.dx + x.dy * x.dy + x.dz * x.dz;
    x.far = (x.d2 >= farFrom) & s.active;
    const D qx = s.px - s.lx, qy = s.py - s.ly, qz = s.pz - s.lz;
    x.A = x.sx * x.sx + x.sy * x.sy + x.sz * x.sz;
    x.b = two * (x.sx * qx + x.sy * qy + x.sz * qz);
    const D c = qx * qx + qy * qy + qz * qz - squared;
    const D q = x.b * x.b - four * x.A * c;
    x.root = Sqrt(q);
    x.t1 = (x.root - x.b) / (two * x.A);
    x.bad = (q < zero) | (x.A == zero);
    x.t1Positive = x.t1 > zero;
    x.near = x.far & (x.d2 < nearBelow);
    x.hit = x.t1Positive & ~x.bad;
    x.nx = s.px + x.t1 * x.sx;
    x.ny = s.py + x.t1 * x.sy;
    x.nz = s.pz + x.t1 * x.sz;
  };
  // Rare: landing on the sphere, the second crossing, or no crossing ahead.
  auto settle = [&](const LaneGroup& s, Crossing& x, int g) AXONEL_LAMBDA_INLINE {
    const D &lx = s.lx, &ly = s.ly, &lz = s.lz, &px = s.px, &py = s.py, &pz = s.pz;
    const Q far = x.far, near = x.near, t1Positive = x.t1Positive, bad = x.bad;
    D t = x.t1;
    if (Bits(far & ~near & ~t1Positive))
    {
      const D t2 = (-x.b - x.root) / (two * x.A);
      x.hit = ~bad & (t1Positive | (t2 > zero));
      t = t1Positive ? x.t1 : t2;
    }
    const Q hit = x.hit;
    x.nx = hit ? px + t * x.sx : lx;
    x.ny = hit ? py + t * x.sy : ly;
    x.nz = hit ? pz + t * x.sz : lz;
    if (Bits(near))
    {
      const D d = Sqrt(x.d2);
      x.nx = near ? lx + distance * x.dx / d : x.nx;
      x.ny = near ? ly + distance * x.dy / d : x.ny;
      x.nz = near ? lz + distance * x.dz / d : x.nz;
    }
    if (const unsigned errors = Bits(far & ~near & ~hit))
    {
      const unsigned missed = Bits(bad);
      for (unsigned bits = errors; bits != 0; bits &= bits - 1)
      {
        const int k = __builtin_ctz(bits);
        ++((missed >> k) & 1 ? feed.missed : feed.behind)[g * W + k];
      }
    }
  };
  auto step = [&](LaneGroup& s, const Crossing& x, int g) AXONEL_LAMBDA_INLINE {
    D &lx = s.lx, &ly = s.ly, &lz = s.lz, &vx = s.vx, &vy = s.vy, &vz = s.vz, &wx = s.wx, &wy = s.wy, &wz = s.wz,
      &fx = s.fx, &fy = s.fy, &fz = s.fz;
    Q &cur = s.cur, &stop = s.stop, &active = s.active, &leave = s.leave, &next = s.next, &end = s.end;
    H &length = s.length, &lox = s.lox, &loy = s.loy, &loz = s.loz, &hix = s.hix, &hiy = s.hiy, &hiz = s.hiz;
    const D nx = x.nx, ny = x.ny, nz = x.nz, d2 = x.d2;
    const Q far = x.far;
    const Q stay = far & ~x.near & x.hit;
    // A new point equal to the last one on the same segment repeats forever: the lane stops.
    if (__builtin_expect(Bits(stay & (nx == lx) & (ny == ly) & (nz == lz)) != 0, 0))
      feed.Endless(GroupBits(Bits(stay & (nx == lx) & (ny == ly) & (nz == lz)), g));
    const Q emit = active & (far | ((cur == stop - three) & (d2 >= tailFrom)));
    const H ox = __builtin_convertvector(far ? nx : vx, H), oy = __builtin_convertvector(far ? ny : vy, H),
            oz = __builtin_convertvector(far ? nz : vz, H);
    lx = far ? nx : lx;
    ly = far ? ny : ly;
    lz = far ? nz : lz;
    // Every lane writes its point (an idle one to its spare room); a lane keeps it by moving on.
    if (const unsigned full = Bits(end - next < pointBytes); __builtin_expect(full != 0, 0))
    {
      storeAll();
      feed.Spill(a, GroupBits(full, g));
      loadAll();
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
    if (const unsigned groupSpilled = (feed.spilled >> (g * W)) & ((1u << W) - 1);
        __builtin_expect(groupSpilled != 0, 0))
      for (unsigned bits = groupSpilled; bits != 0; bits &= bits - 1)
        spilled[__builtin_ctz(bits)] = -1;
    if constexpr (Measure)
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

    // Lanes that leave their segment are done at the fiber's end, else take the next segment at
    // their next step. V[j+1] is fetched for the lanes that moved on.
    const Q leaving = active & ~stay;
    const Q atEnd = cur == stop - three;
    const Q done = (leaving & atEnd) | spilled;
    leave = leaving & ~atEnd;
    // Gathered at every step: a branch on whether any lane moved on is taken at random when the
    // segments hold many new points.
    const Q ahead = x.moved & (cur + three < stop);
    const Q at = cur + three;
    wx = ahead ? Gather(staged, at, ahead) : wx;
    wy = ahead ? Gather(staged + 1, at, ahead) : wy;
    wz = ahead ? Gather(staged + 2, at, ahead) : wz;
    if (const unsigned doneBits = Bits(done))
    {
      storeAll();
      for (unsigned bits = GroupBits(doneBits, g); bits != 0; bits &= bits - 1)
      {
        const int k = __builtin_ctz(bits);
        feed.Finish(a, k);
        feed.Refill(a, k);
      }
      loadAll();
      staged = feed.staging.data.data();
    }
  };
  for (;;)
  {
    unsigned activeBits = 0;
    for (int g = 0; g < G; ++g)
      activeBits |= Bits(groups[g].active);
    if (activeBits == 0)
      break;
    Crossing crossings[G];
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g)
      cross(groups[g], crossings[g]);
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g)
      if (Bits(crossings[g].far & (crossings[g].near | ~crossings[g].hit)))
        settle(groups[g], crossings[g], g);
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g)
      step(groups[g], crossings[g], g);
  }
}

template <typename C, typename P>
void Walk(const C* offsets, const C* connectivity, const P* coords, vtkIdType count, const ResampleDistance& r,
          vtkIdType first, vtkIdType last, ResampleStaging& staging, ResampleTarget& m)
{
  if (m.measure)
    WalkLanes<true>(offsets, connectivity, coords, count, r, first, last, staging, m);
  else
    WalkLanes<false>(offsets, connectivity, coords, count, r, first, last, staging, m);
}

#undef AXONEL_LANES_INLINE
#undef AXONEL_LAMBDA_INLINE
