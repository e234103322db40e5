#pragma once

#include <mitkLocalStorageHandler.h>
#include <mitkVtkMapper.h>

#include <itkTimeStamp.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkActor;
class vtkLookupTable;
class vtkOpenGLPolyDataMapper;
class vtkPolyData;
class vtkShaderCallback;

namespace mitk
{
  class FiberBundle;

  // Draws a fiber bundle in a slice view: only the fragments within "Fiber2DSliceThickness" of
  // the displayed plane, optionally fading towards the slab's borders ("Fiber2DfadeEFX"), in
  // the bundle's per-point colours. Only the fibers that reach the slab are uploaded; the slab
  // test itself runs in the fragment shader.
  class FiberBundleMapper2D : public VtkMapper
  {
  public:
    mitkClassMacro(FiberBundleMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class FBXLocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      FBXLocalStorage();
      ~FBXLocalStorage() override;
      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkOpenGLPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkShaderCallback> m_ShaderCallback;
      itk::TimeStamp m_LastUpdateTime;
      // The fibers that reach the slab, drawn instead of the whole bundle, and what they were
      // selected from.
      vtkSmartPointer<vtkPolyData> m_SlabFibers;
      vtkMTimeType m_SourceTime = 0;
      float m_SlabThickness = 0;
    };

    // The node's data as a fiber bundle, null when it is not one.
    FiberBundle* GetInput();
    void Update(BaseRenderer* renderer) override;
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;
    void UpdateVtkTransform(BaseRenderer*) override {}
    void UpdateShaderParameter(BaseRenderer*) {}

    // "Fiber2DSliceThickness" 1.0, "Fiber2DfadeEFX" true, "color" white.
    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    // The storage of the renderer, null before its first use (for tests and diagnostics).
    FBXLocalStorage* FindLocalStorage(BaseRenderer* renderer) const { return m_LSH.FindLocalStorage(renderer); }

  protected:
    FiberBundleMapper2D();
    ~FiberBundleMapper2D() override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    LocalStorageHandler<FBXLocalStorage> m_LSH;
    vtkSmartPointer<vtkLookupTable> m_LookupTable;
    int m_LineWidth = 1;
  };
}
