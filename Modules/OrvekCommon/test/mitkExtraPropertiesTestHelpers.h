#pragma once

#include "mitkMatrix3DProperty.h"

#include <initializer_list>

namespace OrvekTest
{
  // A 3x3 matrix from its nine values, row by row.
  inline mitk::Matrix3DProperty::MatrixType MakeMatrix(std::initializer_list<double> rowByRow)
  {
    mitk::Matrix3DProperty::MatrixType m;
    auto it = rowByRow.begin();
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        m[r][c] = *it++;
    return m;
  }
}
