/*
 * Copies the geometry; UnRegister leaves the returned pointer its only reference.
 */
#include "mitkGeometry3D.h"

namespace mitk
{
  itk::LightObject::Pointer Geometry3D::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }
}
