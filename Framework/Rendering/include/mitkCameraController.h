#pragma once

#include <itkObject.h>
#include <mitkCommon.h>
#include <mitkNumericTypes.h>

namespace mitk
{
  class BaseRenderer;

  // Places the camera of one renderer. 2D renderers look perpendicular onto their current
  // plane with a parallel projection; 3D renderers look at the centre of their world geometry.
  class CameraController : public itk::Object
  {
  public:
    mitkClassMacroItkParent(CameraController, itk::Object);
    itkFactorylessNewMacro(Self);

    void SetRenderer(BaseRenderer* renderer) { m_Renderer = renderer; }
    BaseRenderer* GetRenderer() const { return m_Renderer; }

    // Shows the whole current plane (2D) or the whole world geometry (3D).
    void Fit();
    // 2D: keeps the zoom, aligns the view with the current plane (after a slice change).
    void AdjustCameraToPlane();

    // 2D: centres the view on a point given in millimetres of the current plane.
    void MoveCameraToPoint(const Point2D& planePointInMM);
    // Moves the view by a displacement in display pixels.
    void MoveBy(const Vector2D& displayDelta);
    // Zooms by the factor (greater than 1 zooms in) about the view centre.
    void Zoom(double factor);

    // 3D: looks at the scene from the patient's left, right, head, feet, front and back.
    void SetViewToSinister();
    void SetViewToDexter();
    void SetViewToCranial();
    void SetViewToCaudal();
    void SetViewToAnterior();
    void SetViewToPosterior();

  protected:
    CameraController() = default;
    ~CameraController() override = default;

  private:
    void SetStandardView(const Vector3D& fromFocalToCamera, const Vector3D& viewUp);

    BaseRenderer* m_Renderer = nullptr;
  };
}
