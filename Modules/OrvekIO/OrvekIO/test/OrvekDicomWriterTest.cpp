/*
 * Tests the DICOM export of images. Files written by mitk::IOUtil::Save are read back with ITK's
 * GDCM image IO, and their sizes, spacing, origin, direction cosines, pixel bytes, SOP class and
 * compression are compared with what was saved. Helpers build deterministic short or byte-pattern
 * images and place a 3-D image under a known rotation, keeping that rotation so the read-back
 * direction matrix can be checked against it. Other tests check that unsupported images and
 * unknown extensions throw without leaving a file. The last test measures, in child processes
 * through /proc/self/status, that the export's peak memory stays within a margin of the toolkit
 * writing the same image directly.
 */
#include "OrvekIOTestSupport.h"

#include <mitkImage.h>
#include <mitkTestingChildProcess.h>
#include <mitkTestingGeometry.h>

#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkMetaDataObject.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

using namespace OrvekIOTest;

namespace
{
  // An image of short values value(i) = i * 7 % 2000 - 1000 with the geometry's placement.
  mitk::Image::Pointer MakeShortImage(unsigned int dimension, const unsigned int* dims)
  {
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakeScalarPixelType<short>(), dimension, dims);
    auto* data = static_cast<short*>(image->GetData());
    // The count comes from the buffer size, so it covers every axis of any dimension, including a
    // fourth.
    const std::size_t count = image->GetBufferSizeInBytes() / sizeof(short);
    for (std::size_t i = 0; i < count; ++i)
      data[i] = static_cast<short>(static_cast<long>(i * 7 % 2000) - 1000);
    return image;
  }

  // Rotation about the axis (1, 1, 1) / sqrt(3) by the angle, times the spacing.
  void PlaceRotated(mitk::Image* image, double angle, const mitk::Vector3D& spacing, const mitk::Point3D& origin,
                    double rotation[3][3])
  {
    // Rotation about a unit axis by Rodrigues' formula; k = 1/sqrt(3) makes the axis unit length,
    // and t weights the axis outer product.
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
        // Column j is scaled by spacing[j], so the matrix maps index steps to world steps, while
        // rotation keeps the unscaled direction cosines that the read-back is compared with.
        matrix[i][j] = r[i][j] * spacing[j];
      }
    auto transform = mitk::AffineTransform3D::New();
    transform->SetMatrix(matrix);
    image->GetGeometry(0)->SetIndexToWorldTransform(transform);
    // The origin is set after the transform, since the new transform carries its own offset and
    // would replace an origin set earlier.
    image->GetGeometry(0)->SetOrigin(origin);
  }

  std::string TagOf(itk::GDCMImageIO* io, const char* tag)
  {
    std::string value;
    itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), tag, value);
    // DICOM pads string values to an even length with a space or a NUL; trimming them lets tags be
    // compared exactly.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
      value.pop_back();
    return value;
  }

  // DICOM tag 0008|0016 is the SOP Class UID.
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
  // A rotation of 0.6 radians about the diagonal makes every direction entry non-zero (about 0.88
  // on the diagonal, 0.38 and -0.27 off it), and the spacing differs between axes.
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
  // The third spacing is 1 only to fill the vector; a 2-D image has two axes, and only those are
  // checked.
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
  // A single slice must carry exactly the plain SOP class, while the 3-D test only requires it as
  // a prefix.
  EXPECT_EQ(SopClassOf(io), "1.2.840.10008.5.1.4.1.1.4");
}

TEST_F(OrvekDicomWriter, ImagesItCannotWriteFailWithoutLeavingAFile)
{
  const unsigned int dims[4] = {3, 3, 2, 2};
  auto fourD = MakeShortImage(4, dims);
  auto floats = mitk::Image::New();
  // The float image reuses the first three sizes; its pixel values do not matter, because it must
  // be refused for its type alone.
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
      // Messages are matched by substring, so text around the expected phrase may change.
      EXPECT_NE(std::string(e.what()).find(entry.message), std::string::npos) << e.what();
    }
    // No file may remain after the failure, so the writer must refuse before creating the file or
    // remove what it made.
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
  // The .unknownformat extension matches no image IO, so the writer has nothing to write with,
  // even though the DICOM MIME type was chosen.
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
  // The UID appears as text in the file's meta header when lossless JPEG was used, so searching
  // the raw bytes tells compressed files from uncompressed ones.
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
    // The sizes must agree before the read, since the buffer below is sized from the original
    // image.
    ASSERT_EQ(static_cast<std::size_t>(io->GetImageSizeInBytes()), entry.image->GetBufferSizeInBytes());
    std::vector<unsigned char> read(entry.image->GetBufferSizeInBytes());
    // The region spans the three spatial axes, 5 x 4 x 3; RGB components count as components, not
    // as an axis.
    itk::ImageIORegion region(3);
    for (unsigned int j = 0; j < 3; ++j)
      region.SetSize(j, dims[j]);
    io->SetIORegion(region);
    io->Read(read.data());
    // A byte-for-byte match over the whole buffer shows the compression, where used, was lossless.
    EXPECT_EQ(std::memcmp(read.data(), entry.image->GetData(), read.size()), 0);
  }
}

namespace
{
  // A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
  long StatusKiB(const std::string& field)
  {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.compare(0, field.size() + 1, field + ":") == 0)
        return std::stol(line.substr(field.size() + 1));
    return -1;
  }

  // How much the resident memory of a child process grew at its peak while the export ran, in
  // KiB, after the child made the image; "" with the reason when it could not be measured.
  std::string PeakGrowthOf(const std::function<mitk::Image::Pointer()>& make,
                           const std::function<void(const mitk::Image*)>& exportIt)
  {
    // Each measurement runs in its own child, so each peak starts from a fresh process and not
    // from this one or the other run.
    const mitk::test::ChildRun run = mitk::test::RunInChild(
      [&] {
        const mitk::Image::Pointer image = make();
        // "5" makes the peak the present size.
        if (!(std::ofstream("/proc/self/clear_refs") << "5"))
          return std::string("the peak cannot be reset");
        // The baseline is taken after the image exists, so the growth counts only what the export
        // adds.
        const long before = StatusKiB("VmRSS");
        try
        {
          exportIt(image);
        }
        catch (const std::exception& e)
        {
          return std::string("not exported: ") + e.what();
        }
        const long peak = StatusKiB("VmHWM");
        if (before < 0 || peak < 0)
          return std::string("no sizes in /proc/self/status");
        // The result is text: a number on success, otherwise a reason. The caller tells them apart
        // by their characters.
        return std::to_string(peak - before);
      },
      120);
    // When the child ends abnormally, its reason is appended. This makes the output non-numeric,
    // so the checks below fail and print it.
    return run.ended.empty() ? run.output : run.output + " (" + run.ended + ")";
  }
}

// The export writes the file as the toolkit gives it: at its peak it holds no more than the
// toolkit writing straight to its file does (the image and the toolkit's own copy), measured on
// an image of 128 MiB that is written uncompressed. (It once kept the whole file in memory until
// the toolkit was done.)
TEST_F(OrvekDicomWriter, TheExportHoldsNoMoreInMemoryThanTheToolkitWritingItsFile)
{
  // 512 x 512 x 128 int voxels of 4 bytes is 134,217,728 bytes, that is 128 MiB.
  const unsigned int dims[3] = {512, 512, 128};
  const auto make = [&] {
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakeScalarPixelType<int>(), 3, dims);
    auto* voxels = static_cast<int*>(image->GetData());
    for (std::size_t i = 0; i < image->GetBufferSizeInBytes() / sizeof(int); ++i)
      voxels[i] = static_cast<int>(i * 2654435761u);
    return image;
  };
  const std::string ours = PeakGrowthOf(make, [&](const mitk::Image* image) {
    mitk::IOUtil::Save(image, Path("ours.dcm"));
  });
  // The toolkit set up as the writer sets it up, writing straight to its file.
  const std::string toolkit = PeakGrowthOf(make, [&](const mitk::Image* image) {
    auto io = itk::GDCMImageIO::New();
    io->SetNumberOfDimensions(3);
    io->SetPixelType(itk::IOPixelEnum::SCALAR);
    io->SetComponentType(itk::IOComponentEnum::INT);
    io->SetNumberOfComponents(1);
    itk::ImageIORegion region(3);
    for (unsigned int j = 0; j < 3; ++j)
    {
      io->SetDimensions(j, dims[j]);
      io->SetSpacing(j, 1);
      io->SetOrigin(j, 0);
      vnl_vector<double> direction(3, 0.0);
      direction[j] = 1;
      io->SetDirection(j, direction);
      region.SetSize(j, dims[j]);
      region.SetIndex(j, 0);
    }
    itk::EncapsulateMetaData<std::string>(io->GetMetaDataDictionary(), "0008|0016", "1.2.840.10008.5.1.4.1.1.4");
    io->SetCompressionType(itk::GDCMImageIO::CompressionEnum::JPEG);
    // Compression is off to match the writer for 32-bit pixels, which the round-trip test shows
    // are stored without lossless JPEG.
    io->SetUseCompression(false);
    io->SetIORegion(region);
    io->SetFileName(Path("toolkit.dcm"));
    io->Write(image->GetData());
  });
  // Both results must be plain numbers, a minus sign allowed. Otherwise the reason is printed and
  // stol is never reached.
  ASSERT_EQ(ours.find_first_not_of("-0123456789"), std::string::npos) << ours;
  ASSERT_EQ(toolkit.find_first_not_of("-0123456789"), std::string::npos) << toolkit;
  // The margin is in KiB, so the export may grow 8 MiB more at its peak than the toolkit.
  const long margin = 8 * 1024;
  EXPECT_LE(std::stol(ours), std::stol(toolkit) + margin) << "KiB at the peak: ours " << ours << ", the toolkit's "
                                                           << toolkit;
  // Both wrote the same image; they differ only in their generated identifiers.
  EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(Path("ours.dcm"))),
              static_cast<double>(std::filesystem::file_size(Path("toolkit.dcm"))), 1024.0);
  // Both sizes go into the test report, so they can be read even when the test passes.
  RecordProperty("PeakGrowthOursKiB", ours);
  RecordProperty("PeakGrowthToolkitKiB", toolkit);
}
