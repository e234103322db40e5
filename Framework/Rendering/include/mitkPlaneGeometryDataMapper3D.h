#pragma once

#include "mitkLocalStorageHandler.h"
#include "mitkVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkPolyData;
class vtkPolyDataMapper;

namespace mitk
{
  // Draws the outline of a plane geometry (the slice plane of a 2D window) in the 3D window,
  // in the node's "color".
  class PlaneGeometryDataMapper3D : public VtkMapper
  {
  public:
    mitkClassMacro(PlaneGeometryDataMapper3D, VtkMapper);
    itkFactorylessNewMacro(Self);

    vtkProp* GetVtkProp(BaseRenderer* renderer) override;
    void UpdateVtkTransform(BaseRenderer*) override {}

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;
      vtkSmartPointer<vtkPolyData> m_Outline;
      vtkSmartPointer<vtkPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkActor> m_Actor;
    };

  protected:
    PlaneGeometryDataMapper3D();
    ~PlaneGeometryDataMapper3D() override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    LocalStorageHandler<LocalStorage> m_LSH;
  };
}
