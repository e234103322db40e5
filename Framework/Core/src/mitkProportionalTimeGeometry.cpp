/*
 * Splits time into equal steps from a first time point, each step with its own geometry. Time
 * point t falls in step floor((t − first) / duration), and valid points end, exclusive, at first +
 * duration × step count. Copying, initialising and expanding clone geometries, so steps share no
 * object, while SetTimeStepGeometry stores the given pointer.
 */
#include "mitkProportionalTimeGeometry.h"

#include "mitkGeometry3D.h"

#include <cmath>

namespace mitk
{
  ProportionalTimeGeometry::ProportionalTimeGeometry(const ProportionalTimeGeometry& other)
    : TimeGeometry(other), m_FirstTimePoint(other.m_FirstTimePoint), m_StepDuration(other.m_StepDuration)
  {
    for (const auto& g : other.m_GeometryVector)
      m_GeometryVector.push_back(g ? g->Clone() : nullptr);
  }

  itk::LightObject::Pointer ProportionalTimeGeometry::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }

  void ProportionalTimeGeometry::Initialize(const BaseGeometry* geometry, TimeStepType timeSteps)
  {
    // Zero becomes one, so the vector is never empty after Initialize.
    if (timeSteps == 0)
      timeSteps = 1;
    m_GeometryVector.clear();
    for (TimeStepType t = 0; t < timeSteps; ++t)
      m_GeometryVector.push_back(geometry ? geometry->Clone() : BaseGeometry::Pointer(Geometry3D::New()));
    Modified();
  }

  void ProportionalTimeGeometry::Initialize(TimeStepType timeSteps)
  {
    auto geometry = Geometry3D::New();
    Initialize(geometry, timeSteps);
  }

  void ProportionalTimeGeometry::Initialize() { Initialize(1); }

  TimePointType ProportionalTimeGeometry::GetMaximumTimePoint() const
  {
    return m_FirstTimePoint + m_StepDuration * m_GeometryVector.size();
  }

  TimePointType ProportionalTimeGeometry::TimeStepToTimePoint(TimeStepType timeStep) const
  {
    return m_FirstTimePoint + m_StepDuration * timeStep;
  }

  TimeStepType ProportionalTimeGeometry::TimePointToTimeStep(TimePointType timePoint) const
  {
    // Example: first 0, duration 10 and t 25 give step 2. Points past the last step are not
    // clamped: with 3 steps, t 1000 gives 100.
    if (m_StepDuration <= 0 || timePoint < m_FirstTimePoint)
      return 0;
    return static_cast<TimeStepType>(std::floor((timePoint - m_FirstTimePoint) / m_StepDuration));
  }

  bool ProportionalTimeGeometry::IsValidTimePoint(TimePointType timePoint) const
  {
    return timePoint >= m_FirstTimePoint && timePoint < GetMaximumTimePoint();
  }

  BaseGeometry::Pointer ProportionalTimeGeometry::GetGeometryForTimeStep(TimeStepType timeStep) const
  {
    return timeStep < m_GeometryVector.size() ? m_GeometryVector[timeStep] : nullptr;
  }

  void ProportionalTimeGeometry::SetTimeStepGeometry(BaseGeometry* geometry, TimeStepType timeStep)
  {
    // A step past the end first grows the vector to include it.
    if (timeStep >= m_GeometryVector.size())
      Expand(timeStep + 1);
    m_GeometryVector[timeStep] = geometry;
    Modified();
  }

  void ProportionalTimeGeometry::Expand(TimeStepType size)
  {
    if (size <= m_GeometryVector.size())
      return;
    // Taken before growing: each new step clones the last existing geometry, or gets a new
    // Geometry3D when there is none.
    BaseGeometry::Pointer last = m_GeometryVector.empty() ? nullptr : m_GeometryVector.back();
    while (m_GeometryVector.size() < size)
      m_GeometryVector.push_back(last ? last->Clone() : BaseGeometry::Pointer(Geometry3D::New()));
    Modified();
  }
}
