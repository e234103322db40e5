#pragma once

#include "mitkCameraController.h"
#include "mitkDispatcher.h"
#include "mitkSliceNavigationController.h"

#include <itkObject.h>
#include <mitkCommon.h>
#include <mitkDataStorage.h>
#include <mitkPlaneGeometry.h>
#include <mitkPlaneGeometryData.h>
#include <mitkTimeGeometry.h>

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkProp;
class vtkRenderer;
class vtkRenderWindow;
class vtkCellPicker;

namespace mitk
{
  class BaseData;
  class BaseLocalStorageHandler;
  class DataNode;

  // One renderer per render window: draws the nodes of a data storage through their mappers
  // for the renderer's mapper slot (2D or 3D), owns the slice navigation and the camera
  // controller, and delivers the window's events to the interaction layer.
  //
  // Renderers register themselves by render window and by name while they exist.
  class BaseRenderer : public itk::Object
  {
  public:
    mitkClassMacroItkParent(BaseRenderer, itk::Object);

    using MapperSlotId = int;
    enum StandardMapperSlot
    {
      Standard2D = 1,
      Standard3D = 2
    };

    // A renderer for the given VTK window (a new, unopened one when null).
    static Pointer New(const char* name, vtkRenderWindow* renderWindow = nullptr);

    // The renderer of a render window, or null.
    static BaseRenderer* GetInstance(vtkRenderWindow* renderWindow);
    // The renderer with the name, or null (the most recent one when names repeat).
    static BaseRenderer* GetByName(const std::string& name);
    // The render window of the renderer with the name, or null.
    static vtkRenderWindow* GetRenderWindowByName(const std::string& name);
    static std::vector<BaseRenderer*> GetAllInstances();

    const char* GetName() const { return m_Name.c_str(); }
    vtkRenderWindow* GetRenderWindow() const;
    vtkRenderer* GetVtkRenderer() const;

    MapperSlotId GetMapperID() const { return m_MapperID; }
    void SetMapperID(MapperSlotId id);
    bool Is2D() const { return m_MapperID == Standard2D; }

    void SetDataStorage(DataStorage* storage);
    DataStorage* GetDataStorage() const { return m_DataStorage; }

    // Time.
    unsigned int GetTimeStep() const { return m_TimeStep; }
    void SetTimeStep(unsigned int timeStep);
    // The time point of the renderer's step in the world time geometry (0 without one).
    double GetTime() const;
    // The step of the data object at the renderer's time point; -1 when the data has no
    // valid step there, 0 for data without time geometry.
    int GetTimeStep(const BaseData* data) const;

    // World geometry: set by the rendering manager's view initialisation.
    void SetWorldTimeGeometry(const TimeGeometry* geometry, bool resetCamera = true);
    const TimeGeometry* GetWorldTimeGeometry() const { return m_WorldTimeGeometry; }
    // The geometry of the renderer's time step (null without world geometry).
    const BaseGeometry* GetCurrentWorldGeometry() const;

    // The plane this renderer shows (2D) or its navigation plane (3D); null before any geometry.
    const PlaneGeometry* GetCurrentWorldPlaneGeometry() const;
    // The same plane as data, for helper nodes that draw it in other windows.
    PlaneGeometryData* GetCurrentWorldPlaneGeometryData() const { return m_CurrentWorldPlaneGeometryData; }
    // Moves on every change of the current plane.
    itk::ModifiedTimeType GetCurrentWorldPlaneGeometryUpdateTime() const;

    SliceNavigationController* GetSliceNavigationController() const { return m_SliceNavigationController; }
    CameraController* GetCameraController() const { return m_CameraController; }
    Dispatcher* GetDispatcher() const { return m_Dispatcher; }

    // Called by the slice navigation when its plane changed.
    void CurrentPlaneChanged();

    // Coordinates: display in pixels, origin at the lower left corner.
    void DisplayToWorld(const Point2D& displayPoint, Point3D& worldPoint) const;
    void WorldToDisplay(const Point3D& worldPoint, Point2D& displayPoint) const;
    // Size of the render window in pixels.
    int* GetSize() const;

    // The node drawn at the display point (highest layer first in 2D, nearest in 3D), or null;
    // worldPoint gets the picked position.
    DataNode* PickObject(const Point2D& displayPoint, Point3D& worldPoint) const;

    // Updates the mappers of all nodes and puts the props of the visible ones into the VTK
    // renderer, ordered by layer. Called right before each frame.
    void PrepareRender();
    // The props currently handed to the VTK renderer by mappers.
    std::vector<vtkProp*> GetMapperProps() const;

    void RequestUpdate();
    void ForceImmediateUpdate();

    // Local storages of mappers are dropped when the renderer goes away.
    void RegisterLocalStorageHandler(BaseLocalStorageHandler* handler);
    void UnregisterLocalStorageHandler(BaseLocalStorageHandler* handler);

  protected:
    BaseRenderer(const char* name, vtkRenderWindow* renderWindow);
    ~BaseRenderer() override;

  private:
    std::string m_Name;
    vtkSmartPointer<vtkRenderWindow> m_RenderWindow;
    vtkSmartPointer<vtkRenderer> m_VtkRenderer;
    vtkSmartPointer<vtkCellPicker> m_CellPicker;
    MapperSlotId m_MapperID = Standard2D;
    DataStorage::Pointer m_DataStorage;
    unsigned int m_TimeStep = 0;
    TimeGeometry::ConstPointer m_WorldTimeGeometry;
    SliceNavigationController::Pointer m_SliceNavigationController;
    CameraController::Pointer m_CameraController;
    Dispatcher::Pointer m_Dispatcher;
    PlaneGeometryData::Pointer m_CurrentWorldPlaneGeometryData;
    itk::TimeStamp m_CurrentWorldPlaneGeometryUpdateTime;
    std::vector<vtkProp*> m_MapperProps;
    std::vector<BaseLocalStorageHandler*> m_LocalStorageHandlers;
  };
}
