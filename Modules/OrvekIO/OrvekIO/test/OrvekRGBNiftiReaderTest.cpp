/*
 * Checks the module's RGB NIfTI reader on files written here with ITK's NIfTI writer, by nibabel
 * through python3, or patched byte by byte. The written series hold Value at each voxel, so a
 * result is checked by recomputing it: a 4-D unsigned char series of at least three volumes reads
 * as one 3-D image whose red, green and blue channels are volumes 0, 1 and 2. Tests go both
 * straight through a reader from RGBReader and through mitk::IOUtil::Load, where the registry asks
 * each reader's confidence, to show which files each path accepts, which it refuses and what it
 * logs.
 */
#include "OrvekIOTestSupport.h"

#include <mitkDataStorage.h>
#include <mitkImage.h>

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <cstdlib>
#include <cstring>
#include <limits>

using namespace OrvekIOTest;

namespace
{
  // value(x, y, z, t) of the written series.
  unsigned char Value(std::size_t x, std::size_t y, std::size_t z, std::size_t t)
  {
    // Each step in t adds 61 so the three channels differ, and the sum wraps modulo 256 to fit a
    // byte: Value(1, 2, 0, 1) = (3 + 10 + 0 + 61) % 256 = 74.
    return static_cast<unsigned char>((x * 3 + y * 5 + z * 7 + t * 61) % 256);
  }

  // Writes a 4-D series with the image toolkit's NIfTI writer: spacing (0.5, 0.75, 1.25),
  // origin (1, 2, 3) and axes rotated about z.
  template <typename T>
  void WriteSeries(const std::string& path, unsigned int x, unsigned int y, unsigned int z, unsigned int t)
  {
    using Series = itk::Image<T, 4>;
    auto image = Series::New();
    typename Series::SizeType size = {{x, y, z, t}};
    image->SetRegions(size);
    typename Series::SpacingType spacing;
    spacing[0] = 0.5;
    spacing[1] = 0.75;
    spacing[2] = 1.25;
    spacing[3] = 1;
    image->SetSpacing(spacing);
    typename Series::PointType origin;
    origin[0] = 1;
    origin[1] = 2;
    origin[2] = 3;
    origin[3] = 0;
    image->SetOrigin(origin);
    // The rotation has cosine 0.6 and sine 0.8 in the x-y plane, with z and t on their identity
    // axes, so the reader's geometry must carry a rotation and not only the spacing.
    typename Series::DirectionType direction;
    direction.SetIdentity();
    direction[0][0] = 0.6;
    direction[0][1] = -0.8;
    direction[1][0] = 0.8;
    direction[1][1] = 0.6;
    image->SetDirection(direction);
    // Allocate must come before SetPixel, which writes into the buffer it creates; the loops then
    // set every voxel, so no zero fill is needed.
    image->Allocate();
    for (unsigned int l = 0; l < t; ++l)
      for (unsigned int k = 0; k < z; ++k)
        for (unsigned int j = 0; j < y; ++j)
          for (unsigned int i = 0; i < x; ++i)
            image->SetPixel({{i, j, k, l}}, static_cast<T>(Value(i, j, k, l)));
    auto writer = itk::ImageFileWriter<Series>::New();
    // The NIfTI image IO is set explicitly rather than chosen from the file name; the same writer
    // serves the .nii and .nii.gz paths.
    writer->SetImageIO(itk::NiftiImageIO::New());
    writer->SetFileName(path);
    writer->SetInput(image);
    writer->Update();
  }

  // A 4 x 4 x 4 unsigned char volume with no time axis, zero-filled by Allocate(true), stands for
  // a NIfTI file that is not a series.
  void Write3D(const std::string& path)
  {
    using Volume = itk::Image<unsigned char, 3>;
    auto image = Volume::New();
    image->SetRegions(Volume::SizeType{{4, 4, 4}});
    image->Allocate(true);
    auto writer = itk::ImageFileWriter<Volume>::New();
    writer->SetImageIO(itk::NiftiImageIO::New());
    writer->SetFileName(path);
    writer->SetInput(image);
    writer->Update();
  }

  ::testing::AssertionResult HoldsTheFirstThreeVolumes(const mitk::Image* rgb)
  {
    const auto* pixels = static_cast<const unsigned char*>(rgb->GetData());
    const unsigned int nx = rgb->GetDimension(0), ny = rgb->GetDimension(1), nz = rgb->GetDimension(2);
    for (unsigned int k = 0; k < nz; ++k)
      for (unsigned int j = 0; j < ny; ++j)
        for (unsigned int i = 0; i < nx; ++i)
          for (unsigned int c = 0; c < 3; ++c)
          {
            // Voxels are interleaved RGB triples with x fastest; in a 64 x 64 image voxel (1, 2,
            // 0) starts at 3 * ((0 * 64 + 2) * 64 + 1) = 387, and its channel c must equal Value
            // of volume c.
            const std::size_t offset = 3 * ((static_cast<std::size_t>(k) * ny + j) * nx + i) + c;
            if (pixels[offset] != Value(i, j, k, c))
              return ::testing::AssertionFailure() << "voxel (" << i << ", " << j << ", " << k << ") channel " << c;
          }
    return ::testing::AssertionSuccess();
  }
}

class OrvekRGBNiftiReader : public ModuleTest
{
protected:
  // Each call hands back a reader from ReaderFor with this input set, so a test may ask for
  // confidence and read through two separate calls.
  mitk::IFileReader* RGBReader(const std::string& path) { return ReaderFor(MimeName(".image.nifti.rgb"), path); }

  // value(x, y, z, t) as above, spacing (2, 3, 4), written by Debian's python3-nibabel.
  std::string WriteWithNibabel()
  {
    const std::string path = Path("nibabel.nii.gz");
    // The script builds a 5 x 4 x 3 x 3 uint8 array with ij indexing, so the first axis is x as in
    // Value, stacks the three volumes on the fourth axis, and its diagonal affine adds no rotation
    // or origin offset.
    const std::string script =
      "import sys, numpy as np, nibabel as nib\n"
      "x, y, z = np.meshgrid(np.arange(5), np.arange(4), np.arange(3), indexing='ij')\n"
      "data = np.stack([(x * 3 + y * 5 + z * 7 + t * 61) % 256 for t in range(3)], axis=3).astype(np.uint8)\n"
      "nib.save(nib.Nifti1Image(data, np.diag([2.0, 3.0, 4.0, 1.0])), sys.argv[1])\n";
    const std::string scriptPath = Path("write_rgb.py");
    WriteFile(scriptPath, script);
    // EXPECT rather than ASSERT, since a gtest helper that returns a value cannot use ASSERT; the
    // path is returned either way.
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + scriptPath + "' '" + path + "'").c_str()), 0)
      << "nibabel could not write the file (is python3-nibabel installed?)";
    return path;
  }
};

TEST_F(OrvekRGBNiftiReader, ThreeUnsignedCharVolumesOpenAsOneRGBImage)
{
  for (const char* name : {"rgb.nii", "rgb.nii.gz"})
  {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    WriteSeries<unsigned char>(path, 64, 64, 32, 3);
    // PartiallySupported rather than Supported lets the framework's ordinary NIfTI reader come
    // first when a file is opened by default.
    ASSERT_EQ(RGBReader(path)->GetConfidenceLevel(), mitk::IFileIO::PartiallySupported);

    const auto data = RGBReader(path)->Read();
    ASSERT_EQ(data.size(), 1u);
    auto* rgb = dynamic_cast<mitk::Image*>(data[0].GetPointer());
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->GetPixelType(), mitk::MakePixelType<itk::RGBPixel<unsigned char>>());
    EXPECT_EQ(rgb->GetDimension(), 3u);
    EXPECT_EQ(rgb->GetDimension(0), 64u);
    EXPECT_EQ(rgb->GetDimension(1), 64u);
    EXPECT_EQ(rgb->GetDimension(2), 32u);
    EXPECT_TRUE(HoldsTheFirstThreeVolumes(rgb));

    const mitk::BaseGeometry* geometry = rgb->GetGeometry(0);
    EXPECT_NEAR(geometry->GetSpacing()[0], 0.5, 1e-6);
    EXPECT_NEAR(geometry->GetSpacing()[1], 0.75, 1e-6);
    EXPECT_NEAR(geometry->GetSpacing()[2], 1.25, 1e-6);
    // The geometry matrix is the direction scaled by the spacing of each column: 0.8 * 0.5 = 0.4
    // and -0.8 * 0.75 = -0.6, which shows both rotation and spacing reached the image.
    EXPECT_NEAR(geometry->GetMatrix()[1][0], 0.8 * 0.5, 1e-5);
    EXPECT_NEAR(geometry->GetMatrix()[0][1], -0.8 * 0.75, 1e-5);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(geometry->GetOrigin()[i], i + 1, 1e-5);
    // Starts true so that a GetBoolProperty call which leaves it untouched cannot pass the check
    // after it.
    bool binary = true;
    ASSERT_NE(rgb->GetProperty("binary"), nullptr);
    EXPECT_TRUE(rgb->GetPropertyList()->GetBoolProperty("binary", binary));
    EXPECT_FALSE(binary);
  }
}

TEST_F(OrvekRGBNiftiReader, OtherNiftiFilesGoToThePlainImageReader)
{
  const std::string four = Path("four.nii");
  WriteSeries<unsigned char>(four, 5, 4, 3, 4);
  const std::string floats = Path("floats.nii");
  WriteSeries<float>(floats, 5, 4, 3, 3);
  const std::string volume = Path("volume.nii");
  Write3D(volume);
  const struct
  {
    std::string path;
    unsigned int dimension;
    mitk::PixelType type;
  } table[] = {
    {four, 4, mitk::MakeScalarPixelType<unsigned char>()},
    {floats, 4, mitk::MakeScalarPixelType<float>()},
    {volume, 3, mitk::MakeScalarPixelType<unsigned char>()},
  };
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.path);
    // Four volumes, float voxels and a 3-D volume all get Unsupported from the RGB reader, so
    // IOUtil::Load must hand them to another reader, which keeps their dimension and pixel type.
    EXPECT_EQ(RGBReader(entry.path)->GetConfidenceLevel(), mitk::IFileIO::Unsupported);
    const auto data = mitk::IOUtil::Load(entry.path);
    ASSERT_EQ(data.size(), 1u);
    auto* image = dynamic_cast<mitk::Image*>(data[0].GetPointer());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDimension(), entry.dimension);
    EXPECT_EQ(image->GetPixelType(), entry.type);
  }
}

TEST_F(OrvekRGBNiftiReader, UsedDirectlyOnFourVolumesItTakesTheFirstThree)
{
  const std::string path = Path("four.nii");
  WriteSeries<unsigned char>(path, 5, 4, 3, 4);
  // Called directly, the reader does not go by its confidence: it reads a four-volume series and
  // uses volumes 0 to 2, leaving out the fourth.
  const auto data = RGBReader(path)->Read();
  ASSERT_EQ(data.size(), 1u);
  auto* rgb = dynamic_cast<mitk::Image*>(data[0].GetPointer());
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->GetPixelType(), mitk::MakePixelType<itk::RGBPixel<unsigned char>>());
  EXPECT_TRUE(HoldsTheFirstThreeVolumes(rgb));
}

TEST_F(OrvekRGBNiftiReader, UsedDirectlyOnAVolumeItFailsWithNotAnRGBNifti)
{
  const std::string path = Path("volume.nii");
  Write3D(path);
  // The reason goes to the log, while the exception holds only the short message.
  mitk::ScopedLogCapture log;
  try
  {
    RGBReader(path)->Read();
    FAIL() << "no exception";
  }
  catch (const mitk::Exception& e)
  {
    EXPECT_STREQ(e.what(), "Not an RGB NIfTI");
  }
  EXPECT_TRUE(log.Contains("t smaller than 3.\n"));
}

TEST_F(OrvekRGBNiftiReader, AFileThatIsNoImageIsUnsupportedAndReadsAsNothing)
{
  const struct
  {
    const char* name;
    std::string content;
  } table[] = {
    {"text.nii", "this is not a NIfTI file at all"},
    {"empty.nii", ""},
  };
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    const std::string path = Path(entry.name);
    WriteFile(path, entry.content);
    mitk::IFileReader* reader = RGBReader(path);
    EXPECT_EQ(reader->GetConfidenceLevel(), mitk::IFileIO::Unsupported);
    mitk::ScopedLogCapture log;
    EXPECT_TRUE(reader->Read().empty());
    const auto errors = log.Lines(mitk::LogLevel::Error);
    ASSERT_FALSE(errors.empty());
    // rfind from position 0 tests that the last error line starts with the prefix.
    EXPECT_EQ(errors.back().rfind("Failed to read file: ", 0), 0u) << errors.back();
  }

  // An empty input is Unsupported and reads as nothing, logged under its own message rather than
  // as a failed file.
  mitk::IFileReader* reader = RGBReader("");
  EXPECT_EQ(reader->GetConfidenceLevel(), mitk::IFileIO::Unsupported);
  mitk::ScopedLogCapture log;
  EXPECT_TRUE(reader->Read().empty());
  EXPECT_TRUE(log.Contains("RGBNiftiFileReader: empty input filename"));
}

TEST_F(OrvekRGBNiftiReader, ATruncatedFileIsRefused)
{
  const std::string path = Path("cut.nii");
  WriteSeries<unsigned char>(path, 16, 16, 8, 3);
  const std::string full = ReadFile(path);
  // The file holds a 352-byte header and 16 * 16 * 8 * 3 = 6144 voxel bytes; half of the total
  // keeps the header whole and cuts the voxels short.
  WriteFile(path, full.substr(0, full.size() / 2));
  mitk::ScopedLogCapture log;
  const auto data = RGBReader(path)->Read();
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(Logged(log, "Failed to read file: "));
}

// The RGB reader's confidence is asked of every .nii opened: ITK's NIfTI reader, which a
// non-finite orientation aborts, sees only files the structure check let through.
TEST_F(OrvekRGBNiftiReader, ANonFiniteOrientationIsRefusedWithoutAbort)
{
  const std::string path = Path("nan-sform.nii");
  WriteSeries<unsigned char>(path, 2, 2, 2, 3);
  std::string bytes = ReadFile(path);
  const std::int16_t sform = 1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Setting the NIfTI-1 sform code to 1 makes the orientation come from the three sform rows,
  // twelve floats from byte 280, which are all set to NaN.
  std::memcpy(&bytes[254], &sform, 2);
  for (int i = 0; i < 12; ++i)
    std::memcpy(&bytes[280 + 4 * i], &nan, 4);
  WriteFile(path, bytes);
  auto storage = mitk::DataStorage::New();
  try
  {
    // Loading into a storage shows that a refused file adds no node.
    mitk::IOUtil::Load(path, *storage);
    ADD_FAILURE() << "no exception";
  }
  catch (const mitk::Exception& e)
  {
    EXPECT_NE(std::string(e.what()).find("(sform) is not finite"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(storage->GetAll()->Size(), 0u);
}

TEST_F(OrvekRGBNiftiReader, AFileWrittenByNibabelOpensAsRGBWithThisReader)
{
  const std::string path = WriteWithNibabel();
  // A file from another writer must meet the same confidence and read with the same layout as one
  // written by ITK.
  EXPECT_EQ(RGBReader(path)->GetConfidenceLevel(), mitk::IFileIO::PartiallySupported);
  const auto data = RGBReader(path)->Read();
  ASSERT_EQ(data.size(), 1u);
  auto* rgb = dynamic_cast<mitk::Image*>(data[0].GetPointer());
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->GetPixelType(), mitk::MakePixelType<itk::RGBPixel<unsigned char>>());
  EXPECT_EQ(rgb->GetDimension(0), 5u);
  EXPECT_EQ(rgb->GetDimension(1), 4u);
  EXPECT_EQ(rgb->GetDimension(2), 3u);
  EXPECT_TRUE(HoldsTheFirstThreeVolumes(rgb));
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(rgb->GetGeometry(0)->GetSpacing()[i], i + 2, 1e-6);
}

// Opened by default (File > Open), the file stays the 4-D series of three volumes, so that the
// data manager offers its RGB view; the RGB reader still comes after the ordinary one.
TEST_F(OrvekRGBNiftiReader, ByDefaultAFileWrittenByNibabelOpensAsTheFourDSeries)
{
  const std::string path = WriteWithNibabel();
  {
    mitk::FileReaderRegistry registry;
    // At least two readers apply to the file; the RGB reader, at PartiallySupported, must stand
    // behind one at Supported, which the default load uses.
    const auto readers = registry.GetReadersForFile(path);
    ASSERT_GE(readers.size(), 2u);
    EXPECT_EQ(readers.front()->GetConfidenceLevel(), mitk::IFileIO::Supported);
    EXPECT_EQ(readers.back()->GetConfidenceLevel(), mitk::IFileIO::PartiallySupported);
  }

  const auto data = mitk::IOUtil::Load(path);
  ASSERT_EQ(data.size(), 1u);
  auto* series = dynamic_cast<mitk::Image*>(data[0].GetPointer());
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(series->GetPixelType(), mitk::MakeScalarPixelType<unsigned char>());
  ASSERT_EQ(series->GetDimension(), 4u);
  const unsigned int sizes[4] = {5, 4, 3, 3};
  for (unsigned int i = 0; i < 4; ++i)
    ASSERT_EQ(series->GetDimension(i), sizes[i]) << "axis " << i;
  const auto* voxels = static_cast<const unsigned char*>(series->GetData());
  // The scalar series is checked in storage order, x fastest and t slowest, so offset just counts
  // up with the innermost loop.
  std::size_t offset = 0;
  for (unsigned int t = 0; t < 3; ++t)
    for (unsigned int k = 0; k < 3; ++k)
      for (unsigned int j = 0; j < 4; ++j)
        for (unsigned int i = 0; i < 5; ++i, ++offset)
          ASSERT_EQ(voxels[offset], Value(i, j, k, t)) << i << ", " << j << ", " << k << ", " << t;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(series->GetGeometry(0)->GetSpacing()[i], i + 2, 1e-6);
}

// The image toolkit scales RGB24 voxels as if they were numbers and reads past its buffer: a
// file with an intensity scaling is refused through File > Open (both readers asked) and by
// this reader used directly.
TEST_F(OrvekRGBNiftiReader, RGBVoxelsWithAnIntensityScalingAreRefused)
{
  WriteSeries<unsigned char>(Path("source.nii"), 2, 2, 1, 3);
  // The first 352 bytes of an ITK-written file serve as a header template; the source's voxels are
  // dropped and new ones appended.
  const std::string header = ReadFile(Path("source.nii")).substr(0, 352);
  const struct
  {
    const char* name;
    std::int16_t dims[5];
    float slope, inter;
  } table[] = {
    {"series.nii", {4, 2, 2, 1, 3}, 2, 0},
    {"one-voxel.nii", {3, 1, 1, 1, 1}, 3, 1},
  };
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    std::string bytes = header;
    // Copies the raw bytes of a value of any type over the header at the offset.
    const auto patch = [&bytes](std::size_t offset, auto value) { std::memcpy(&bytes[offset], &value, sizeof value); };
    // dims[0] is the rank and is left out of the product: {4, 2, 2, 1, 3} gives 2 * 2 * 1 * 3 = 12
    // voxels, {3, 1, 1, 1, 1} gives 1.
    std::size_t voxels = 1;
    for (int i = 0; i < 5; ++i)
    {
      patch(40 + 2 * i, entry.dims[i]);
      voxels *= i > 0 ? entry.dims[i] : 1;
    }
    // In the NIfTI-1 header, offsets 70 and 72 hold the datatype and the bits per voxel, set here
    // to RGB24 at 24 bits; 112 and 116 take the intensity slope and intercept.
    patch(70, std::int16_t{128});
    patch(72, std::int16_t{24});
    patch(112, entry.slope);
    patch(116, entry.inter);
    // Three bytes per RGB voxel: 36 bytes for the series and 3 for the single voxel.
    bytes += std::string(3 * voxels, '\x40');
    const std::string path = Path(entry.name);
    WriteFile(path, bytes);

    EXPECT_EQ(RGBReader(path)->GetConfidenceLevel(), mitk::IFileIO::Unsupported);
    auto storage = mitk::DataStorage::New();
    // A node added beforehand must be the only node left afterwards: the failed load neither adds
    // a node nor clears the storage.
    auto kept = mitk::DataNode::New();
    storage->Add(kept);
    try
    {
      mitk::IOUtil::Load(path, *storage);
      ADD_FAILURE() << "no exception";
    }
    catch (const mitk::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("RGB24 voxels with an intensity scaling"), std::string::npos) << e.what();
    }
    ASSERT_EQ(storage->GetAll()->Size(), 1u);
    EXPECT_EQ(storage->GetAll()->front(), kept);

    // Used directly, the reader returns nothing and logs the same reason instead of throwing.
    mitk::ScopedLogCapture log;
    EXPECT_TRUE(RGBReader(path)->Read().empty());
    EXPECT_TRUE(Logged(log, "RGB24 voxels with an intensity scaling"));
  }
}
