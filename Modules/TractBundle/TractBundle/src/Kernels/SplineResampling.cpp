#include "SplineResampling.h"

#include <cmath>
#include <cstddef>

// The arithmetic below follows VTK's order of operations exactly (the library is built with
// -ffp-contract=off): a change of order changes the last bits of the points.

namespace Orvek::Fiber
{
  namespace
  {
    // Index of coefficient m of coordinate c on the interval starting at knot k.
    inline std::size_t At(vtkIdType k, int c, int m)
    {
      return (static_cast<std::size_t>(k) * 3 + static_cast<std::size_t>(c)) * 4 + static_cast<std::size_t>(m);
    }

    inline double SegmentLength(const float* a, const float* b)
    {
      const double dx = double(a[0]) - double(b[0]);
      const double dy = double(a[1]) - double(b[1]);
      const double dz = double(a[2]) - double(b[2]);
      return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    // Knots at the cumulative lengths; a knot equal to the one before takes the later point's
    // values. The values go to the constant coefficients. Returns the knot count; length gets the
    // total length.
    vtkIdType PlaceKnots(const float* points, vtkIdType n, double* knots, double* coefficients, double& length)
    {
      vtkIdType size = 0;
      double t = 0.0;
      for (vtkIdType j = 0; j < n; ++j)
      {
        if (j > 0)
          t += SegmentLength(points + 3 * (j - 1), points + 3 * j);
        if (size == 0 || !(t == knots[size - 1]))
          knots[size++] = t;
        for (int c = 0; c < 3; ++c)
          coefficients[At(size - 1, c, 0)] = points[3 * j + c];
      }
      length = t;
      return size;
    }

    // Hermite coefficients of every interval from the knot values (coefficient 0): Kochanek
    // tangents at the inner knots, derivative 0 at both ends.
    void FitCoefficients(const double* x, vtkIdType size, const SplineShape& shape, double* co)
    {
      const double tension = shape.tension, continuity = shape.continuity, bias = shape.bias;
      const double sourceFromBefore = (1 - tension) * (1 - continuity) * (1 + bias);
      const double sourceFromAfter = (1 - tension) * (1 + continuity) * (1 - bias);
      const double destFromBefore = (1 - tension) * (1 + continuity) * (1 + bias);
      const double destFromAfter = (1 - tension) * (1 - continuity) * (1 - bias);
      const vtkIdType last = size - 1;

      // Coefficient 1 holds the outgoing tangent, 2 the incoming one, until the final pass.
      for (vtkIdType i = 1; i < last; ++i)
      {
        const double n1 = x[i + 1] - x[i];
        const double n0 = x[i] - x[i - 1];
        const double sourceScale = 2 * n0 / (n0 + n1);
        const double destScale = 2 * n1 / (n0 + n1);
        for (int c = 0; c < 3; ++c)
        {
          const double y0 = co[At(i - 1, c, 0)], y1 = co[At(i, c, 0)], y2 = co[At(i + 1, c, 0)];
          const double cs = y1 - y0;
          const double cd = y2 - y1;
          double ds = cs * sourceFromBefore / 2.0 + cd * sourceFromAfter / 2.0;
          double dd = cs * destFromBefore / 2.0 + cd * destFromAfter / 2.0;
          ds *= sourceScale;
          dd *= destScale;
          co[At(i, c, 1)] = dd;
          co[At(i, c, 2)] = ds;
        }
      }
      for (int c = 0; c < 3; ++c)
      {
        co[At(0, c, 1)] = 0.0;
        co[At(last, c, 1)] = 0.0;
        co[At(last, c, 2)] = 0.0;
        co[At(last, c, 3)] = 0.0;
      }
      for (vtkIdType i = 0; i < last; ++i)
        for (int c = 0; c < 3; ++c)
        {
          const double y0 = co[At(i, c, 0)], y1 = co[At(i + 1, c, 0)];
          const double dd = co[At(i, c, 1)], ds = co[At(i + 1, c, 2)];
          co[At(i, c, 2)] = (-3 * y0) + (3 * y1) + (-2 * dd) + (-1 * ds);
          co[At(i, c, 3)] = (2 * y0) + (-2 * y1) + (1 * dd) + (1 * ds);
        }
    }

    inline void Evaluate(const double* co, double s, float* out)
    {
      for (int c = 0; c < 3; ++c)
      {
        const double* k = co + 4 * c;
        out[c] = static_cast<float>(s * (s * (s * k[3] + k[2]) + k[1]) + k[0]);
      }
    }
  } // namespace

  void SplineScratch::Reserve(vtkIdType n)
  {
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (knots.size() < count)
      knots.resize(count);
    if (coefficients.size() < 12 * count)
      coefficients.resize(12 * count);
  }

  void SampleSpline(const float* points, vtkIdType n, int resolution, const SplineShape& shape,
                    SplineScratch& scratch, float* out)
  {
    const int r = resolution < 2 ? 2 : resolution;
    scratch.Reserve(n);
    double* x = scratch.knots.data();
    double* co = scratch.coefficients.data();
    double length = 0.0;
    const vtkIdType size = PlaceKnots(points, n, x, co, length);

    if (length == 0.0)
    {
      for (int i = 0; i <= r; ++i)
        for (int c = 0; c < 3; ++c)
          out[3 * static_cast<std::size_t>(i) + c] = points[c];
      return;
    }
    FitCoefficients(x, size, shape, co);

    // The parameters rise with i, so each sample's interval (the first that ends at or after it,
    // as VTK's bisection finds it) is found by walking forward from the one before. That holds
    // while the length is finite (the knots then rise strictly); otherwise a sample is NaN, NaN
    // in any interval, or infinite, in the last interval either way.
    const vtkIdType last = size - 1;
    vtkIdType index = 0;
    for (int i = 0; i <= r; ++i)
    {
      double t = static_cast<double>(i) / r;
      t *= length;
      if (t < x[0])
        t = x[0];
      if (t > x[last])
        t = x[last];
      while (index + 1 < last && t > x[index + 1])
        ++index;
      double s = t - x[index];
      s /= x[index + 1] - x[index];
      Evaluate(co + At(index, 0, 0), s, out + 3 * static_cast<std::size_t>(i));
    }
  }
} // namespace Orvek::Fiber
