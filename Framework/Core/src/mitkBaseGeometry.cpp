/*
 * Maps index coordinates to world coordinates with an affine transform and keeps the bounds in
 * index space. World positions such as corners, the center and the world bounds come from
 * transforming index points, and with the image-geometry flag set those index points are shifted
 * by half a step. Spacing is the length of each matrix column. The inverse used by WorldToIndex is
 * cached and rebuilt under a mutex whenever the transform's modified time changes, while the VTK
 * matrix and transform are refilled on each request.
 */
#include "mitkBaseGeometry.h"

#include "mitkException.h"
#include "mitkLogMacros.h"

#include <vnl/algo/vnl_matrix_inverse.h>
#include <vtkMatrix4x4.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Explicit instantiations of the ITK templates the geometry uses, compiled once here.
template class itk::AffineTransform<double, 3>;
template class itk::MatrixOffsetTransformBase<double, 3, 3>;
template class itk::Transform<double, 3, 3>;
template class itk::BoundingBox<itk::IdentifierType, 3, double>;

namespace mitk
{
  BaseGeometry::BaseGeometry()
    : m_IndexToWorldTransform(AffineTransform3D::New()),
      m_VtkTransform(vtkSmartPointer<vtkTransform>::New()),
      m_VtkMatrix(vtkSmartPointer<vtkMatrix4x4>::New())
  {
    m_InverseMatrix.SetIdentity();
    // Starts from the identity transform and unit bounds [0, 1] on each axis.
    Initialize();
  }

  // The copy gets its own transform object with the same matrix and offset, so later edits do not
  // reach the original; its cached bounding box starts empty.
  BaseGeometry::BaseGeometry(const BaseGeometry& other)
    : itk::Object(), m_IndexToWorldTransform(AffineTransform3D::New()), m_Bounds(other.m_Bounds),
      m_ImageGeometry(other.m_ImageGeometry), m_VtkTransform(vtkSmartPointer<vtkTransform>::New()),
      m_VtkMatrix(vtkSmartPointer<vtkMatrix4x4>::New())
  {
    m_InverseMatrix.SetIdentity();
    m_IndexToWorldTransform->SetMatrix(other.m_IndexToWorldTransform->GetMatrix());
    m_IndexToWorldTransform->SetOffset(other.m_IndexToWorldTransform->GetOffset());
  }

  BaseGeometry::~BaseGeometry() = default;

  itk::LightObject::Pointer BaseGeometry::InternalClone() const
  {
    // Throws, so only concrete subclasses can be cloned.
    itkExceptionMacro("BaseGeometry is abstract: clone a concrete geometry");
  }

  void BaseGeometry::Initialize()
  {
    m_IndexToWorldTransform->SetIdentity();
    // Bounds are stored as min/max pairs for x, y and z.
    const ScalarType b[6] = {0, 1, 0, 1, 0, 1};
    for (int i = 0; i < 6; ++i)
      m_Bounds[i] = b[i];
    // Dropping the cached box makes GetBoundingBox rebuild it from the new bounds.
    m_BoundingBox = nullptr;
    m_ImageGeometry = false;
    Modified();
  }

  void BaseGeometry::SetIndexToWorldTransform(const AffineTransform3D* transform)
  {
    if (!transform)
      return;
    m_IndexToWorldTransform->SetMatrix(transform->GetMatrix());
    m_IndexToWorldTransform->SetOffset(transform->GetOffset());
    Modified();
  }

  void BaseGeometry::SetIndexToWorldTransformWithoutChangingSpacing(const AffineTransform3D* transform)
  {
    if (!transform)
      return;
    // Spacing is read before and forced back after, so only direction and offset come from the new
    // transform: spacing (2,2,2) with a pure rotation gives the rotation with columns scaled to
    // length 2.
    const Vector3D spacing = GetSpacing();
    SetIndexToWorldTransform(transform);
    SetSpacing(spacing, true);
  }

  void BaseGeometry::SetIndexToWorldTransformByVtkMatrix(vtkMatrix4x4* vtkmatrix)
  {
    if (!vtkmatrix)
      return;
    AffineTransform3D::MatrixType matrix;
    AffineTransform3D::OutputVectorType offset;
    // Takes the upper 3x3 block as the matrix and the fourth column as the offset; the bottom row
    // is ignored.
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
        matrix[i][j] = vtkmatrix->GetElement(i, j);
      offset[i] = vtkmatrix->GetElement(i, 3);
    }
    m_IndexToWorldTransform->SetMatrix(matrix);
    m_IndexToWorldTransform->SetOffset(offset);
    Modified();
  }

  vtkMatrix4x4* BaseGeometry::GetVtkMatrix() const
  {
    const auto& m = m_IndexToWorldTransform->GetMatrix();
    const auto& o = m_IndexToWorldTransform->GetOffset();
    // The member matrix is refilled on each call, so every caller gets the same object,
    // overwritten by the next call.
    m_VtkMatrix->Identity();
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
        m_VtkMatrix->SetElement(i, j, m[i][j]);
      m_VtkMatrix->SetElement(i, 3, o[i]);
    }
    return m_VtkMatrix;
  }

  vtkLinearTransform* BaseGeometry::GetVtkTransform() const
  {
    m_VtkTransform->SetMatrix(GetVtkMatrix());
    return m_VtkTransform;
  }

  Vector3D BaseGeometry::GetMatrixColumn(unsigned int direction) const
  {
    const auto& m = m_IndexToWorldTransform->GetMatrix();
    Vector3D c;
    for (int i = 0; i < 3; ++i)
      c[i] = m[i][direction];
    return c;
  }

  Point3D BaseGeometry::GetOrigin() const
  {
    Point3D origin;
    const auto& o = m_IndexToWorldTransform->GetOffset();
    for (int i = 0; i < 3; ++i)
      origin[i] = o[i];
    return origin;
  }

  void BaseGeometry::SetOrigin(const Point3D& origin)
  {
    // An unchanged origin returns early and keeps the modified time.
    if (origin == GetOrigin())
      return;
    AffineTransform3D::OutputVectorType offset;
    for (int i = 0; i < 3; ++i)
      offset[i] = origin[i];
    m_IndexToWorldTransform->SetOffset(offset);
    Modified();
  }

  void BaseGeometry::Translate(const Vector3D& vector)
  {
    if (vector.GetSquaredNorm() == 0)
      return;
    SetOrigin(GetOrigin() + vector);
  }

  Vector3D BaseGeometry::GetSpacing() const
  {
    Vector3D spacing;
    for (unsigned int i = 0; i < 3; ++i)
      spacing[i] = GetMatrixColumn(i).GetNorm();
    return spacing;
  }

  void BaseGeometry::SetSpacing(const Vector3D& spacing, bool enforceSetSpacing)
  {
    // Rejects zero, negative and NaN values, since !(x > 0) also holds for NaN.
    for (unsigned int i = 0; i < 3; ++i)
      if (!(spacing[i] > 0))
        mitkThrow() << "Spacing must be positive, got " << spacing;
    // Without enforcing, a spacing within eps of the current one changes nothing.
    if (!enforceSetSpacing && Equal(spacing, GetSpacing(), eps))
      return;
    AffineTransform3D::MatrixType matrix = m_IndexToWorldTransform->GetMatrix();
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Keeps each column's direction and rescales it to the new length: column (0, 3, 4) with
      // spacing 10 becomes (0, 6, 8). A zero column has no direction, so it becomes unit axis c.
      Vector3D column = GetMatrixColumn(c);
      const ScalarType norm = column.GetNorm();
      if (norm > 0)
        column /= norm;
      else
      {
        column.Fill(0);
        column[c] = 1;
      }
      for (unsigned int r = 0; r < 3; ++r)
        matrix[r][c] = column[r] * spacing[c];
    }
    m_IndexToWorldTransform->SetMatrix(matrix);
    Modified();
  }

  void BaseGeometry::SetBounds(const BoundsArrayType& bounds)
  {
    m_Bounds = bounds;
    // New bounds make the cached box stale.
    m_BoundingBox = nullptr;
    Modified();
  }

  void BaseGeometry::SetFloatBounds(const float bounds[6])
  {
    BoundsArrayType b;
    for (int i = 0; i < 6; ++i)
      b[i] = bounds[i];
    SetBounds(b);
  }

  void BaseGeometry::SetFloatBounds(const double bounds[6])
  {
    BoundsArrayType b;
    for (int i = 0; i < 6; ++i)
      b[i] = bounds[i];
    SetBounds(b);
  }

  const BoundingBox* BaseGeometry::GetBoundingBox() const
  {
    // Built lazily from the two opposite index corners (min x, min y, min z) and (max x, max y,
    // max z), and cached until the bounds change.
    if (!m_BoundingBox)
    {
      auto box = BoundingBox::New();
      auto points = BoundingBox::PointsContainer::New();
      BoundingBox::PointType p;
      p[0] = m_Bounds[0];
      p[1] = m_Bounds[2];
      p[2] = m_Bounds[4];
      points->InsertElement(0, p);
      p[0] = m_Bounds[1];
      p[1] = m_Bounds[3];
      p[2] = m_Bounds[5];
      points->InsertElement(1, p);
      box->SetPoints(points);
      box->ComputeBoundingBox();
      m_BoundingBox = box;
    }
    return m_BoundingBox;
  }

  BaseGeometry::BoundsArrayType BaseGeometry::GetWorldBounds() const
  {
    BoundsArrayType result;
    for (int i = 0; i < 3; ++i)
    {
      // Starting from max and lowest lets the first corner set both ends.
      result[2 * i] = std::numeric_limits<ScalarType>::max();
      result[2 * i + 1] = std::numeric_limits<ScalarType>::lowest();
    }
    // Min and max over the 8 transformed corners give the axis-aligned world box, also for rotated
    // transforms.
    for (int id = 0; id < 8; ++id)
    {
      const Point3D p = GetCornerPoint(id);
      for (int i = 0; i < 3; ++i)
      {
        result[2 * i] = std::min(result[2 * i], p[i]);
        result[2 * i + 1] = std::max(result[2 * i + 1], p[i]);
      }
    }
    return result;
  }

  ScalarType BaseGeometry::GetExtent(unsigned int direction) const
  {
    // Index extent: bounds 0 and 10 give 10.
    return m_Bounds[2 * direction + 1] - m_Bounds[2 * direction];
  }

  ScalarType BaseGeometry::GetExtentInMM(int direction) const
  {
    // Index extent times column length: extent 10 with column norm 0.5 gives 5 mm.
    return GetMatrixColumn(direction).GetNorm() * GetExtent(direction);
  }

  void BaseGeometry::SetExtentInMM(int direction, ScalarType extentInMM)
  {
    const ScalarType extent = GetExtent(direction);
    const ScalarType current = GetExtentInMM(direction);
    // An empty axis, a zero current size or an unchanged size leaves the matrix as it is, since a
    // zero size cannot be scaled.
    if (extent <= 0 || current <= 0 || extentInMM == current)
      return;
    AffineTransform3D::MatrixType matrix = m_IndexToWorldTransform->GetMatrix();
    // Scales only that column: extent 10 at spacing 0.5 (5 mm) asked to be 20 mm gives factor 4
    // and spacing 2.
    const ScalarType factor = extentInMM / current;
    for (unsigned int r = 0; r < 3; ++r)
      matrix[r][direction] *= factor;
    m_IndexToWorldTransform->SetMatrix(matrix);
    Modified();
  }

  Vector3D BaseGeometry::GetAxisVector(unsigned int direction) const
  {
    return GetMatrixColumn(direction) * GetExtent(direction);
  }

  Point3D BaseGeometry::GetCornerPoint(int id) const
  {
    if (id < 0 || id > 7)
      mitkThrow() << "A cube only has 8 corners. These are labeled 0-7.";
    // Bit 2 picks x, bit 1 picks y and bit 0 picks z, and a clear bit means the minimum bound:
    // corner 0 is (min, min, min), 7 is (max, max, max) and 5 is (max, min, max).
    return GetCornerPoint((id & 4) == 0, (id & 2) == 0, (id & 1) == 0);
  }

  Point3D BaseGeometry::GetCornerPoint(bool xFront, bool yFront, bool zFront) const
  {
    Point3D index;
    index[0] = xFront ? m_Bounds[0] : m_Bounds[1];
    index[1] = yFront ? m_Bounds[2] : m_Bounds[3];
    index[2] = zFront ? m_Bounds[4] : m_Bounds[5];
    // With the image flag set the index bounds move by -0.5 before transforming: bounds 0..10 give
    // corners at index -0.5 and 9.5.
    if (m_ImageGeometry)
      for (int i = 0; i < 3; ++i)
        index[i] -= 0.5;
    return m_IndexToWorldTransform->TransformPoint(index);
  }

  Point3D BaseGeometry::GetCenter() const
  {
    Point3D index;
    for (int i = 0; i < 3; ++i)
      index[i] = (m_Bounds[2 * i] + m_Bounds[2 * i + 1]) / 2.0 - (m_ImageGeometry ? 0.5 : 0.0);
    return m_IndexToWorldTransform->TransformPoint(index);
  }

  ScalarType BaseGeometry::GetDiagonalLength2() const
  {
    // Squared world distance between corner 0 and corner 7.
    const Vector3D diagonal = GetCornerPoint(false, false, false) - GetCornerPoint(true, true, true);
    return diagonal.GetSquaredNorm();
  }

  ScalarType BaseGeometry::GetDiagonalLength() const { return std::sqrt(GetDiagonalLength2()); }

  void BaseGeometry::SetImageGeometry(bool isAnImageGeometry)
  {
    if (m_ImageGeometry != isAnImageGeometry)
    {
      m_ImageGeometry = isAnImageGeometry;
      Modified();
    }
  }

  void BaseGeometry::ChangeImageGeometryConsideringOriginOffset(bool isAnImageGeometry)
  {
    if (m_ImageGeometry == isAnImageGeometry)
      return;
    Point3D originIndex;
    // The origin moves so that the world corners stay put while the flag flips: with minimum
    // bounds 0, turning the flag on makes the old world position of index (0.5, 0.5, 0.5) the
    // origin, and corner 0 stays where it was.
    const ScalarType shift = isAnImageGeometry ? 0.5 : -0.5;
    originIndex[0] = m_Bounds[0] + shift;
    originIndex[1] = m_Bounds[2] + shift;
    originIndex[2] = m_Bounds[4] + shift;
    Point3D originWorld;
    // The new origin is computed with the old transform, before SetOrigin changes it and before
    // the flag changes.
    IndexToWorld(originIndex, originWorld);
    SetOrigin(originWorld);
    SetImageGeometry(isAnImageGeometry);
  }

  void BaseGeometry::IndexToWorld(const Point3D& pt_units, Point3D& pt_mm) const
  {
    pt_mm = m_IndexToWorldTransform->TransformPoint(pt_units);
  }

  void BaseGeometry::IndexToWorld(const Vector3D& vec_units, Vector3D& vec_mm) const
  {
    vec_mm = m_IndexToWorldTransform->TransformVector(vec_units);
  }

  void BaseGeometry::UpdateInverse() const
  {
    const itk::ModifiedTimeType transformTime = m_IndexToWorldTransform->GetMTime();
    // The acquire load lets callers skip the lock once the cached inverse matches the transform's
    // modified time; the second check under the lock keeps two threads from both recomputing.
    if (m_InverseTime.load(std::memory_order_acquire) == transformTime)
      return;
    std::lock_guard<std::mutex> lock(m_InverseMutex);
    if (m_InverseTime.load(std::memory_order_relaxed) == transformTime)
      return;
    // A pseudo-inverse also answers for degenerate matrices. The toolkit's SVD never ends on
    // subnormal entries: they count as the zeros they nearly are.
    vnl_matrix<ScalarType> m = m_IndexToWorldTransform->GetMatrix().GetVnlMatrix().as_matrix();
    for (unsigned int r = 0; r < m.rows(); ++r)
      for (unsigned int c = 0; c < m.cols(); ++c)
        if (std::fpclassify(m(r, c)) == FP_SUBNORMAL)
          m(r, c) = 0;
    m_InverseMatrix = vnl_matrix_inverse<ScalarType>(m).as_matrix();
    // Stored with release after the matrix is written, so a thread that sees the new time through
    // the acquire load also sees the new matrix.
    m_InverseTime.store(transformTime, std::memory_order_release);
  }

  void BaseGeometry::WorldToIndex(const Point3D& pt_mm, Point3D& pt_units) const
  {
    UpdateInverse();
    // Subtracts the origin, then applies the inverse 3x3: with spacing 2 and origin (10, 0, 0),
    // world (14, 0, 0) maps to index (2, 0, 0).
    const Point3D origin = GetOrigin();
    for (int i = 0; i < 3; ++i)
    {
      pt_units[i] = 0;
      for (int j = 0; j < 3; ++j)
        pt_units[i] += m_InverseMatrix[i][j] * (pt_mm[j] - origin[j]);
    }
  }

  void BaseGeometry::WorldToIndex(const Vector3D& vec_mm, Vector3D& vec_units) const
  {
    UpdateInverse();
    // Vectors skip the origin, since an offset does not apply to directions.
    vec_units = m_InverseMatrix * vec_mm;
  }

  bool BaseGeometry::IsIndexInside(const Point3D& index) const
  {
    for (int i = 0; i < 3; ++i)
    {
      const ScalarType lo = m_Bounds[2 * i];
      const ScalarType hi = m_Bounds[2 * i + 1];
      // Image geometries use a half-open range shifted by half a step, so with bounds 0..10 index
      // -0.5 is inside and 9.5 is not; otherwise the closed range 0..10 applies.
      if (m_ImageGeometry)
      {
        if (!(index[i] >= lo - 0.5 && index[i] < hi - 0.5))
          return false;
      }
      else if (!(index[i] >= lo && index[i] <= hi))
        return false;
    }
    return true;
  }

  bool BaseGeometry::IsInside(const Point3D& p) const
  {
    Point3D index;
    WorldToIndex(p, index);
    return IsIndexInside(index);
  }

  itk::ModifiedTimeType BaseGeometry::GetMTime() const
  {
    // Edits to the transform bump the transform's own time, so the later of the two times is
    // reported.
    return std::max(Superclass::GetMTime(), m_IndexToWorldTransform->GetMTime());
  }

  void BaseGeometry::PrintSelf(std::ostream& os, itk::Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    os << indent << "Origin: " << GetOrigin() << "\n";
    os << indent << "Spacing: " << GetSpacing() << "\n";
    os << indent << "Bounds: " << m_Bounds << "\n";
    os << indent << "ImageGeometry: " << m_ImageGeometry << "\n";
  }
}

namespace mitk
{
  bool Equal(const BoundingBox& leftHandSide, const BoundingBox& rightHandSide, ScalarType eps, bool verbose)
  {
    const auto& left = leftHandSide.GetBounds();
    const auto& right = rightHandSide.GetBounds();
    bool equal = true;
    for (unsigned int i = 0; i < 6; ++i)
    {
      // Compares the six bounds one by one; with verbose set every differing bound is logged, not
      // just the first.
      if (std::abs(left[i] - right[i]) <= eps)
        continue;
      equal = false;
      if (verbose)
        MITK_INFO << "[( BoundingBox )] bound " << i << " differs: " << left[i] << " and " << right[i]
                  << ", tolerance " << eps;
    }
    return equal;
  }
}
