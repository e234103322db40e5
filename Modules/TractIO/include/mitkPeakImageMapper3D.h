#pragma once

#include <mitkLocalStorageHandler.h>
#include <mitkVtkMapper.h>

#include <itkTimeStamp.h>
#include <vtkSmartPointer.h>

class vtkActor;
class vtkLookupTable;
class vtkOpenGLPolyDataMapper;
class vtkPropAssembly;

namespace mitk
{
  class PeakImage;

  // Draws the peak segments of a peaks image in 3D when "Enable3DPeaks" is on, within half its
  // smallest spacing of the "3DClipping" plane when that has a normal.
  class PeakImageMapper3D : public VtkMapper
  {
  public:
    mitkClassMacro(PeakImageMapper3D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;
      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkOpenGLPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkPropAssembly> m_Assembly;
      itk::TimeStamp m_LastUpdateTime;
    };

    // The node's data as a peaks image, null when it is not one.
    PeakImage* GetInput();
    // Regenerates on every update of a visible node.
    void Update(BaseRenderer* renderer) override;
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;
    void UpdateVtkTransform(BaseRenderer*) override {}

    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    LocalStorage* FindLocalStorage(BaseRenderer* renderer) const { return m_LSH.FindLocalStorage(renderer); }

  protected:
    PeakImageMapper3D();
    ~PeakImageMapper3D() override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    LocalStorageHandler<LocalStorage> m_LSH;
    vtkSmartPointer<vtkLookupTable> m_LookupTable;
    bool m_BuildFailureLogged = false;
  };
}
