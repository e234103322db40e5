#pragma once

#include <mitkDataNode.h>
#include <mitkImage.h>
#include <mitkSurface.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QOpenGLWidget>

#include <vtkCubeSource.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <functional>

namespace qmitk::test
{
  inline mitk::Image::Pointer MakeImage(const int size[3], const double spacing[3], const double origin[3],
                                        const std::function<unsigned char(int, int, int)>& value)
  {
    auto data = vtkSmartPointer<vtkImageData>::New();
    data->SetDimensions(size[0], size[1], size[2]);
    data->SetSpacing(spacing[0], spacing[1], spacing[2]);
    data->SetOrigin(origin[0], origin[1], origin[2]);
    data->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    for (int z = 0; z < size[2]; ++z)
      for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x)
          *static_cast<unsigned char*>(data->GetScalarPointer(x, y, z)) = value(x, y, z);
    auto image = mitk::Image::New();
    image->Initialize(data);
    return image;
  }

  inline mitk::Surface::Pointer MakeBox(double x0, double x1, double y0, double y1, double z0, double z1)
  {
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(x0, x1, y0, y1, z0, z1);
    cube->Update();
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->DeepCopy(cube->GetOutput());
    auto surface = mitk::Surface::New();
    surface->SetVtkPolyData(polyData);
    return surface;
  }

  inline mitk::DataNode::Pointer MakeNode(mitk::BaseData* data, const char* name)
  {
    auto node = mitk::DataNode::New();
    node->SetData(data);
    node->SetName(name);
    return node;
  }

  // Shows the widget and returns what it draws now.
  inline QImage Grab(QOpenGLWidget* widget)
  {
    if (!widget->isVisible())
      widget->show();
    QApplication::processEvents();
    return widget->grabFramebuffer();
  }

  inline bool Near(QRgb pixel, int r, int g, int b, int tolerance = 2)
  {
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
  }
}
