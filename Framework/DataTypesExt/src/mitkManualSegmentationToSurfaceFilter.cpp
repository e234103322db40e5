/*
 * Extracts a world-space iso-surface from each time step of a segmentation image. Update first
 * checks the input and settings, then builds for each time step a VTK chain: float cast, optional
 * resampling, median and Gaussian filters, a pad of background, flying-edges contouring, optional
 * decimation and smoothing, and a transform to world. The result replaces the output only after
 * every time step is done, so a throw leaves the previous output.
 */
#include "mitkManualSegmentationToSurfaceFilter.h"

#include "mitkException.h"
#include "mitkGeometry3D.h"

#include <vtkDecimatePro.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageCast.h>
#include <vtkImageConstantPad.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkImageMedian3D.h>
#include <vtkImageResample.h>
#include <vtkInformation.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

namespace mitk
{
  ManualSegmentationToSurfaceFilter::ManualSegmentationToSurfaceFilter() : m_Output(Surface::New())
  {
    // Spacing used if interpolation is turned on with the bool setter alone.
    m_InterpolationSpacing.Fill(1.0);
  }

  ManualSegmentationToSurfaceFilter::~ManualSegmentationToSurfaceFilter() = default;

  void ManualSegmentationToSurfaceFilter::SetInput(const Image* image)
  {
    // Setting the same image again does not mark the filter as modified.
    if (m_Input.GetPointer() == image)
      return;
    m_Input = image;
    Modified();
  }

  void ManualSegmentationToSurfaceFilter::SetInterpolation(ScalarType x, ScalarType y, ScalarType z)
  {
    m_InterpolationSpacing[0] = x;
    m_InterpolationSpacing[1] = y;
    m_InterpolationSpacing[2] = z;
    m_Interpolation = true;
    Modified();
  }

  void ManualSegmentationToSurfaceFilter::Update()
  {
    if (!m_Input || !m_Input->IsInitialized() || !m_Input->GetData())
      mitkThrow() << "ManualSegmentationToSurfaceFilter: no input image";
    if (m_Input->GetPixelType().GetNumberOfComponents() != 1)
      mitkThrow() << "ManualSegmentationToSurfaceFilter: cannot extract a surface from "
                  << m_Input->GetPixelType().GetTypeAsString() << " pixels";
    // Bad spacing is caught before any work is done.
    if (m_Interpolation)
      for (unsigned int i = 0; i < 3; ++i)
        if (!(m_InterpolationSpacing[i] > 0))
          mitkThrow() << "ManualSegmentationToSurfaceFilter: interpolation spacing must be positive";

    const unsigned int timeSteps = m_Input->GetTimeGeometry()->CountTimeSteps();
    auto output = Surface::New();
    // One output time step per input time step; a skipped step stays empty.
    output->Expand(timeSteps);
    // The identity geometry, since the points themselves are in world coordinates.
    output->SetGeometry(Geometry3D::New());

    for (unsigned int t = 0; t < timeSteps; ++t)
    {
      const BaseGeometry* geometry = m_Input->GetGeometry(t);
      vtkImageData* image = m_Input->GetVtkImageData(static_cast<int>(t));
      if (!geometry || !image)
        continue;

      // The VTK view is in index coordinates scaled by the spacing.
      auto cast = vtkSmartPointer<vtkImageCast>::New();
      cast->SetInputData(image);
      // Float pixels keep the fractional values of interpolation and smoothing, which place the
      // surface between voxels.
      cast->SetOutputScalarTypeToFloat();
      vtkAlgorithm* last = cast;

      const Vector3D spacing = geometry->GetSpacing();
      vtkSmartPointer<vtkImageResample> resample;
      // Resampling is skipped when the image already has the requested spacing.
      if (m_Interpolation && !Equal(spacing, m_InterpolationSpacing, eps))
      {
        resample = vtkSmartPointer<vtkImageResample>::New();
        resample->SetInputConnection(last->GetOutputPort());
        resample->SetDimensionality(3);
        for (int i = 0; i < 3; ++i)
          resample->SetAxisOutputSpacing(i, m_InterpolationSpacing[i]);
        resample->SetInterpolationModeToLinear();
        last = resample;
      }
      vtkSmartPointer<vtkImageMedian3D> median;
      if (m_MedianFilter3D)
      {
        median = vtkSmartPointer<vtkImageMedian3D>::New();
        median->SetInputConnection(last->GetOutputPort());
        median->SetKernelSize(3, 3, 3);
        last = median;
      }
      vtkSmartPointer<vtkImageGaussianSmooth> gaussian;
      if (m_UseGaussianImageSmooth)
      {
        gaussian = vtkSmartPointer<vtkImageGaussianSmooth>::New();
        gaussian->SetInputConnection(last->GetOutputPort());
        gaussian->SetDimensionality(3);
        gaussian->SetStandardDeviations(1.0, 1.0, 1.0);
        gaussian->SetRadiusFactors(2.0, 2.0, 2.0);
        last = gaussian;
      }

      // One background voxel around the volume closes surfaces that reach the border.
      last->UpdateInformation();
      int extent[6];
      last->GetOutputInformation(0)->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent);
      auto pad = vtkSmartPointer<vtkImageConstantPad>::New();
      pad->SetInputConnection(last->GetOutputPort());
      pad->SetOutputWholeExtent(extent[0] - 1, extent[1] + 1, extent[2] - 1, extent[3] + 1, extent[4] - 1,
                                extent[5] + 1);
      // The pad value must lie below the threshold: with threshold 0.5 it is 0, with threshold -2
      // it is -3.
      pad->SetConstant(m_Threshold > 0 ? 0.0 : m_Threshold - 1.0);

      auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
      contour->SetInputConnection(pad->GetOutputPort());
      // Only contour 0 is set, so a single surface is produced.
      contour->SetValue(0, m_Threshold);
      contour->ComputeNormalsOn();
      contour->ComputeGradientsOff();
      contour->ComputeScalarsOff();
      last = contour;

      vtkSmartPointer<vtkDecimatePro> decimate;
      if (m_Decimate)
      {
        decimate = vtkSmartPointer<vtkDecimatePro>::New();
        decimate->SetInputConnection(last->GetOutputPort());
        // Asks for half of the triangles to be removed.
        decimate->SetTargetReduction(0.5);
        decimate->PreserveTopologyOn();
        last = decimate;
      }
      vtkSmartPointer<vtkWindowedSincPolyDataFilter> smooth;
      if (m_Smooth)
      {
        smooth = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
        smooth->SetInputConnection(last->GetOutputPort());
        smooth->SetNumberOfIterations(15);
        smooth->SetPassBand(0.1);
        // Normalized coordinates make the pass band independent of the surface's size.
        smooth->NormalizeCoordinatesOn();
        smooth->BoundarySmoothingOff();
        smooth->FeatureEdgeSmoothingOff();
        last = smooth;
      }

      // Scaled index coordinates to world: the geometry's matrix without its spacing.
      auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
      matrix->DeepCopy(geometry->GetVtkMatrix());
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          matrix->SetElement(r, c, matrix->GetElement(r, c) / spacing[c]);
      auto transform = vtkSmartPointer<vtkTransform>::New();
      transform->SetMatrix(matrix);
      auto toWorld = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
      toWorld->SetInputConnection(last->GetOutputPort());
      toWorld->SetTransform(transform);
      // Runs the whole chain for this time step.
      toWorld->Update();

      auto polydata = vtkSmartPointer<vtkPolyData>::New();
      // The shallow copy detaches the result from the pipeline, whose filters are released at the
      // end of the step.
      polydata->ShallowCopy(toWorld->GetOutput());
      output->SetVtkPolyData(polydata, t);
    }
    m_Output = output;
  }
}
