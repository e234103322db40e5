// Orientation colours, W points at a time. Included once per vector width, inside a namespace
// that defines W, the lane types D (W doubles), Q (W int64), M (W int32), U (W uint32), Sqrt,
// AllLanes (every lane of a mask set) and InverseRoot (1 / sqrt(q) within 8 roundings for q from
// InverseRootFrom to InverseRootTo), under the instruction set that the namespace compiles for.

constexpr double InverseRootFrom = 0x1p-1000, InverseRootTo = 0x1p1000;

// The bytes of channel values v = |unit| * 255: 0 for NaN and v <= 0, 255 from 255 on, else
// trunc(v).
inline __attribute__((always_inline)) U ChannelBytes(D v)
{
  const D zero = {}, full = D{} + 255.0;
  // NaN fails the first test and gives 0.
  const D low = v > zero ? v : zero;
  return __builtin_convertvector(__builtin_convertvector(low < full ? low : full, M), U);
}

// The colours of x, y, z (one point per lane) into out[0 .. 4 count): per channel the byte of
// |c / norm| * 255 (c itself where the norm is 0), norm the rounded root of x x + y y + z z.
//
// Without a root and a division where that gives the same bytes: a = |c| y 255, with y within 8
// roundings of 1 / sqrt(q), lies within 4e-13 of the rule's value (13 roundings of at most 255),
// so where no whole number lies within Margin of a, both truncate to the same byte. Elsewhere
// (near whole numbers, NaN, squares outside InverseRoot's range) the rule itself decides.
inline __attribute__((always_inline)) void ColorLanes(D x, D y, D z, unsigned char* out, int count)
{
  const D zero = {}, one = D{} + 1.0, full = D{} + 255.0;
  const Q magnitude = Q{} + 0x7FFFFFFFFFFFFFFFll;
  const D squares = x * x + y * y + z * z;
  const Q divide = squares != zero; // the norm is 0 exactly when the squares are
  const D c[3] = {x, y, z};
  constexpr double Margin = 4e-12;
  const D inverse = divide ? InverseRoot(squares) : one;
  U bytes[3];
  Q settled = (squares == zero) | ((squares >= InverseRootFrom) & (squares <= InverseRootTo));
  for (int k = 0; k < 3; ++k)
  {
    const D a = reinterpret_cast<D>(reinterpret_cast<Q>(c[k]) & magnitude) * inverse * full;
    bytes[k] = ChannelBytes(a);
    const D whole = __builtin_convertvector(__builtin_convertvector(bytes[k], M), D);
    settled &= (a < 1.0 - Margin) | (a >= 255.0 + Margin) | ((a >= whole + Margin) & (a < whole + (1.0 - Margin)));
  }
  if (!AllLanes(settled))
  {
    const D norm = Sqrt(squares);
    for (int k = 0; k < 3; ++k)
    {
      const D unit = divide ? c[k] / norm : c[k];
      bytes[k] = ChannelBytes(reinterpret_cast<D>(reinterpret_cast<Q>(unit) & magnitude) * full);
    }
  }
  const U rgba = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (U{} + 0xFF000000u);
  std::memcpy(out, &rgba, 4 * static_cast<size_t>(count));
}

void Colors(const double* dx, const double* dy, const double* dz, vtkIdType n, unsigned char* rgba)
{
  vtkIdType j = 0;
  for (; j + W <= n; j += W)
  {
    D x, y, z;
    std::memcpy(&x, dx + j, sizeof x);
    std::memcpy(&y, dy + j, sizeof y);
    std::memcpy(&z, dz + j, sizeof z);
    ColorLanes(x, y, z, rgba + 4 * j, W);
  }
  if (j < n)
  {
    D x = {}, y = {}, z = {};
    for (vtkIdType l = 0; l < n - j; ++l)
    {
      x[l] = dx[j + l];
      y[l] = dy[j + l];
      z[l] = dz[j + l];
    }
    ColorLanes(x, y, z, rgba + 4 * j, static_cast<int>(n - j));
  }
}
