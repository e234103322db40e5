/*
 * Implements the shared part of the bounding objects: the inside test, the volume, fitting to a
 * geometry, the fixed bounds and the building of the surface mesh. Each world point is taken to
 * index space through the geometry of time step 0 and handed to the subclass's IsIndexInsideShape.
 * The volume scales the subclass's index volume by the geometry's matrix. FitGeometry rewrites the
 * transform of every time step, and SetMesh stores the subclass's triangles on time step 0 after
 * turning each one outward.
 */
#include "mitkBoundingObject.h"

#include "mitkLogMacros.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace mitk
{
  BoundingObject::BoundingObject() = default;
  BoundingObject::BoundingObject(const BoundingObject& other) = default;
  BoundingObject::~BoundingObject() = default;

  bool BoundingObject::IsInside(const Point3D& p) const { return GetInsideTest()(p); }

  BoundingObject::InsideTest BoundingObject::GetInsideTest() const
  {
    // A default test keeps a null object, so a missing geometry makes every point outside. The
    // test holds plain pointers, so the object must outlive it.
    InsideTest test;
    if (const BaseGeometry* geometry = GetGeometry(0))
    {
      test.m_Object = this;
      test.m_Geometry = geometry;
    }
    return test;
  }

  bool BoundingObject::InsideTest::operator()(const Point3D& p) const
  {
    if (!m_Object)
      return false;
    Point3D index;
    // WorldToIndex undoes rotation, spacing and origin, so a point at the centre maps to index (0,
    // 0, 0).
    m_Geometry->WorldToIndex(p, index);
    return m_Object->IsIndexInsideShape(index);
  }

  ScalarType BoundingObject::GetVolume() const
  {
    const BaseGeometry* geometry = GetGeometry(0);
    if (!geometry)
      return 0;
    const Matrix3D m = geometry->GetMatrix();
    // Determinant of the index-to-world matrix, which is the volume factor of the map. With
    // spacing (2, 3, 4) and no rotation it is 24, and a cuboid gives 24 * 8 = 192, a 4 x 6 x 8
    // box.
    const ScalarType det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return std::abs(det) * GetIndexVolume();
  }

  void BoundingObject::FitGeometry(BaseGeometry* geometry)
  {
    if (!geometry)
    {
      MITK_WARN << "BoundingObject: no geometry to fit to";
      return;
    }
    // The centre is read once and used for every time step.
    const Point3D center = geometry->GetCenter();
    for (unsigned int t = 0; t < GetTimeSteps(); ++t)
    {
      BaseGeometry* own = GetGeometry(t);
      if (!own)
        continue;
      const Vector3D ownSpacing = own->GetSpacing();
      AffineTransform3D::MatrixType matrix;
      for (unsigned int c = 0; c < 3; ++c)
      {
        // Only the direction of each column is kept; the size comes from the extent. A zero column
        // falls back to the matching coordinate axis.
        Vector3D direction = geometry->GetMatrixColumn(c);
        const ScalarType norm = direction.GetNorm();
        if (norm > 0)
          direction /= norm;
        else
        {
          direction.Fill(0);
          direction[c] = 1;
        }
        // A flat axis keeps the object's own size along it.
        ScalarType half = geometry->GetExtentInMM(static_cast<int>(c)) / 2.0;
        // The column length is the half size, since index x = 1 must land on the box face: an
        // extent of 10 mm gives 5, so index -1 and 1 map to centre -5 and +5.
        if (!(half > 0))
          half = ownSpacing[c];
        for (unsigned int r = 0; r < 3; ++r)
          matrix[r][c] = direction[r] * half;
      }
      auto transform = AffineTransform3D::New();
      transform->SetMatrix(matrix);
      AffineTransform3D::OutputVectorType offset;
      for (unsigned int i = 0; i < 3; ++i)
        offset[i] = center[i];
      // The offset puts index (0, 0, 0) on the centre of the box.
      transform->SetOffset(offset);
      own->SetIndexToWorldTransform(transform);
    }
    Modified();
  }

  void BoundingObject::CalculateBoundingBox()
  {
    // The bounds are compared first, so geometries that already hold the box are left as they are.
    const double bounds[6] = {-1, 1, -1, 1, -1, 1};
    for (unsigned int t = 0; t < GetTimeSteps(); ++t)
      if (BaseGeometry* geometry = GetGeometry(t))
        if (geometry->GetBounds() != BoundsArrayType(bounds))
          geometry->SetFloatBounds(bounds);
  }

  void BoundingObject::SetMesh(const std::vector<double>& points, std::vector<vtkIdType> triangles)
  {
    auto vtkpoints = vtkSmartPointer<vtkPoints>::New();
    vtkpoints->SetDataTypeToDouble();
    // Points come as x, y, z triples; an incomplete triple at the end is ignored.
    const vtkIdType count = static_cast<vtkIdType>(points.size() / 3);
    vtkpoints->SetNumberOfPoints(count);
    for (vtkIdType i = 0; i < count; ++i)
      vtkpoints->SetPoint(i, &points[3 * i]);

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Steps through whole triangles only, so one or two spare ids at the end are ignored.
    // Triangles are taken by value so their order can be changed here.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
      const double* a = &points[3 * triangles[t]];
      const double* b = &points[3 * triangles[t + 1]];
      const double* c = &points[3 * triangles[t + 2]];
      double ab[3], ac[3], sum[3];
      for (int i = 0; i < 3; ++i)
      {
        ab[i] = b[i] - a[i];
        ac[i] = c[i] - a[i];
        sum[i] = a[i] + b[i] + c[i];
      }
      const double normal[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                                ab[0] * ac[1] - ab[1] * ac[0]};
      // Convex around the origin: the outward normal points away from it.
      if (normal[0] * sum[0] + normal[1] * sum[1] + normal[2] * sum[2] < 0)
        std::swap(triangles[t + 1], triangles[t + 2]);
      const vtkIdType ids[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
      polys->InsertNextCell(3, ids);
    }

    auto polydata = vtkSmartPointer<vtkPolyData>::New();
    polydata->SetPoints(vtkpoints);
    polydata->SetPolys(polys);
    // The mesh always goes to time step 0, whatever the number of time steps.
    SetVtkPolyData(polydata, 0);
  }
}
