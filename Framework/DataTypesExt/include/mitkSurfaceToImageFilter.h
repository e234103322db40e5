#pragma once

#include "mitkImage.h"
#include "mitkSurface.h"

namespace mitk
{
  // Rasterises the inside of a closed surface on the grid of a reference image (its time
  // step 0). The surface is placed by its own geometry, so an object rasterises where it is
  // drawn. A voxel is inside when its centre is. The output is a 3-D image with the
  // reference's geometry:
  //  - binary: unsigned char, 1 inside and 0 outside;
  //  - otherwise: the reference's pixel type, the reference's values inside and the
  //    background value outside.
  class SurfaceToImageFilter : public itk::Object
  {
  public:
    mitkClassMacroItkParent(SurfaceToImageFilter, itk::Object);
    itkFactorylessNewMacro(Self);

    // The reference image: grid, geometry and (for non-binary output) values.
    void SetImage(const Image* image);
    const Image* GetImage() const { return m_Image; }
    void SetInput(const Surface* surface);
    const Surface* GetInput() const { return m_Input; }
    // The result of the last update (an uninitialized image before the first).
    Image* GetOutput() { return m_Output; }
    // Builds the output; throws mitk::Exception without a usable image or surface.
    void Update();

    itkSetMacro(BackgroundValue, double);
    itkGetConstMacro(BackgroundValue, double);
    itkSetMacro(MakeOutputBinary, bool);
    itkGetConstMacro(MakeOutputBinary, bool);
    itkBooleanMacro(MakeOutputBinary);
    // Tolerance of the inside test, as a fraction of a voxel (default 0.001): voxels whose
    // centres lie outside the surface by less than that along x or y count as inside.
    itkSetMacro(Tolerance, double);
    itkGetConstMacro(Tolerance, double);

  protected:
    SurfaceToImageFilter();
    ~SurfaceToImageFilter() override;

  private:
    Image::ConstPointer m_Image;
    Surface::ConstPointer m_Input;
    Image::Pointer m_Output;
    double m_BackgroundValue = 0;
    bool m_MakeOutputBinary = false;
    double m_Tolerance = 1e-3;
  };
}
