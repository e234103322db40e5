/*
 * Ties a VTK render window and renderer to the framework's slice navigation, camera control, event
 * dispatch and data storage. Every instance is kept in a static registry, which allows lookup by
 * window or by name. PrepareRender updates the mapper of each node for the current slot, then
 * syncs the visible props into the VTK renderer in ascending layer order. Picking and
 * display-to-world conversion behave differently in 2D, where points are projected onto the
 * current slice plane, and in 3D, where they come from a cell picker. The renderer's time step
 * decides which time step of each data object is used.
 */
#include "mitkBaseRenderer.h"

#include "mitkBaseLocalStorageHandler.h"
#include "mitkPropertyKeys.h"
#include "mitkRenderingManager.h"
#include "mitkVtkMapper.h"

#include <mitkBaseData.h>
#include <mitkDataNode.h>

#include <vtkAssemblyPath.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace
{
  // Registry in creation order. Lookups scan it from the back, so the newest renderer wins when
  // several share a window or name.
  std::vector<mitk::BaseRenderer*>& Instances()
  {
    static std::vector<mitk::BaseRenderer*> instances;
    return instances;
  }
}

mitk::BaseRenderer::Pointer mitk::BaseRenderer::New(const char* name, vtkRenderWindow* renderWindow)
{
  Pointer p = new BaseRenderer(name, renderWindow);
  // The object starts with one reference from new, and assigning it to the smart pointer adds a
  // second. UnRegister drops the extra one, leaving the returned pointer as the only owner.
  p->UnRegister();
  return p;
}

mitk::BaseRenderer::BaseRenderer(const char* name, vtkRenderWindow* renderWindow)
  : m_Name(name ? name : "")
{
  if (renderWindow)
  {
    m_RenderWindow = renderWindow;
  }
  else
  {
    // Without a given window, the renderer creates its own generic OpenGL window of 300 by 300
    // pixels.
    auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    window->SetSize(300, 300);
    m_RenderWindow = window;
  }
  m_VtkRenderer = vtkSmartPointer<vtkRenderer>::New();
  m_VtkRenderer->SetBackground(0, 0, 0);
  m_RenderWindow->AddRenderer(m_VtkRenderer);

  m_CellPicker = vtkSmartPointer<vtkCellPicker>::New();
  // VTK reads the picker tolerance as a fraction of the window size.
  m_CellPicker->SetTolerance(0.0025);

  m_SliceNavigationController = SliceNavigationController::New();
  // The controllers keep a back-pointer to this renderer, which the destructor resets.
  m_SliceNavigationController->SetRenderer(this);
  m_CameraController = CameraController::New();
  m_CameraController->SetRenderer(this);
  m_Dispatcher = Dispatcher::New();

  m_CurrentWorldPlaneGeometryData = PlaneGeometryData::New();

  Instances().push_back(this);
  RenderingManager::GetInstance()->AddRenderWindow(m_RenderWindow);
}

mitk::BaseRenderer::~BaseRenderer()
{
  // Iterates over a copy, so handlers that change the registered list while clearing do not break
  // the loop.
  const auto handlers = m_LocalStorageHandlers;
  for (auto* handler : handlers)
    handler->ClearLocalStorage(this, false);
  m_LocalStorageHandlers.clear();

  RenderingManager::GetInstance()->RemoveRenderWindow(m_RenderWindow);
  auto& instances = Instances();
  instances.erase(std::remove(instances.begin(), instances.end(), this), instances.end());

  for (vtkProp* prop : m_MapperProps)
    m_VtkRenderer->RemoveViewProp(prop);
  m_MapperProps.clear();
  m_RenderWindow->RemoveRenderer(m_VtkRenderer);
  // The controllers are reference-counted and can outlive the renderer, so their back-pointer is
  // cleared.
  m_SliceNavigationController->SetRenderer(nullptr);
  m_CameraController->SetRenderer(nullptr);
}

vtkRenderWindow* mitk::BaseRenderer::GetRenderWindow() const
{
  return m_RenderWindow;
}

vtkRenderer* mitk::BaseRenderer::GetVtkRenderer() const
{
  return m_VtkRenderer;
}

mitk::BaseRenderer* mitk::BaseRenderer::GetInstance(vtkRenderWindow* renderWindow)
{
  // A null window gives null. Otherwise the result is the most recently created renderer that uses
  // this window.
  if (!renderWindow)
    return nullptr;
  const auto& instances = Instances();
  for (auto it = instances.rbegin(); it != instances.rend(); ++it)
    if ((*it)->GetRenderWindow() == renderWindow)
      return *it;
  return nullptr;
}

mitk::BaseRenderer* mitk::BaseRenderer::GetByName(const std::string& name)
{
  const auto& instances = Instances();
  for (auto it = instances.rbegin(); it != instances.rend(); ++it)
    if ((*it)->m_Name == name)
      return *it;
  return nullptr;
}

vtkRenderWindow* mitk::BaseRenderer::GetRenderWindowByName(const std::string& name)
{
  BaseRenderer* renderer = GetByName(name);
  return renderer ? renderer->GetRenderWindow() : nullptr;
}

std::vector<mitk::BaseRenderer*> mitk::BaseRenderer::GetAllInstances()
{
  // Returns a copy, so callers can iterate over it while renderers are created or destroyed.
  return Instances();
}

void mitk::BaseRenderer::SetMapperID(MapperSlotId id)
{
  if (m_MapperID == id)
    return;
  m_MapperID = id;
  // Props from the old slot are removed here; the next PrepareRender adds those of the new slot.
  for (vtkProp* prop : m_MapperProps)
    m_VtkRenderer->RemoveViewProp(prop);
  m_MapperProps.clear();
  // Switching to the 3D slot always forces the Original view direction.
  if (id == Standard3D && m_SliceNavigationController->GetViewDirection() != AnatomicalPlane::Original)
    m_SliceNavigationController->SetViewDirection(AnatomicalPlane::Original);
  Modified();
}

void mitk::BaseRenderer::SetDataStorage(DataStorage* storage)
{
  if (m_DataStorage == storage)
    return;
  m_DataStorage = storage;
  m_Dispatcher->SetDataStorage(storage);
  Modified();
  RequestUpdate();
}

void mitk::BaseRenderer::SetTimeStep(unsigned int timeStep)
{
  // The value is not clamped here; only SetWorldTimeGeometry resets an out-of-range step.
  if (m_TimeStep == timeStep)
    return;
  m_TimeStep = timeStep;
  Modified();
  if (m_WorldTimeGeometry && m_WorldTimeGeometry->CountTimeSteps() > 1)
  {
    // Geometries may differ between time steps.
    const unsigned int slice = m_SliceNavigationController->GetSliceIndex();
    // Update reselects the middle slice, so the previous index is restored afterwards.
    // SetSliceIndex clamps it if the new time step has fewer slices.
    m_SliceNavigationController->Update();
    m_SliceNavigationController->SetSliceIndex(slice);
  }
  RequestUpdate();
}

double mitk::BaseRenderer::GetTime() const
{
  // Without a world geometry, or with one that has no time steps, time is 0.
  if (!m_WorldTimeGeometry || m_WorldTimeGeometry->CountTimeSteps() == 0)
    return 0.0;
  return m_WorldTimeGeometry->TimeStepToTimePoint(m_TimeStep);
}

int mitk::BaseRenderer::GetTimeStep(const BaseData* data) const
{
  if (!data)
    return -1;
  const TimeGeometry* timeGeometry = data->GetTimeGeometry();
  // Data with at most one time step is shown at step 0, whatever the renderer's time. Example:
  // with the renderer at step 5, a single-step image still uses step 0.
  if (!timeGeometry || timeGeometry->CountTimeSteps() <= 1)
    return 0;
  const double timePoint = GetTime();
  // -1 marks data that has no step at the renderer's time point. Callers such as PickObject then
  // skip the node.
  if (!timeGeometry->IsValidTimePoint(timePoint))
    return -1;
  return static_cast<int>(timeGeometry->TimePointToTimeStep(timePoint));
}

void mitk::BaseRenderer::SetWorldTimeGeometry(const TimeGeometry* geometry, bool resetCamera)
{
  m_WorldTimeGeometry = geometry;
  // A null geometry leaves the time step unchanged; an out-of-range step falls back to 0.
  if (geometry && m_TimeStep >= geometry->CountTimeSteps())
    m_TimeStep = 0;
  m_SliceNavigationController->SetInputWorldTimeGeometry(geometry);
  // Rebuilds the slices and selects the middle one. This happens before the camera is fitted, so
  // Fit sees the new plane.
  m_SliceNavigationController->Update();
  if (resetCamera)
    m_CameraController->Fit();
  Modified();
}

const mitk::BaseGeometry* mitk::BaseRenderer::GetCurrentWorldGeometry() const
{
  return m_SliceNavigationController->GetCurrentGeometry3D();
}

const mitk::PlaneGeometry* mitk::BaseRenderer::GetCurrentWorldPlaneGeometry() const
{
  return m_SliceNavigationController->GetCurrentPlaneGeometry();
}

itk::ModifiedTimeType mitk::BaseRenderer::GetCurrentWorldPlaneGeometryUpdateTime() const
{
  return m_CurrentWorldPlaneGeometryUpdateTime.GetMTime();
}

void mitk::BaseRenderer::CurrentPlaneChanged()
{
  PlaneGeometry* plane = m_SliceNavigationController->GetCurrentPlaneGeometry();
  // The controller updates one plane object in place, so the pointer is replaced only when it
  // differs. Modified still marks the changed content.
  if (plane && m_CurrentWorldPlaneGeometryData->GetPlaneGeometry() != plane)
    m_CurrentWorldPlaneGeometryData->SetPlaneGeometry(plane);
  m_CurrentWorldPlaneGeometryData->Modified();
  m_CurrentWorldPlaneGeometryUpdateTime.Modified();
  if (Is2D())
    m_CameraController->AdjustCameraToPlane();
  // The plane is drawn in the other windows as well.
  RenderingManager::GetInstance()->RequestUpdateAll();
}

int* mitk::BaseRenderer::GetSize() const
{
  return m_RenderWindow->GetSize();
}

void mitk::BaseRenderer::DisplayToWorld(const Point2D& displayPoint, Point3D& worldPoint) const
{
  vtkRenderer* renderer = m_VtkRenderer;
  auto toWorld = [renderer](double x, double y, double z, double out[3]) {
    renderer->SetDisplayPoint(x, y, z);
    renderer->DisplayToWorld();
    double w[4];
    renderer->GetWorldPoint(w);
    // Homogeneous divide; a zero w is treated as 1 to avoid dividing by zero.
    const double h = (w[3] != 0.0) ? w[3] : 1.0;
    out[0] = w[0] / h;
    out[1] = w[1] / h;
    out[2] = w[2] / h;
  };

  if (Is2D())
  {
    double w[3];
    // Depth 0.5 is arbitrary, because the result is then projected onto the current slice plane
    // and so lies exactly on it.
    toWorld(displayPoint[0], displayPoint[1], 0.5, w);
    worldPoint[0] = w[0];
    worldPoint[1] = w[1];
    worldPoint[2] = w[2];
    if (const PlaneGeometry* plane = GetCurrentWorldPlaneGeometry())
      worldPoint = plane->ProjectPointOntoPlane(worldPoint);
    return;
  }

  // In 3D, a hit on a pickable prop gives the exact surface point.
  if (m_CellPicker->Pick(displayPoint[0], displayPoint[1], 0.0, renderer))
  {
    double p[3];
    m_CellPicker->GetPickPosition(p);
    worldPoint[0] = p[0];
    worldPoint[1] = p[1];
    worldPoint[2] = p[2];
    return;
  }
  // Nothing hit: the point on the plane through the focal point.
  double focal[3];
  renderer->GetActiveCamera()->GetFocalPoint(focal);
  // The focal point's display depth is used as the depth for the unprojection, so the result lies
  // on the plane through the focal point that faces the camera.
  renderer->SetWorldPoint(focal[0], focal[1], focal[2], 1.0);
  renderer->WorldToDisplay();
  double d[3];
  renderer->GetDisplayPoint(d);
  double w[3];
  toWorld(displayPoint[0], displayPoint[1], d[2], w);
  worldPoint[0] = w[0];
  worldPoint[1] = w[1];
  worldPoint[2] = w[2];
}

void mitk::BaseRenderer::WorldToDisplay(const Point3D& worldPoint, Point2D& displayPoint) const
{
  m_VtkRenderer->SetWorldPoint(worldPoint[0], worldPoint[1], worldPoint[2], 1.0);
  m_VtkRenderer->WorldToDisplay();
  double d[3];
  m_VtkRenderer->GetDisplayPoint(d);
  displayPoint[0] = d[0];
  displayPoint[1] = d[1];
}

mitk::DataNode* mitk::BaseRenderer::PickObject(const Point2D& displayPoint, Point3D& worldPoint) const
{
  if (!m_DataStorage)
  {
    // Without data storage, only the world point is computed and no node is returned.
    DisplayToWorld(displayPoint, worldPoint);
    return nullptr;
  }
  auto all = m_DataStorage->GetAll();

  if (Is2D())
  {
    DisplayToWorld(displayPoint, worldPoint);
    DataNode* best = nullptr;
    int bestLayer = 0;
    for (auto it = all->Begin(); it != all->End(); ++it)
    {
      DataNode* node = it->Value();
      if (!node || !node->GetData() || !node->IsVisible(this))
        continue;
      bool pickable = true;
      node->GetBoolProperty(PropertyKeys::Pickable, pickable, const_cast<BaseRenderer*>(this));
      if (!pickable)
        continue;
      const int t = GetTimeStep(node->GetData());
      if (t < 0)
        continue;
      const BaseGeometry* geometry = node->GetData()->GetGeometry(static_cast<unsigned int>(t));
      if (!geometry || !geometry->IsInside(worldPoint))
        continue;
      int layer = 0;
      node->GetIntProperty(PropertyKeys::Layer, layer, const_cast<BaseRenderer*>(this));
      // The highest layer wins. Ties keep the node found first because the comparison is strict,
      // and checking best first makes negative layers work. Example: nodes on layers 1 and 3 both
      // containing the point give the layer-3 node.
      if (!best || layer > bestLayer)
      {
        best = node;
        bestLayer = layer;
      }
    }
    return best;
  }

  // When nothing is hit, the world point comes from DisplayToWorld and no node is returned.
  if (!m_CellPicker->Pick(displayPoint[0], displayPoint[1], 0.0, m_VtkRenderer))
  {
    DisplayToWorld(displayPoint, worldPoint);
    return nullptr;
  }
  double p[3];
  m_CellPicker->GetPickPosition(p);
  worldPoint[0] = p[0];
  worldPoint[1] = p[1];
  worldPoint[2] = p[2];
  vtkProp* picked = m_CellPicker->GetViewProp();
  if (!picked)
    return nullptr;
  for (auto it = all->Begin(); it != all->End(); ++it)
  {
    DataNode* node = it->Value();
    if (!node)
      continue;
    auto* mapper = dynamic_cast<VtkMapper*>(node->GetMapper(m_MapperID));
    // The first node in storage order whose mapper for the current slot owns the picked prop is
    // returned.
    if (mapper && mapper->HasVtkProp(picked, const_cast<BaseRenderer*>(this)))
      return node;
  }
  return nullptr;
}

void mitk::BaseRenderer::PrepareRender()
{
  struct Entry
  {
    vtkProp* prop;
    int layer;
  };
  std::vector<Entry> wanted;
  if (m_DataStorage)
  {
    // Holds a reference to the renderer so it stays alive while mappers update. The node pointer
    // below does the same for each node.
    Pointer self = this;
    auto all = m_DataStorage->GetAll();
    for (auto it = all->Begin(); it != all->End(); ++it)
    {
      DataNode::Pointer node = it->Value();
      if (!node)
        continue;
      auto* mapper = dynamic_cast<VtkMapper*>(node->GetMapper(m_MapperID));
      if (!mapper)
        continue;
      // Every node with a VTK mapper for this slot is updated, visible or not; only visible nodes
      // contribute a prop.
      mapper->Update(this);
      if (!node->IsVisible(this))
        continue;
      vtkProp* prop = mapper->GetVtkProp(this);
      if (!prop)
        continue;
      bool pickable = true;
      node->GetBoolProperty(PropertyKeys::Pickable, pickable, this);
      // Applies the node's "pickable" property (true when absent) to the prop, which controls
      // whether the 3D cell picker can hit it.
      prop->SetPickable(pickable);
      int layer = 0;
      node->GetIntProperty(PropertyKeys::Layer, layer, this);
      wanted.push_back({prop, layer});
    }
  }
  // Lower layers come first. Props on equal layers keep storage order because the sort is stable.
  std::stable_sort(wanted.begin(), wanted.end(), [](const Entry& a, const Entry& b) { return a.layer < b.layer; });

  std::vector<vtkProp*> props;
  props.reserve(wanted.size());
  for (const auto& e : wanted)
    props.push_back(e.prop);
  // The comparison is sensitive to order, so any change, including a pure reordering, removes all
  // props and re-adds them in the new order.
  if (props != m_MapperProps)
  {
    for (vtkProp* prop : m_MapperProps)
      m_VtkRenderer->RemoveViewProp(prop);
    for (vtkProp* prop : props)
      m_VtkRenderer->AddViewProp(prop);
    m_MapperProps = props;
  }
  // Runs on every call, so the near and far clipping planes always fit the current props.
  m_VtkRenderer->ResetCameraClippingRange();
}

std::vector<vtkProp*> mitk::BaseRenderer::GetMapperProps() const
{
  return m_MapperProps;
}

void mitk::BaseRenderer::RequestUpdate()
{
  RenderingManager::GetInstance()->RequestUpdate(m_RenderWindow);
}

void mitk::BaseRenderer::ForceImmediateUpdate()
{
  RenderingManager::GetInstance()->ForceImmediateUpdate(m_RenderWindow);
}

void mitk::BaseRenderer::RegisterLocalStorageHandler(BaseLocalStorageHandler* handler)
{
  // A handler already in the list is not added twice.
  if (std::find(m_LocalStorageHandlers.begin(), m_LocalStorageHandlers.end(), handler) == m_LocalStorageHandlers.end())
    m_LocalStorageHandlers.push_back(handler);
}

void mitk::BaseRenderer::UnregisterLocalStorageHandler(BaseLocalStorageHandler* handler)
{
  // Removes the handler if present; a handler that is not registered is ignored.
  m_LocalStorageHandlers.erase(std::remove(m_LocalStorageHandlers.begin(), m_LocalStorageHandlers.end(), handler),
                               m_LocalStorageHandlers.end());
}
