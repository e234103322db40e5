#pragma once

#include <mitkFiberBundle.h>
#include <mitkProgressBar.h>

#include <itkImage.h>
#include <itkImageSource.h>

#include <cstdint>
#include <vector>

namespace mitk
{
  class FilteredFiberBundle;
}

namespace Orvek::Fiber
{
  class LinearResampleBatches;
}

namespace itk
{
  // Maps the points of a fiber bundle onto a voxel grid: each voxel counts the points inside it
  // (density), or becomes 1 when any point falls into it (binary). The grid is a reference
  // image's (use image geometry) or the bundle's own. The fibers are first resampled to a tenth
  // of the smallest spacing, so that every voxel a fiber passes through gets a point; by default
  // the bundle given is left untouched (the new points are made a batch of fibers at a time and
  // mapped at once, never stored all together). Optionally each point is spread over its eight
  // neighbours by trilinear weights, the result divided by its maximum, or inverted.
  //
  // Instead of a bundle, the filter may map the fibers that bundles show, as a bundle merged of
  // them would map (see SetShownFibers): only a batch of fibers at a time is ever copied.
  //
  // Points outside the grid are skipped and counted: one warning per run gives their number.
  //
  // Compiled for Image<unsigned char, 3> (binary maps; counts saturate at 255) and
  // Image<float, 3> (density maps). Errors reach the caller as itk::ExceptionObject (a grid that
  // cannot be allocated, a bundle whose fibers cannot be resampled at that distance).
  template <class TOutputImage>
  class TractDensityImageFilter : public ImageSource<TOutputImage>
  {
  public:
    using Self = TractDensityImageFilter;
    using Superclass = ImageSource<TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using OutputImageType = TOutputImage;
    using OutputImagePointer = typename OutputImageType::Pointer;
    using OutPixelType = typename OutputImageType::PixelType;
    using IndexType = typename OutputImageType::IndexType;
    using SizeType = typename OutputImageType::SizeType;

    static Pointer New();
    LightObject::Pointer CreateAnother() const override;
    const char* GetNameOfClass() const override { return "TractDensityImageFilter"; }

    itkSetMacro(UpsamplingFactor, float);
    itkGetConstMacro(UpsamplingFactor, float);
    itkSetMacro(InvertImage, bool);
    itkGetConstMacro(InvertImage, bool);
    itkSetMacro(BinaryOutput, bool);
    itkGetConstMacro(BinaryOutput, bool);
    itkSetMacro(OutputAbsoluteValues, bool);
    itkGetConstMacro(OutputAbsoluteValues, bool);
    itkSetMacro(UseImageGeometry, bool);
    itkGetConstMacro(UseImageGeometry, bool);
    virtual void SetFiberBundle(mitk::FiberBundle::Pointer bundle);
    // Maps the fibers the bundles show instead of a bundle: the map of the bundle that
    // FilteredFiberBundle::MergeShownFibers would make of them, resampled along a spline at
    // splineDistance millimetres first when that is above 0 (ResampleSpline), which is never
    // made. Needs the image geometry (SetInputImage, SetUseImageGeometry) and resampling; the
    // bundles must outlive the update and not change meanwhile.
    void SetShownFibers(const std::vector<const mitk::FilteredFiberBundle*>& bundles, float splineDistance);
    virtual void SetInputImage(OutputImagePointer image);
    itkSetMacro(UseTrilinearInterpolation, bool);
    itkSetMacro(DoFiberResampling, bool);
    itkSetMacro(WorkOnFiberCopy, bool);
    itkGetConstMacro(MaxDensity, OutPixelType);
    itkGetConstMacro(NumCoveredVoxels, unsigned int);
    // Points of the fibers mapped, before any resampling.
    itkGetConstMacro(NumSourcePoints, std::uint64_t);

    // Place of a voxel in a buffer of the given sizes, x + w (y + h z), in 64 bits: grids may
    // hold more than 2^31 voxels.
    static std::uint64_t VoxelOffset(const IndexType& index, const SizeType& size)
    {
      return static_cast<std::uint64_t>(index[0]) +
             static_cast<std::uint64_t>(size[0]) *
               (static_cast<std::uint64_t>(index[1]) + static_cast<std::uint64_t>(size[1]) * static_cast<std::uint64_t>(index[2]));
    }

  protected:
    TractDensityImageFilter() = default;
    ~TractDensityImageFilter() override;

    void GenerateData() override;

  private:
    // Spacing, origin, direction and size of the output.
    void SetOutputGrid(OutputImageType* output) const;
    // Maps fibers [0, numFibers), as the batches walk them when given, else as `fibers` holds
    // them, and counts the covered voxels; a step per hundredth of the fibers.
    void MapFibers(OutputImageType* output, const Orvek::Fiber::LinearResampleBatches* batches, vtkPolyData* fibers,
                   vtkIdType numFibers, mitk::ProgressBar::Steps& steps);
    void FinishValues(OutputImageType* output);

    OutputImagePointer m_InputImage;
    mitk::FiberBundle::Pointer m_FiberBundle;
    std::vector<const mitk::FilteredFiberBundle*> m_ShownBundles;
    float m_SplineDistance = 0;
    bool m_MapShownFibers = false;
    float m_UpsamplingFactor = 1.0f;
    bool m_InvertImage = false;
    bool m_BinaryOutput = false;
    bool m_UseImageGeometry = false;
    bool m_OutputAbsoluteValues = false;
    bool m_UseTrilinearInterpolation = false;
    bool m_DoFiberResampling = true;
    bool m_WorkOnFiberCopy = true;
    OutPixelType m_MaxDensity = 0;
    unsigned int m_NumCoveredVoxels = 0;
    std::uint64_t m_NumSourcePoints = 0;
  };

  extern template class TractDensityImageFilter<Image<unsigned char, 3>>;
  extern template class TractDensityImageFilter<Image<float, 3>>;
} // namespace itk
