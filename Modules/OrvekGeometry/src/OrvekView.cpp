/*
 * Looks up the standard four-window renderers by render-window name, and uses their cameras and
 * slice controllers to read or set a crosshair point. Plane values 0 to 3 index the name table.
 * The 2D helpers return entries in axial, sagittal, coronal order, with null for a missing window,
 * and the crosshair functions skip those entries.
 */
#include "OrvekView.h"

#include <mitkBaseRenderer.h>
#include <mitkCameraController.h>
#include <mitkSliceNavigationController.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

namespace Orvek
{
  namespace View
  {
    namespace
    {
      const char* const WindowNames[4] = {"stdmulti.widget0", "stdmulti.widget1", "stdmulti.widget2",
                                          "stdmulti.widget3"};
    }

    mitk::BaseRenderer* GetRenderer(mitk::AnatomicalPlane plane)
    {
      const int index = static_cast<int>(plane);
      // Values outside the four-entry table give null instead of reading past it.
      if (index < 0 || index > 3)
        return nullptr;
      return GetRenderer(WindowNames[index]);
    }

    mitk::BaseRenderer* GetRenderer(const std::string& renderWindowName)
    {
      return mitk::BaseRenderer::GetInstance(mitk::BaseRenderer::GetRenderWindowByName(renderWindowName));
    }

    mitk::BaseRenderer* GetAxialRenderer() { return GetRenderer(WindowNames[0]); }
    mitk::BaseRenderer* GetSagittalRenderer() { return GetRenderer(WindowNames[1]); }
    mitk::BaseRenderer* GetCoronalRenderer() { return GetRenderer(WindowNames[2]); }
    mitk::BaseRenderer* Get3DRenderer() { return GetRenderer(WindowNames[3]); }

    std::vector<mitk::BaseRenderer*> Get2DRenderers()
    {
      return {GetAxialRenderer(), GetSagittalRenderer(), GetCoronalRenderer()};
    }

    std::vector<vtkCamera*> Get2DCameras()
    {
      std::vector<vtkCamera*> cameras;
      for (mitk::BaseRenderer* renderer : Get2DRenderers())
        cameras.push_back(renderer && renderer->GetVtkRenderer() ? renderer->GetVtkRenderer()->GetActiveCamera()
                                                                 : nullptr);
      return cameras;
    }

    mitk::Point<double, 3u> GetCrosshairPosition()
    {
      mitk::Point3D position;
      position.Fill(0);
      const std::vector<vtkCamera*> cameras = Get2DCameras();
      // Axis of each coordinate and the camera (axial 0, sagittal 1, coronal 2) that gives it.
      const int cameraForAxis[3] = {1, 2, 0};
      for (int axis = 0; axis < 3; ++axis)
        if (vtkCamera* camera = cameras[cameraForAxis[axis]])
          position[axis] = camera->GetFocalPoint()[axis];
      return position;
    }

    void SetCrosshairPosition(const mitk::Point<double, 3u>& point)
    {
      for (mitk::BaseRenderer* renderer : Get2DRenderers())
      {
        if (!renderer)
          continue;
        // The slice is selected first, and only then is the point mapped into the current plane's
        // 2D coordinates, so the camera centres on it within the new slice. Without a plane the
        // camera moves to (0, 0).
        renderer->GetSliceNavigationController()->SelectSliceByPoint(point);
        mitk::Point2D planePoint;
        planePoint.Fill(0);
        if (const mitk::PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry())
          plane->Map(point, planePoint);
        renderer->GetCameraController()->MoveCameraToPoint(planePoint);
      }
    }
  }
}
