/*
 * Tests that images survive being saved and loaded through IOUtil, and that bad files fail
 * cleanly. A parameterised test saves a rotated 3D or 4D image with uneven spacing as NIfTI, NRRD
 * or MetaImage, loads it back and compares voxels, time steps, geometry and spacing. A second test
 * has Python with nibabel write a NIfTI file, then checks the voxel order and the RAS-to-LPS sign
 * flip in world coordinates. Broken files must throw an exception with a message and leave the
 * storage empty. A NRRD or MetaImage file must be read by its own reader even when a NIfTI file
 * sits beside it.
 */
#include "mitkFileServiceTestHelpers.h"

#include "mitkIOUtil.h"
#include "mitkImage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace mitk;
using mitk::test::FileServiceTest;

namespace
{
  // Rotation of 30 degrees about z, then 20 about x, scaled by the spacing.
  void Place(Image* image, const double spacing[3], const double origin[3])
  {
    const double a = 30 * M_PI / 180, b = 20 * M_PI / 180;
    const double rz[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
    auto transform = AffineTransform3D::New();
    AffineTransform3D::MatrixType matrix;
    AffineTransform3D::OutputVectorType offset;
    for (int r = 0; r < 3; ++r)
    {
      for (int c = 0; c < 3; ++c)
      {
        double v = 0;
        for (int k = 0; k < 3; ++k)
          v += rx[r][k] * rz[k][c];
        matrix[r][c] = v * spacing[c];
      }
      offset[r] = origin[r];
    }
    transform->SetMatrix(matrix);
    transform->SetOffset(offset);
    for (unsigned int t = 0; t < image->GetTimeSteps(); ++t)
      image->GetGeometry(t)->SetIndexToWorldTransform(transform);
  }
}

struct ImageRoundTripCase
{
  const char* file;
  unsigned int dimension;
  bool floatPixels;
};

class ImageRoundTrip : public FileServiceTest, public ::testing::WithParamInterface<ImageRoundTripCase>
{
};

TEST_P(ImageRoundTrip, KeepsVoxelsGeometryAndTimeSteps)
{
  const auto& c = GetParam();
  const unsigned int dims[4] = {7, 5, 4, 3};
  Image::Pointer image = c.floatPixels ? test::MakeImage<float>(c.dimension, dims) : test::MakeImage<short>(c.dimension, dims);
  const double spacing[3] = {0.5, 0.75, 2.0};
  const double origin[3] = {-10.5, 20.25, 3.0};
  Place(image, spacing, origin);

  const std::string path = Path(c.file);
  IOUtil::Save(image, path);
  auto loaded = IOUtil::Load<Image>(path);
  EXPECT_TRUE(test::SameVoxels(image, loaded));
  EXPECT_EQ(loaded->GetTimeSteps(), c.dimension == 4 ? 3u : 1u);
  for (unsigned int t = 0; t < loaded->GetTimeSteps(); ++t)
  {
    // Geometry is compared for each loaded time step, so a writer that keeps the transform only
    // for the first step fails here.
    EXPECT_TRUE(test::SameGeometry(image->GetGeometry(0), loaded->GetGeometry(t)));
    const auto spacingRead = loaded->GetGeometry(t)->GetSpacing();
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(spacingRead[i], spacing[i], 1e-5);
  }
  // Voxel centres map to the same world points.
  Point3D index, a, b;
  // Index (6,4,3) is the last voxel along each spatial axis of the 7x5x4 grid. Errors in rotation,
  // spacing or origin grow with distance from the origin, so they show most clearly here.
  FillVector3D(index, 6, 4, 3);
  image->GetGeometry(0)->IndexToWorld(index, a);
  loaded->GetGeometry(0)->IndexToWorld(index, b);
  EXPECT_TRUE(Equal(a, b, 1e-4));
}

// Cases are named by index because googletest allows only letters, digits and underscores in
// parameter names, and the file names contain dots. "series.NII.GZ" checks that an upper-case
// extension round-trips too.
INSTANTIATE_TEST_SUITE_P(Formats, ImageRoundTrip,
                         ::testing::Values(ImageRoundTripCase{"rotated.nii", 3, false},
                                           ImageRoundTripCase{"rotated.nii.gz", 3, true},
                                           ImageRoundTripCase{"series.nii", 4, true},
                                           ImageRoundTripCase{"series.NII.GZ", 4, false},
                                           ImageRoundTripCase{"volume.nrrd", 3, false},
                                           ImageRoundTripCase{"series.nrrd", 4, true},
                                           ImageRoundTripCase{"volume.mha", 3, true}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(FileServiceTest, ReadsANiftiFileThatAnotherToolWrote)
{
  const std::string path = Path("nibabel.nii.gz");
  const std::string script =
    "import numpy as np, nibabel as nib\n"
    "data = np.arange(4*3*2, dtype=np.int16).reshape((4,3,2), order='F')\n"
    "affine = np.array([[0,-2.0,0,10],[1.5,0,0,-5],[0,0,3.0,7],[0,0,0,1]])\n"
    "img = nib.Nifti1Image(data, affine)\n"
    "img.set_qform(affine, code=1)\n"
    "img.set_sform(affine, code=1)\n"
    "nib.save(img, '" + path + "')\n";
  const std::string scriptPath = Path("write.py");
  test::WriteFile(scriptPath, script);
  // The test is skipped rather than failed when python3 or nibabel cannot run the script; Python's
  // error output is discarded.
  if (std::system(("/usr/bin/python3 " + scriptPath + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "python3-nibabel is not available";

  auto image = IOUtil::Load<Image>(path);
  ASSERT_EQ(image->GetDimension(), 3u);
  EXPECT_EQ(image->GetDimension(0), 4u);
  EXPECT_EQ(image->GetDimension(1), 3u);
  EXPECT_EQ(image->GetDimension(2), 2u);
  // The script wrote int16 values, so the voxels are read as short.
  const auto* values = static_cast<const short*>(image->GetData());
  // With order='F', the value at (i,j,k) is i+4j+12k, which is also its offset in x-fastest
  // memory. So values[i] == i only if the reader keeps the axis order.
  for (int i = 0; i < 24; ++i)
    EXPECT_EQ(values[i], i);
  // nibabel's affine is in RAS; the image toolkit (and so the framework) works in LPS:
  // x and y change sign.
  Point3D index, world;
  FillVector3D(index, 1, 2, 1);
  image->GetGeometry()->IndexToWorld(index, world);
  // Row r of the affine applied to (1,2,1,1) gives RAS (-4+10, 1.5-5, 3+7) = (6, -3.5, 10). The
  // expected LPS point is therefore (-6, 3.5, 10).
  const double ras[3] = {0 * 1 - 2.0 * 2 + 10, 1.5 * 1 - 5, 3.0 * 1 + 7};
  EXPECT_NEAR(world[0], -ras[0], 1e-4);
  EXPECT_NEAR(world[1], -ras[1], 1e-4);
  EXPECT_NEAR(world[2], ras[2], 1e-4);
}

TEST_F(FileServiceTest, BrokenImageFilesGiveAClearErrorAndNothingElse)
{
  const unsigned int dims[3] = {16, 16, 16};
  auto image = test::MakeImage<float>(3, dims);
  const std::string good = Path("good.nii");
  IOUtil::Save(image, good);
  // The valid file's bytes are the source for the truncated cases below, so each broken file
  // differs from a good one only by what was cut.
  const std::string content = test::ReadFile(good);
  IOUtil::Save(image, Path("good.nii.gz"));
  const std::string zipped = test::ReadFile(Path("good.nii.gz"));

  struct Case
  {
    const char* name;
    std::string bytes;
  } cases[] = {
    {"truncated.nii", content.substr(0, content.size() / 2)},
    {"one-byte-short.nii", content.substr(0, content.size() - 1)},
    {"truncated.nii.gz", zipped.substr(0, zipped.size() / 2)},
    {"header-only.nii", content.substr(0, 200)},
    {"text.nii", "this is not an image\n"},
    {"empty.nii", ""},
    {"truncated.nrrd", "NRRD0004\ntype: float\ndimension: 3\nsizes: 16 16 16\nencoding: raw\n\n1234"},
    {"lying.nrrd", "NRRD0004\ntype: float\ndimension: 3\nsizes: 100000 100000 100000\nencoding: raw\n\n1234"},
  };
  // The cases cover cuts at half the file, one byte short and 200 bytes, plus plain text and an
  // empty file. The NRRD cases include a header whose sizes promise 16^3 or 10^15 floats followed
  // by only four bytes.
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    test::WriteFile(path, c.bytes);
    auto storage = DataStorage::New();
    try
    {
      IOUtil::Load(path, *storage);
      // Reached only if the load returned without throwing.
      ADD_FAILURE() << "no error";
    }
    catch (const Exception& e)
    {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
    // No data node may remain from a failed read, not even a partial one.
    EXPECT_EQ(storage->GetAll()->Size(), 0u);
  }
}

// The NIfTI library finds "<name>.nii" (or ".hdr") beside a file whose extension it does not
// know: the file chosen is read by the reader of its own format, never as that neighbour.
TEST_F(FileServiceTest, AnImageIsReadAsTheFormatItsNameGivesNotAsANiftiFileBesideIt)
{
  const unsigned int dims[3] = {7, 5, 4};
  auto image = test::MakeImage<short>(3, dims);
  const unsigned int otherDims[3] = {3, 2, 2};
  auto other = test::MakeImage<float>(3, otherDims);
  for (const char* name : {"scan.nrrd", "scan.mha"})
  {
    const std::string path = Path(name);
    IOUtil::Save(image, path);
    for (const char* neighbour : {".nii", ".hdr"})
    {
      SCOPED_TRACE(std::string(name) + neighbour);
      // The other image is written as ".nii" and then renamed, giving a 3x2x2 float file named
      // "<path>.nii" or "<path>.hdr".
      IOUtil::Save(other, path + ".nii");
      std::rename((path + ".nii").c_str(), (path + neighbour).c_str());
      // The loaded image must equal the 7x5x4 short image saved at the path itself, not the
      // neighbour.
      EXPECT_TRUE(test::SameVoxels(image, IOUtil::Load<Image>(path)));
      // The neighbour is removed so the next iteration starts with only the saved file.
      std::remove((path + neighbour).c_str());
    }
  }
}
