/*
 * Time geometry of equally long steps beginning at m_FirstTimePoint (default 0), each lasting
 * m_StepDuration (default 1), with one BaseGeometry per step in m_GeometryVector. The step count
 * and the range of valid steps come directly from the vector's size, so Initialize and Expand,
 * which fill and grow it, decide which steps exist. Both time setters call Modified, so observers
 * see a changed start or duration.
 */
#pragma once

#include "mitkTimeGeometry.h"

#include <vector>

namespace mitk
{
  // Time steps of equal duration starting at the first time point.
  class ProportionalTimeGeometry : public TimeGeometry
  {
  public:
    mitkClassMacro(ProportionalTimeGeometry, TimeGeometry);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

    // One clone of the geometry per step.
    void Initialize(const BaseGeometry* geometry, TimeStepType timeSteps);
    // Steps with default 3-D geometries.
    void Initialize(TimeStepType timeSteps);
    void Initialize();

    TimeStepType CountTimeSteps() const override { return m_GeometryVector.size(); }
    TimePointType GetMinimumTimePoint() const override { return m_FirstTimePoint; }
    TimePointType GetMaximumTimePoint() const override;
    TimePointType TimeStepToTimePoint(TimeStepType timeStep) const override;
    TimeStepType TimePointToTimeStep(TimePointType timePoint) const override;
    bool IsValidTimePoint(TimePointType timePoint) const override;
    // Valid steps run from 0 to size − 1; an empty vector has no valid step.
    bool IsValidTimeStep(TimeStepType timeStep) const override { return timeStep < m_GeometryVector.size(); }
    BaseGeometry::Pointer GetGeometryForTimeStep(TimeStepType timeStep) const override;
    BaseGeometry* GetGeometryPointerForTimeStep(TimeStepType timeStep) const override
    {
      // Bounds-checked: a step past the end yields nullptr rather than indexing beyond the vector.
      // The returned pointer holds no reference, so it is valid only while this geometry keeps the
      // step.
      return timeStep < m_GeometryVector.size() ? m_GeometryVector[timeStep].GetPointer() : nullptr;
    }
    void SetTimeStepGeometry(BaseGeometry* geometry, TimeStepType timeStep) override;
    void Expand(TimeStepType size) override;

    TimePointType GetFirstTimePoint() const { return m_FirstTimePoint; }
    void SetFirstTimePoint(TimePointType t) { m_FirstTimePoint = t; Modified(); }
    TimePointType GetStepDuration() const { return m_StepDuration; }
    void SetStepDuration(TimePointType d) { m_StepDuration = d; Modified(); }

  protected:
    ProportionalTimeGeometry() = default;
    ProportionalTimeGeometry(const ProportionalTimeGeometry& other);
    itk::LightObject::Pointer InternalClone() const override;

  private:
    std::vector<BaseGeometry::Pointer> m_GeometryVector;
    TimePointType m_FirstTimePoint = 0.0;
    TimePointType m_StepDuration = 1.0;
  };
}
