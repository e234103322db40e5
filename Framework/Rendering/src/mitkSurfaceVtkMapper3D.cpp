/*
 * Draws a surface's polydata in a 3D renderer through a polydata mapper and actor kept per
 * renderer. GenerateDataForRenderer takes the polydata of the current time step and turns scalar
 * colouring on or off from the node's "scalar visibility" property. It then applies colour,
 * opacity and line width and places the actor with the geometry transform. Without data, or when
 * the node is invisible, the actor is hidden. SetDefaultProperties adds the same properties that
 * generation reads.
 */
#include "mitkSurfaceVtkMapper3D.h"

#include <mitkDataNode.h>
#include <mitkProperties.h>
#include <mitkColorProperty.h>
#include <mitkPropertyKeys.h>
#include <mitkSurface.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

mitk::SurfaceVtkMapper3D::LocalStorage::LocalStorage()
  : m_Mapper(vtkSmartPointer<vtkPolyDataMapper>::New()), m_Actor(vtkSmartPointer<vtkActor>::New())
{
  m_Actor->SetMapper(m_Mapper);
  // Hidden until the first successful GenerateDataForRenderer.
  m_Actor->VisibilityOff();
}

mitk::SurfaceVtkMapper3D::LocalStorage::~LocalStorage() = default;
mitk::SurfaceVtkMapper3D::SurfaceVtkMapper3D() = default;
mitk::SurfaceVtkMapper3D::~SurfaceVtkMapper3D() = default;

const mitk::Surface* mitk::SurfaceVtkMapper3D::GetInput()
{
  DataNode* node = GetDataNode();
  return node ? dynamic_cast<const Surface*>(node->GetData()) : nullptr;
}

vtkProp* mitk::SurfaceVtkMapper3D::GetVtkProp(BaseRenderer* renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::SurfaceVtkMapper3D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  const Surface* surface = GetInput();
  // A negative time step and missing polydata for the step both hide the actor.
  vtkPolyData* polyData = (surface && m_TimeStep >= 0) ? surface->GetVtkPolyData(static_cast<unsigned int>(m_TimeStep)) : nullptr;
  if (!polyData || !IsVisible(renderer))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }
  // The mapper input is replaced only when the polydata object differs, for example after a change
  // of time step.
  if (storage->m_Mapper->GetInput() != polyData)
    storage->m_Mapper->SetInputData(polyData);

  DataNode* node = GetDataNode();
  bool scalarVisibility = false;
  // Stays false when the property is absent, so the node colour is used instead of per-point
  // scalars.
  node->GetBoolProperty("scalar visibility", scalarVisibility, renderer);
  storage->m_Mapper->SetScalarVisibility(scalarVisibility);
  ApplyColorAndOpacityProperties(renderer, storage->m_Actor);
  float lineWidth = 1.0f;
  node->GetFloatProperty(PropertyKeys::LineWidth, lineWidth, renderer);
  storage->m_Actor->GetProperty()->SetLineWidth(lineWidth);
  storage->m_Actor->VisibilityOn();
  // The polydata is shown in its own coordinates, and the actor takes the geometry transform of
  // the same time step as its user transform.
  UpdateVtkTransform(renderer);
}

void mitk::SurfaceVtkMapper3D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  VtkMapper::SetDefaultProperties(node, renderer, overwrite);
  node->AddProperty(PropertyKeys::Color, ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty(PropertyKeys::Opacity, FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty("scalar visibility", BoolProperty::New(false), renderer, overwrite);
  node->AddProperty(PropertyKeys::LineWidth, FloatProperty::New(1.0f), renderer, overwrite);
}
