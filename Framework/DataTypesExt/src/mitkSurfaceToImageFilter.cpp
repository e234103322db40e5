/*
 * Rasterises a surface onto the voxel grid of a reference image. The result is either a 0/1
 * unsigned-char mask or a copy of the reference's voxels in which everything outside the surface
 * is replaced by the background value. SetImage and SetInput store the two inputs and mark the
 * filter modified only when the pointer actually changes. Update does all the work, so it must
 * come after both are set. It carries the surface's points into the reference's scaled index
 * frame, builds a VTK stencil there, turns the stencil into the chosen output with a VTK filter,
 * and copies the resulting scalars into a new image that carries the reference's geometry.
 */
#include "mitkSurfaceToImageFilter.h"

#include "mitkException.h"

#include <vtkImageData.h>
#include <vtkImageStencil.h>
#include <vtkImageStencilData.h>
#include <vtkImageStencilToImage.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataToImageStencil.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cstring>

namespace mitk
{
  // m_Output starts as an empty image, so the output pointer is not null before the first
  // successful Update.
  SurfaceToImageFilter::SurfaceToImageFilter() : m_Output(Image::New()) {}

  SurfaceToImageFilter::~SurfaceToImageFilter() = default;

  void SurfaceToImageFilter::SetImage(const Image* image)
  {
    // Setting the same pointer again leaves the modification time unchanged.
    if (m_Image.GetPointer() == image)
      return;
    m_Image = image;
    Modified();
  }

  void SurfaceToImageFilter::SetInput(const Surface* surface)
  {
    if (m_Input.GetPointer() == surface)
      return;
    m_Input = surface;
    Modified();
  }

  void SurfaceToImageFilter::Update()
  {
    // Each check throws an mitk exception; an initialised image whose buffer is missing is refused
    // as well as a null or uninitialised one.
    if (!m_Image || !m_Image->IsInitialized() || !m_Image->GetData())
      mitkThrow() << "SurfaceToImageFilter: no reference image";
    if (!m_Input)
      mitkThrow() << "SurfaceToImageFilter: no input surface";
    const BaseGeometry* reference = m_Image->GetGeometry(0);
    const BaseGeometry* placement = m_Input->GetGeometry(0);
    if (!reference || !placement)
      mitkThrow() << "SurfaceToImageFilter: missing geometry";

    const unsigned int* dims = m_Image->GetDimensions();
    // Binary output is unsigned char whatever the reference's pixel type; otherwise the output
    // takes the reference's type so the masked voxels can be copied byte for byte.
    const PixelType type = m_MakeOutputBinary ? MakeScalarPixelType<unsigned char>() : m_Image->GetPixelType();
    auto output = Image::New();
    // Only the first three dimensions are taken, so the output is a single 3-D volume.
    const unsigned int outputDims[3] = {dims[0], dims[1], dims[2]};
    output->Initialize(type, 3, outputDims);
    output->SetClonedGeometry(reference);

    // Surface index -> world -> reference index scaled by the reference spacing, the frame of
    // the reference's VTK view (voxel centres at index * spacing).
    const Vector3D spacing = reference->GetSpacing();
    auto toReference = vtkSmartPointer<vtkMatrix4x4>::New();
    vtkMatrix4x4::Invert(reference->GetVtkMatrix(), toReference);
    // Scaling every row, translation column included, turns a reference index into index times
    // spacing. For example, with spacing (2,1,1) a world point at reference index (3,0,0) becomes
    // (6,0,0), which the stencil (origin 0, spacing 2) puts in voxel 3.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        toReference->SetElement(r, c, toReference->GetElement(r, c) * spacing[r]);
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    // The product applies right to left: first the surface's own index-to-world matrix, then world
    // into the scaled reference frame.
    vtkMatrix4x4::Multiply4x4(toReference, placement->GetVtkMatrix(), matrix);
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);

    // The extent spans every voxel index of the reference, so the stencil and the output have the
    // same voxel count.
    const int extent[6] = {0, static_cast<int>(dims[0]) - 1, 0, static_cast<int>(dims[1]) - 1,
                           0, static_cast<int>(dims[2]) - 1};
    vtkSmartPointer<vtkImageStencilData> inside;
    vtkPolyData* polydata = m_Input->GetVtkPolyData(0);
    // A null polydata or one without points takes the empty-stencil branch instead of running the
    // VTK pipeline.
    if (polydata && polydata->GetNumberOfPoints() > 0)
    {
      auto toGrid = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
      toGrid->SetInputData(polydata);
      toGrid->SetTransform(transform);
      auto stencil = vtkSmartPointer<vtkPolyDataToImageStencil>::New();
      stencil->SetInputConnection(toGrid->GetOutputPort());
      stencil->SetOutputOrigin(0, 0, 0);
      stencil->SetOutputSpacing(spacing[0], spacing[1], spacing[2]);
      stencil->SetOutputWholeExtent(const_cast<int*>(extent));
      stencil->SetTolerance(m_Tolerance);
      stencil->Update();
      inside = stencil->GetOutput();
    }
    else
    {
      // Nothing to rasterise: an empty stencil.
      inside = vtkSmartPointer<vtkImageStencilData>::New();
      inside->SetExtent(const_cast<int*>(extent));
      inside->SetSpacing(spacing[0], spacing[1], spacing[2]);
      // No extents are added after allocation, so every voxel counts as outside.
      inside->AllocateExtents();
    }

    vtkImageData* result = nullptr;
    vtkSmartPointer<vtkImageStencilToImage> binary;
    vtkSmartPointer<vtkImageStencil> masked;
    // The filters are held by smart pointers outside the branches so that the raw result pointer
    // stays valid until the memcpy below.
    if (m_MakeOutputBinary)
    {
      binary = vtkSmartPointer<vtkImageStencilToImage>::New();
      binary->SetInputData(inside);
      binary->SetInsideValue(1);
      binary->SetOutsideValue(0);
      binary->SetOutputScalarTypeToUnsignedChar();
      binary->Update();
      result = binary->GetOutput();
    }
    else
    {
      masked = vtkSmartPointer<vtkImageStencil>::New();
      masked->SetInputData(m_Image->GetVtkImageData(0));
      masked->SetStencilData(inside);
      // With the stencil not reversed, reference voxels inside the surface are kept and those
      // outside get the background value.
      masked->ReverseStencilOff();
      masked->SetBackgroundValue(m_BackgroundValue);
      masked->Update();
      result = masked->GetOutput();
    }

    vtkDataArray* scalars = result ? result->GetPointData()->GetScalars() : nullptr;
    const std::size_t bytes = output->GetBufferSizeInBytes();
    // Missing scalars, or a scalar buffer whose byte size differs from the output buffer, throws
    // instead of copying.
    if (!scalars || static_cast<std::size_t>(scalars->GetNumberOfValues()) * scalars->GetDataTypeSize() != bytes)
      mitkThrow() << "SurfaceToImageFilter: rasterisation failed";
    std::memcpy(output->GetData(), scalars->GetVoidPointer(0), bytes);
    output->Modified();
    // m_Output is replaced only at the end, so any throw above leaves the previous output in
    // place.
    m_Output = output;
  }
}
