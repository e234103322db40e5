/*
 * Declares the 3D fiber mapper. Each renderer's actor, OpenGL mapper, prop assembly and last
 * update time live in a LocalStorage3D held by m_LSH, while the lookup table, shape, fiber poly
 * data and bundle pointer are single members shared by every renderer the mapper draws in.
 */
#pragma once

#include <mitkLocalStorageHandler.h>
#include <mitkVtkMapper.h>

#include <FiberShape3D.h>
#include <itkTimeStamp.h>
#include <vtkSmartPointer.h>

class vtkActor;
class vtkLookupTable;
class vtkOpenGLPolyDataMapper;
class vtkPolyData;
class vtkPropAssembly;

namespace mitk
{
  class FiberBundle;

  // Draws a fiber bundle in 3D as lit lines, tubes ("shape.tuberadius") or ribbons
  // ("shape.ribbonwidth") in its per-point colours, clipped by "3DClipping".
  class FiberBundleMapper3D : public VtkMapper
  {
  public:
    mitkClassMacro(FiberBundleMapper3D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class LocalStorage3D : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage3D();
      ~LocalStorage3D() override;
      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkOpenGLPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkPropAssembly> m_Assembly;
      itk::TimeStamp m_LastUpdateTime;
    };

    BaseData* GetInput();
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;
    void UpdateVtkTransform(BaseRenderer*) override {}
    void UpdateShaderParameter(BaseRenderer*) {}

    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    // Looks up the storage m_LSH keeps for this renderer, through which a caller can inspect its
    // actor and mapper.
    LocalStorage3D* FindLocalStorage(BaseRenderer* renderer) const { return m_LSH.FindLocalStorage(renderer); }

  protected:
    FiberBundleMapper3D();
    ~FiberBundleMapper3D() override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;
    void InternalGenerateData(BaseRenderer* renderer);

  private:
    LocalStorageHandler<LocalStorage3D> m_LSH;
    vtkSmartPointer<vtkLookupTable> m_LookupTable;
    Orvek::Fiber::FiberShape3D m_Shape;
    vtkSmartPointer<vtkPolyData> m_FiberPolyData;
    // A raw pointer, so it holds no reference count on the bundle and the node's data must outlive
    // its use here.
    FiberBundle* m_FiberBundle = nullptr;
  };
}
