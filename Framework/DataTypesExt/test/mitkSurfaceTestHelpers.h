#pragma once

#include <vtkFeatureEdges.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace mitk::test
{
  // Boundary and non-manifold edges of the surface: none for a closed manifold.
  inline vtkIdType OpenEdges(vtkPolyData* polydata)
  {
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(polydata);
    edges->BoundaryEdgesOn();
    edges->NonManifoldEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput()->GetNumberOfCells();
  }
}
