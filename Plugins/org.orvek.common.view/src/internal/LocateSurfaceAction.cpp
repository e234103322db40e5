/*
 * Moves the crosshair to the centre of mass of the first selected node's surface at time step 0,
 * computed by VTK. Non-surface data, or a surface whose poly data is missing or has no points,
 * only logs a warning and moves nothing.
 */
#include "LocateSurfaceAction.h"

#include "Locate.h"

#include <mitkLogMacros.h>
#include <mitkSurface.h>

#include <vtkCenterOfMass.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

void LocateSurfaceAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  const mitk::DataNode* node = selectedNodes.isEmpty() ? nullptr : selectedNodes.front().GetPointer();
  const auto* surface = node ? dynamic_cast<const mitk::Surface*>(node->GetData()) : nullptr;
  vtkPolyData* polyData = surface ? surface->GetVtkPolyData(0) : nullptr;
  if (!polyData || polyData->GetNumberOfPoints() == 0)
  {
    MITK_WARN << "Locate: the selected node holds no surface with points";
    return;
  }
  auto centerOfMass = vtkSmartPointer<vtkCenterOfMass>::New();
  centerOfMass->SetInputData(polyData);
  // Unweighted, so the centre is the plain mean of the point coordinates; for example, points at
  // x=0 and x=2 give x=1.
  centerOfMass->SetUseScalarsAsWeights(false);
  centerOfMass->Update();
  mitk::Point3D center;
  const double* c = centerOfMass->GetCenter();
  center[0] = c[0];
  center[1] = c[1];
  center[2] = c[2];
  Orvek::CommonView::MoveCrosshairTo(center);
}
