#pragma once
// Draws a managed fiber node in the slice views: the bundle's poly data stays on the graphics
// card, only the pieces of the node's visible fibers that reach the slab around the displayed
// plane are drawn, and the slice shaders keep the fragments within "Fiber2DSliceThickness" of
// that plane.

#include <FiberIndexKernels.h>
#include <FiberMapperSupport.h>
#include <mitkLocalStorageHandler.h>
#include <mitkVtkMapper.h>

#include <itkTimeStamp.h>
#include <vtkSmartPointer.h>

#include <memory>

class vtkActor;
class vtkFiberMapper;
class vtkLookupTable;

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

  class MitkFiberMapper2D : public VtkMapper
  {
  public:
    mitkClassMacro(MitkFiberMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class FBXLocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      FBXLocalStorage();
      ~FBXLocalStorage() override;
      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkFiberMapper> m_Mapper;
      itk::TimeStamp m_LastUpdateTime;  // last generation
      itk::TimeStamp m_IndexUploadTime; // last time this renderer took the index list
      // The pieces of the visible fibers that reach this renderer's slab, as strips, with the
      // pieces of every fiber shown since the slab was set; for fibers that strips cannot draw,
      // the visible segments that reach it.
      Orvek::Fiber::SlabStripCache m_SlabCache;
      Orvek::Fiber::FiberStrips m_SlabStrips;
      Orvek::Fiber::SegmentIndexList m_SlabIndices;
      float m_SlabThickness = 0;
      vtkMTimeType m_SlabSourceTime = 0; // modification time of the poly data
    };

    // The node's index data, shared with its entry (null: nothing is drawn).
    void SetFiberMapperData(std::shared_ptr<Orvek::Fiber::FiberMapperData> data) { m_FiberMapperData = std::move(data); }
    Orvek::Fiber::FiberMapperData* GetFiberMapperData() const { return m_FiberMapperData.get(); }
    // The index list changed: every renderer of the mapper uploads it once, at its next Update.
    void UpdateIndices() { m_IndicesTime.Modified(); }

    // The node's data as a fiber bundle, null when it is not one.
    FiberBundle* GetInput();
    void Update(BaseRenderer* renderer) override;
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;
    void UpdateVtkTransform(BaseRenderer*) override {}
    void UpdateShaderParameter(BaseRenderer*) {}

    // The framework mapper's defaults, then "Fiber2DSliceThickness" 1.0, "Fiber2DfadeEFX" true
    // and "color" white.
    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    // The storage of the renderer, null before its first use.
    FBXLocalStorage* FindLocalStorage(BaseRenderer* renderer) const { return m_LSH.FindLocalStorage(renderer); }

  protected:
    MitkFiberMapper2D();
    ~MitkFiberMapper2D() override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    // Whether the storage's slab segments are older than the poly data or the node's thickness.
    bool SlabIsStale(const FBXLocalStorage& storage, const DataNode& node, const FiberBundle& bundle) const;
    // Cuts the visible fibers to the renderer's slab and has the GL mapper draw the pieces; views
    // without a plane draw them whole. False for a real-time bundle, which draws its cells.
    bool CutToSlab(BaseRenderer* renderer, FBXLocalStorage& storage, const DataNode& node, FiberBundle& bundle);

    LocalStorageHandler<FBXLocalStorage> m_LSH;
    std::shared_ptr<Orvek::Fiber::FiberMapperData> m_FiberMapperData;
    itk::TimeStamp m_IndicesTime; // moved by UpdateIndices
    vtkSmartPointer<vtkLookupTable> m_LookupTable;
    int m_LineWidth = 1;
  };
}
