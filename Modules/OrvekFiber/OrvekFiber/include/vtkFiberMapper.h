#pragma once
// The GL mapper of the fiber mappers: draws the bundle's poly data through a line index buffer
// that holds only the segments of the node's visible-fiber index list.

#include <FiberIndexKernels.h>

#include <vtkOpenGLPolyDataMapper.h>

namespace Orvek
{
  namespace Fiber
  {
    class FiberMapperData;
  }
}

class vtkFiberMapper : public vtkOpenGLPolyDataMapper
{
public:
  static vtkFiberMapper* New();
  vtkTypeMacro(vtkFiberMapper, vtkOpenGLPolyDataMapper);

  // The index data to draw (not owned); without it nothing is drawn.
  void SetFiberMapperData(const Orvek::Fiber::FiberMapperData* data) { m_FiberMapperData = data; }
  const Orvek::Fiber::FiberMapperData* GetFiberMapperData() const { return m_FiberMapperData; }

  // A list to draw instead of the index data's (not owned; null: the index data's list), such as
  // the part of it that a slice view shows. Takes effect at the next upload.
  void SetLineIndices(const Orvek::Fiber::SegmentIndexList* indices) { m_LineIndices = indices; }

  // Uploads the index list into the line index buffer now (needs the window's GL context).
  void UpdateIBO();
  // Number of indices in the line index buffer.
  std::size_t GetNumberOfLineIndices() const;
  // The buffers were built at least once since creation or the last release.
  bool HasBuiltBuffers() const { return !m_FirstBuild; }
  // When the vertex buffers were last built.
  vtkMTimeType GetBufferBuildTime() const { return this->VBOBuildTime.GetMTime(); }

  void ReleaseGraphicsResources(vtkWindow* window) override;

protected:
  vtkFiberMapper();
  ~vtkFiberMapper() override = default;

  bool GetNeedToRebuildBufferObjects(vtkRenderer* renderer, vtkActor* actor) override;
  void BuildIBO(vtkRenderer* renderer, vtkActor* actor, vtkPolyData* polyData) override;

private:
  vtkFiberMapper(const vtkFiberMapper&) = delete;
  void operator=(const vtkFiberMapper&) = delete;

  bool IsRealTime() const;

  const Orvek::Fiber::FiberMapperData* m_FiberMapperData = nullptr;
  const Orvek::Fiber::SegmentIndexList* m_LineIndices = nullptr;
  bool m_FirstBuild = true;
};
