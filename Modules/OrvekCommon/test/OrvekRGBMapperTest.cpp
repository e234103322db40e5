/*
 * Tests how the RGB mapper turns a four-dimensional scalar image into a three-dimensional RGB
 * image whose three bytes per voxel come from time steps 0, 1 and 2. Make4D builds source images
 * from any value function, with a rotated and scaled geometry, and RGBAt reads one voxel's three
 * bytes from the result. The tests check the result's shape and placement, and its storage as the
 * node's "Tessor RGB Image" property. They also cover the byte conversion of each pixel type,
 * sources with too many or too few volumes, and the rebuild on every SetDataNode. Unsupported
 * dimensions and pixel types must throw the access exceptions.
 */
#include "OrvekRGBMapper.h"
#include "OrvekTestData.h"

#include <mitkImageAccessByItk.h>
#include <mitkLog.h>
#include <mitkSmartPointerProperty.h>

#include <itkImage.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

using OrvekTest::MakeNode;

namespace
{
  // A 4-D scalar image of type T, value(x, y, z, t) at each voxel, placed with a rotated and
  // scaled index-to-world transform on its first time step.
  template <typename T>
  mitk::Image::Pointer Make4D(std::array<unsigned int, 4> size, const std::function<T(int, int, int, int)>& value)
  {
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakeScalarPixelType<T>(), 4, size.data());
    T* buffer = static_cast<T*>(image->GetData());
    std::size_t i = 0;
    // Writes x-fastest through all time steps, so time step t starts at offset t * size[0] *
    // size[1] * size[2].
    for (unsigned int t = 0; t < size[3]; ++t)
      for (unsigned int z = 0; z < size[2]; ++z)
        for (unsigned int y = 0; y < size[1]; ++y)
          for (unsigned int x = 0; x < size[0]; ++x)
            buffer[i++] = value(x, y, z, t);

    auto transform = mitk::AffineTransform3D::New();
    mitk::AffineTransform3D::MatrixType m;
    // The matrix is zeroed first so that only the three entries set below are non-zero.
    m.Fill(0);
    m[0][1] = -2.0; // x index runs along world y, y index along -x, spacing (2, 1.5, 3)
    m[1][0] = 1.5;
    m[2][2] = 3.0;
    transform->SetMatrix(m);
    mitk::AffineTransform3D::OutputVectorType offset;
    // The offset is the world position of index (0, 0, 0), because world = matrix * index +
    // offset.
    offset[0] = 10;
    offset[1] = -20;
    offset[2] = 5.5;
    transform->SetOffset(offset);
    // Only the geometry of time step 0 gets the transform, and the placement checks compare
    // against that step.
    image->GetGeometry(0)->SetIndexToWorldTransform(transform);
    return image;
  }

  // Reads voxel (x, y, z) of an interleaved RGB byte buffer, three bytes per voxel in r, g, b
  // order.
  template <typename T>
  std::array<unsigned char, 3> RGBAt(const mitk::Image* rgb, unsigned int x, unsigned int y, unsigned int z)
  {
    const auto* pixels = static_cast<const unsigned char*>(rgb->GetData());
    // The casts keep the products in size_t. For example, (1, 2, 3) in a 64 x 64 image gives v = 1
    // + 64 * (2 + 64 * 3) = 12417, so the bytes read are 37251 to 37253.
    const std::size_t v = x + rgb->GetDimension(0) * (y + static_cast<std::size_t>(rgb->GetDimension(1)) * z);
    return {pixels[3 * v], pixels[3 * v + 1], pixels[3 * v + 2]};
  }

  using RGB = std::array<unsigned char, 3>;
}

TEST(OrvekRGBMapper, BuildsTheColourImageOfThreeVolumes)
{
  // The value wraps modulo 256 when cast to a byte. For example, (63, 63, 29) at t = 2 gives 63 +
  // 189 + 203 + 202 = 657, which is stored as 145; the expectation below wraps the same way.
  auto source = Make4D<unsigned char>({64, 64, 30, 3}, [](int x, int y, int z, int t) {
    return static_cast<unsigned char>(x + 3 * y + 7 * z + 101 * t);
  });
  auto node = MakeNode("rgb", source);
  auto mapper = Orvek::Mapper::OrvekRGBMapper::New();
  mapper->SetDataNode(node);

  // The build happens here, not in SetDataNode. An unsuitable source throws only from GetInput, as
  // UnsupportedSourcesThrowTheAccessError shows.
  const mitk::Image* rgb = mapper->GetInput();
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->GetDimension(), 3u);
  EXPECT_EQ(rgb->GetDimension(0), 64u);
  EXPECT_EQ(rgb->GetDimension(1), 64u);
  EXPECT_EQ(rgb->GetDimension(2), 30u);
  // The three volumes collapse into one time step of RGB pixels.
  EXPECT_EQ(rgb->GetTimeSteps(), 1u);
  EXPECT_EQ(rgb->GetPixelType(), mitk::MakePixelType<itk::RGBPixel<unsigned char>>());
  // The corner voxels check both ends of the index range. Red, green and blue are the values at t
  // = 0, 1 and 2, which differ by 101 before wrapping.
  for (auto [x, y, z] : {std::array<unsigned, 3>{1, 2, 3}, {0, 0, 0}, {63, 63, 29}, {40, 5, 17}})
    EXPECT_EQ(RGBAt<unsigned char>(rgb, x, y, z),
              (RGB{static_cast<unsigned char>(x + 3 * y + 7 * z), static_cast<unsigned char>(x + 3 * y + 7 * z + 101),
                   static_cast<unsigned char>(x + 3 * y + 7 * z + 202)}))
      << x << "," << y << "," << z;

  // Placed where the source lies.
  const auto* sourceTransform = source->GetGeometry(0)->GetIndexToWorldTransform();
  const auto* rgbTransform = rgb->GetGeometry(0)->GetIndexToWorldTransform();
  // Both the matrix and the offset are compared, so the rotation, the spacing and the origin all
  // carry over.
  EXPECT_EQ(rgbTransform->GetMatrix(), sourceTransform->GetMatrix());
  EXPECT_EQ(rgbTransform->GetOffset(), sourceTransform->GetOffset());

  // Stored on the node and kept for the next renders.
  auto* stored = dynamic_cast<mitk::SmartPointerProperty*>(node->GetProperty("Tessor RGB Image"));
  ASSERT_NE(stored, nullptr);
  // The property holds the very image GetInput returned, and a second GetInput returns the same
  // object without rebuilding.
  EXPECT_EQ(stored->GetSmartPointer().GetPointer(), rgb);
  EXPECT_EQ(mapper->GetInput(), rgb);
}

TEST(OrvekRGBMapper, ValuesBecomeBytesWithoutScaling)
{
  struct Case
  {
    const char* type;
    std::function<mitk::Image::Pointer()> make;
    RGB expected;
  };
  // Makes a factory for a 2 x 2 x 2 image whose three volumes hold the constants r, g and b; the
  // pixel type is the type of r.
  const auto make = [](auto r, auto g, auto b) {
    using T = decltype(r);
    return [=] { return Make4D<T>({2, 2, 2, 3}, [=](int, int, int, int t) { return t == 0 ? r : t == 1 ? g : b; }); };
  };
  // Each expectation is the value truncated toward zero and then reduced modulo 256, with no
  // clamping. For example, double 1000.25 becomes 1000 and then 232, -1.5 becomes -1 and then 255,
  // int 300 becomes 44, and short -256 becomes 0.
  const Case cases[] = {
    {"float", make(200.7f, -0.9f, 255.99f), {200, 0, 255}},
    {"double", make(-1.5, 256.0, 1000.25), {255, 0, 232}},
    {"int", make(300, -1, 65535), {44, 255, 255}},
    {"unsigned int", make(256u + 9u, 4294967295u, 0u), {9, 255, 0}},
    {"short", make(short(-256), short(511), short(0)), {0, 255, 0}},
    {"unsigned short", make((unsigned short)258, (unsigned short)65535, (unsigned short)128), {2, 255, 128}},
    {"char", make(char(-1), char(127), char(-128)), {255, 127, 128}},
    {"unsigned char", make((unsigned char)0, (unsigned char)17, (unsigned char)255), {0, 17, 255}},
  };
  for (const auto& k : cases)
  {
    auto node = MakeNode(k.type, k.make());
    auto mapper = Orvek::Mapper::OrvekRGBMapper::New();
    mapper->SetDataNode(node);
    const mitk::Image* rgb = mapper->GetInput();
    ASSERT_NE(rgb, nullptr) << k.type;
    // Any voxel would do here, since each volume holds one constant.
    EXPECT_EQ(RGBAt<unsigned char>(rgb, 1, 0, 1), k.expected) << k.type;
  }
}

TEST(OrvekRGBMapper, ExtraVolumesAreIgnoredMissingOnesGiveNoImage)
{
  // Value 10t + x over four volumes. Only t = 0 to 2 are used, so voxel x = 2 gives (2, 12, 22),
  // and the t = 3 value 32 is dropped.
  auto four = MakeNode("four", Make4D<short>({3, 2, 2, 4}, [](int x, int, int, int t) { return short(10 * t + x); }));
  auto mapper = Orvek::Mapper::OrvekRGBMapper::New();
  mapper->SetDataNode(four);
  const mitk::Image* rgb = mapper->GetInput();
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(RGBAt<short>(rgb, 2, 1, 1), (RGB{2, 12, 22}));

  // With one or two volumes there is no image and no stored property, and exactly one warning
  // names the node in quotes.
  for (unsigned int volumes : {1u, 2u})
  {
    auto few = MakeNode("few", Make4D<float>({3, 2, 2, volumes}, [](int, int, int, int) { return 1.0f; }));
    // The capture covers only this iteration, so each volume count is checked for its own single
    // warning.
    mitk::ScopedLogCapture log;
    mapper->SetDataNode(few);
    EXPECT_EQ(mapper->GetInput(), nullptr) << volumes;
    EXPECT_EQ(few->GetProperty("Tessor RGB Image"), nullptr);
    ASSERT_EQ(log.Lines(mitk::LogLevel::Warn).size(), 1u);
    EXPECT_NE(log.Lines(mitk::LogLevel::Warn)[0].find("\"few\""), std::string::npos) << log.Lines()[0];

    // Called directly, the builder gives nothing either.
    mitk::Image::Pointer out = mitk::Image::New();
    const auto* image = dynamic_cast<mitk::Image*>(few->GetData());
    // Calls the builder on the 4-D ITK image with out as its extra argument. Although out starts
    // as a fresh image, the builder resets it to null.
    AccessFixedDimensionByItk_n(image, Orvek::Mapper::ToRGBImage, 4, (out));
    EXPECT_EQ(out, nullptr);
  }

  // Nothing to show without an image.
  auto empty = MakeNode("empty");
  // A node without data, a node holding non-image data and a null node all give no input, and none
  // of them throws.
  mapper->SetDataNode(empty);
  EXPECT_EQ(mapper->GetInput(), nullptr);
  auto cuboid = MakeNode("cuboid", OrvekTest::Cuboid::New());
  mapper->SetDataNode(cuboid);
  EXPECT_EQ(mapper->GetInput(), nullptr);
  mapper->SetDataNode(nullptr);
  EXPECT_EQ(mapper->GetInput(), nullptr);
}

TEST(OrvekRGBMapper, SetDataNodeDropsTheCacheEvenForTheSameNode)
{
  auto source = Make4D<int>({2, 2, 1, 3}, [](int, int, int, int t) { return t; });
  auto node = MakeNode("n", source);
  auto mapper = Orvek::Mapper::OrvekRGBMapper::New();
  mapper->SetDataNode(node);
  mitk::Image::ConstPointer first = mapper->GetInput();
  // The modified time is recorded to show that assigning the same node again leaves it unchanged.
  const auto mtime = mapper->GetMTime();

  mapper->SetDataNode(node);
  EXPECT_EQ(mapper->GetMTime(), mtime); // the same node does not mark the mapper modified
  mitk::Image::ConstPointer second = mapper->GetInput();
  ASSERT_NE(second, nullptr);
  // The same node was assigned again, yet the image was rebuilt: a new object that also replaces
  // the one stored in the node property.
  EXPECT_NE(second, first);
  EXPECT_EQ(dynamic_cast<mitk::SmartPointerProperty*>(node->GetProperty("Tessor RGB Image"))->GetSmartPointer(),
            second.GetPointer());

  // Later voxel changes reach the view only with a new assignment.
  static_cast<int*>(source->GetData())[0] = 77;
  // Editing the source voxels does not touch the cached RGB image. GetInput still returns it, and
  // its red byte stays 0.
  EXPECT_EQ(mapper->GetInput(), second.GetPointer());
  EXPECT_EQ(RGBAt<int>(second, 0, 0, 0)[0], 0);
  mapper->SetDataNode(node);
  // The red byte of voxel (0, 0, 0) is the t = 0 value, which is 77 after the rebuild.
  EXPECT_EQ(RGBAt<int>(mapper->GetInput(), 0, 0, 0)[0], 77);

  // Another node marks the mapper modified.
  auto other = MakeNode("other", source);
  mapper->SetDataNode(other);
  EXPECT_GT(mapper->GetMTime(), mtime);
}

TEST(OrvekRGBMapper, UnsupportedSourcesThrowTheAccessError)
{
  auto mapper = Orvek::Mapper::OrvekRGBMapper::New();
  auto flat = mitk::Image::New();
  const unsigned int size3[3] = {4, 4, 4};
  flat->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, size3);
  auto node = MakeNode("flat", flat);
  mapper->SetDataNode(node);
  for (int attempt = 0; attempt < 2; ++attempt) // the next call tries again
  {
    try
    {
      mapper->GetInput();
      ADD_FAILURE() << "no exception";
    }
    catch (const mitk::AccessByItkException& e)
    {
      // The message comes from the dimension check of the ITK access macro: 3 is the source's
      // dimension and 4 is the only accepted one.
      EXPECT_STREQ(e.what(), "Dimension 3 is not in (4)");
    }
  }
  // A failed build stores no property on the node.
  EXPECT_EQ(node->GetProperty("Tessor RGB Image"), nullptr);

  // Changed into a suitable image afterwards: the next call builds it.
  node->SetData(Make4D<unsigned char>({2, 2, 2, 3}, [](int, int, int, int) { return 1; }));
  // No new SetDataNode was needed: the node's data was replaced, and the next GetInput built from
  // it because no image was cached after the failures.
  EXPECT_NE(mapper->GetInput(), nullptr);

  auto wide = mitk::Image::New();
  const unsigned int size4[4] = {2, 2, 2, 3};
  // long long is not one of the accepted pixel types; the expected text lists the accepted types
  // in the order the access macro checks them.
  wide->Initialize(mitk::MakeScalarPixelType<long long>(), 4, size4);
  auto wideNode = MakeNode("wide", wide);
  mapper->SetDataNode(wideNode);
  try
  {
    mapper->GetInput();
    ADD_FAILURE() << "no exception";
  }
  catch (const mitk::AccessByItkException& e)
  {
    EXPECT_EQ(std::string(e.what()),
              "Pixel type " + wide->GetPixelType().GetTypeAsString() +
                " is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)");
  }
}

TEST(OrvekRGBMapper, ClassFace)
{
  auto mapper = Orvek::Mapper::OrvekRGBMapper::New();
  // GetClassHierarchy lists this class first and ImageVtkMapper2D as its direct parent, and
  // CreateAnother must yield a new OrvekRGBMapper.
  EXPECT_STREQ(mapper->GetNameOfClass(), "OrvekRGBMapper");
  const auto hierarchy = mapper->GetClassHierarchy();
  ASSERT_GE(hierarchy.size(), 2u);
  EXPECT_EQ(hierarchy[0], "OrvekRGBMapper");
  EXPECT_EQ(hierarchy[1], "ImageVtkMapper2D");
  itk::LightObject::Pointer another = mapper->CreateAnother();
  EXPECT_NE(dynamic_cast<Orvek::Mapper::OrvekRGBMapper*>(another.GetPointer()), nullptr);
}
