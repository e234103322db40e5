/*
 * Holds a plane geometry as data: a new plane also becomes the object's geometry, a null one only
 * clears the stored pointer, and the same pointer changes nothing.
 */
#include "mitkPlaneGeometryData.h"

namespace mitk
{
  void PlaneGeometryData::SetPlaneGeometry(PlaneGeometry* geometry)
  {
    if (m_PlaneGeometry.GetPointer() == geometry)
      return;
    m_PlaneGeometry = geometry;
    if (geometry)
      SetGeometry(geometry);
    Modified();
  }

  itk::LightObject::Pointer PlaneGeometryData::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }
}
