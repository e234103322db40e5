/*
 * Renders a small four-volume image through the RGB mapper in a real Qt render window and checks
 * the colours of the grabbed framebuffer. Volume 0 holds 60*x, volume 1 holds 60*y and volume 2
 * holds a constant 200. The mapper is installed for 2D rendering, the node goes into a data
 * storage tied to the window's renderer, and the centre of each of the 4 x 4 cells is sampled.
 * main creates the QApplication only when tests actually run.
 */
#include "OrvekRGBMapper.h"

#include <QmitkRenderWindow.h>
#include <QmitkVtkOpenGLWidget.h>

#include <mitkDataStorage.h>
#include <mitkRenderingManager.h>

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
  // True when each channel of pixel differs from r, g and b by at most tolerance. The default of 2
  // allows small differences in the rendered colour.
  bool Near(QRgb pixel, int r, int g, int b, int tolerance = 2)
  {
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
  }
}

// The three volumes of a 4 x 4 x 3 x 3 image drawn as red, green and blue in an axial view.
TEST(OrvekRGBMapperPixels, VolumesShowAsRedGreenAndBlue)
{
  const unsigned int size[4] = {4, 4, 3, 3};
  auto source = mitk::Image::New();
  source->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 4, size);
  auto* voxels = static_cast<unsigned char*>(source->GetData());
  std::size_t i = 0;
  // Writes in x-fastest order (x, then y, z, t) through the linear buffer. For example, at t = 0
  // the voxel x = 3 gets 180, and at t = 1 the voxel y = 2 gets 120.
  for (unsigned int t = 0; t < 3; ++t)
    for (unsigned int z = 0; z < 3; ++z)
      for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 4; ++x)
          voxels[i++] = static_cast<unsigned char>(t == 0 ? 60 * x : t == 1 ? 60 * y : 200);

  auto node = mitk::DataNode::New();
  node->SetData(source);
  node->SetName("rgb");
  node->SetMapper(mitk::BaseRenderer::Standard2D, Orvek::Mapper::OrvekRGBMapper::New());
  mitk::ImageVtkMapper2D::SetDefaultProperties(node);

  auto storage = mitk::DataStorage::New();
  QmitkRenderWindow window(nullptr, "rgb.widget0");
  window.resize(200, 200);
  window.GetRenderer()->SetDataStorage(storage);
  storage->Add(node);
  // The sampling below assumes the views fit the image's geometry, so the 200-pixel window spans
  // the 4 voxels at 50 pixels per voxel.
  mitk::RenderingManager::GetInstance()->InitializeViews(source->GetTimeGeometry());

  window.show();
  QApplication::processEvents();
  const QImage shot = window.grabFramebuffer();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
    {
      // Samples the centre of cell (x, y). For x = 1, y = 2 that is pixel (75, 125), and the
      // expected colour is (60, 120, 200).
      const QRgb pixel = shot.pixel(x * 50 + 25, y * 50 + 25);
      EXPECT_TRUE(Near(pixel, 60 * x, 60 * y, 200))
        << x << "," << y << ": " << qRed(pixel) << " " << qGreen(pixel) << " " << qBlue(pixel);
    }
}

// Listing the tests must work without a display; running them needs one with OpenGL.
int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  // With the list flag, RUN_ALL_TESTS only prints test names, so no OpenGL preparation or
  // application object is needed.
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  // The application-wide OpenGL preparation runs before the QApplication object is constructed.
  QmitkVtkOpenGLWidget::PrepareApplication();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
