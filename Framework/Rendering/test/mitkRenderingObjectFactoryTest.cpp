/*
 * Tests that the core object factory gives new nodes their default mappers and properties. Each
 * data kind has an expected mapper class name in the 2D and 3D slots, compared through
 * `MapperName`. The second test checks that `SetDefaultProperties` adds image properties and keeps
 * a surface colour already set on the node.
 */
#include <mitkTestingVtkData.h>

#include <mitkBaseRenderer.h>
#include <mitkCoreObjectFactory.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkLevelWindowProperty.h>
#include <mitkPlaneGeometryData.h>
#include <mitkPlaneGeometryDataMapper2D.h>
#include <mitkPlaneGeometryDataMapper3D.h>
#include <mitkSurfaceVtkMapper2D.h>
#include <mitkSurfaceVtkMapper3D.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
  // Gives the class name of the mapper in `slot`, or `"none"` when the slot is empty, so every
  // case compares as a string.
  std::string MapperName(mitk::DataNode* node, mitk::MapperSlotId slot)
  {
    mitk::Mapper* mapper = node->GetMapper(slot);
    return mapper ? mapper->GetNameOfClass() : "none";
  }
}

TEST(RenderingObjectFactory, NodesGetTheFrameworksDefaultMappers)
{
  const int size[3] = {2, 2, 2};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  auto image = mitk::test::MakeNode(mitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 7; }), "i");
  auto surface = mitk::test::MakeNode(mitk::test::MakeBox(0, 1, 0, 1, 0, 1), "s");
  auto planeData = mitk::PlaneGeometryData::New();
  planeData->SetPlaneGeometry(mitk::PlaneGeometry::New());
  auto plane = mitk::test::MakeNode(planeData, "p");
  auto empty = mitk::DataNode::New();

  struct Case
  {
    mitk::DataNode* node;
    const char* slot2D;
    const char* slot3D;
  };
  // Images get a 2D mapper only, and a node with no data gets none in either slot.
  const Case cases[] = {
    {image, "ImageVtkMapper2D", "none"},
    {surface, "SurfaceVtkMapper2D", "SurfaceVtkMapper3D"},
    {plane, "PlaneGeometryDataMapper2D", "PlaneGeometryDataMapper3D"},
    {empty, "none", "none"},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(MapperName(c.node, mitk::BaseRenderer::Standard2D), c.slot2D);
    EXPECT_EQ(MapperName(c.node, mitk::BaseRenderer::Standard3D), c.slot3D);
    if (mitk::Mapper* mapper = c.node->GetMapper(mitk::BaseRenderer::Standard2D))
    {
      // A default mapper must point back to the node it was made for.
      EXPECT_EQ(mapper->GetDataNode(), c.node);
    }
  }
}

TEST(RenderingObjectFactory, DefaultPropertiesOfImagesAndSurfaces)
{
  const int size[3] = {2, 2, 2};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  auto image = mitk::test::MakeNode(
    mitk::test::MakeImage(size, spacing, origin, [](int x, int, int) { return x ? 100 : 20; }), "i");
  mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(image);
  EXPECT_NE(image->GetProperty("levelwindow"), nullptr);
  EXPECT_NE(image->GetProperty("reslice interpolation"), nullptr);
  bool binary = true;
  // The preset value `true` shows the call itself wrote `false`, not merely that the property
  // exists.
  EXPECT_TRUE(image->GetBoolProperty("binary", binary));
  EXPECT_FALSE(binary);

  auto surface = mitk::test::MakeNode(mitk::test::MakeBox(0, 1, 0, 1, 0, 1), "s");
  // Set before the defaults are applied, to check that defaults do not overwrite a colour already
  // on the node.
  surface->SetColor(0.2f, 0.3f, 0.4f);
  mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(surface);
  float rgb[3];
  surface->GetColor(rgb);
  EXPECT_FLOAT_EQ(rgb[0], 0.2f); // kept
  float lineWidth = 0;
  EXPECT_TRUE(surface->GetFloatProperty("line width", lineWidth));
}
