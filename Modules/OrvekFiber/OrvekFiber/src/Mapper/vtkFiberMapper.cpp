#include "vtkFiberMapper.h"

#include "OrvekFiberNodeData.h"

#include <vtk_glew.h>

#include <vtkActor.h>
#include <vtkOpenGLVertexArrayObject.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkShaderProgram.h>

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
    // Growing bundles are drawn whole, from their own cells: built again when they changed, and
    // after a release took the buffer (the count it leaves would draw from no buffer).
    if (polyData && (!m_CellsBuilt || this->VBOBuildTime < polyData->GetMTime()))
    {
      Superclass::BuildIBO(renderer, actor, polyData);
      m_CellsBuilt = true;
    }
    return;
  }
  UpdateIBO();
}

void vtkFiberMapper::UpdateIBO()
{
  // Real-time bundles are drawn whole from the line list that BuildIBO made of their own cells;
  // the index data (empty for them) must not replace it.
  if (!m_FiberMapperData || IsRealTime())
    return;
  // Given strips first; a list given instead of the index data's is uploaded as it is.
  m_Strips = nullptr;
  if (m_GivenStrips)
    m_Strips = m_GivenStrips;
  else if (!m_LineIndices && m_FiberMapperData->DrawStrips(m_OwnStrips))
    m_Strips = &m_OwnStrips;
  m_DrawStrips = m_Strips != nullptr;
  if (!m_DrawStrips)
  {
    m_OwnStrips.Clear();
    m_IndicesUploaded = false;
    UploadIndices();
    return;
  }
  m_NumberOfLineIndices = 2 * m_Strips->Segments();
  // A non-empty count keeps the line primitive's vertex attributes set up; its buffer is only
  // drawn after UploadIndices.
  this->Primitives[PrimitiveLines].IBO->IndexCount = m_NumberOfLineIndices;
  m_IndicesUploaded = false;
}

void vtkFiberMapper::UploadIndices()
{
  if (m_IndicesUploaded || !m_FiberMapperData)
    return;
  if (m_DrawStrips)
    m_Strips->ToSegments(m_StripSegments);
  const Orvek::Fiber::SegmentIndexList& indices =
    m_DrawStrips ? m_StripSegments : m_LineIndices ? *m_LineIndices : m_FiberMapperData->Indices();
  vtkOpenGLIndexBufferObject* ibo = this->Primitives[PrimitiveLines].IBO;
  if (!indices.empty())
    ibo->Upload(indices.data(), indices.size(), vtkOpenGLBufferObject::ElementArrayBuffer);
  ibo->IndexCount = indices.size();
  m_NumberOfLineIndices = indices.size();
  m_IndicesUploaded = true;
}

void vtkFiberMapper::RenderPieceDraw(vtkRenderer* renderer, vtkActor* actor)
{
  if (m_DrawStrips && m_FiberMapperData && !IsRealTime())
  {
    vtkOpenGLHelper& lines = this->Primitives[PrimitiveLines];
    if (m_Strips->Size() == 0)
      return;
    // Picking and wide lines drawn by shaders need the superclass's line list.
    if (!renderer->GetSelector())
    {
      this->DrawingVertices = false;
      this->DrawingSelection = false;
      this->UpdateShaders(lines, renderer, actor);
      if (!this->HaveWideLines(renderer, actor))
      {
        const bool points = actor->GetProperty()->GetRepresentation() == VTK_POINTS;
        if (!points)
          glLineWidth(actor->GetProperty()->GetLineWidth());
        lines.VAO->Bind();
        glMultiDrawArrays(points ? GL_POINTS : GL_LINE_STRIP, m_Strips->firsts.data(), m_Strips->counts.data(),
                          static_cast<GLsizei>(m_Strips->Size()));
        lines.VAO->Release();
        this->PrimitiveIDOffset += static_cast<int>(m_NumberOfLineIndices / 2);
        return;
      }
    }
    UploadIndices();
  }
  Superclass::RenderPieceDraw(renderer, actor);
}

std::size_t vtkFiberMapper::GetNumberOfLineIndices() const
{
  return m_DrawStrips ? m_NumberOfLineIndices : this->Primitives[PrimitiveLines].IBO->IndexCount;
}

void vtkFiberMapper::ReleaseGraphicsResources(vtkWindow* window)
{
  Superclass::ReleaseGraphicsResources(window);
  // A new context starts without buffers: build them again at the next render.
  m_FirstBuild = true;
  m_IndicesUploaded = false;
  m_CellsBuilt = false;
}
