/*
 * Declares the framework's generic properties for booleans, integers, floats, doubles, 3-D vectors
 * and points, one mitkDeclareGenericProperty use per value type.
 */
#pragma once

#include "mitkGenericProperty.h"
#include "mitkNumericTypes.h"

namespace mitk
{
  mitkDeclareGenericProperty(BoolProperty, bool)
  mitkDeclareGenericProperty(IntProperty, int)
  mitkDeclareGenericProperty(UIntProperty, unsigned int)
  mitkDeclareGenericProperty(FloatProperty, float)
  mitkDeclareGenericProperty(DoubleProperty, double)
  mitkDeclareGenericProperty(Vector3DProperty, Vector3D)
  mitkDeclareGenericProperty(Point3dProperty, Point3D)
}
