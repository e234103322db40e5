/*
 * Draws a fiber bundle in a 2D slice view as the fiber pieces that lie within a slab around the
 * renderer's current plane, unlit, using the bundle's colours and a line width read from the node.
 * GetVtkProp runs Update first. Update sets the actor's visibility from the node's global and
 * per-renderer "visible" flags. It then regenerates only when the plane, the bundle's 2D update
 * time, the slab thickness property or the fiber polydata's modified time has moved past what was
 * last built. GenerateDataForRenderer cuts the slab pieces and hands them to the actor and mapper.
 * Once per renderer it also attaches a shader callback that sets the slab uniforms on every shader
 * update. All per-renderer state lives in FBXLocalStorage, reached through m_LSH.
 */
#include "mitkFiberBundleMapper2D.h"

#include "mitkMapperHelpers.h"

#include <mitkPropertyKeys.h>
#include <FiberMapperSupport.h>

#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>
#include <mitkPlaneGeometry.h>

#include <vtkActor.h>
#include <vtkCommand.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkShaderProgram.h>
#include <vtkShaderProperty.h>

// Sets the slab uniforms of the 2D fiber shaders before each draw.
class vtkShaderCallback : public vtkCommand
{
public:
  // VTK-style factory; the constructor is protected, so instances are only made through New and
  // held by smart pointers.
  static vtkShaderCallback* New() { return new vtkShaderCallback; }

  // Runs on the mapper's UpdateShaderEvent, with the shader program as call data. The uniforms are
  // re-read from the node and the current plane on every draw, so a moved plane reaches the shader
  // even when no regeneration happens. Without a renderer or navigation controller, the plane
  // passed on is null.
  void Execute(vtkObject*, unsigned long, void* callData) override
  {
    auto* program = static_cast<vtkShaderProgram*>(callData);
    if (!program || !m_Node)
      return;
    const mitk::SliceNavigationController* navigation = m_Renderer ? m_Renderer->GetSliceNavigationController() : nullptr;
    const mitk::PlaneGeometry* plane = navigation ? navigation->GetCurrentPlaneGeometry() : nullptr;
    Orvek::Fiber::ApplyFiberSliceUniforms(*program, Orvek::Fiber::ReadFiberSliceUniforms(*m_Node, plane));
  }

  // Non-owning pointers, set once by GenerateDataForRenderer when the callback is created; until
  // m_Node is set, Execute does nothing.
  mitk::BaseRenderer* m_Renderer = nullptr;
  mitk::DataNode* m_Node = nullptr;

protected:
  vtkShaderCallback() = default;
};

// Each renderer gets its own actor and mapper, so every view holds its own slab pieces and shader
// observer.
mitk::FiberBundleMapper2D::FBXLocalStorage::FBXLocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()), m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New())
{
  // The shaders use the model coordinates as world millimetres.
  m_Mapper->SetVBOShiftScaleMethod(vtkOpenGLVertexBufferObject::DISABLE_SHIFT_SCALE);
}

mitk::FiberBundleMapper2D::FBXLocalStorage::~FBXLocalStorage() = default;

// One lookup table per mapper, shared by the storages of all renderers.
mitk::FiberBundleMapper2D::FiberBundleMapper2D() : m_LookupTable(NewDefaultLookupTable()) {}

mitk::FiberBundleMapper2D::~FiberBundleMapper2D() = default;

mitk::FiberBundle* mitk::FiberBundleMapper2D::GetInput()
{
  return DataOf<FiberBundle>(GetDataNode());
}

// Updating first makes the returned actor reflect the current visibility and slab before the
// renderer uses it.
vtkProp* mitk::FiberBundleMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  Update(renderer);
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::FiberBundleMapper2D::Update(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  if (!node)
    return;
  FBXLocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  bool visibleEverywhere = true;
  node->GetBoolProperty(mitk::PropertyKeys::Visible, visibleEverywhere);
  bool visible = true;
  node->GetVisibility(visible, renderer, mitk::PropertyKeys::Visible);
  // Both flags start true and are ANDed, so a node hidden globally stays hidden in every renderer
  // whatever its per-renderer flag says.
  visible = visibleEverywhere && visible;
  storage->m_Actor->SetVisibility(visible);
  if (!visible)
    return;

  CalculateTimeStep(renderer);
  Orvek::Fiber::LogMissingFiberSliceProperties(*node);

  FiberBundle* bundle = GetInput();
  if (!bundle)
    return;
  // m_LineWidth is refreshed on every visible update and used by the next GenerateDataForRenderer.
  Orvek::Fiber::TakeSliceLineWidth(*node, *bundle, m_LineWidth);
  storage->m_Actor->GetProperty()->SetLighting(false);

  // The uploaded pieces depend on the plane, the slab width and the fibers.
  float thickness = 0;
  // The thickness stays 0 when the property is absent. It is compared exactly with the stored
  // thickness, so a change from 2.0 to 2.5 forces a rebuild.
  node->GetFloatProperty("Fiber2DSliceThickness", thickness);
  vtkPolyData* polyData = bundle->GetFiberPolyData();
  const itk::ModifiedTimeType generated = storage->m_LastUpdateTime.GetMTime();
  if (generated < renderer->GetCurrentWorldPlaneGeometryUpdateTime() ||
      generated < bundle->GetUpdateTime2D().GetMTime() || thickness != storage->m_SlabThickness ||
      (polyData && polyData->GetMTime() != storage->m_SourceTime))
    GenerateDataForRenderer(renderer);
}

// Does nothing without a node or fiber polydata. Fiber colours are attached to the polydata before
// the pieces are cut, so the pieces can carry them.
void mitk::FiberBundleMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  FiberBundle* bundle = GetInput();
  vtkPolyData* polyData = bundle ? bundle->GetFiberPolyData().GetPointer() : nullptr;
  if (!node || !polyData)
    return;
  FBXLocalStorage* storage = m_LSH.GetLocalStorage(renderer);

  Orvek::Fiber::AttachFiberColors(*bundle, *polyData);
  const SliceNavigationController* navigation = renderer->GetSliceNavigationController();
  const Orvek::Fiber::FiberSliceUniforms slab =
    Orvek::Fiber::ReadFiberSliceUniforms(*node, navigation ? navigation->GetCurrentPlaneGeometry() : nullptr);
  // Without a plane the whole polydata is shown; with one, only the pieces within slab.thickness
  // of slab.plane are shown.
  storage->m_SlabFibers = polyData;
  if (slab.hasPlane)
    storage->m_SlabFibers = Orvek::Fiber::FiberPiecesInSlab(*polyData, slab.plane, slab.thickness);
  // Update compares against these two values to detect changed fibers or a changed slab width.
  storage->m_SourceTime = polyData->GetMTime();
  storage->m_SlabThickness = slab.thickness;
  Orvek::Fiber::ShowFibersInSlice(*storage->m_Actor, *storage->m_Mapper, *bundle, *polyData, m_LookupTable,
                                  m_LineWidth, storage->m_SlabFibers);

  // The observer is added only once per storage, and it keeps the renderer and node of that first
  // call.
  if (!storage->m_ShaderCallback)
  {
    storage->m_ShaderCallback = vtkSmartPointer<vtkShaderCallback>::New();
    storage->m_ShaderCallback->m_Renderer = renderer;
    storage->m_ShaderCallback->m_Node = node;
    storage->m_Mapper->AddObserver(vtkCommand::UpdateShaderEvent, storage->m_ShaderCallback, 0);
  }

  // Stamps the build, so Update's comparisons with the plane and bundle update times start from
  // now.
  storage->m_LastUpdateTime.Modified();
}

void mitk::FiberBundleMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  // Base mapper defaults are added first, then the slice-specific ones, both honouring overwrite.
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  Orvek::Fiber::AddFiberSliceDefaults(*node, renderer, overwrite);
}
