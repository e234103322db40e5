/*
 * GoogleTest checks for converting between plain images and MultiLabelSegmentation. They cover
 * which pixel values are accepted as labels, and that values, geometry and every time step survive
 * the round trip. They also check how null, uninitialised or multi-component input is reported.
 * MakeImage builds a one-row image on a rotated, anisotropic, shifted grid, so the geometry
 * comparisons are not trivially identity.
 */
#include "mitkDataTypesExtTestHelpers.h"
#include "mitkException.h"
#include "mitkLabelSetImageConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mitk;
using namespace mitk::test;

namespace
{
  template <typename T>
  Image::Pointer MakeImage(const std::vector<T>& values)
  {
    auto image = Image::New();
    // An n×1×1 image, with the values laid along x.
    const unsigned int dims[3] = {static_cast<unsigned int>(values.size()), 1, 1};
    image->Initialize(MakeScalarPixelType<T>(), 3, dims);
    Place(image->GetGeometry(0), Rotation(0.1, 0.2, 0.3), Vec(0.5, 2.0, 3.0), P(1, 2, 3));
    // The values are copied straight into the buffer, which relies on T matching the pixel type
    // made above.
    std::copy(values.begin(), values.end(), static_cast<T*>(image->GetData()));
    return image;
  }
}

TEST(LabelSetImageConverter, ImageToLabelsAndBackKeepsValuesAndGeometry)
{
  // Floats with whole values from 0 to 65535 are accepted, and all of them come out as unsigned
  // short.
  auto image = MakeImage<float>({0.f, 1.f, 2.f, 7.f, 65535.f});
  auto labels = ConvertImageToLabelSetImage(image);
  ASSERT_TRUE(labels);
  EXPECT_STREQ(labels->GetNameOfClass(), "MultiLabelSegmentation");
  EXPECT_EQ(labels->GetPixelType(), MakeScalarPixelType<unsigned short>());
  EXPECT_EQ(labels->GetDimension(), 3u);
  EXPECT_EQ(labels->GetDimension(0), 5u);
  EXPECT_TRUE(Equal(labels->GetGeometry(0)->GetOrigin(), image->GetGeometry(0)->GetOrigin()));
  EXPECT_TRUE(Equal(labels->GetGeometry(0)->GetSpacing(), image->GetGeometry(0)->GetSpacing()));
  // Comparing a matrix column shows the rotation is carried over, not only origin and spacing.
  EXPECT_TRUE(Equal(labels->GetGeometry(0)->GetMatrixColumn(1), image->GetGeometry(0)->GetMatrixColumn(1)));
  const auto* l = static_cast<const unsigned short*>(labels->GetData());
  const unsigned short expected[] = {0, 1, 2, 7, 65535};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(l[i], expected[i]);

  auto back = ConvertLabelSetImageToImage(labels);
  ASSERT_TRUE(back);
  EXPECT_STREQ(back->GetNameOfClass(), "Image");
  EXPECT_EQ(back->GetPixelType(), labels->GetPixelType());
  // The converted image has its own buffer holding the same bytes.
  EXPECT_NE(back->GetData(), labels->GetData());
  EXPECT_EQ(std::memcmp(back->GetData(), labels->GetData(), labels->GetBufferSizeInBytes()), 0);
  EXPECT_TRUE(Equal(back->GetGeometry(0)->GetOrigin(), image->GetGeometry(0)->GetOrigin()));
  EXPECT_TRUE(back->GetGeometry(0)->GetImageGeometry());
}

TEST(LabelSetImageConverter, ValuesThatAreNoLabelsAreRefused)
{
  // Fractions, negatives, NaN and values above 65535 throw for every input type. The full
  // non-negative range of short and of unsigned char converts.
  EXPECT_THROW(ConvertImageToLabelSetImage(MakeImage<float>({0.f, 2.5f})), Exception);
  EXPECT_THROW(ConvertImageToLabelSetImage(MakeImage<float>({-1.f})), Exception);
  EXPECT_THROW(ConvertImageToLabelSetImage(MakeImage<float>({std::nanf("")})), Exception);
  EXPECT_THROW(ConvertImageToLabelSetImage(MakeImage<double>({65536.0})), Exception);
  EXPECT_THROW(ConvertImageToLabelSetImage(MakeImage<int>({1, 70000})), Exception);
  EXPECT_THROW(ConvertImageToLabelSetImage(MakeImage<short>({-3})), Exception);
  EXPECT_NO_THROW(ConvertImageToLabelSetImage(MakeImage<short>({0, 32767})));
  EXPECT_NO_THROW(ConvertImageToLabelSetImage(MakeImage<unsigned char>({0, 255})));
}

TEST(LabelSetImageConverter, EmptyOrUnsuitableInput)
{
  EXPECT_THROW(ConvertImageToLabelSetImage(nullptr), Exception);
  // A fresh uninitialised image throws just as null does.
  EXPECT_THROW(ConvertImageToLabelSetImage(Image::New()), Exception);
  auto rgb = Image::New();
  const unsigned int dims[3] = {2, 2, 2};
  rgb->Initialize(MakePixelType<itk::RGBPixel<unsigned char>>(), 3, dims);
  EXPECT_THROW(ConvertImageToLabelSetImage(rgb), Exception);

  // The reverse direction reports unusable input by returning null rather than throwing.
  EXPECT_FALSE(ConvertLabelSetImageToImage(nullptr));
  EXPECT_FALSE(ConvertLabelSetImageToImage(MultiLabelSegmentation::New()));
}

TEST(LabelSetImageConverter, EveryTimeStepIsConverted)
{
  auto image = Image::New();
  // Dimensions 2×1×1×3 give three time steps of two voxels each, six contiguous values in all.
  const unsigned int dims[4] = {2, 1, 1, 3};
  image->Initialize(MakeScalarPixelType<unsigned char>(), 4, dims);
  auto* v = static_cast<unsigned char*>(image->GetData());
  for (int i = 0; i < 6; ++i)
    v[i] = static_cast<unsigned char>(i);
  auto labels = ConvertImageToLabelSetImage(image);
  EXPECT_EQ(labels->GetTimeSteps(), 3u);
  const auto* l = static_cast<const unsigned short*>(labels->GetData());
  // Reading six values from the label buffer checks that the later time steps follow the first in
  // the same order.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(l[i], i);
}
