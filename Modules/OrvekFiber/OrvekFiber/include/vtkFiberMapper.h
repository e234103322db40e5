#pragma once

#include <vtkOpenGLPolyDataMapper.h>

namespace Orvek
{
  namespace Fiber
  {
    class FiberMapperData;
  }
}

// A polydata mapper whose line index buffer is the visible-segment list of a fiber node's index
// data instead of the input's cells. Real-time bundles are drawn whole (all their cells).
class vtkFiberMapper : public vtkOpenGLPolyDataMapper
{
public:
  static vtkFiberMapper* New();
  vtkTypeMacro(vtkFiberMapper, vtkOpenGLPolyDataMapper);

  void SetFiberMapperData(const Orvek::Fiber::FiberMapperData* data) { m_Data = data; }
  const Orvek::Fiber::FiberMapperData* GetFiberMapperData() const { return m_Data; }

  // Uploads the index list as the line index buffer now (nothing without index data).
  void UpdateIBO();
  // Number of indices the line primitives draw.
  size_t GetLineIndexCount() const;

protected:
  vtkFiberMapper();
  ~vtkFiberMapper() override;

  bool GetNeedToRebuildBufferObjects(vtkRenderer* renderer, vtkActor* actor) override;
  void BuildIBO(vtkRenderer* renderer, vtkActor* actor, vtkPolyData* polyData) override;

private:
  vtkFiberMapper(const vtkFiberMapper&) = delete;
  void operator=(const vtkFiberMapper&) = delete;

  bool IsRealTime() const;

  const Orvek::Fiber::FiberMapperData* m_Data = nullptr;
  bool m_FirstBuild = true;
};
