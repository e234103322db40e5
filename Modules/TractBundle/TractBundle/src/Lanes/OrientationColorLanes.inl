// Orientation colours, W points at a time. Included once per vector width, inside a namespace
// that defines W, the lane types D (W doubles), Q (W int64), M (W int32), U (W uint32) and Sqrt,
// under the instruction set that the namespace compiles for.

// The colours of x, y, z (one point per lane) into out[0 .. 4 count).
inline __attribute__((always_inline)) void ColorLanes(D x, D y, D z, unsigned char* out, int count)
{
  const D zero = {}, full = D{} + 255.0;
  const Q magnitude = Q{} + 0x7FFFFFFFFFFFFFFFll;
  const D norm = Sqrt(x * x + y * y + z * z);
  const Q divide = norm != zero;
  const D c[3] = {x, y, z};
  U bytes[3];
  for (int k = 0; k < 3; ++k)
  {
    const D unit = divide ? c[k] / norm : c[k];
    const D v = reinterpret_cast<D>(reinterpret_cast<Q>(unit) & magnitude) * full;
    // NaN fails the first test and gives 0.
    const D low = v > zero ? v : zero;
    bytes[k] = __builtin_convertvector(__builtin_convertvector(low < full ? low : full, M), U);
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
