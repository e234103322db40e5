#pragma once

#include "mitkCommon.h"
#include "mitkNumericTypes.h"

#include <itkAffineTransform.h>
#include <itkBoundingBox.h>

#include <vtkSmartPointer.h>

#include <atomic>
#include <mutex>

class vtkLinearTransform;
class vtkMatrix4x4;
class vtkTransform;

// The geometry's transform and box are compiled once, in MitkCore, not in every unit that
// includes this header.
extern template class itk::AffineTransform<double, 3>;
extern template class itk::MatrixOffsetTransformBase<double, 3, 3>;
extern template class itk::Transform<double, 3, 3>;
extern template class itk::BoundingBox<itk::IdentifierType, 3, double>;

namespace mitk
{
  using AffineTransform3D = itk::AffineTransform<ScalarType, 3>;
  using BoundingBox = itk::BoundingBox<itk::IdentifierType, 3, ScalarType>;

  // A box in index coordinates (the bounds) placed in the world by an affine index-to-world
  // transform. Spacing is the length of each column of the transform's matrix.
  // Image geometries are voxel-centred: voxel i covers index [i-0.5, i+0.5), so an image of
  // n voxels has bounds [0, n] and its corners lie half a voxel before and after.
  class BaseGeometry : public itk::Object
  {
  public:
    mitkClassMacroItkParent(BaseGeometry, itk::Object);
    mitkCloneMacro(Self);

    using BoundsArrayType = mitk::BoundsArrayType;

    // Identity transform, bounds (0,1,0,1,0,1), no image geometry.
    virtual void Initialize();

    // Transform
    AffineTransform3D* GetIndexToWorldTransform() { return m_IndexToWorldTransform; }
    const AffineTransform3D* GetIndexToWorldTransform() const { return m_IndexToWorldTransform; }
    void SetIndexToWorldTransform(const AffineTransform3D* transform);
    void SetIndexToWorldTransformByVtkMatrix(vtkMatrix4x4* vtkmatrix);
    void SetIndexToWorldTransformWithoutChangingSpacing(const AffineTransform3D* transform);
    vtkLinearTransform* GetVtkTransform() const;
    vtkMatrix4x4* GetVtkMatrix() const;
    Matrix3D GetMatrix() const { return m_IndexToWorldTransform->GetMatrix(); }
    Vector3D GetMatrixColumn(unsigned int direction) const;

    Point3D GetOrigin() const;
    void SetOrigin(const Point3D& origin);
    void Translate(const Vector3D& vector);
    Vector3D GetSpacing() const;
    // Keeps each column's direction; non-positive spacing is refused with an exception.
    void SetSpacing(const Vector3D& spacing, bool enforceSetSpacing = false);

    // Bounds (index coordinates)
    const BoundsArrayType& GetBounds() const { return m_Bounds; }
    void SetBounds(const BoundsArrayType& bounds);
    void SetFloatBounds(const float bounds[6]);
    void SetFloatBounds(const double bounds[6]);
    // The index-space box of the bounds.
    const BoundingBox* GetBoundingBox() const;
    // World bounds of the eight corners (x min, x max, y min, ...).
    BoundsArrayType GetWorldBounds() const;

    ScalarType GetExtent(unsigned int direction) const;
    ScalarType GetExtentInMM(int direction) const;
    void SetExtentInMM(int direction, ScalarType extentInMM);
    Vector3D GetAxisVector(unsigned int direction) const;
    Point3D GetCornerPoint(int id) const;
    Point3D GetCornerPoint(bool xFront = true, bool yFront = true, bool zFront = true) const;
    Point3D GetCenter() const;
    ScalarType GetDiagonalLength2() const;
    ScalarType GetDiagonalLength() const;

    bool GetImageGeometry() const { return m_ImageGeometry; }
    void SetImageGeometry(bool isAnImageGeometry);
    // Switches between voxel-centred and corner-based bounds, keeping the world box.
    void ChangeImageGeometryConsideringOriginOffset(bool isAnImageGeometry);

    // Conversions
    void IndexToWorld(const Point3D& pt_units, Point3D& pt_mm) const;
    void IndexToWorld(const Vector3D& vec_units, Vector3D& vec_mm) const;
    void WorldToIndex(const Point3D& pt_mm, Point3D& pt_units) const;
    void WorldToIndex(const Vector3D& vec_mm, Vector3D& vec_units) const;
    // Rounds to the voxel that holds the point.
    template <unsigned int VIndexDimension>
    void WorldToIndex(const Point3D& pt_mm, itk::Index<VIndexDimension>& index) const
    {
      Point3D pt_units;
      WorldToIndex(pt_mm, pt_units);
      for (unsigned int i = 0; i < VIndexDimension; ++i)
        index[i] = i < 3 ? static_cast<itk::IndexValueType>(std::floor(pt_units[i] + 0.5)) : 0;
    }

    bool IsInside(const Point3D& p) const;
    bool IsIndexInside(const Point3D& index) const;
    template <unsigned int VIndexDimension>
    bool IsIndexInside(const itk::Index<VIndexDimension>& index) const
    {
      Point3D pt;
      for (unsigned int i = 0; i < 3; ++i)
        pt[i] = i < VIndexDimension ? index[i] : 0;
      return IsIndexInside(pt);
    }

    itk::ModifiedTimeType GetMTime() const override;

  protected:
    BaseGeometry();
    BaseGeometry(const BaseGeometry& other);
    ~BaseGeometry() override;
    void PrintSelf(std::ostream& os, itk::Indent indent) const override;
    itk::LightObject::Pointer InternalClone() const override;

  private:
    void UpdateInverse() const;

    AffineTransform3D::Pointer m_IndexToWorldTransform;
    BoundsArrayType m_Bounds;
    bool m_ImageGeometry = false;
    mutable BoundingBox::Pointer m_BoundingBox;
    mutable vtkSmartPointer<vtkTransform> m_VtkTransform;
    mutable vtkSmartPointer<vtkMatrix4x4> m_VtkMatrix;

    // Cached inverse of the matrix, renewed when the transform changed.
    mutable std::mutex m_InverseMutex;
    mutable std::atomic<itk::ModifiedTimeType> m_InverseTime{0};
    mutable Matrix3D m_InverseMatrix;
  };

  // Equal when every bound of the two boxes differs by at most eps; with verbose, the
  // differing bounds are logged.
  bool Equal(const BoundingBox& leftHandSide, const BoundingBox& rightHandSide, ScalarType eps = mitk::eps,
             bool verbose = false);
}
