/*
 * Describes a plane as a 3-D geometry whose index x and y run along the plane and whose index z
 * runs along its normal. All three initialisers go through the vector form of
 * InitializeStandardPlane, which sets the transform and the bounds. The volume form then replaces
 * the transform to fix the direction of the normal and the origin. Map converts between world
 * points and 2-D millimetre positions through index space.
 */
#include "mitkPlaneGeometry.h"

#include <vnl/vnl_cross.h>

namespace mitk
{
  PlaneGeometry::PlaneGeometry() = default;

  itk::LightObject::Pointer PlaneGeometry::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }

  Vector3D PlaneGeometry::GetNormalNormalized() const
  {
    Vector3D n = GetNormal();
    const ScalarType norm = n.GetNorm();
    if (norm > 0)
      n /= norm;
    return n;
  }

  void PlaneGeometry::InitializeStandardPlane(const Vector3D& rightVector, const Vector3D& downVector,
                                              const Vector3D* spacing)
  {
    const ScalarType width = rightVector.GetNorm();
    const ScalarType height = downVector.GetNorm();
    Vector3D s;
    if (spacing)
      s = *spacing;
    else
      s.Fill(1.0);
    Vector3D right = rightVector, down = downVector;
    if (width > 0)
      right /= width;
    if (height > 0)
      down /= height;
    Vector3D normal;
    // Example: right (10,0,0), down (0,20,0) and spacing (2,2,1) give unit vectors x and y and
    // normal z. The matrix columns are (2,0,0), (0,2,0) and (0,0,1), and the bounds are 0..5,
    // 0..10 and 0..1.
    normal.SetVnlVector(vnl_cross_3d(right.GetVnlVector(), down.GetVnlVector()));
    AffineTransform3D::MatrixType matrix;
    for (int r = 0; r < 3; ++r)
    {
      matrix[r][0] = right[r] * s[0];
      matrix[r][1] = down[r] * s[1];
      matrix[r][2] = normal[r] * s[2];
    }
    auto transform = AffineTransform3D::New();
    transform->SetMatrix(matrix);
    SetIndexToWorldTransform(transform);
    BoundsArrayType bounds;
    bounds[0] = 0;
    bounds[1] = width / s[0];
    bounds[2] = 0;
    bounds[3] = height / s[1];
    bounds[4] = 0;
    bounds[5] = 1;
    SetBounds(bounds);
  }

  void PlaneGeometry::InitializeStandardPlane(const BaseGeometry* geometry3D, AnatomicalPlane planeorientation,
                                              ScalarType zPosition, bool frontside, bool rotated, bool top)
  {
    if (!geometry3D)
      return;
    // Axis vectors of the 3-D box and its voxel-corner origin.
    const bool image = geometry3D->GetImageGeometry();
    const Vector3D spacing3 = geometry3D->GetSpacing();
    const Point3D corner = geometry3D->GetCornerPoint(true, true, true);

    // Volume axes that become the plane's right, down and normal directions.
    unsigned int axes[3] = {0, 1, 2};
    // Sagittal uses volume axes 1 and 2 as right and down, with normal 0; Coronal uses 0 and 2,
    // with normal 1; any other orientation keeps 0 and 1, with normal 2.
    if (planeorientation == AnatomicalPlane::Sagittal)
    {
      axes[0] = 1;
      axes[1] = 2;
      axes[2] = 0;
    }
    else if (planeorientation == AnatomicalPlane::Coronal)
    {
      axes[1] = 2;
      axes[2] = 1;
    }
    Vector3D right = geometry3D->GetAxisVector(axes[0]);
    Vector3D down = geometry3D->GetAxisVector(axes[1]);
    const Vector3D normal = geometry3D->GetAxisVector(axes[2]);
    const unsigned int normalAxis = axes[2];
    Point3D origin = corner;
    // Back side: the origin moves to the far end of the right axis and right flips, mirroring the
    // plane; with rotated as well, right flips back.
    if (!frontside)
    {
      origin += right;
      right = -right;
    }
    if (rotated)
    {
      origin += right + down;
      right = -right;
      down = -down;
    }
    const ScalarType normalExtent = geometry3D->GetExtent(normalAxis);
    Vector3D normalDir = normal;
    // Dividing by the extent makes normalDir one step of zPosition, e.g. axis (0,0,30), extent 30
    // and zPosition 4 on an image with top move the origin 4.5 along z. A zero extent leaves the
    // raw axis vector.
    if (normalExtent > 0)
      normalDir /= normalExtent;
    // zPosition is a slice index; "top" puts the plane through the slice centre.
    origin += normalDir * (zPosition + (top && image ? 0.5 : 0.0));

    Vector3D s;
    for (int i = 0; i < 3; ++i)
      s[i] = spacing3[axes[i]];
    InitializeStandardPlane(right, down, &s);
    // Keep the right-handed normal pointing along the 3-D axis.
    AffineTransform3D::MatrixType matrix = GetIndexToWorldTransform()->GetMatrix();
    Vector3D n = GetMatrixColumn(2);
    // After the flips, right × down can point against the volume axis; negating the third column
    // makes it follow normalDir again.
    if (n * normalDir < 0)
      for (int r = 0; r < 3; ++r)
        matrix[r][2] = -matrix[r][2];
    auto transform = AffineTransform3D::New();
    transform->SetMatrix(matrix);
    AffineTransform3D::OutputVectorType offset;
    for (int i = 0; i < 3; ++i)
      offset[i] = origin[i];
    transform->SetOffset(offset);
    SetIndexToWorldTransform(transform);
  }

  void PlaneGeometry::InitializePlane(const Point3D& origin, const Vector3D& normal)
  {
    Vector3D n = normal;
    const ScalarType norm = n.GetNorm();
    if (norm == 0)
      return;
    n /= norm;
    // Any two orthonormal in-plane directions.
    Vector3D helper;
    helper.Fill(0);
    // The x axis is the helper unless |n[0]| is 0.9 or more, in which case y is used, so the cross
    // product with n never nears zero.
    helper[std::abs(n[0]) < 0.9 ? 0 : 1] = 1;
    Vector3D right;
    right.SetVnlVector(vnl_cross_3d(helper.GetVnlVector(), n.GetVnlVector()));
    right.Normalize();
    Vector3D down;
    // n and right are orthonormal, so down is already unit length and right × down gives n back.
    down.SetVnlVector(vnl_cross_3d(n.GetVnlVector(), right.GetVnlVector()));
    InitializeStandardPlane(right, down);
    SetOrigin(origin);
  }

  bool PlaneGeometry::Map(const Point3D& pt3d_mm, Point2D& pt2d_mm) const
  {
    Point3D index;
    WorldToIndex(pt3d_mm, index);
    const Vector3D spacing = GetSpacing();
    pt2d_mm[0] = index[0] * spacing[0];
    pt2d_mm[1] = index[1] * spacing[1];
    const auto& b = GetBounds();
    // Only the in-plane bounds are tested, so a point off the plane still maps and returns true if
    // its projection falls inside.
    return index[0] >= b[0] && index[0] <= b[1] && index[1] >= b[2] && index[1] <= b[3];
  }

  void PlaneGeometry::Map(const Point2D& pt2d_mm, Point3D& pt3d_mm) const
  {
    const Vector3D spacing = GetSpacing();
    Point3D index;
    index[0] = pt2d_mm[0] / spacing[0];
    index[1] = pt2d_mm[1] / spacing[1];
    index[2] = 0;
    IndexToWorld(index, pt3d_mm);
  }

  ScalarType PlaneGeometry::SignedDistanceFromPlane(const Point3D& pt3d_mm) const
  {
    return GetNormalNormalized() * (pt3d_mm - GetOrigin());
  }

  Point3D PlaneGeometry::ProjectPointOntoPlane(const Point3D& pt) const
  {
    return pt - GetNormalNormalized() * SignedDistanceFromPlane(pt);
  }
}
