#pragma once

#include "mitkLocalStorageHandler.h"
#include "mitkVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkPolyData;
class vtkPolyDataMapper;

namespace mitk
{
  // Draws, in a 2D window, the line where another window's plane (the node's plane geometry
  // data) cuts this window's plane: one line of the crosshair. Nothing is drawn for the
  // window's own plane or a parallel one. "Crosshair.Gap Size" (pixels) leaves a gap around
  // the point where the other crosshair planes cross.
  class PlaneGeometryDataMapper2D : public VtkMapper
  {
  public:
    mitkClassMacro(PlaneGeometryDataMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    vtkProp* GetVtkProp(BaseRenderer* renderer) override;
    void UpdateVtkTransform(BaseRenderer*) override {}

    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;
      vtkSmartPointer<vtkPolyData> m_Lines;
      vtkSmartPointer<vtkPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkActor> m_Actor;
    };

  protected:
    PlaneGeometryDataMapper2D();
    ~PlaneGeometryDataMapper2D() override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    LocalStorageHandler<LocalStorage> m_LSH;
  };
}
