/*
 * Maps fibers in slice views. For each renderer it keeps an actor and a vtkFiberMapper in local
 * storage, all fed from one shared FiberMapperData. Update checks visibility, hands the mapper
 * data over and pushes a changed index list once per renderer. It regenerates only when the slice
 * plane or the bundle's 2D update time is newer than the last generation. Generation shows the
 * fibers in the slice and attaches one shader controller per mapper, which sets the slice uniforms
 * on each shader update.
 */
#include "MitkFiberMapper2D.h"

#include "mitkFiberShaderController.h"
#include "vtkFiberMapper.h"

#include <FiberMapperSupport.h>
#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkShaderProperty.h>

mitk::MitkFiberMapper2D::FBXLocalStorage::FBXLocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()), m_Mapper(vtkSmartPointer<vtkFiberMapper>::New())
{
}

mitk::MitkFiberMapper2D::FBXLocalStorage::~FBXLocalStorage() = default;

mitk::MitkFiberMapper2D::MitkFiberMapper2D() : m_LookupTable(Orvek::Fiber::NewDefaultLookupTable()) {}

mitk::MitkFiberMapper2D::~MitkFiberMapper2D() = default;

mitk::FiberBundle* mitk::MitkFiberMapper2D::GetInput()
{
  DataNode* node = GetDataNode();
  return node ? dynamic_cast<FiberBundle*>(node->GetData()) : nullptr;
}

vtkProp* mitk::MitkFiberMapper2D::GetVtkProp(BaseRenderer* renderer)
{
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
  // The global visible property is read first, and only a visible node is then checked for this
  // renderer, so a false from either one hides it.
  node->GetBoolProperty("visible", visible);
  if (visible)
    node->GetVisibility(visible, renderer, "visible");
  // The actor's visibility is set before any return, so a hidden node leaves no actor showing.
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
  // The slice line width is read into m_LineWidth here and applied at the next generation.
  Orvek::Fiber::TakeSliceLineWidth(*node, *bundle, m_LineWidth);
  storage->m_Actor->GetProperty()->SetLighting(false);
  storage->m_Mapper->SetFiberMapperData(m_FiberMapperData);

  // Each renderer takes a changed index list once. Before its first build the build itself
  // uploads the list.
  if (storage->m_IndexUploadTime.GetMTime() < m_IndicesTime.GetMTime())
  {
    // The upload time is stamped even when no buffers exist yet, because the first build uploads
    // the current list itself.
    if (storage->m_Mapper->HasBuiltBuffers())
      storage->m_Mapper->UpdateIBO();
    storage->m_IndexUploadTime.Modified();
  }

  const itk::ModifiedTimeType generated = storage->m_LastUpdateTime.GetMTime();
  // Example: after scrolling, the plane time passes the last generation and the data is rebuilt;
  // an unchanged plane and bundle leave the actor as it was.
  if (generated < renderer->GetCurrentWorldPlaneGeometryUpdateTime() ||
      generated < bundle->GetUpdateTime2D().GetMTime())
    GenerateDataForRenderer(renderer);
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

  // The controller keeps the renderer and node of the first generation; later generations find the
  // observer and add no second one.
  if (!storage->m_Mapper->HasObserver(vtkCommand::UpdateShaderEvent))
  {
    vtkSmartPointer<mitkFiberShaderController> controller = vtkSmartPointer<mitkFiberShaderController>::New();
    controller->SetRenderer(renderer);
    controller->SetDataNode(node);
    storage->m_Mapper->AddObserver(vtkCommand::UpdateShaderEvent, controller, 0.0f);
  }
  storage->m_LastUpdateTime.Modified();
}

void mitk::MitkFiberMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  // The generic mapper defaults go first, then the fiber slice defaults, both following overwrite.
  Orvek::Fiber::AddFiberSliceDefaults(*node, renderer, overwrite);
}
