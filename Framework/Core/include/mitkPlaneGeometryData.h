/*
 * Data object that carries a PlaneGeometry and keeps it alive through a smart pointer;
 * SetPlaneGeometry stores it, and GetPlaneGeometry returns a raw pointer that adds no reference.
 */
#pragma once

#include "mitkBaseData.h"
#include "mitkPlaneGeometry.h"

namespace mitk
{
  // Data object that shows a plane (the slice planes of the views).
  class PlaneGeometryData : public BaseData
  {
  public:
    mitkClassMacro(PlaneGeometryData, BaseData);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

    void SetPlaneGeometry(PlaneGeometry* geometry);
    PlaneGeometry* GetPlaneGeometry() const { return m_PlaneGeometry; }

  protected:
    PlaneGeometryData() = default;
    PlaneGeometryData(const PlaneGeometryData& other) = default;
    itk::LightObject::Pointer InternalClone() const override;

  private:
    PlaneGeometry::Pointer m_PlaneGeometry;
  };
}
