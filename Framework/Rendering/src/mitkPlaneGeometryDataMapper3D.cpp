/*
 * Draws a plane's outline in 3D views. Each pass maps the four corners of the plane's index bounds
 * to world space and joins them into one closed polyline held in a per-renderer actor. The actor
 * is hidden when the node has no plane or is not visible.
 */
#include "mitkPlaneGeometryDataMapper3D.h"

#include <mitkDataNode.h>
#include <mitkPlaneGeometryData.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

// The actor starts hidden and unlit, and GenerateDataForRenderer turns it on.
mitk::PlaneGeometryDataMapper3D::LocalStorage::LocalStorage()
  : m_Outline(vtkSmartPointer<vtkPolyData>::New()),
    m_Mapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
    m_Actor(vtkSmartPointer<vtkActor>::New())
{
  m_Mapper->SetInputData(m_Outline);
  m_Mapper->ScalarVisibilityOff();
  m_Actor->SetMapper(m_Mapper);
  m_Actor->GetProperty()->LightingOff();
  m_Actor->PickableOff();
  m_Actor->VisibilityOff();
}

mitk::PlaneGeometryDataMapper3D::LocalStorage::~LocalStorage() = default;
mitk::PlaneGeometryDataMapper3D::PlaneGeometryDataMapper3D() = default;
mitk::PlaneGeometryDataMapper3D::~PlaneGeometryDataMapper3D() = default;

vtkProp* mitk::PlaneGeometryDataMapper3D::GetVtkProp(BaseRenderer* renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::PlaneGeometryDataMapper3D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  DataNode* node = GetDataNode();
  auto* data = node ? dynamic_cast<PlaneGeometryData*>(node->GetData()) : nullptr;
  const PlaneGeometry* plane = data ? data->GetPlaneGeometry() : nullptr;
  if (!plane || !IsVisible(renderer))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }
  const auto& b = plane->GetBounds();
  auto points = vtkSmartPointer<vtkPoints>::New();
  // The corners run around the rectangle in order at index z = 0, so consecutive points are edges
  // and no edge crosses the interior.
  const double corners[4][2] = {{b[0], b[2]}, {b[1], b[2]}, {b[1], b[3]}, {b[0], b[3]}};
  for (const auto& c : corners)
  {
    Point3D index;
    index[0] = c[0];
    index[1] = c[1];
    index[2] = 0;
    Point3D world;
    plane->IndexToWorld(index, world);
    points->InsertNextPoint(world[0], world[1], world[2]);
  }
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // Repeating point 0 closes the polyline, giving four edges.
  vtkIdType loop[5] = {0, 1, 2, 3, 0};
  lines->InsertNextCell(5, loop);
  storage->m_Outline->SetPoints(points);
  storage->m_Outline->SetLines(lines);
  storage->m_Outline->Modified();
  ApplyColorAndOpacityProperties(renderer, storage->m_Actor);
  // The width is fixed at 2 and is not read from node properties.
  storage->m_Actor->GetProperty()->SetLineWidth(2.0f);
  storage->m_Actor->VisibilityOn();
}
