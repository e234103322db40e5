#pragma once

#include "mitkLocalStorageHandler.h"
#include "mitkVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkPolyDataMapper;

namespace mitk
{
  class Surface;

  // Draws a surface in 3D with the node's "color", "opacity", "scalar visibility" and
  // "line width", placed by the surface's geometry.
  class SurfaceVtkMapper3D : public VtkMapper
  {
  public:
    mitkClassMacro(SurfaceVtkMapper3D, VtkMapper);
    itkFactorylessNewMacro(Self);

    virtual const Surface* GetInput();
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;

    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;
      vtkSmartPointer<vtkPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkActor> m_Actor;
    };

  protected:
    SurfaceVtkMapper3D();
    ~SurfaceVtkMapper3D() override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    LocalStorageHandler<LocalStorage> m_LSH;
  };
}
