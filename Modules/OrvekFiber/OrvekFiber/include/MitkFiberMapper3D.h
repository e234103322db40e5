#pragma once

#include <FiberShape3D.h>
#include <mitkLocalStorageHandler.h>
#include <mitkVtkMapper.h>

#include <itkTimeStamp.h>
#include <vtkSmartPointer.h>

#include <memory>

class vtkActor;
class vtkFiberMapper;
class vtkLookupTable;
class vtkOpenGLPolyDataMapper;
class vtkPolyData;
class vtkPropAssembly;

namespace Orvek
{
  namespace Fiber
  {
    class FiberMapperData;
  }
}

namespace mitk
{
  class FiberBundle;

  // Draws a managed fiber node in 3D: the segments of its visible-fiber index list as lit
  // lines, or tubes ("shape.tuberadius") or ribbons ("shape.ribbonwidth") of its visible fibers,
  // in the bundle's per-point colours, clipped by "3DClipping".
  class MitkFiberMapper3D : public VtkMapper
  {
  public:
    mitkClassMacro(MitkFiberMapper3D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class LocalStorage3D : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage3D();
      ~LocalStorage3D() override;
      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkFiberMapper> m_Mapper;
      vtkSmartPointer<vtkPropAssembly> m_Assembly;
      itk::TimeStamp m_LastUpdateTime;
      itk::TimeStamp m_IndexUploadTime;
      // Draws tubes and ribbons, whose cells are the filter's own.
      vtkSmartPointer<vtkOpenGLPolyDataMapper> m_SurfaceMapper;
    };

    // The node's index data, shared with its entry (null: nothing is drawn).
    void SetFiberMapperData(std::shared_ptr<Orvek::Fiber::FiberMapperData> data) { m_Data = std::move(data); }
    Orvek::Fiber::FiberMapperData* GetFiberMapperData() const { return m_Data.get(); }
    // Every 3D renderer uploads the index list (or rebuilds its tubes or ribbons) at its next
    // generation step.
    void UpdateIndices() { m_IndicesTime.Modified(); }

    BaseData* GetInput();
    // Rebuilds what the renderer draws: lines of the index list, or tubes or ribbons of the
    // visible fibers; colours, line width and clipping plane.
    void InternalGenerateData(BaseRenderer* renderer);
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;
    void UpdateVtkTransform(BaseRenderer*) override {}
    void UpdateShaderParameter(BaseRenderer*) {}

    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    LocalStorage3D* FindLocalStorage(BaseRenderer* renderer) const { return m_LSH.FindLocalStorage(renderer); }

  protected:
    MitkFiberMapper3D();
    ~MitkFiberMapper3D() override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    // The bundle's points and colours with the visible fibers as lines (all of them for a
    // real-time bundle): what tubes and ribbons are built from.
    vtkSmartPointer<vtkPolyData> VisibleFibers() const;

    LocalStorageHandler<LocalStorage3D> m_LSH;
    std::shared_ptr<Orvek::Fiber::FiberMapperData> m_Data;
    itk::TimeStamp m_IndicesTime;
    vtkSmartPointer<vtkLookupTable> m_LookupTable;
    Orvek::Fiber::FiberShape3D m_Shape;
    vtkSmartPointer<vtkPolyData> m_PolyData;
    FiberBundle* m_FiberBundle = nullptr;
  };
}
