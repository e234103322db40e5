/*
 * Builds MITK test objects from VTK data. MakeImage fills a one-component unsigned char
 * vtkImageData voxel by voxel from a callback and wraps it in an mitk::Image. MakeBox turns the
 * output of a vtkCubeSource into an mitk::Surface. The two functions are independent, and each
 * returns a newly made object.
 */
#pragma once

// Test data built through VTK.

#include <mitkTestingData.h>

#include <mitkImage.h>
#include <mitkSurface.h>

#include <vtkCubeSource.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <functional>

namespace mitk::test
{
  // An unsigned char image of the given size, spacing and origin; voxel values from the function.
  inline Image::Pointer MakeImage(const int size[3], const double spacing[3], const double origin[3],
                                  const std::function<unsigned char(int, int, int)>& value)
  {
    auto data = vtkSmartPointer<vtkImageData>::New();
    data->SetDimensions(size[0], size[1], size[2]);
    data->SetSpacing(spacing[0], spacing[1], spacing[2]);
    data->SetOrigin(origin[0], origin[1], origin[2]);
    // AllocateScalars sizes the buffer from the dimensions set above, so it must come after
    // SetDimensions. GetScalarPointer then addresses that buffer, and x varies fastest.
    data->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    for (int z = 0; z < size[2]; ++z)
      for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x)
          *static_cast<unsigned char*>(data->GetScalarPointer(x, y, z)) = value(x, y, z);
    auto image = Image::New();
    image->Initialize(data);
    return image;
  }

  // A closed box surface spanning the bounds.
  inline Surface::Pointer MakeBox(double x0, double x1, double y0, double y1, double z0, double z1)
  {
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(x0, x1, y0, y1, z0, z1);
    cube->Update();
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    // DeepCopy detaches the polydata from the cube source's pipeline, so the surface owns its own
    // points and cells.
    polyData->DeepCopy(cube->GetOutput());
    auto surface = Surface::New();
    surface->SetVtkPolyData(polyData);
    return surface;
  }
}
