#pragma once

#include "mitkImage.h"
#include "mitkSurface.h"

namespace mitk
{
  // The iso-surface of a segmentation image at a threshold, in world coordinates (the
  // output's geometry is the identity). Every time step of the input gives one time step of
  // the output. The image is closed off by one background voxel on every side, so masks that
  // touch their border still give closed surfaces.
  //
  // Optional steps, all off by default: resampling to a given spacing (linear interpolation),
  // a 3x3x3 median filter and a Gaussian smoothing of the image, decimation and smoothing of
  // the surface. With all of them off the result is the plain iso-surface.
  class ManualSegmentationToSurfaceFilter : public itk::Object
  {
  public:
    mitkClassMacroItkParent(ManualSegmentationToSurfaceFilter, itk::Object);
    itkFactorylessNewMacro(Self);

    void SetInput(const Image* image);
    const Image* GetInput() const { return m_Input; }
    // The result of the last update (an empty surface before the first).
    Surface* GetOutput() { return m_Output; }
    // Builds the output; throws mitk::Exception without a usable input.
    void Update();

    // Iso-value (default 0.5).
    itkSetMacro(Threshold, ScalarType);
    itkGetConstMacro(Threshold, ScalarType);

    // Resamples the image to this spacing (in world units) before extraction; turns
    // interpolation on.
    void SetInterpolation(ScalarType x, ScalarType y, ScalarType z);
    itkSetMacro(Interpolation, bool);
    itkGetConstMacro(Interpolation, bool);
    itkBooleanMacro(Interpolation);

    itkSetMacro(MedianFilter3D, bool);
    itkGetConstMacro(MedianFilter3D, bool);
    itkBooleanMacro(MedianFilter3D);

    // Gaussian smoothing of the image, standard deviation one voxel.
    itkSetMacro(UseGaussianImageSmooth, bool);
    itkGetConstMacro(UseGaussianImageSmooth, bool);
    itkBooleanMacro(UseGaussianImageSmooth);

    // Windowed-sinc smoothing of the surface.
    itkSetMacro(Smooth, bool);
    itkGetConstMacro(Smooth, bool);
    itkBooleanMacro(Smooth);

    // Decimation of the surface to half its triangles, topology kept.
    itkSetMacro(Decimate, bool);
    itkGetConstMacro(Decimate, bool);
    itkBooleanMacro(Decimate);

  protected:
    ManualSegmentationToSurfaceFilter();
    ~ManualSegmentationToSurfaceFilter() override;

  private:
    Image::ConstPointer m_Input;
    Surface::Pointer m_Output;
    ScalarType m_Threshold = 0.5;
    bool m_Interpolation = false;
    Vector3D m_InterpolationSpacing;
    bool m_MedianFilter3D = false;
    bool m_UseGaussianImageSmooth = false;
    bool m_Smooth = false;
    bool m_Decimate = false;
  };
}
