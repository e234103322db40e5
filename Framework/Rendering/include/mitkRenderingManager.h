#pragma once

#include "mitkTimeNavigationController.h"

#include <itkEventObject.h>
#include <itkObject.h>
#include <mitkCommon.h>
#include <mitkDataStorage.h>
#include <mitkTimeGeometry.h>

#include <functional>
#include <map>
#include <vector>

class vtkRenderWindow;

namespace mitk
{
  class BaseGeometry;
  class BaseRenderer;

  itkEventMacroDeclaration(RenderingManagerEvent, itk::AnyEvent);
  itkEventMacroDeclaration(RenderingManagerViewsInitializedEvent, RenderingManagerEvent);

  // Keeps the render windows of the process, their redraw requests, the initialisation of
  // their world geometry and the time navigation. Every call works without any window.
  class RenderingManager : public itk::Object
  {
  public:
    mitkClassMacroItkParent(RenderingManager, itk::Object);

    enum RequestType
    {
      REQUEST_UPDATE_ALL = 0,
      REQUEST_UPDATE_2DWINDOWS,
      REQUEST_UPDATE_3DWINDOWS
    };

    static RenderingManager* GetInstance();

    // Windows register themselves through their renderers.
    void AddRenderWindow(vtkRenderWindow* renderWindow);
    void RemoveRenderWindow(vtkRenderWindow* renderWindow);
    bool IsRegistered(vtkRenderWindow* renderWindow) const;
    std::vector<vtkRenderWindow*> GetAllRegisteredRenderWindows() const;

    // How a window is redrawn: the widget that shows it installs a function that schedules
    // (immediate false) or performs (immediate true) a redraw.
    using RedrawFunction = std::function<void(bool immediate)>;
    void SetRedrawFunction(vtkRenderWindow* renderWindow, const RedrawFunction& redraw);

    void RequestUpdate(vtkRenderWindow* renderWindow);
    void ForceImmediateUpdate(vtkRenderWindow* renderWindow);
    void RequestUpdateAll(RequestType type = REQUEST_UPDATE_ALL);
    void ForceImmediateUpdateAll(RequestType type = REQUEST_UPDATE_ALL);
    // Whether a window has a redraw request that no frame has served yet.
    bool IsUpdateRequested(vtkRenderWindow* renderWindow) const;
    // Called by a window after it drew a frame.
    void RenderingDone(vtkRenderWindow* renderWindow);

    // Gives the windows of the type a new world geometry and selects their middle slices;
    // the time navigation follows the geometry. A null or empty geometry leaves the windows'
    // geometry unchanged. Each call raises RenderingManagerViewsInitializedEvent.
    bool InitializeViews(const BaseGeometry* geometry, RequestType type = REQUEST_UPDATE_ALL,
                         bool resetCamera = true);
    bool InitializeViews(const TimeGeometry* geometry, RequestType type = REQUEST_UPDATE_ALL,
                         bool resetCamera = true);
    // Re-initialises the windows of the type to their current geometry.
    bool InitializeViews(RequestType type = REQUEST_UPDATE_ALL);
    // Initialises all windows to the bounds of the visible nodes of the storage that do not
    // carry "includeInBoundingBox" false.
    void InitializeViewsByBoundingObjects(const DataStorage* storage);

    TimeNavigationController* GetTimeNavigationController() const { return m_TimeNavigationController; }

    void SetDataStorage(DataStorage* storage) { m_DataStorage = storage; }
    DataStorage* GetDataStorage() const { return m_DataStorage; }

  protected:
    RenderingManager();
    ~RenderingManager() override;

  private:
    bool MatchesType(vtkRenderWindow* renderWindow, RequestType type) const;
    void TimeStepChanged();

    struct WindowEntry
    {
      vtkRenderWindow* window = nullptr;
      RedrawFunction redraw;
      bool requested = false;
    };
    std::vector<WindowEntry> m_Windows;
    TimeNavigationController::Pointer m_TimeNavigationController;
    DataStorage::Pointer m_DataStorage;
    unsigned long m_TimeObserverTag = 0;
  };
}
