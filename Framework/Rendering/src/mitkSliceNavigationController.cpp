/*
 * Turns a 3D input geometry and an anatomical view direction into a stack of slices and the plane
 * geometry of the selected slice. SetInputWorldTimeGeometry and SetViewDirection only store their
 * value and mark the controller modified. Update then takes the geometry of the current time step,
 * maps its index axes onto screen right, screen down and slice normal (ComputeLayout), counts the
 * slices along the normal, selects the middle one and has UpdatePlane build the plane.
 * SetSliceIndex and SelectSliceByPoint move within the stack from the last Update, so Update must
 * run after any input or direction change. Every plane change bumps m_PlaneChangeTime and calls
 * CurrentPlaneChanged on the attached renderer, if there is one.
 */
#include "mitkSliceNavigationController.h"

#include "mitkBaseRenderer.h"

#include <cmath>

namespace
{
  using mitk::AnatomicalPlane;
  using mitk::Vector3D;

  Vector3D Vec(double x, double y, double z)
  {
    Vector3D v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
  }

  // World directions that point right and down on the screen for each view direction
  // (radiological convention: the patient's right on the viewer's left).
  void ScreenDirections(AnatomicalPlane direction, Vector3D& right, Vector3D& down, Vector3D& normal)
  {
    // Any value not listed, Original included, falls through to the axial directions;
    // ComputeLayout handles Original before it calls this.
    switch (direction)
    {
      case AnatomicalPlane::Sagittal:
        right = Vec(0, 1, 0);
        down = Vec(0, 0, -1);
        normal = Vec(1, 0, 0);
        break;
      case AnatomicalPlane::Coronal:
        right = Vec(1, 0, 0);
        down = Vec(0, 0, -1);
        normal = Vec(0, 1, 0);
        break;
      case AnatomicalPlane::Axial:
      default:
        right = Vec(1, 0, 0);
        down = Vec(0, 1, 0);
        normal = Vec(0, 0, 1);
        break;
    }
  }
}

mitk::SliceNavigationController::SliceNavigationController()
  : m_CurrentPlane(PlaneGeometry::New())
{
}

void mitk::SliceNavigationController::SetInputWorldTimeGeometry(const TimeGeometry* geometry)
{
  // Only the pointer is compared, so passing the same geometry again does not mark the controller
  // modified, even if the geometry's contents changed.
  if (m_InputWorldTimeGeometry == geometry)
    return;
  m_InputWorldTimeGeometry = geometry;
  Modified();
}

void mitk::SliceNavigationController::SetViewDirection(AnatomicalPlane direction)
{
  if (m_ViewDirection == direction)
    return;
  m_ViewDirection = direction;
  Modified();
}

unsigned int mitk::SliceNavigationController::CurrentTimeStep() const
{
  // Without a renderer the step is 0, and a renderer step past the last step of the input falls
  // back to 0, not to the last step. Without an input geometry the renderer's step is returned
  // unchecked.
  unsigned int t = m_Renderer ? m_Renderer->GetTimeStep() : 0;
  if (m_InputWorldTimeGeometry && t >= m_InputWorldTimeGeometry->CountTimeSteps())
    t = 0;
  return t;
}

const mitk::BaseGeometry* mitk::SliceNavigationController::GetCurrentGeometry3D() const
{
  // An input with zero time steps counts as no geometry, which Update handles by clearing the
  // plane.
  if (!m_InputWorldTimeGeometry || m_InputWorldTimeGeometry->CountTimeSteps() == 0)
    return nullptr;
  return m_InputWorldTimeGeometry->GetGeometryForTimeStep(CurrentTimeStep()).GetPointer();
}

const mitk::PlaneGeometry* mitk::SliceNavigationController::GetCurrentPlaneGeometry() const
{
  // m_HasPlane is false until UpdatePlane has run, and again after an Update without geometry, so
  // callers get null rather than a stale plane.
  return m_HasPlane ? m_CurrentPlane.GetPointer() : nullptr;
}

mitk::PlaneGeometry* mitk::SliceNavigationController::GetCurrentPlaneGeometry()
{
  return m_HasPlane ? m_CurrentPlane.GetPointer() : nullptr;
}

void mitk::SliceNavigationController::ComputeLayout()
{
  const BaseGeometry* geometry = GetCurrentGeometry3D();
  if (!geometry)
    return;

  // The columns are normalised so the dot products below compare directions only; otherwise
  // anisotropic spacing would favour the axis with the largest voxel size. A zero column stays
  // zero and never wins.
  Vector3D columns[3];
  for (int i = 0; i < 3; ++i)
  {
    columns[i] = geometry->GetMatrixColumn(i);
    const double n = columns[i].GetNorm();
    if (n > 0)
      columns[i] /= n;
  }

  // Original keeps the geometry's own index order (0 right, 1 down, 2 slices) with no flips,
  // whatever its orientation in the world.
  if (m_ViewDirection == AnatomicalPlane::Original)
  {
    m_RightAxis = 0;
    m_DownAxis = 1;
    m_NormalAxis = 2;
    m_RightFlipped = m_DownFlipped = false;
    return;
  }

  Vector3D right, down, normal;
  ScreenDirections(m_ViewDirection, right, down, normal);

  // The geometry axis closest to the plane normal is cut into slices.
  int normalAxis = 0;
  // Starting below zero guarantees that some axis is chosen; on ties the lowest index wins,
  // because the comparison is strict.
  double best = -1;
  for (int i = 0; i < 3; ++i)
  {
    const double d = std::abs(columns[i] * normal);
    if (d > best)
    {
      best = d;
      normalAxis = i;
    }
  }
  // These are the two remaining axes in cyclic order, and the one more parallel to screen right
  // becomes the right axis. Example, identity geometry in coronal view: the normal (0,1,0) picks
  // axis 1, so a=2 and b=0. Column 0 matches right (1,0,0), giving right=0 and down=2, and column
  // 2 against down (0,0,-1) yields -1, so the down axis is flipped.
  const int a = (normalAxis + 1) % 3;
  const int b = (normalAxis + 2) % 3;
  int rightAxis = a, downAxis = b;
  if (std::abs(columns[b] * right) > std::abs(columns[a] * right))
  {
    rightAxis = b;
    downAxis = a;
  }
  m_NormalAxis = normalAxis;
  m_RightAxis = rightAxis;
  m_DownAxis = downAxis;
  // A flip means the index axis runs against the screen direction; UpdatePlane then starts the
  // plane at the high bound and negates that column.
  m_RightFlipped = columns[rightAxis] * right < 0;
  m_DownFlipped = columns[downAxis] * down < 0;
}

void mitk::SliceNavigationController::Update()
{
  const BaseGeometry* geometry = GetCurrentGeometry3D();
  if (!geometry)
  {
    // With no geometry the stack is emptied but the renderer is still told, so it does not keep
    // the old plane.
    m_HasPlane = false;
    m_NumberOfSlices = 0;
    m_SliceIndex = 0;
    m_PlaneChangeTime.Modified();
    if (m_Renderer)
      m_Renderer->CurrentPlaneChanged();
    return;
  }
  ComputeLayout();
  const auto& bounds = geometry->GetBounds();
  // The slice count is the extent along the normal axis in index units, rounded and at least 1.
  // Example: bounds 0..40 give 40 slices and select slice 20, while an extent of 0.3 rounds to 0,
  // is raised to 1 and selects slice 0.
  const double extent = bounds[2 * m_NormalAxis + 1] - bounds[2 * m_NormalAxis];
  m_NumberOfSlices = static_cast<unsigned int>(std::max(1.0, std::round(extent)));
  m_SliceIndex = m_NumberOfSlices / 2;
  UpdatePlane();
}

void mitk::SliceNavigationController::SetSliceIndex(unsigned int index)
{
  // Does nothing before a successful Update. Out-of-range indices are clamped, so 50 with 40
  // slices selects 39.
  if (m_NumberOfSlices == 0)
    return;
  if (index >= m_NumberOfSlices)
    index = m_NumberOfSlices - 1;
  // Even an unchanged index rebuilds the plane when no plane exists yet.
  if (index == m_SliceIndex && m_HasPlane)
    return;
  m_SliceIndex = index;
  UpdatePlane();
}

void mitk::SliceNavigationController::SelectSliceByPoint(const Point3D& point)
{
  const BaseGeometry* geometry = GetCurrentGeometry3D();
  if (!geometry || m_NumberOfSlices == 0)
    return;
  Point3D index;
  // Converting the point to index coordinates lets the slice be read straight off the normal axis.
  geometry->WorldToIndex(point, index);
  const auto& bounds = geometry->GetBounds();
  // Image geometries count voxel centres: their index space starts half a voxel before the bounds.
  const double shift = geometry->GetImageGeometry() ? -0.5 : 0.0;
  // Example for an image geometry whose bounds start at 0: shift is -0.5, so the voxel centre
  // index 2 gives position 2.5 and slice 2. Positions below 0, NaN or beyond the stack are
  // ignored, while a position exactly equal to the slice count is accepted and clamped to the last
  // slice.
  const double position = index[m_NormalAxis] - (bounds[2 * m_NormalAxis] + shift);
  if (!(position >= 0) || position > m_NumberOfSlices)
    return;
  unsigned int slice = static_cast<unsigned int>(std::floor(position));
  if (slice >= m_NumberOfSlices)
    slice = m_NumberOfSlices - 1;
  SetSliceIndex(slice);
}

void mitk::SliceNavigationController::UpdatePlane()
{
  const BaseGeometry* geometry = GetCurrentGeometry3D();
  if (!geometry)
    return;
  const auto& bounds = geometry->GetBounds();
  const double shift = geometry->GetImageGeometry() ? -0.5 : 0.0;

  // Corner of the plane in index coordinates of the input geometry.
  Point3D cornerIndex;
  // Along right and down the corner sits at the low bound, or at the high bound when that axis is
  // flipped.
  cornerIndex[m_RightAxis] = (m_RightFlipped ? bounds[2 * m_RightAxis + 1] : bounds[2 * m_RightAxis]) + shift;
  cornerIndex[m_DownAxis] = (m_DownFlipped ? bounds[2 * m_DownAxis + 1] : bounds[2 * m_DownAxis]) + shift;
  // Along the normal the corner is the middle of the selected slice. For an image geometry with
  // low bound 0, slice k gives 0 - 0.5 + k + 0.5 = k, the voxel centre; for other geometries it
  // gives k + 0.5.
  cornerIndex[m_NormalAxis] = bounds[2 * m_NormalAxis] + shift + m_SliceIndex + 0.5;
  Point3D origin;
  geometry->IndexToWorld(cornerIndex, origin);

  // The columns keep their length, so one plane index unit spans one input index unit in world
  // space. Negating the flipped columns makes the plane run from the chosen corner toward screen
  // right and down.
  Vector3D rightColumn = geometry->GetMatrixColumn(m_RightAxis);
  Vector3D downColumn = geometry->GetMatrixColumn(m_DownAxis);
  if (m_RightFlipped)
    rightColumn *= -1.0;
  if (m_DownFlipped)
    downColumn *= -1.0;
  // The normal follows right × down and is scaled to unit length, so the plane's third axis does
  // not carry the slice spacing.
  Vector3D normal = itk::CrossProduct(rightColumn, downColumn);
  const double nn = normal.GetNorm();
  if (nn > 0)
    normal /= nn;

  auto transform = AffineTransform3D::New();
  AffineTransform3D::MatrixType matrix;
  for (int r = 0; r < 3; ++r)
  {
    matrix[r][0] = rightColumn[r];
    matrix[r][1] = downColumn[r];
    matrix[r][2] = normal[r];
  }
  transform->SetMatrix(matrix);
  transform->SetOffset(origin.GetVectorFromOrigin());

  BoundsArrayType planeBounds;
  // Plane bounds are in input index units along right and down, measured from the corner, and the
  // thickness axis spans 0 to 1.
  planeBounds[0] = 0;
  planeBounds[1] = bounds[2 * m_RightAxis + 1] - bounds[2 * m_RightAxis];
  planeBounds[2] = 0;
  planeBounds[3] = bounds[2 * m_DownAxis + 1] - bounds[2 * m_DownAxis];
  planeBounds[4] = 0;
  planeBounds[5] = 1;

  m_CurrentPlane->SetImageGeometry(false);
  m_CurrentPlane->SetIndexToWorldTransform(transform);
  m_CurrentPlane->SetBounds(planeBounds);
  m_CurrentPlane->Modified();
  m_HasPlane = true;
  // The plane and controller are updated before the renderer is notified, so CurrentPlaneChanged
  // already sees the new plane.
  m_PlaneChangeTime.Modified();
  Modified();
  if (m_Renderer)
    m_Renderer->CurrentPlaneChanged();
}
