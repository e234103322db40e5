#include "OrvekIOTestSupport.h"

#include <mitkImage.h>
#include <mitkTestingGeometry.h>

#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkMetaDataObject.h>

#include <cmath>
#include <cstring>

using namespace OrvekIOTest;

namespace
{
  // An image of short values value(i) = i * 7 % 2000 - 1000 with the geometry's placement.
  mitk::Image::Pointer MakeShortImage(unsigned int dimension, const unsigned int* dims)
  {
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakeScalarPixelType<short>(), dimension, dims);
    auto* data = static_cast<short*>(image->GetData());
    const std::size_t count = image->GetBufferSizeInBytes() / sizeof(short);
    for (std::size_t i = 0; i < count; ++i)
      data[i] = static_cast<short>(static_cast<long>(i * 7 % 2000) - 1000);
    return image;
  }

  // Rotation about the axis (1, 1, 1) / sqrt(3) by the angle, times the spacing.
  void PlaceRotated(mitk::Image* image, double angle, const mitk::Vector3D& spacing, const mitk::Point3D& origin,
                    double rotation[3][3])
  {
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c, k = 1 / std::sqrt(3.0);
    const double x = k, y = k, z = k;
    const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                            {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                            {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    mitk::AffineTransform3D::MatrixType matrix;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
      {
        rotation[i][j] = r[i][j];
        matrix[i][j] = r[i][j] * spacing[j];
      }
    auto transform = mitk::AffineTransform3D::New();
    transform->SetMatrix(matrix);
    image->GetGeometry(0)->SetIndexToWorldTransform(transform);
    image->GetGeometry(0)->SetOrigin(origin);
  }

  std::string TagOf(itk::GDCMImageIO* io, const char* tag)
  {
    std::string value;
    itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), tag, value);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
      value.pop_back();
    return value;
  }

  std::string SopClassOf(itk::GDCMImageIO* io) { return TagOf(io, "0008|0016"); }

  template <typename TPixel>
  mitk::Image::Pointer MakeImage(const unsigned int* dims)
  {
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakePixelType<TPixel>(), 3, dims);
    auto* bytes = static_cast<unsigned char*>(image->GetData());
    for (std::size_t i = 0; i < image->GetBufferSizeInBytes(); ++i)
      bytes[i] = static_cast<unsigned char>(i * 37 % 251);
    return image;
  }
}

class OrvekDicomWriter : public ModuleTest
{
};

TEST_F(OrvekDicomWriter, A3DShortImageIsReadBackWithItsSpacingOriginDirectionsAndPixels)
{
  const unsigned int dims[3] = {7, 5, 4};
  auto image = MakeShortImage(3, dims);
  double rotation[3][3];
  PlaceRotated(image, 0.6, mitk::test::Vec(0.5, 0.5, 2), mitk::test::P(10, -20, 30.5), rotation);
  const std::string path = Path("export.dcm");
  mitk::IOUtil::Save(image, path);

  using ItkImage = itk::Image<short, 3>;
  auto io = itk::GDCMImageIO::New();
  auto reader = itk::ImageFileReader<ItkImage>::New();
  reader->SetImageIO(io);
  reader->SetFileName(path);
  reader->Update();
  ItkImage* read = reader->GetOutput();

  const auto size = read->GetLargestPossibleRegion().GetSize();
  for (unsigned int j = 0; j < 3; ++j)
  {
    EXPECT_EQ(size[j], dims[j]);
    EXPECT_NEAR(read->GetSpacing()[j], image->GetGeometry(0)->GetSpacing()[j], 1e-6);
    EXPECT_NEAR(read->GetOrigin()[j], image->GetGeometry(0)->GetOrigin()[j], 1e-4);
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_NEAR(read->GetDirection()[i][j], rotation[i][j], 1e-5) << i << ", " << j;
  }
  const auto* expected = static_cast<const short*>(image->GetData());
  const std::size_t count = image->GetNumberOfVoxelsPerVolume();
  std::size_t different = 0;
  for (std::size_t i = 0; i < count; ++i)
    different += read->GetBufferPointer()[i] != expected[i];
  EXPECT_EQ(different, 0u);
  // The DICOM library stores several frames as the multi-frame (enhanced) form of MR Image
  // Storage.
  EXPECT_EQ(SopClassOf(io).rfind("1.2.840.10008.5.1.4.1.1.4", 0), 0u) << SopClassOf(io);
}

TEST_F(OrvekDicomWriter, A2DImageGivesTwoAxes)
{
  const unsigned int dims[2] = {6, 3};
  auto image = MakeShortImage(2, dims);
  image->GetGeometry(0)->SetSpacing(mitk::test::Vec(0.25, 1.5, 1));
  const std::string path = Path("slice.dcm");
  mitk::IOUtil::Save(image, path);

  auto io = itk::GDCMImageIO::New();
  io->SetFileName(path);
  io->ReadImageInformation();
  EXPECT_EQ(io->GetDimensions(0), 6u);
  EXPECT_EQ(io->GetDimensions(1), 3u);
  EXPECT_NEAR(io->GetSpacing(0), 0.25, 1e-6);
  EXPECT_NEAR(io->GetSpacing(1), 1.5, 1e-6);
  EXPECT_EQ(SopClassOf(io), "1.2.840.10008.5.1.4.1.1.4");
}

TEST_F(OrvekDicomWriter, ImagesItCannotWriteFailWithoutLeavingAFile)
{
  const unsigned int dims[4] = {3, 3, 2, 2};
  auto fourD = MakeShortImage(4, dims);
  auto floats = mitk::Image::New();
  floats->Initialize(mitk::MakeScalarPixelType<float>(), 3, dims);
  const struct
  {
    const char* name;
    mitk::Image* image;
    const char* message;
  } table[] = {
    {"4-D", fourD, "images of 4 dimensions are not supported"},
    {"float", floats, "floating-point pixels"},
  };
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    const std::string path = Path(std::string(entry.name) + ".dcm");
    try
    {
      mitk::IOUtil::Save(entry.image, path);
      ADD_FAILURE() << "no exception";
    }
    catch (const mitk::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(entry.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(OrvekDicomWriter, APathNoImageIOWritesIsAnError)
{
  const unsigned int dims[3] = {2, 2, 2};
  auto image = MakeShortImage(3, dims);
  mitk::IFileWriter* writer = WriterFor(image, MimeName(".image.dicom"));
  ASSERT_NE(writer, nullptr);
  const std::string path = Path("export.unknownformat");
  writer->SetOutputLocation(path);
  mitk::ScopedLogCapture log;
  EXPECT_THROW(writer->Write(), mitk::Exception);
  EXPECT_TRUE(log.Contains("Error: Could not create itkImageIO via factory for file " + path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(OrvekDicomWriter, IntegerPixelTypesRoundTripLosslessly)
{
  const unsigned int dims[3] = {5, 4, 3};
  const struct
  {
    const char* name;
    mitk::Image::Pointer image;
    bool compressed;
  } table[] = {
    {"unsigned char", MakeImage<unsigned char>(dims), true},
    {"signed char", MakeImage<signed char>(dims), true},
    {"unsigned short", MakeImage<unsigned short>(dims), true},
    {"RGB", MakeImage<itk::RGBPixel<unsigned char>>(dims), true},
    // 32-bit values do not compress; they are written as they are.
    {"int", MakeImage<int>(dims), false},
  };
  const std::string losslessJpeg = "1.2.840.10008.1.2.4.70";
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    const std::string path = Path("types.dcm");
    mitk::IOUtil::Save(entry.image, path);
    auto io = itk::GDCMImageIO::New();
    io->SetFileName(path);
    io->ReadImageInformation();
    EXPECT_EQ(ReadFile(path).find(losslessJpeg) != std::string::npos, entry.compressed);
    EXPECT_EQ(io->GetNumberOfComponents(), entry.image->GetPixelType().GetNumberOfComponents());
    ASSERT_EQ(static_cast<std::size_t>(io->GetImageSizeInBytes()), entry.image->GetBufferSizeInBytes());
    std::vector<unsigned char> read(entry.image->GetBufferSizeInBytes());
    itk::ImageIORegion region(3);
    for (unsigned int j = 0; j < 3; ++j)
      region.SetSize(j, dims[j]);
    io->SetIORegion(region);
    io->Read(read.data());
    EXPECT_EQ(std::memcmp(read.data(), entry.image->GetData(), read.size()), 0);
  }
}
