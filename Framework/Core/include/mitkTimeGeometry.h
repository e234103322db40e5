#pragma once

#include "mitkBaseGeometry.h"

namespace mitk
{
  using TimeStepType = std::size_t;
  using TimePointType = ScalarType;

  // The geometries of the time steps of a data object.
  class TimeGeometry : public itk::Object
  {
  public:
    mitkClassMacroItkParent(TimeGeometry, itk::Object);
    mitkCloneMacro(Self);

    virtual TimeStepType CountTimeSteps() const = 0;
    virtual TimePointType GetMinimumTimePoint() const = 0;
    virtual TimePointType GetMaximumTimePoint() const = 0;
    virtual TimePointType TimeStepToTimePoint(TimeStepType timeStep) const = 0;
    virtual TimeStepType TimePointToTimeStep(TimePointType timePoint) const = 0;
    virtual bool IsValidTimePoint(TimePointType timePoint) const = 0;
    virtual bool IsValidTimeStep(TimeStepType timeStep) const = 0;
    virtual BaseGeometry::Pointer GetGeometryForTimeStep(TimeStepType timeStep) const = 0;
    // As GetGeometryForTimeStep, without taking a reference: for callers that ask once per point,
    // possibly from several threads at once. The geometry lives as long as this object holds it.
    virtual BaseGeometry* GetGeometryPointerForTimeStep(TimeStepType timeStep) const;
    virtual BaseGeometry::Pointer GetGeometryCloneForTimeStep(TimeStepType timeStep) const;
    virtual BaseGeometry::Pointer GetGeometryForTimePoint(TimePointType timePoint) const;
    virtual void SetTimeStepGeometry(BaseGeometry* geometry, TimeStepType timeStep) = 0;
    virtual void Expand(TimeStepType size) = 0;
    virtual bool IsValid() const;

    // World bounds over all time steps.
    BoundsArrayType GetBoundsInWorld() const;
    ScalarType GetDiagonalLengthInWorld() const;
    Point3D GetCenterInWorld() const;

    itk::ModifiedTimeType GetMTime() const override;

  protected:
    TimeGeometry() = default;
    TimeGeometry(const TimeGeometry&) : itk::Object() {}
  };
}
