/*
 * Positions the active VTK camera of the renderer in m_Renderer. For 2D renderers, GetPlaneFrame
 * turns the current world plane into an origin, unit axes and a millimetre extent. Place2DCamera
 * then sets a parallel camera looking along the plane normal, with the plane's down axis pointing
 * down on screen; Fit, AdjustCameraToPlane and MoveCameraToPoint all go through it. MoveBy and
 * Zoom change the current camera in either projection. SetStandardView and its six wrappers aim
 * the camera at the centre of the world bounds from a fixed direction.
 */
#include "mitkCameraController.h"

#include "mitkBaseRenderer.h"

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace
{
  // The current plane as its origin corner, unit axes right and down, their cross product as the
  // normal, and its extent along right and down.
  struct PlaneFrame
  {
    mitk::Point3D origin;
    mitk::Vector3D right, down, normal; // unit vectors
    double width = 0, height = 0;        // millimetres
  };

  // The plane's matrix columns carry the spacing, so the extent is the column length times the
  // index bounds: a column of length 0.5 and bounds 0 to 512 give 256 mm. On false the frame may
  // be half written and must not be used.
  bool GetPlaneFrame(const mitk::BaseRenderer* renderer, PlaneFrame& frame)
  {
    const mitk::PlaneGeometry* plane = renderer ? renderer->GetCurrentWorldPlaneGeometry() : nullptr;
    if (!plane)
      return false;
    frame.origin = plane->GetOrigin();
    mitk::Vector3D r = plane->GetMatrixColumn(0);
    mitk::Vector3D d = plane->GetMatrixColumn(1);
    const auto& b = plane->GetBounds();
    frame.width = r.GetNorm() * (b[1] - b[0]);
    frame.height = d.GetNorm() * (b[3] - b[2]);
    // Zero-length columns would make the divisions below undefined.
    if (r.GetNorm() <= 0 || d.GetNorm() <= 0)
      return false;
    frame.right = r / r.GetNorm();
    frame.down = d / d.GetNorm();
    frame.normal = itk::CrossProduct(frame.right, frame.down);
    const double n = frame.normal.GetNorm();
    // Parallel axes give a zero cross product, so no viewing direction.
    if (n <= 0)
      return false;
    frame.normal /= n;
    return true;
  }

  // Width over height of the render window in pixels, for example 800 x 400 gives 2. Falls back to
  // 1 when the size is unknown or not positive.
  double Aspect(const mitk::BaseRenderer* renderer)
  {
    const int* size = renderer->GetSize();
    if (!size || size[0] <= 0 || size[1] <= 0)
      return 1.0;
    return static_cast<double>(size[0]) / size[1];
  }

  void Place2DCamera(vtkCamera* camera, const PlaneFrame& frame, const mitk::Point3D& focal)
  {
    // The distance is at least 1000 mm or four times the larger extent, so a 300 mm plane puts the
    // eye 1200 mm away. Under parallel projection this does not change the size of the image.
    const double distance = std::max(1000.0, 4.0 * std::max(frame.width, frame.height));
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(focal[0], focal[1], focal[2]);
    // The eye sits on the side opposite the normal, so it looks along +normal.
    camera->SetPosition(focal[0] - frame.normal[0] * distance, focal[1] - frame.normal[1] * distance,
                        focal[2] - frame.normal[2] * distance);
    // With view-up set to -down, the plane's down axis runs down the screen.
    camera->SetViewUp(-frame.down[0], -frame.down[1], -frame.down[2]);
  }
}

void mitk::CameraController::Fit()
{
  if (!m_Renderer)
    return;
  vtkCamera* camera = m_Renderer->GetVtkRenderer()->GetActiveCamera();
  if (m_Renderer->Is2D())
  {
    PlaneFrame frame;
    if (!GetPlaneFrame(m_Renderer, frame))
      return;
    Point3D center = frame.origin + frame.right * (frame.width / 2) + frame.down * (frame.height / 2);
    Place2DCamera(camera, frame, center);
    const double aspect = Aspect(m_Renderer);
    // The parallel scale is half the visible height. Taking the larger need makes both extents
    // fit. For a 200 x 100 mm plane in an 800 x 400 window both give 50; in a 400 x 400 window the
    // width needs 100.
    camera->SetParallelScale(std::max(frame.height / 2.0, frame.width / 2.0 / aspect));
  }
  else
  {
    const BaseGeometry* world = m_Renderer->GetCurrentWorldGeometry();
    if (!world)
      return;
    auto wb = world->GetWorldBounds();
    double bounds[6] = {wb[0], wb[1], wb[2], wb[3], wb[4], wb[5]};
    // 3D views use perspective; ResetCamera fits the world bounds and keeps the view direction.
    camera->ParallelProjectionOff();
    m_Renderer->GetVtkRenderer()->ResetCamera(bounds);
  }
  m_Renderer->RequestUpdate();
}

// Keeps the user's pan and zoom when the camera already looks along the plane normal in parallel
// mode, and only drops the focal point onto the plane. Otherwise it refits. It requests no update
// itself except through Fit.
void mitk::CameraController::AdjustCameraToPlane()
{
  if (!m_Renderer || !m_Renderer->Is2D())
    return;
  PlaneFrame frame;
  if (!GetPlaneFrame(m_Renderer, frame))
    return;
  vtkCamera* camera = m_Renderer->GetVtkRenderer()->GetActiveCamera();
  double dop[3];
  camera->GetDirectionOfProjection(dop);
  const double alignment = dop[0] * frame.normal[0] + dop[1] * frame.normal[1] + dop[2] * frame.normal[2];
  // 0.999999 allows roughly 0.08 degrees of tilt. A camera looking along -normal also fails this
  // test and is refitted.
  if (!camera->GetParallelProjection() || alignment < 0.999999)
  {
    Fit();
    return;
  }
  double f[3];
  camera->GetFocalPoint(f);
  Point3D focal;
  focal[0] = f[0];
  focal[1] = f[1];
  focal[2] = f[2];
  // The signed distance of the focal point from the plane; subtracting it moves the point along
  // the normal, so a focal point 3 mm in front moves 3 mm back.
  const double offset = (focal - frame.origin) * frame.normal;
  focal -= frame.normal * offset;
  Place2DCamera(camera, frame, focal);
}

// planePointInMM is measured along right and down from the plane origin. The parallel scale is
// read before and written back after, so the zoom stays.
void mitk::CameraController::MoveCameraToPoint(const Point2D& planePointInMM)
{
  if (!m_Renderer || !m_Renderer->Is2D())
    return;
  PlaneFrame frame;
  if (!GetPlaneFrame(m_Renderer, frame))
    return;
  vtkCamera* camera = m_Renderer->GetVtkRenderer()->GetActiveCamera();
  const double scale = camera->GetParallelScale();
  Point3D focal = frame.origin + frame.right * planePointInMM[0] + frame.down * planePointInMM[1];
  Place2DCamera(camera, frame, focal);
  camera->SetParallelScale(scale);
  m_Renderer->RequestUpdate();
}

void mitk::CameraController::MoveBy(const Vector2D& displayDelta)
{
  if (!m_Renderer)
    return;
  vtkCamera* camera = m_Renderer->GetVtkRenderer()->GetActiveCamera();
  const int* size = m_Renderer->GetSize();
  // Only the height enters the scale, and a zero height would divide by zero.
  if (!size || size[1] <= 0)
    return;
  double up[3], dop[3];
  camera->GetViewUp(up);
  camera->GetDirectionOfProjection(dop);
  // right = dop x up
  double right[3] = {dop[1] * up[2] - dop[2] * up[1], dop[2] * up[0] - dop[0] * up[2], dop[0] * up[1] - dop[1] * up[0]};
  double mmPerPixel;
  // Parallel: the visible height is twice the scale, so scale 100 over 400 pixels is 0.5 mm per
  // pixel. Perspective: at the focal distance it is 2·d·tan(angle/2), with the angle in degrees; d
  // = 500 and 30 degrees give about 268 mm, or 0.67 mm per pixel.
  if (camera->GetParallelProjection())
    mmPerPixel = 2.0 * camera->GetParallelScale() / size[1];
  else
    mmPerPixel = 2.0 * camera->GetDistance() * std::tan(camera->GetViewAngle() * M_PI / 360.0) / size[1];
  double shift[3];
  for (int i = 0; i < 3; ++i)
    shift[i] = -(right[i] * displayDelta[0] + up[i] * displayDelta[1]) * mmPerPixel;
  double f[3], p[3];
  camera->GetFocalPoint(f);
  camera->GetPosition(p);
  // Moving the focal point and the position by the same vector pans without turning the camera.
  camera->SetFocalPoint(f[0] + shift[0], f[1] + shift[1], f[2] + shift[2]);
  camera->SetPosition(p[0] + shift[0], p[1] + shift[1], p[2] + shift[2]);
  m_Renderer->RequestUpdate();
}

void mitk::CameraController::Zoom(double factor)
{
  // The test also rejects NaN factors.
  if (!m_Renderer || !(factor > 0))
    return;
  vtkCamera* camera = m_Renderer->GetVtkRenderer()->GetActiveCamera();
  // Dividing the scale by 2 halves the visible height, doubling the magnification.
  if (camera->GetParallelProjection())
    camera->SetParallelScale(camera->GetParallelScale() / factor);
  else
    camera->Dolly(factor);
  m_Renderer->RequestUpdate();
}

// Only the direction of fromFocalToCamera survives, since ResetCamera afterwards sets the distance
// to fit the bounds.
void mitk::CameraController::SetStandardView(const Vector3D& fromFocalToCamera, const Vector3D& viewUp)
{
  if (!m_Renderer)
    return;
  vtkRenderer* renderer = m_Renderer->GetVtkRenderer();
  vtkCamera* camera = renderer->GetActiveCamera();
  double bounds[6] = {-1, 1, -1, 1, -1, 1};
  if (const BaseGeometry* world = m_Renderer->GetCurrentWorldGeometry())
  {
    auto wb = world->GetWorldBounds();
    for (int i = 0; i < 6; ++i)
      bounds[i] = wb[i];
  }
  else
  {
    renderer->ComputeVisiblePropBounds(bounds);
    // Bounds with min above max mean there are no visible props, so a unit cube around the origin
    // is used.
    if (bounds[0] > bounds[1])
    {
      const double unit[6] = {-1, 1, -1, 1, -1, 1};
      std::copy(unit, unit + 6, bounds);
    }
  }
  const double center[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
  camera->SetFocalPoint(center);
  camera->SetPosition(center[0] + fromFocalToCamera[0], center[1] + fromFocalToCamera[1],
                      center[2] + fromFocalToCamera[2]);
  camera->SetViewUp(viewUp[0], viewUp[1], viewUp[2]);
  renderer->ResetCamera(bounds);
  m_Renderer->RequestUpdate();
}

namespace
{
  mitk::Vector3D V(double x, double y, double z)
  {
    mitk::Vector3D v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
  }
}

// World axes: x towards the patient's left, y towards the back, z towards the head.
void mitk::CameraController::SetViewToSinister() { SetStandardView(V(1, 0, 0), V(0, 0, 1)); }
void mitk::CameraController::SetViewToDexter() { SetStandardView(V(-1, 0, 0), V(0, 0, 1)); }
// Viewed from the head, up is -y, that is towards the front.
void mitk::CameraController::SetViewToCranial() { SetStandardView(V(0, 0, 1), V(0, -1, 0)); }
void mitk::CameraController::SetViewToCaudal() { SetStandardView(V(0, 0, -1), V(0, -1, 0)); }
void mitk::CameraController::SetViewToAnterior() { SetStandardView(V(0, -1, 0), V(0, 0, 1)); }
void mitk::CameraController::SetViewToPosterior() { SetStandardView(V(0, 1, 0), V(0, 0, 1)); }
