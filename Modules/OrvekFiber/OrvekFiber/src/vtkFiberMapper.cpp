/*
 * An OpenGL poly data mapper for fiber lines that fills the line index buffer from a precomputed
 * segment index list instead of the input cells. Real-time bundles rebuild on every render and use
 * the superclass's cell-based index buffer. Other bundles rebuild on the first render, after a
 * context release, or when the input is newer than the last build.
 */
#include "vtkFiberMapper.h"

#include "OrvekFiberNodeData.h"

#include <vtkObjectFactory.h>
#include <vtkOpenGLIndexBufferObject.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkPolyData.h>

vtkStandardNewMacro(vtkFiberMapper);

vtkFiberMapper::vtkFiberMapper()
{
  // The slice shaders take the model coordinates as world millimetres.
  this->SetVBOShiftScaleMethod(vtkOpenGLVertexBufferObject::DISABLE_SHIFT_SCALE);
}

bool vtkFiberMapper::IsRealTime() const
{
  return m_FiberMapperData && m_FiberMapperData->m_Bundle && m_FiberMapperData->m_Bundle->IsRealTime();
}

bool vtkFiberMapper::GetNeedToRebuildBufferObjects(vtkRenderer*, vtkActor*)
{
  // Real-time bundles return true on every render, so their buffers are never reused.
  if (m_FirstBuild || IsRealTime())
  {
    m_FirstBuild = false;
    return true;
  }
  return this->CurrentInput && this->VBOBuildTime < this->CurrentInput->GetMTime();
}

void vtkFiberMapper::BuildIBO(vtkRenderer* renderer, vtkActor* actor, vtkPolyData* polyData)
{
  if (!m_FiberMapperData)
    return;
  if (IsRealTime())
  {
    // Growing bundles are drawn whole, from their own cells.
    if (polyData && this->VBOBuildTime < polyData->GetMTime())
      Superclass::BuildIBO(renderer, actor, polyData);
    return;
  }
  UpdateIBO();
}

void vtkFiberMapper::UpdateIBO()
{
  if (!m_FiberMapperData)
    return;
  // When m_LineIndices is set, it overrides the shared index list held in the mapper data.
  const Orvek::Fiber::SegmentIndexList& indices = m_LineIndices ? *m_LineIndices : m_FiberMapperData->m_Indices;
  vtkOpenGLIndexBufferObject* ibo = this->Primitives[PrimitiveLines].IBO;
  if (!indices.empty())
    ibo->Upload(indices.data(), indices.size(), vtkOpenGLBufferObject::ElementArrayBuffer);
  // An empty list skips the upload but still sets the count to zero, so nothing from a previous
  // upload is drawn.
  ibo->IndexCount = indices.size();
}

std::size_t vtkFiberMapper::GetNumberOfLineIndices() const
{
  return this->Primitives[PrimitiveLines].IBO->IndexCount;
}

void vtkFiberMapper::ReleaseGraphicsResources(vtkWindow* window)
{
  Superclass::ReleaseGraphicsResources(window);
  // A new context starts without buffers: build them again at the next render.
  m_FirstBuild = true;
}
