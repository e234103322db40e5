#pragma once

#include "mitkAnatomicalPlanes.h"
#include "mitkBaseGeometry.h"

namespace mitk
{
  // A rectangle in space: index x and y span the plane, index z its (thin) thickness.
  class PlaneGeometry : public BaseGeometry
  {
  public:
    mitkClassMacro(PlaneGeometry, BaseGeometry);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

    // The third column of the index-to-world matrix: along the normal, scaled by the
    // spacing of the third axis (not normalised).
    Vector3D GetNormal() const { return GetMatrixColumn(2); }
    Vector3D GetNormalNormalized() const;

    // Plane of the given orientation through the geometry's world box, at the given slice
    // index of the corresponding axis (top: the slice's world coordinate lies at its centre).
    void InitializeStandardPlane(const BaseGeometry* geometry3D, AnatomicalPlane planeorientation = AnatomicalPlane::Axial,
                                 ScalarType zPosition = 0, bool frontside = true, bool rotated = false,
                                 bool top = true);
    // Plane with the given axis vectors (their lengths are the plane's extents in mm).
    void InitializeStandardPlane(const Vector3D& rightVector, const Vector3D& downVector, const Vector3D* spacing = nullptr);
    void InitializePlane(const Point3D& origin, const Vector3D& normal);

    // World point → plane coordinates in mm: true when the projection lies on the plane.
    bool Map(const Point3D& pt3d_mm, Point2D& pt2d_mm) const;
    void Map(const Point2D& pt2d_mm, Point3D& pt3d_mm) const;
    ScalarType SignedDistanceFromPlane(const Point3D& pt3d_mm) const;
    ScalarType DistanceFromPlane(const Point3D& pt3d_mm) const { return std::abs(SignedDistanceFromPlane(pt3d_mm)); }
    Point3D ProjectPointOntoPlane(const Point3D& pt) const;

  protected:
    PlaneGeometry();
    PlaneGeometry(const PlaneGeometry& other) = default;
    itk::LightObject::Pointer InternalClone() const override;
  };
}
