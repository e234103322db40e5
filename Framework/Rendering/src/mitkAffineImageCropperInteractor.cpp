/*
 * Implements mouse interaction that moves, rotates, stretches and uniformly scales the geometry of
 * a node's data. Each drag starts with an init action that saves the picked point, the centre and
 * a clone of the geometry. Every later move event rebuilds the transform from that saved state, so
 * drags never accumulate error. Rotation and stretching go through TransformAbout, which keeps the
 * saved centre fixed in world space. Wheel scaling works on the current geometry and needs no init
 * step. Every change requests a redraw of all windows.
 */
#include "mitkAffineImageCropperInteractor.h"

#include "mitkBaseRenderer.h"
#include "mitkInteractionPositionEvent.h"
#include "mitkMouseWheelEvent.h"
#include "mitkRenderingManager.h"

#include <mitkBaseData.h>
#include <mitkDataNode.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace
{
  // New index-to-world transform: M' = L * M about the fixed point c.
  mitk::AffineTransform3D::Pointer TransformAbout(const mitk::BaseGeometry* original, const mitk::Matrix3D& linear,
                                                  const mitk::Point3D& center)
  {
    // Builds M' = L*M and offset' = L*(offset - c) + c, so each world point p maps to L*(p - c) +
    // c and c stays fixed. Example: L rotates 90° about z and c = (10,0,0), with offset (0,0,0).
    // Then o = (-10,0,0), rotated = (0,-10,0), and the new offset is (10,-10,0).
    auto transform = mitk::AffineTransform3D::New();
    const mitk::Matrix3D matrix = linear * original->GetIndexToWorldTransform()->GetMatrix();
    const auto offset = original->GetIndexToWorldTransform()->GetOffset();
    mitk::Vector3D o;
    for (int i = 0; i < 3; ++i)
      o[i] = offset[i] - center[i];
    const mitk::Vector3D rotated = linear * o;
    mitk::AffineTransform3D::OutputVectorType newOffset;
    for (int i = 0; i < 3; ++i)
      newOffset[i] = rotated[i] + center[i];
    transform->SetMatrix(matrix);
    transform->SetOffset(newOffset);
    return transform;
  }
}

mitk::AffineImageCropperInteractor::AffineImageCropperInteractor() = default;
mitk::AffineImageCropperInteractor::~AffineImageCropperInteractor() = default;

void mitk::AffineImageCropperInteractor::ConnectActionsAndFunctions()
{
  // Binds the condition and action names used in the state machine description to these member
  // functions.
  CONNECT_CONDITION("isOverObject", CheckOverObject);
  CONNECT_FUNCTION("selectObject", SelectObject);
  CONNECT_FUNCTION("deselectObject", DeselectObject);
  CONNECT_FUNCTION("initTranslate", InitTranslate);
  CONNECT_FUNCTION("initRotate", InitRotate);
  CONNECT_FUNCTION("initDeformation", InitDeformation);
  CONNECT_FUNCTION("translateObject", TranslateObject);
  CONNECT_FUNCTION("rotateObject", RotateObject);
  CONNECT_FUNCTION("deformObject", DeformObject);
  CONNECT_FUNCTION("scaleRadius", ScaleRadius);
}

mitk::BaseGeometry* mitk::AffineImageCropperInteractor::GetObjectGeometry() const
{
  DataNode* node = GetDataNode();
  BaseData* data = node ? node->GetData() : nullptr;
  // Always uses the geometry of time step 0. Returns null when there is no node or the node has no
  // data.
  return data ? data->GetGeometry(0) : nullptr;
}

bool mitk::AffineImageCropperInteractor::CheckOverObject(const InteractionEvent* event)
{
  auto* positionEvent = dynamic_cast<const InteractionPositionEvent*>(event);
  const BaseGeometry* geometry = GetObjectGeometry();
  return positionEvent && geometry && geometry->IsInside(positionEvent->GetPositionInWorld());
}

// Selection changes nothing in the data; it only triggers a redraw.
void mitk::AffineImageCropperInteractor::SelectObject(StateMachineAction*, InteractionEvent*)
{
  RenderingManager::GetInstance()->RequestUpdateAll();
}

void mitk::AffineImageCropperInteractor::DeselectObject(StateMachineAction*, InteractionEvent*)
{
  RenderingManager::GetInstance()->RequestUpdateAll();
}

bool mitk::AffineImageCropperInteractor::InitInteraction(InteractionEvent* event)
{
  auto* positionEvent = dynamic_cast<InteractionPositionEvent*>(event);
  BaseGeometry* geometry = GetObjectGeometry();
  if (!positionEvent || !geometry)
  {
    // Clearing the saved geometry makes the following translate, rotate and deform events return
    // without effect.
    m_OriginalGeometry = nullptr;
    return false;
  }
  // These three values are the fixed reference for the whole drag; the callers ignore the return
  // value.
  m_InitialPickedWorldPoint = positionEvent->GetPositionInWorld();
  m_OriginalGeometry = geometry->Clone();
  m_InitialCenter = geometry->GetCenter();
  return true;
}

void mitk::AffineImageCropperInteractor::InitTranslate(StateMachineAction*, InteractionEvent* event)
{
  InitInteraction(event);
}

void mitk::AffineImageCropperInteractor::InitRotate(StateMachineAction*, InteractionEvent* event)
{
  InitInteraction(event);
}

void mitk::AffineImageCropperInteractor::InitDeformation(StateMachineAction*, InteractionEvent* event)
{
  InitInteraction(event);
}

mitk::Vector3D mitk::AffineImageCropperInteractor::ViewAxis(InteractionEvent* event) const
{
  Vector3D axis;
  axis.Fill(0);
  axis[2] = 1;
  // Falls back to the world z axis when there is no sending renderer. In a 2D window without a
  // current plane, the fallback is kept as well.
  BaseRenderer* renderer = event ? event->GetSender() : nullptr;
  if (!renderer)
    return axis;
  if (renderer->Is2D())
  {
    if (const PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry())
    {
      axis = plane->GetNormal();
      axis.Normalize();
    }
    return axis;
  }
  double n[3];
  // In 3D windows, rotation is about the camera's view-plane normal. It is normalised only when it
  // is non-zero.
  renderer->GetVtkRenderer()->GetActiveCamera()->GetViewPlaneNormal(n);
  axis[0] = n[0];
  axis[1] = n[1];
  axis[2] = n[2];
  if (axis.GetNorm() > 0)
    axis.Normalize();
  return axis;
}

void mitk::AffineImageCropperInteractor::TranslateObject(StateMachineAction*, InteractionEvent* event)
{
  auto* positionEvent = dynamic_cast<InteractionPositionEvent*>(event);
  BaseGeometry* geometry = GetObjectGeometry();
  if (!positionEvent || !geometry || !m_OriginalGeometry)
    return;
  // The offset is measured from the initial pick and added to the saved origin, not the current
  // one. Example: pick at (0,0,0), pointer now at (5,2,0), saved origin (10,10,10) gives a new
  // origin of (15,12,10).
  const Vector3D delta = positionEvent->GetPositionInWorld() - m_InitialPickedWorldPoint;
  geometry->SetOrigin(m_OriginalGeometry->GetOrigin() + delta);
  RenderingManager::GetInstance()->RequestUpdateAll();
}

void mitk::AffineImageCropperInteractor::RotateObject(StateMachineAction*, InteractionEvent* event)
{
  auto* positionEvent = dynamic_cast<InteractionPositionEvent*>(event);
  BaseGeometry* geometry = GetObjectGeometry();
  if (!positionEvent || !geometry || !m_OriginalGeometry)
    return;
  const Vector3D axis = ViewAxis(event);
  Vector3D v0 = m_InitialPickedWorldPoint - m_InitialCenter;
  Vector3D v1 = positionEvent->GetPositionInWorld() - m_InitialCenter;
  // Removes the component along the axis, leaving both vectors in the plane of rotation.
  v0 -= axis * (v0 * axis);
  v1 -= axis * (v1 * axis);
  // A pointer at or very near the centre gives no usable direction, so the event is ignored.
  if (v0.GetNorm() < 1e-9 || v1.GetNorm() < 1e-9)
    return;
  // Signed angle from v0 to v1 about the axis. Example: v0 = (1,0,0), v1 = (0,1,0), axis z gives a
  // cross product of (0,0,1) and a dot product of 0, so the angle is π/2.
  const double angle = std::atan2(axis * itk::CrossProduct(v0, v1), v0 * v1);

  // Rodrigues' rotation matrix about the axis.
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const double x = axis[0], y = axis[1], z = axis[2];
  Matrix3D rotation;
  rotation[0][0] = t * x * x + c;
  rotation[0][1] = t * x * y - s * z;
  rotation[0][2] = t * x * z + s * y;
  rotation[1][0] = t * x * y + s * z;
  rotation[1][1] = t * y * y + c;
  rotation[1][2] = t * y * z - s * x;
  rotation[2][0] = t * x * z - s * y;
  rotation[2][1] = t * y * z + s * x;
  rotation[2][2] = t * z * z + c;
  // The rotation is applied to the saved geometry about the saved centre, so the angle is always
  // the total angle since the drag began.
  geometry->SetIndexToWorldTransform(TransformAbout(m_OriginalGeometry, rotation, m_InitialCenter));
  RenderingManager::GetInstance()->RequestUpdateAll();
}

void mitk::AffineImageCropperInteractor::DeformObject(StateMachineAction*, InteractionEvent* event)
{
  auto* positionEvent = dynamic_cast<InteractionPositionEvent*>(event);
  BaseGeometry* geometry = GetObjectGeometry();
  if (!positionEvent || !geometry || !m_OriginalGeometry)
    return;
  // Stretch along each axis of the object by how much farther from the centre the pointer
  // is along that axis than where the drag began.
  const Vector3D start = m_InitialPickedWorldPoint - m_InitialCenter;
  const Vector3D now = positionEvent->GetPositionInWorld() - m_InitialCenter;
  Matrix3D linear;
  linear.SetIdentity();
  Matrix3D scaleInAxes;
  scaleInAxes.Fill(0);
  Matrix3D axes;
  for (int i = 0; i < 3; ++i)
  {
    // Matrix columns include the spacing, so they are normalised to unit direction vectors. A zero
    // column is left as it is.
    Vector3D a = m_OriginalGeometry->GetMatrixColumn(i);
    const double len = a.GetNorm();
    if (len > 0)
      a /= len;
    for (int r = 0; r < 3; ++r)
      axes[r][i] = a[r];
    const double halfExtent = m_OriginalGeometry->GetExtentInMM(i) / 2.0;
    const double d0 = std::abs(start * a);
    const double d1 = std::abs(now * a);
    double factor = 1.0;
    // Example: half extent 50, start distance 20, current distance 30 gives a factor of 1.5. A
    // start distance of 4, below 10% of the half extent, keeps the factor at 1. Reaching the
    // centre clamps the factor to 0.05.
    if (d0 > 0.1 * halfExtent && d0 > 1e-9)
      factor = std::max(0.05, d1 / d0);
    scaleInAxes[i][i] = factor;
  }
  // L = A S A^-1 (A orthonormal for rigid objects; its inverse in general).
  const Matrix3D axesInverse(axes.GetInverse());
  // Scales along the object's own axes expressed in world space, not along the world axes.
  linear = axes * scaleInAxes * axesInverse;
  geometry->SetIndexToWorldTransform(TransformAbout(m_OriginalGeometry, linear, m_InitialCenter));
  RenderingManager::GetInstance()->RequestUpdateAll();
}

void mitk::AffineImageCropperInteractor::ScaleRadius(StateMachineAction*, InteractionEvent* event)
{
  auto* wheelEvent = dynamic_cast<MouseWheelEvent*>(event);
  BaseGeometry* geometry = GetObjectGeometry();
  if (!wheelEvent || !geometry || wheelEvent->GetWheelDelta() == 0)
    return;
  // Only the sign of the wheel delta counts. Each step scales by 1.1 or 1/1.1 relative to the
  // current geometry, so two steps up give 1.21.
  const double factor = wheelEvent->GetWheelDelta() > 0 ? 1.1 : 1.0 / 1.1;
  BaseGeometry::Pointer original = geometry->Clone();
  Matrix3D scale;
  scale.SetIdentity();
  scale *= factor;
  // Scaling is uniform about the current centre, so the centre does not move.
  geometry->SetIndexToWorldTransform(TransformAbout(original, scale, geometry->GetCenter()));
  RenderingManager::GetInstance()->RequestUpdateAll();
}
