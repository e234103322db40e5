/*
 * Draws fiber bundles in 2D slice views, with per-renderer storage that holds an actor, a fiber GL
 * mapper and the slab index or strip lists the mapper points into. Update sets visibility first.
 * It rebuilds the actor data when the plane has moved or the bundle's 2D update time is newer than
 * the last build. It then re-cuts the draw list to the slab around the current plane when the
 * index list, the plane, the thickness or the poly data has changed. CutToSlab prefers cached
 * strips, falls back to a per-segment index list, and uses no list when no cut applies.
 * GenerateDataForRenderer attaches one shader controller per mapper.
 */
#include "MitkFiberMapper2D.h"

#include "OrvekFiberNodeData.h"
#include "mitkFiberShaderController.h"
#include "vtkFiberMapper.h"

#include <mitkPropertyKeys.h>
#include <FiberMapperSupport.h>
#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>
#include <mitkPlaneGeometry.h>
#include <mitkSliceNavigationController.h>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkShaderProperty.h>

mitk::MitkFiberMapper2D::FBXLocalStorage::FBXLocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()), m_Mapper(vtkSmartPointer<vtkFiberMapper>::New())
{
}

mitk::MitkFiberMapper2D::FBXLocalStorage::~FBXLocalStorage()
{
  // The actor may keep the GL mapper alive past the slab lists.
  m_Mapper->SetLineIndices(nullptr);
  m_Mapper->SetStrips(nullptr);
}

mitk::MitkFiberMapper2D::MitkFiberMapper2D() : m_LookupTable(Orvek::Fiber::NewDefaultLookupTable()) {}

mitk::MitkFiberMapper2D::~MitkFiberMapper2D() = default;

mitk::FiberBundle* mitk::MitkFiberMapper2D::GetInput()
{
  DataNode* node = GetDataNode();
  return node ? dynamic_cast<FiberBundle*>(node->GetData()) : nullptr;
}

vtkProp* mitk::MitkFiberMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  // Updating before returning the actor means the caller always gets this renderer's current
  // state.
  Update(renderer);
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::MitkFiberMapper2D::Update(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  if (!node)
    return;
  FBXLocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  bool visible = true;
  // The global Visible property is read first, defaulting to true. Only when it is true is the
  // renderer-specific value consulted.
  node->GetBoolProperty(mitk::PropertyKeys::Visible, visible);
  if (visible)
    node->GetVisibility(visible, renderer, mitk::PropertyKeys::Visible);
  storage->m_Actor->SetVisibility(visible);
  if (!visible)
    return;

  CalculateTimeStep(renderer);
  Orvek::Fiber::LogMissingFiberSliceProperties(*node);

  FiberBundle* bundle = GetInput();
  if (!bundle)
  {
    // Never the stale poly data of a bundle the node no longer holds.
    storage->m_Actor->SetVisibility(false);
    return;
  }
  // The line width is read before generation, which passes m_LineWidth to ShowFibersInSlice.
  Orvek::Fiber::TakeSliceLineWidth(*node, *bundle, m_LineWidth);
  storage->m_Actor->GetProperty()->SetLighting(false);
  storage->m_Mapper->SetFiberMapperData(m_FiberMapperData);

  const itk::ModifiedTimeType generated = storage->m_LastUpdateTime.GetMTime();
  // The plane counts as moved when this storage was built before the renderer's plane geometry
  // last changed. Example: built at time 100 and plane updated at 120 gives true.
  const bool planeMoved = generated < renderer->GetCurrentWorldPlaneGeometryUpdateTime();
  if (planeMoved || generated < bundle->GetUpdateTime2D().GetMTime())
    GenerateDataForRenderer(renderer);

  // Each renderer takes a changed index list once, cut to its slab. Before its first build the
  // build itself uploads the list.
  const bool indicesChanged = storage->m_IndexUploadTime.GetMTime() < m_IndicesTime.GetMTime();
  if (indicesChanged || planeMoved || SlabIsStale(*storage, *node, *bundle))
  {
    // Real-time bundles draw their own cells: only a new index list replaces them.
    if (CutToSlab(renderer, *storage, *node, *bundle) || indicesChanged)
      if (storage->m_Mapper->HasBuiltBuffers())
        storage->m_Mapper->UpdateIBO();
    // The upload time is stamped even when nothing was uploaded, so the same index list does not
    // count as changed on the next update.
    storage->m_IndexUploadTime.Modified();
  }
}

bool mitk::MitkFiberMapper2D::SlabIsStale(const FBXLocalStorage& storage, const DataNode& node,
                                          const FiberBundle& bundle) const
{
  float thickness = 0;
  // A missing property reads as 0, so a stale check compares against 0 until the property is set.
  node.GetFloatProperty("Fiber2DSliceThickness", thickness);
  vtkPolyData* polyData = bundle.GetFiberPolyData();
  return thickness != storage.m_SlabThickness || (polyData && polyData->GetMTime() != storage.m_SlabSourceTime);
}

bool mitk::MitkFiberMapper2D::CutToSlab(BaseRenderer* renderer, FBXLocalStorage& storage, const DataNode& node,
                                       FiberBundle& bundle)
{
  using Orvek::Fiber::SegmentIndexList;
  vtkPolyData* polyData = bundle.GetFiberPolyData();
  const SliceNavigationController* navigation = renderer->GetSliceNavigationController();
  const Orvek::Fiber::FiberSliceUniforms slab =
    Orvek::Fiber::ReadFiberSliceUniforms(node, navigation ? navigation->GetCurrentPlaneGeometry() : nullptr);
  storage.m_SlabThickness = slab.thickness;
  // Thickness and source time are recorded here so SlabIsStale can detect later changes to either.
  storage.m_SlabSourceTime = polyData ? polyData->GetMTime() : 0;
  const bool realTime = m_FiberMapperData && m_FiberMapperData->m_Bundle && m_FiberMapperData->m_Bundle->IsRealTime();
  // A cut needs mapper data, points and a plane, and does not apply to real-time bundles.
  const bool cut = m_FiberMapperData && polyData && polyData->GetPoints() && slab.hasPlane && !realTime;
  const bool strips =
    cut && m_FiberMapperData->SlabStrips(storage.m_SlabCache, slab.plane, slab.thickness, storage.m_SlabStrips);
  // Strips are used when the cache can produce them. Otherwise, if cutting, segments inside the
  // slab become the index list. With no cut, the list is replaced by an empty one.
  if (cut && !strips)
    Orvek::Fiber::SegmentsInSlab(*polyData->GetPoints(), m_FiberMapperData->Indices(), slab.plane, slab.thickness,
                                 storage.m_SlabIndices);
  else
    SegmentIndexList().swap(storage.m_SlabIndices);
  if (!strips)
  {
    // Without strips, the strip list and its cache are cleared so old slab strips are not reused.
    storage.m_SlabStrips.Clear();
    storage.m_SlabCache.Reset();
  }
  // The mapper receives at most one of the two lists, and neither when no cut applies.
  storage.m_Mapper->SetStrips(strips ? &storage.m_SlabStrips : nullptr);
  storage.m_Mapper->SetLineIndices(cut && !strips ? &storage.m_SlabIndices : nullptr);
  // Returns false only for real-time bundles, which makes Update skip the upload unless the index
  // list itself changed.
  return !realTime;
}

void mitk::MitkFiberMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  FiberBundle* bundle = GetInput();
  vtkPolyData* polyData = bundle ? bundle->GetFiberPolyData().GetPointer() : nullptr;
  if (!node || !polyData)
    return;
  FBXLocalStorage* storage = m_LSH.GetLocalStorage(renderer);

  Orvek::Fiber::ShowFibersInSlice(*storage->m_Actor, *storage->m_Mapper, *bundle, *polyData, m_LookupTable,
                                  m_LineWidth);

  // The controller is attached on the first generation only, so later rebuilds do not stack
  // observers.
  if (!storage->m_Mapper->HasObserver(vtkCommand::UpdateShaderEvent))
  {
    vtkSmartPointer<mitkFiberShaderController> controller = vtkSmartPointer<mitkFiberShaderController>::New();
    controller->SetRenderer(renderer);
    controller->SetDataNode(node);
    storage->m_Mapper->AddObserver(vtkCommand::UpdateShaderEvent, controller, 0.0f);
  }
  // Update compares this stamp against the plane time and the bundle's 2D update time.
  storage->m_LastUpdateTime.Modified();
}

void mitk::MitkFiberMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  Orvek::Fiber::AddFiberSliceDefaults(*node, renderer, overwrite);
}
