/*
 * Draws fiber bundles in 3D through a per-renderer prop assembly, whose single actor switches
 * between the fiber mapper and a plain poly-data mapper. The fiber mapper draws lines from an
 * index buffer; the plain mapper draws tubes or ribbons that m_Shape builds.
 * GenerateDataForRenderer starts generation through BeginFiber3DGeneration. On a newer index list
 * it uploads the buffer for lines or marks surfaces for a rebuild. It also rebuilds when the
 * bundle's 3D time is newer or the actor has no mapper. VisibleFibers keeps only the indexed
 * segments as lines, as input for surface building.
 */
#include "MitkFiberMapper3D.h"

#include "OrvekFiberNodeData.h"
#include "vtkFiberMapper.h"

#include <FiberIndexKernels.h>
#include <FiberMapperSupport.h>
#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>

mitk::MitkFiberMapper3D::LocalStorage3D::LocalStorage3D()
  : m_Actor(vtkSmartPointer<vtkActor>::New()),
    m_Mapper(vtkSmartPointer<vtkFiberMapper>::New()),
    m_Assembly(vtkSmartPointer<vtkPropAssembly>::New()),
    m_SurfaceMapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New())
{
}

mitk::MitkFiberMapper3D::LocalStorage3D::~LocalStorage3D() = default;

mitk::MitkFiberMapper3D::MitkFiberMapper3D() : m_LookupTable(Orvek::Fiber::NewDefaultLookupTable())
{
  // Stamping here makes the index list newer than any storage's upload time, so each renderer
  // treats it as changed on its first generation.
  m_IndicesTime.Modified();
}

mitk::MitkFiberMapper3D::~MitkFiberMapper3D() = default;

mitk::BaseData* mitk::MitkFiberMapper3D::GetInput()
{
  DataNode* node = GetDataNode();
  return node ? node->GetData() : nullptr;
}

vtkProp* mitk::MitkFiberMapper3D::GetVtkProp(BaseRenderer* renderer)
{
  // Unlike the 2D mapper, no update runs here; the assembly is returned as last generated.
  return m_LSH.GetLocalStorage(renderer)->m_Assembly;
}

void mitk::MitkFiberMapper3D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  if (!node)
    return;
  LocalStorage3D* storage = m_LSH.GetLocalStorage(renderer);
  m_FiberBundle = Orvek::Fiber::BeginFiber3DGeneration(*node, renderer, *storage->m_Assembly,
                                                        *storage->m_Actor->GetProperty(), m_Shape);
  if (!m_FiberBundle)
    return;
  m_PolyData = m_FiberBundle->GetFiberPolyData();
  storage->m_Mapper->SetFiberMapperData(m_Data);

  // Lines take the new list as their index buffer; tubes and ribbons are rebuilt from the
  // visible fibers.
  bool rebuildSurface = false;
  // Each renderer tracks its own upload time against the shared index time, so every renderer
  // takes a new list once.
  if (storage->m_IndexUploadTime.GetMTime() < m_IndicesTime.GetMTime())
  {
    if (m_Shape.IsSurface())
      rebuildSurface = true;
    else
      storage->m_Mapper->UpdateIBO();
    storage->m_IndexUploadTime.Modified();
  }

  if (rebuildSurface || storage->m_LastUpdateTime.GetMTime() < m_FiberBundle->GetUpdateTime3D().GetMTime() ||
      storage->m_Actor->GetMapper() == nullptr)
  {
    CalculateTimeStep(renderer);
    InternalGenerateData(renderer);
  }
}

vtkSmartPointer<vtkPolyData> mitk::MitkFiberMapper3D::VisibleFibers() const
{
  vtkPolyData* source = m_FiberBundle->GetFiberPolyData();
  // Real-time bundles use the full source poly data unchanged.
  if (m_Data && m_Data->m_Bundle && m_Data->m_Bundle->IsRealTime())
    return source;
  auto visible = vtkSmartPointer<vtkPolyData>::New();
  // Points and point data are shared with the source; only the lines come from the index list, and
  // without m_Data there are no lines at all.
  visible->SetPoints(source->GetPoints());
  visible->GetPointData()->PassData(source->GetPointData());
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  if (m_Data)
    Orvek::Fiber::SegmentsToLines(m_Data->Indices(), *lines);
  visible->SetLines(lines);
  return visible;
}

void mitk::MitkFiberMapper3D::InternalGenerateData(BaseRenderer* renderer)
{
  LocalStorage3D* storage = m_LSH.GetLocalStorage(renderer);
  vtkPolyData* source = m_FiberBundle->GetFiberPolyData();
  Orvek::Fiber::AttachFiberColors(*m_FiberBundle, *source);

  vtkPolyDataMapper* mapper = storage->m_Mapper;
  if (m_Shape.IsSurface())
  {
    // Surfaces are built from the visible fibers only and drawn with the surface mapper.
    m_PolyData = m_Shape.Build(VisibleFibers());
    mapper = storage->m_SurfaceMapper;
  }
  else
  {
    m_PolyData = source;
    // Line mode draws the source directly and re-uploads the index buffer on each rebuild.
    storage->m_Mapper->UpdateIBO();
  }
  mapper->SetInputData(m_PolyData);
  Orvek::Fiber::ColorByFiberColors(*mapper, m_LookupTable);
  storage->m_Actor->SetMapper(mapper);
  storage->m_Actor->GetProperty()->SetLineWidth(static_cast<float>(m_Shape.lineWidth));
  // The actor is added to the assembly once and reused across rebuilds.
  if (!storage->m_Assembly->GetParts()->IsItemPresent(storage->m_Actor))
    storage->m_Assembly->AddPart(storage->m_Actor);

  // Clipping is applied to whichever mapper was chosen above.
  Orvek::Fiber::ApplyFiberClipping(*GetDataNode(), *mapper, &MitkFiberMapper3D::SetDefaultProperties);
  storage->m_LastUpdateTime.Modified();
}

void mitk::MitkFiberMapper3D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  Orvek::Fiber::AddFiber3DDefaultProperties(*node, renderer, overwrite);
}
