#pragma once

#include "mitkSurface.h"

#include <vtkType.h>

#include <vector>

namespace mitk
{
  // A solid region drawn as a closed surface. The surface lives in index space, inside the box
  // [-1, 1]^3; the geometry places it: origin = centre, spacing = half size along each axis,
  // with any rotation. The polydata of time step 0 is closed and outward oriented, and agrees
  // with IsInside up to its tessellation.
  class BoundingObject : public Surface
  {
  public:
    mitkClassMacro(BoundingObject, Surface);
    mitkCloneMacro(Self);

    // Whether a world point lies inside the solid (boundary included), for the geometry of
    // time step 0.
    bool IsInside(const Point3D& p) const;

    // IsInside for many points, with the geometry of time step 0 read once: the same answers
    // while neither the object nor its geometry changes. Safe to share between threads.
    class InsideTest
    {
    public:
      bool operator()(const Point3D& p) const;

    private:
      friend class BoundingObject;
      const BoundingObject* m_Object = nullptr; // null: no geometry, nothing inside
      const BaseGeometry* m_Geometry = nullptr;
    };
    InsideTest GetInsideTest() const;
    // Volume of the solid in world units.
    ScalarType GetVolume() const;
    // Places the object over the box of a geometry: same directions, centred on its centre,
    // covering its extent. A null geometry changes nothing.
    void FitGeometry(BaseGeometry* geometry);

    // Bounds are always the box [-1, 1]^3, whatever the points.
    void CalculateBoundingBox() override;

  protected:
    BoundingObject();
    BoundingObject(const BoundingObject& other);
    ~BoundingObject() override;

    // The shape test in index coordinates.
    virtual bool IsIndexInsideShape(const Point3D& index) const = 0;
    // Volume of the shape in index coordinates.
    virtual ScalarType GetIndexVolume() const = 0;

    // Sets the surface of time step 0 from points (x, y, z triples, index space) and triangles
    // (three point ids each). The shape must be convex around the index origin: each triangle
    // is turned to face away from it.
    void SetMesh(const std::vector<double>& points, std::vector<vtkIdType> triangles);

    // Number of points on the circles of the round shapes (a multiple of 4, so that the
    // tessellation reaches the box on every axis).
    static constexpr int CircleResolution = 48;
  };
}
