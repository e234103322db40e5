#pragma once

#include <mitkGenericProperty.h>
#include <mitkNumericTypes.h>

#include <nlohmann/json_fwd.hpp>

namespace mitk
{
  // A 3x3 matrix of doubles; all zero after default construction.
  class Matrix3DProperty : public GenericProperty<Matrix<double, 3, 3>>
  {
  public:
    using MatrixType = Matrix<double, 3, 3>;
    mitkClassMacro(Matrix3DProperty, GenericProperty<MatrixType>);
    itkFactorylessNewMacro(Self);
    mitkNewMacro1Param(Matrix3DProperty, const MatrixType&);
    mitkCloneMacro(Self);
    using BaseProperty::operator=;

    // One line per row: the row's values separated by blanks.
    std::string GetValueAsString() const override;

    // A flat array of the nine values, row by row.
    virtual bool ToJSON(nlohmann::json& j) const;
    // An array of exactly nine numbers, row by row; anything else gives the zero matrix.
    virtual bool FromJSON(const nlohmann::json& j);

  protected:
    Matrix3DProperty();
    Matrix3DProperty(const Matrix3DProperty& other) = default;
    Matrix3DProperty(const MatrixType& value) : GenericProperty<MatrixType>(value) {}

  private:
    itk::LightObject::Pointer InternalClone() const override;
  };
}
