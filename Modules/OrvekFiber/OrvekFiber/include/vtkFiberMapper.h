#pragma once
// The GL mapper of the fiber mappers: draws only the visible fibers of the bundle's poly data,
// as one line strip per fiber over the points already on the card, or through a line index
// buffer of their segments when their point ids are not consecutive.

#include <FiberIndexKernels.h>

#include <vtkOpenGLPolyDataMapper.h>

#include <memory>
#include <vector>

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

  // The index data to draw, shared with the node's mappers; without it nothing is drawn.
  void SetFiberMapperData(std::shared_ptr<const Orvek::Fiber::FiberMapperData> data) { m_FiberMapperData = std::move(data); }
  const Orvek::Fiber::FiberMapperData* GetFiberMapperData() const { return m_FiberMapperData.get(); }

  // Strips to draw instead of the index data's (not owned; null: the index data's), such as the
  // pieces that a slice view shows. Read at every draw; their count is taken at the next UpdateIBO.
  void SetStrips(const Orvek::Fiber::FiberStrips* strips) { m_GivenStrips = strips; }
  // A segment list to draw instead of the index data's (not owned; null: the index data's list),
  // for fibers that strips cannot draw. Takes effect at the next upload.
  void SetLineIndices(const Orvek::Fiber::SegmentIndexList* indices) { m_LineIndices = indices; }

  // Takes the visible fibers now: the given strips, the index data's strips, or the list to
  // draw uploaded into the line index buffer (needs the window's GL context). Nothing for a
  // real-time bundle, which is drawn from its own cells.
  void UpdateIBO();
  // Number of line indices that the segments drawn take (two per segment), whichever way they
  // are drawn.
  std::size_t GetNumberOfLineIndices() const;
  // The visible fibers are drawn as strips (no index buffer).
  bool DrawsStrips() const { return m_DrawStrips; }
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
  void RenderPieceDraw(vtkRenderer* renderer, vtkActor* actor) override;

private:
  vtkFiberMapper(const vtkFiberMapper&) = delete;
  void operator=(const vtkFiberMapper&) = delete;

  bool IsRealTime() const;
  // Uploads the index list (the strips' segments when strips were taken instead).
  void UploadIndices();

  std::shared_ptr<const Orvek::Fiber::FiberMapperData> m_FiberMapperData;
  const Orvek::Fiber::SegmentIndexList* m_LineIndices = nullptr;
  const Orvek::Fiber::FiberStrips* m_GivenStrips = nullptr;
  bool m_FirstBuild = true;
  bool m_DrawStrips = false;
  bool m_IndicesUploaded = false;
  bool m_CellsBuilt = false; // a real-time bundle's own cells are in the line index buffer
  Orvek::Fiber::FiberStrips m_OwnStrips;             // the index data's strips
  const Orvek::Fiber::FiberStrips* m_Strips = nullptr; // the strips drawn
  Orvek::Fiber::SegmentIndexList m_StripSegments;    // their segments, when uploaded
  std::size_t m_NumberOfLineIndices = 0;
};
