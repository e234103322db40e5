#pragma once

#include <itkObject.h>
#include <mitkAnatomicalPlanes.h>
#include <mitkCommon.h>
#include <mitkPlaneGeometry.h>
#include <mitkTimeGeometry.h>

namespace mitk
{
  class BaseRenderer;

  // Cuts the world geometry of a renderer into parallel slices for one view direction and
  // keeps the current slice. Axial slices are perpendicular to the world axis z, sagittal to
  // x and coronal to y; the slices follow the axes of the input geometry that lie closest to
  // those. Slice k lies at the centre of the k-th voxel layer (for image geometries the voxel
  // centres). The current plane geometry is one object updated in place.
  class SliceNavigationController : public itk::Object
  {
  public:
    mitkClassMacroItkParent(SliceNavigationController, itk::Object);
    itkFactorylessNewMacro(Self);

    void SetInputWorldTimeGeometry(const TimeGeometry* geometry);
    const TimeGeometry* GetInputWorldTimeGeometry() const { return m_InputWorldTimeGeometry; }

    void SetViewDirection(AnatomicalPlane direction);
    AnatomicalPlane GetViewDirection() const { return m_ViewDirection; }

    void SetRenderer(BaseRenderer* renderer) { m_Renderer = renderer; }
    BaseRenderer* GetRenderer() const { return m_Renderer; }

    // Rebuilds the slices from the input geometry and the view direction and selects the
    // middle slice.
    void Update();

    unsigned int GetNumberOfSlices() const { return m_NumberOfSlices; }
    unsigned int GetSliceIndex() const { return m_SliceIndex; }
    // Clamped to the valid range.
    void SetSliceIndex(unsigned int index);

    // Selects the slice that contains the point; points beyond the first or last slice
    // leave the selection unchanged.
    void SelectSliceByPoint(const Point3D& point);

    // Null until an input geometry was given and Update ran.
    const PlaneGeometry* GetCurrentPlaneGeometry() const;
    PlaneGeometry* GetCurrentPlaneGeometry();
    // The input geometry of the renderer's current time step (null without input).
    const BaseGeometry* GetCurrentGeometry3D() const;

    // Stamp that moves whenever the current plane changes (slice, direction or input).
    itk::ModifiedTimeType GetPlaneChangeTime() const { return m_PlaneChangeTime.GetMTime(); }

  protected:
    SliceNavigationController();
    ~SliceNavigationController() override = default;

  private:
    void ComputeLayout();
    void UpdatePlane();
    unsigned int CurrentTimeStep() const;

    TimeGeometry::ConstPointer m_InputWorldTimeGeometry;
    AnatomicalPlane m_ViewDirection = AnatomicalPlane::Axial;
    BaseRenderer* m_Renderer = nullptr;

    PlaneGeometry::Pointer m_CurrentPlane;
    bool m_HasPlane = false;
    unsigned int m_NumberOfSlices = 0;
    unsigned int m_SliceIndex = 0;
    itk::TimeStamp m_PlaneChangeTime;

    // Layout of the slices in the index space of the input geometry.
    int m_RightAxis = 0, m_DownAxis = 1, m_NormalAxis = 2;
    bool m_RightFlipped = false, m_DownFlipped = false;
  };
}
