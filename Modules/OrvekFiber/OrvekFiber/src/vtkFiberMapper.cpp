#include "vtkFiberMapper.h"

#include "OrvekFiberNodeData.h"

#include <vtkObjectFactory.h>
#include <vtkOpenGLIndexBufferObject.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkPolyData.h>

vtkStandardNewMacro(vtkFiberMapper);

vtkFiberMapper::vtkFiberMapper()
{
  // The fiber shaders take the model coordinates as world millimetres.
  SetVBOShiftScaleMethod(vtkOpenGLVertexBufferObject::DISABLE_SHIFT_SCALE);
}

vtkFiberMapper::~vtkFiberMapper() = default;

bool vtkFiberMapper::IsRealTime() const
{
  return m_Data && m_Data->m_Bundle && m_Data->m_Bundle->IsRealTime();
}

void vtkFiberMapper::UpdateIBO()
{
  if (!m_Data)
    return;
  vtkOpenGLIndexBufferObject* ibo = Primitives[PrimitiveLines].IBO;
  const auto& indices = m_Data->m_Indices;
  if (!indices.empty())
    ibo->Upload(indices.data(), indices.size(), vtkOpenGLBufferObject::ElementArrayBuffer);
  ibo->IndexCount = indices.size();
}

size_t vtkFiberMapper::GetLineIndexCount() const
{
  return Primitives[PrimitiveLines].IBO->IndexCount;
}

bool vtkFiberMapper::GetNeedToRebuildBufferObjects(vtkRenderer*, vtkActor*)
{
  if (m_FirstBuild || IsRealTime())
  {
    m_FirstBuild = false;
    return true;
  }
  return CurrentInput && VBOBuildTime < CurrentInput->GetMTime();
}

void vtkFiberMapper::BuildIBO(vtkRenderer* renderer, vtkActor* actor, vtkPolyData* polyData)
{
  if (!m_Data)
    return;
  if (IsRealTime())
  {
    if (polyData && VBOBuildTime < polyData->GetMTime())
      vtkOpenGLPolyDataMapper::BuildIBO(renderer, actor, polyData);
    return;
  }
  UpdateIBO();
}
