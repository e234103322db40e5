/*
 * Draws the outline where a surface crosses the current slice plane of a 2D renderer. Each
 * renderer has its own local storage holding a fixed VTK chain: an implicit plane drives a cutter,
 * whose output feeds a polydata mapper and an unlit actor. GenerateDataForRenderer moves the plane
 * into the surface's own coordinates, points the cutter at the polydata of the current time step,
 * and applies colour, opacity and line width. It then places the actor with the transform of the
 * surface geometry. The actor stays hidden whenever there is no data or no plane, or the node is
 * invisible.
 */
#include "mitkSurfaceVtkMapper2D.h"

#include "mitkBaseRenderer.h"
#include "mitkPropertyKeys.h"

#include <mitkColorProperty.h>
#include <mitkDataNode.h>
#include <mitkProperties.h>
#include <mitkSurface.h>

#include <vtkActor.h>
#include <vtkCutter.h>
#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTransform.h>

mitk::SurfaceVtkMapper2D::LocalStorage::LocalStorage()
  : m_CutPlane(vtkSmartPointer<vtkPlane>::New()),
    m_Cutter(vtkSmartPointer<vtkCutter>::New()),
    m_Mapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
    m_Actor(vtkSmartPointer<vtkActor>::New())
{
  // The chain is wired once per renderer; later renders change only the plane, the input and the
  // actor properties.
  m_Cutter->SetCutFunction(m_CutPlane);
  m_Cutter->GenerateTrianglesOff();
  m_Mapper->SetInputConnection(m_Cutter->GetOutputPort());
  // Scalars are ignored and lighting is off, so the outline shows the node colour without shading.
  m_Mapper->ScalarVisibilityOff();
  m_Actor->SetMapper(m_Mapper);
  m_Actor->GetProperty()->LightingOff();
  // Hidden until the first successful GenerateDataForRenderer.
  m_Actor->VisibilityOff();
}

mitk::SurfaceVtkMapper2D::LocalStorage::~LocalStorage() = default;
mitk::SurfaceVtkMapper2D::SurfaceVtkMapper2D() = default;
mitk::SurfaceVtkMapper2D::~SurfaceVtkMapper2D() = default;

const mitk::Surface* mitk::SurfaceVtkMapper2D::GetInput()
{
  DataNode* node = GetDataNode();
  return node ? dynamic_cast<const Surface*>(node->GetData()) : nullptr;
}

vtkProp* mitk::SurfaceVtkMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::SurfaceVtkMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  const Surface* surface = GetInput();
  const PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry();
  // A negative time step yields no polydata and hides the actor.
  vtkPolyData* polyData = (surface && m_TimeStep >= 0) ? surface->GetVtkPolyData(static_cast<unsigned int>(m_TimeStep)) : nullptr;
  if (!polyData || !plane || !IsVisible(renderer))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }
  const BaseGeometry* geometry = surface->GetGeometry(static_cast<unsigned int>(m_TimeStep));

  // The cut runs in the surface's own coordinates; the actor is placed by its geometry.
  Point3D origin = plane->GetOrigin();
  Vector3D normal = plane->GetNormal();
  normal.Normalize();
  double o[3] = {origin[0], origin[1], origin[2]};
  double n[3] = {normal[0], normal[1], normal[2]};
  if (geometry)
  {
    // The origin goes through the inverse transform. Example: for a geometry that scales x by 2,
    // the world plane x = 10 with normal (1,0,0) becomes origin x = 5 with normal (2,0,0), which
    // is the plane x = 5 in surface coordinates. The normal is not renormalised, and its length
    // does not move the cut.
    vtkSmartPointer<vtkLinearTransform> inverse = geometry->GetVtkTransform()->GetLinearInverse();
    double oo[3], on[3];
    inverse->TransformPoint(o, oo);
    // Normals map with the transpose of the forward matrix.
    vtkMatrix4x4* m = geometry->GetVtkTransform()->GetMatrix();
    for (int i = 0; i < 3; ++i)
      on[i] = m->GetElement(0, i) * n[0] + m->GetElement(1, i) * n[1] + m->GetElement(2, i) * n[2];
    storage->m_CutPlane->SetOrigin(oo);
    storage->m_CutPlane->SetNormal(on);
  }
  else
  {
    storage->m_CutPlane->SetOrigin(o);
    storage->m_CutPlane->SetNormal(n);
  }
  // The input is replaced only when the polydata object differs, for example after a change of
  // time step.
  if (storage->m_Cutter->GetInput() != polyData)
    storage->m_Cutter->SetInputData(polyData);

  DataNode* node = GetDataNode();
  ApplyColorAndOpacityProperties(renderer, storage->m_Actor);
  float lineWidth = 1.0f;
  // If the node has no line width, the value stays at 1.
  node->GetFloatProperty(PropertyKeys::LineWidth, lineWidth, renderer);
  storage->m_Actor->GetProperty()->SetLineWidth(lineWidth);
  storage->m_Actor->VisibilityOn();
  // This runs after the cut setup for the same time step, since UpdateVtkTransform reads the
  // geometry of m_TimeStep.
  UpdateVtkTransform(renderer);
}

void mitk::SurfaceVtkMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  // The base defaults are added first; with overwrite false, values the node already has are kept.
  VtkMapper::SetDefaultProperties(node, renderer, overwrite);
  node->AddProperty(PropertyKeys::Color, ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty(PropertyKeys::Opacity, FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty(PropertyKeys::LineWidth, FloatProperty::New(1.0f), renderer, overwrite);
}
