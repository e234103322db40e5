#pragma once

#include <mitkAnatomicalPlanes.h>
#include <mitkNumericTypes.h>

#include <string>
#include <vector>

class vtkCamera;

namespace mitk
{
  class BaseRenderer;
}

namespace Orvek
{
  namespace View
  {
    // Renderers of the standard four-window editor, by the names of its render windows
    // "stdmulti.widget0" (axial) to "stdmulti.widget3" (3D). Null when no such window exists.
    // The framework owns renderers and cameras.
    mitk::BaseRenderer* GetRenderer(mitk::AnatomicalPlane plane);
    mitk::BaseRenderer* GetRenderer(const std::string& renderWindowName);
    mitk::BaseRenderer* GetAxialRenderer();
    mitk::BaseRenderer* GetSagittalRenderer();
    mitk::BaseRenderer* GetCoronalRenderer();
    mitk::BaseRenderer* Get3DRenderer();
    // Axial, sagittal, coronal; entries may be null.
    std::vector<mitk::BaseRenderer*> Get2DRenderers();
    // The active cameras of the 2D renderers, same order (null for a missing renderer).
    std::vector<vtkCamera*> Get2DCameras();

    // x from the sagittal, y from the coronal and z from the axial camera's focal point.
    mitk::Point<double, 3u> GetCrosshairPosition();
    // Selects the slices through the point and centres each 2D view on it.
    void SetCrosshairPosition(const mitk::Point<double, 3u>& point);
  }
}
