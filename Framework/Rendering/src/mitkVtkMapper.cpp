/*
 * Base behaviour shared by the VTK-based mappers: Update computes the node's time step for the
 * renderer and then calls the subclass's GenerateDataForRenderer. The helpers that subclasses call
 * from there read visibility, colour and opacity from the node and attach the data geometry's VTK
 * transform to the renderer's prop. HasVtkProp tells whether a VTK prop belongs to this mapper,
 * including direct parts of an assembly.
 */
#include "mitkVtkMapper.h"

#include "mitkBaseRenderer.h"
#include "mitkPropertyKeys.h"

#include <mitkBaseData.h>
#include <mitkDataNode.h>

#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkLinearTransform.h>
#include <vtkProp3D.h>
#include <vtkProp3DCollection.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>

mitk::VtkMapper::VtkMapper() = default;
mitk::VtkMapper::~VtkMapper() = default;

void mitk::VtkMapper::CalculateTimeStep(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  BaseData* data = node ? node->GetData() : nullptr;
  // Without a renderer or data the step is 0; otherwise the renderer maps its time to a step of
  // this data. UpdateVtkTransform and the subclasses treat a negative step as no data.
  m_TimeStep = (renderer && data) ? renderer->GetTimeStep(data) : 0;
}

void mitk::VtkMapper::Update(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  if (!node || !renderer)
    return;
  // The time step has to be set before generation, because the subclasses read m_TimeStep.
  CalculateTimeStep(renderer);
  GenerateDataForRenderer(renderer);
}

bool mitk::VtkMapper::IsVisible(BaseRenderer* renderer, const char* propertyKey) const
{
  const DataNode* node = GetDataNode();
  // A node without a visibility property counts as visible.
  return node && node->IsVisible(renderer, propertyKey, true);
}

void mitk::VtkMapper::UpdateVtkTransform(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  BaseData* data = node ? node->GetData() : nullptr;
  if (!data || m_TimeStep < 0)
    return;
  BaseGeometry* geometry = data->GetGeometry(static_cast<unsigned int>(m_TimeStep));
  // Only 3D props take a user transform; any other prop is left unchanged.
  auto* prop = dynamic_cast<vtkProp3D*>(GetVtkProp(renderer));
  if (geometry && prop)
    prop->SetUserTransform(geometry->GetVtkTransform());
}

bool mitk::VtkMapper::HasVtkProp(const vtkProp* prop, BaseRenderer* renderer)
{
  vtkProp* own = GetVtkProp(renderer);
  if (!own || !prop)
    return false;
  if (own == prop)
    return true;
  // A prop counts as owned when it is the mapper's own prop or a direct part of it, whether the
  // own prop is a prop assembly or a 3D assembly; deeper nested parts are not searched.
  if (auto* assembly = vtkPropAssembly::SafeDownCast(own))
  {
    vtkPropCollection* parts = assembly->GetParts();
    parts->InitTraversal();
    while (vtkProp* part = parts->GetNextProp())
      if (part == prop)
        return true;
  }
  if (auto* assembly = vtkAssembly::SafeDownCast(own))
  {
    vtkProp3DCollection* parts = assembly->GetParts();
    parts->InitTraversal();
    while (vtkProp3D* part = parts->GetNextProp3D())
      if (part == prop)
        return true;
  }
  return false;
}

void mitk::VtkMapper::ApplyColorAndOpacityProperties(BaseRenderer* renderer, vtkActor* actor)
{
  DataNode* node = GetDataNode();
  if (!node || !actor)
    return;
  // White and fully opaque are used when the node has no colour or opacity.
  float rgb[3] = {1.0f, 1.0f, 1.0f};
  node->GetColor(rgb, renderer, PropertyKeys::Color);
  float opacity = 1.0f;
  node->GetOpacity(opacity, renderer, PropertyKeys::Opacity);
  actor->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
  actor->GetProperty()->SetOpacity(opacity);
}

void mitk::VtkMapper::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  Mapper::SetDefaultProperties(node, renderer, overwrite);
}
