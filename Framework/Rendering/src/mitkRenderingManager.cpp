/*
 * Acts as a singleton that tracks registered render windows, each with a redraw callback and a
 * requested flag. RequestUpdate sets the flag and calls redraw(false), ForceImmediateUpdate calls
 * redraw(true), and RenderingDone clears the flag. InitializeViews hands a time geometry to
 * matching renderers and to the time navigation controller. Changes in that controller come back
 * through TimeStepChanged, which sets every renderer's time step and requests updates.
 */
#include "mitkRenderingManager.h"

#include "mitkBaseRenderer.h"
#include "mitkPropertyKeys.h"

#include <mitkBaseGeometry.h>
#include <mitkNodePredicateNot.h>
#include <mitkNodePredicateProperty.h>
#include <mitkProperties.h>
#include <mitkProportionalTimeGeometry.h>

#include <itkCommand.h>

#include <algorithm>

namespace mitk
{
  // Views-initialized events derive from RenderingManagerEvent, so observers of the base event
  // receive them too.
  itkEventMacroDefinition(RenderingManagerEvent, itk::AnyEvent);
  itkEventMacroDefinition(RenderingManagerViewsInitializedEvent, RenderingManagerEvent);
}

mitk::RenderingManager* mitk::RenderingManager::GetInstance()
{
  // The instance is built once on first call. UnRegister drops the count taken by new, leaving the
  // static Pointer as its only owner.
  static Pointer instance = [] {
    Pointer p = new RenderingManager();
    p->UnRegister();
    return p;
  }();
  return instance;
}

mitk::RenderingManager::RenderingManager()
  : m_TimeNavigationController(TimeNavigationController::New())
{
  // A Modified event from the controller calls TimeStepChanged. The destructor removes this
  // observer by its tag.
  auto command = itk::SimpleMemberCommand<RenderingManager>::New();
  command->SetCallbackFunction(this, &RenderingManager::TimeStepChanged);
  m_TimeObserverTag = m_TimeNavigationController->AddObserver(itk::ModifiedEvent(), command);
}

mitk::RenderingManager::~RenderingManager()
{
  m_TimeNavigationController->RemoveObserver(m_TimeObserverTag);
}

void mitk::RenderingManager::AddRenderWindow(vtkRenderWindow* renderWindow)
{
  // Null and duplicate windows are ignored, so each window appears at most once.
  if (!renderWindow || IsRegistered(renderWindow))
    return;
  WindowEntry entry;
  entry.window = renderWindow;
  m_Windows.push_back(entry);
}

void mitk::RenderingManager::RemoveRenderWindow(vtkRenderWindow* renderWindow)
{
  m_Windows.erase(std::remove_if(m_Windows.begin(), m_Windows.end(),
                                 [renderWindow](const WindowEntry& e) { return e.window == renderWindow; }),
                  m_Windows.end());
}

bool mitk::RenderingManager::IsRegistered(vtkRenderWindow* renderWindow) const
{
  return std::any_of(m_Windows.begin(), m_Windows.end(),
                     [renderWindow](const WindowEntry& e) { return e.window == renderWindow; });
}

std::vector<vtkRenderWindow*> mitk::RenderingManager::GetAllRegisteredRenderWindows() const
{
  std::vector<vtkRenderWindow*> windows;
  for (const auto& e : m_Windows)
    windows.push_back(e.window);
  return windows;
}

// For an unregistered window this does nothing.
void mitk::RenderingManager::SetRedrawFunction(vtkRenderWindow* renderWindow, const RedrawFunction& redraw)
{
  for (auto& e : m_Windows)
    if (e.window == renderWindow)
      e.redraw = redraw;
}

void mitk::RenderingManager::RequestUpdate(vtkRenderWindow* renderWindow)
{
  for (auto& e : m_Windows)
  {
    if (e.window != renderWindow)
      continue;
    // The flag stays true until RenderingDone. Without a redraw function, only the flag is set.
    e.requested = true;
    if (e.redraw)
      e.redraw(false);
  }
}

void mitk::RenderingManager::ForceImmediateUpdate(vtkRenderWindow* renderWindow)
{
  for (auto& e : m_Windows)
  {
    if (e.window != renderWindow)
      continue;
    e.requested = true;
    if (e.redraw)
    {
      // The callback is copied before the call, so it stays valid even if the call changes
      // m_Windows. The loop returns right after, without touching the iterator again.
      auto redraw = e.redraw;
      redraw(true);
    }
    return;
  }
}

bool mitk::RenderingManager::MatchesType(vtkRenderWindow* renderWindow, RequestType type) const
{
  // REQUEST_UPDATE_ALL matches even windows without a BaseRenderer. Other types need one, and any
  // mapper other than Standard2D counts as 3D.
  if (type == REQUEST_UPDATE_ALL)
    return true;
  BaseRenderer* renderer = BaseRenderer::GetInstance(renderWindow);
  if (!renderer)
    return false;
  const bool is2D = renderer->GetMapperID() == BaseRenderer::Standard2D;
  return type == REQUEST_UPDATE_2DWINDOWS ? is2D : !is2D;
}

void mitk::RenderingManager::RequestUpdateAll(RequestType type)
{
  // The loop walks a copy of the window list.
  for (vtkRenderWindow* window : GetAllRegisteredRenderWindows())
    if (MatchesType(window, type))
      RequestUpdate(window);
}

void mitk::RenderingManager::ForceImmediateUpdateAll(RequestType type)
{
  for (vtkRenderWindow* window : GetAllRegisteredRenderWindows())
    if (MatchesType(window, type))
      ForceImmediateUpdate(window);
}

bool mitk::RenderingManager::IsUpdateRequested(vtkRenderWindow* renderWindow) const
{
  for (const auto& e : m_Windows)
    if (e.window == renderWindow)
      return e.requested;
  return false;
}

void mitk::RenderingManager::RenderingDone(vtkRenderWindow* renderWindow)
{
  for (auto& e : m_Windows)
    if (e.window == renderWindow)
      e.requested = false;
}

bool mitk::RenderingManager::InitializeViews(const BaseGeometry* geometry, RequestType type, bool resetCamera)
{
  if (!geometry)
    return InitializeViews(static_cast<const TimeGeometry*>(nullptr), type, resetCamera);
  // A single geometry is wrapped into a one-step time geometry. A null geometry is forwarded as
  // null, so the caller gets false and the event still fires.
  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(const_cast<BaseGeometry*>(geometry), 1);
  return InitializeViews(timeGeometry.GetPointer(), type, resetCamera);
}

bool mitk::RenderingManager::InitializeViews(const TimeGeometry* geometry, RequestType type, bool resetCamera)
{
  // Only a geometry with at least one time step passes, and its first step must exist with a
  // squared diagonal above eps.
  bool valid = geometry && geometry->CountTimeSteps() > 0;
  if (valid)
  {
    const BaseGeometry* first = geometry->GetGeometryForTimeStep(0);
    valid = first && first->GetDiagonalLength2() > eps;
  }
  if (valid)
  {
    // This holds a reference to geometry while it is handed out below.
    TimeGeometry::ConstPointer keep = geometry;
    for (vtkRenderWindow* window : GetAllRegisteredRenderWindows())
    {
      if (!MatchesType(window, type))
        continue;
      if (BaseRenderer* renderer = BaseRenderer::GetInstance(window))
        renderer->SetWorldTimeGeometry(geometry, resetCamera);
    }
    m_TimeNavigationController->SetInputWorldTimeGeometry(geometry);
    RequestUpdateAll(type);
  }
  // The event fires even for an invalid geometry.
  InvokeEvent(RenderingManagerViewsInitializedEvent());
  return valid;
}

bool mitk::RenderingManager::InitializeViews(RequestType type)
{
  for (vtkRenderWindow* window : GetAllRegisteredRenderWindows())
  {
    if (!MatchesType(window, type))
      continue;
    if (BaseRenderer* renderer = BaseRenderer::GetInstance(window))
    {
      // The slice index is saved and restored around Update, so refreshing does not move the view
      // to another slice.
      const unsigned int slice = renderer->GetSliceNavigationController()->GetSliceIndex();
      renderer->GetSliceNavigationController()->Update();
      renderer->GetSliceNavigationController()->SetSliceIndex(slice);
    }
  }
  RequestUpdateAll(type);
  InvokeEvent(RenderingManagerViewsInitializedEvent());
  return true;
}

void mitk::RenderingManager::InitializeViewsByBoundingObjects(const DataStorage* storage)
{
  if (!storage)
  {
    InvokeEvent(RenderingManagerViewsInitializedEvent());
    return;
  }
  // Every node is kept unless its IncludeInBoundingBox property equals false. Nodes without the
  // property count.
  auto predicate =
    NodePredicateNot::New(NodePredicateProperty::New(PropertyKeys::IncludeInBoundingBox, BoolProperty::New(false)));
  auto subset = storage->GetSubset(predicate);
  auto bounds = storage->ComputeBoundingGeometry3D(subset, PropertyKeys::Visible);
  // Bounds come from visible nodes only. They apply to all windows and reset the camera.
  InitializeViews(bounds.GetPointer(), REQUEST_UPDATE_ALL, true);
}

void mitk::RenderingManager::TimeStepChanged()
{
  const unsigned int step = m_TimeNavigationController->GetSelectedTimeStep();
  // Every window gets the step, whatever its type, before updates are requested for all.
  for (vtkRenderWindow* window : GetAllRegisteredRenderWindows())
    if (BaseRenderer* renderer = BaseRenderer::GetInstance(window))
      renderer->SetTimeStep(step);
  RequestUpdateAll();
}
