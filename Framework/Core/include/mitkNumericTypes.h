/*
 * Numeric aliases for the framework's geometry, built on ITK point, vector, matrix and pixel types
 * with double as the scalar, plus tolerance-based comparison and a helper that fills three
 * coordinates.
 */
#pragma once

#include <itkFixedArray.h>
#include <itkIndex.h>
#include <itkMatrix.h>
#include <itkPoint.h>
#include <itkRGBPixel.h>
#include <itkVector.h>

#include <cmath>

namespace mitk
{
  using ScalarType = double;
  /* Default tolerance of both Equal overloads. */
  constexpr ScalarType eps = 1e-6;
  constexpr ScalarType sqrteps = 1e-3;

  template <class T, unsigned int N>
  using Point = itk::Point<T, N>;
  template <class T, unsigned int N>
  using Vector = itk::Vector<T, N>;
  template <class T, unsigned int NRows = 3, unsigned int NColumns = 3>
  using Matrix = itk::Matrix<T, NRows, NColumns>;

  using Point2D = itk::Point<ScalarType, 2>;
  using Point3D = itk::Point<ScalarType, 3>;
  using Point4D = itk::Point<ScalarType, 4>;
  using Point3I = itk::Point<int, 3>;
  using Vector2D = itk::Vector<ScalarType, 2>;
  using Vector3D = itk::Vector<ScalarType, 3>;
  using Index3D = itk::Index<3>;
  using Matrix3D = itk::Matrix<ScalarType, 3, 3>;
  using Color = itk::RGBPixel<float>;
  using BoundsArrayType = itk::FixedArray<ScalarType, 6>;

  template <class A, class B>
  inline bool Equal(const A& a, const B& b, ScalarType epsilon = eps, unsigned int n = 3)
  {
    /* Compares the first n elements by index, each cast to double, and returns false at the first
       pair that differs by more than epsilon. For example, (1, 2, 3) against (1, 2, 3.0000005)
       with the default 1e-6 gives true. Because the test is a negated <=, a NaN element makes the
       values compare unequal. */
    for (unsigned int i = 0; i < n; ++i)
      if (!(std::abs(static_cast<ScalarType>(a[i]) - static_cast<ScalarType>(b[i])) <= epsilon))
        return false;
    return true;
  }

  inline bool Equal(ScalarType a, ScalarType b, ScalarType epsilon = eps)
  {
    return std::abs(a - b) <= epsilon;
  }

  template <class T>
  inline void FillVector3D(T& out, ScalarType x, ScalarType y, ScalarType z)
  {
    out[0] = x;
    out[1] = y;
    out[2] = z;
  }
}
