/*
 * Declares the 2D surface mapper with its per-renderer storage: a cut plane, a cutter, a poly-data
 * mapper and an actor. These are kept in a LocalStorageHandler, so each renderer gets its own set.
 */
#pragma once

#include "mitkLocalStorageHandler.h"
#include "mitkVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkCutter;
class vtkPlane;
class vtkPolyDataMapper;

namespace mitk
{
  class Surface;

  // Draws the contour where the renderer's current plane cuts a surface, in the node's
  // "color" and "line width".
  class SurfaceVtkMapper2D : public VtkMapper
  {
  public:
    mitkClassMacro(SurfaceVtkMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    virtual const Surface* GetInput();
    // The render loop adds this prop to the renderer only while the node is visible.
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;

    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;
      vtkSmartPointer<vtkPlane> m_CutPlane;
      vtkSmartPointer<vtkCutter> m_Cutter;
      vtkSmartPointer<vtkPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkActor> m_Actor;
    };

  protected:
    SurfaceVtkMapper2D();
    ~SurfaceVtkMapper2D() override;
    // Reached through VtkMapper::Update, which computes the renderer's time step first.
    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    LocalStorageHandler<LocalStorage> m_LSH;
  };
}
