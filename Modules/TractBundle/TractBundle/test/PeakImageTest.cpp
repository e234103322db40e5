/*
 * Tests how PeakImage turns a 4D float image into line polydata. The fourth dimension holds three
 * values per peak; each peak at least 0.001 long becomes one line, and its points get RGBA colors.
 * A fourth dimension that is not a multiple of 3 is refused with an exception. Peaks builds such
 * an image from a size, a spacing and raw values laid out with x fastest.
 */
#include <mitkPeakImage.h>

#include <mitkException.h>
#include <mitkImageWriteAccessor.h>
#include <mitkPixelType.h>

#include <gtest/gtest.h>

#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <cstring>
#include <vector>

namespace
{
  mitk::PeakImage::Pointer Peaks(unsigned int x, unsigned int y, unsigned int z, unsigned int t,
                                 const std::vector<float>& values, mitk::Vector3D spacing)
  {
    auto image = mitk::PeakImage::New();
    const unsigned int dims[4] = {x, y, z, t};
    image->Initialize(mitk::MakeScalarPixelType<float>(), 4, dims);
    image->GetGeometry(0)->SetSpacing(spacing);
    // With no values the pixel data is left as Initialize allocated it.
    if (!values.empty())
    {
      mitk::ImageWriteAccessor access(image.GetPointer());
      std::memcpy(access.GetData(), values.data(), values.size() * sizeof(float));
    }
    return image;
  }

  mitk::Vector3D Spacing(double x, double y, double z)
  {
    mitk::Vector3D s;
    s[0] = x;
    s[1] = y;
    s[2] = z;
    return s;
  }
} // namespace

TEST(PeakImage, OneLinePerPeak)
{
  auto image = Peaks(1, 1, 1, 3, {1, 0, 0}, Spacing(2, 1, 1));
  // Polydata exists only after ConstructPolydata.
  EXPECT_EQ(image->GetPolyData(), nullptr);
  image->ConstructPolydata();
  auto pd = image->GetPolyData();
  ASSERT_NE(pd, nullptr);
  ASSERT_EQ(pd->GetNumberOfLines(), 1);
  double a[3], b[3];
  pd->GetPoint(0, a);
  pd->GetPoint(1, b);
  // With these spacings the single peak (1, 0, 0) becomes a line from x = -0.5 to 0.5 around the
  // voxel centre at 0.
  EXPECT_DOUBLE_EQ(a[0], -0.5);
  EXPECT_DOUBLE_EQ(b[0], 0.5);
  auto* colors = vtkUnsignedCharArray::SafeDownCast(pd->GetPointData()->GetArray("FIBER_COLORS"));
  ASSERT_NE(colors, nullptr);
  for (vtkIdType i = 0; i < 2; ++i)
  {
    // The colors are RGBA, 4 bytes per point: an x-directed peak is pure red and opaque.
    EXPECT_EQ(colors->GetValue(4 * i), 255);
    EXPECT_EQ(colors->GetValue(4 * i + 1), 0);
    EXPECT_EQ(colors->GetValue(4 * i + 3), 255);
  }
  // The green value 128.9 is stored as 128, and the array is fetched again before the check.
  image->SetCustomColor(255, 128.9f, 0);
  colors = vtkUnsignedCharArray::SafeDownCast(pd->GetPointData()->GetArray("FIBER_COLORS"));
  EXPECT_EQ(colors->GetValue(1), 128);
}

TEST(PeakImage, ShortPeaksAreSkipped)
{
  // Two voxels along x, two peaks each: only peaks of length 0.001 or more become lines.
  // x runs fastest, then the fourth dimension: voxel 0 holds (0.0005, 0, 0) and (0, 0.002, 0),
  // voxel 1 holds (0, 0, 0) and (1, 0, 0).
  auto image = Peaks(2, 1, 1, 6, {0.0005f, 0, 0, 0, 0, 0, 0, 1, 0.002f, 0, 0, 0}, Spacing(3, 3, 3));
  image->ConstructPolydata();
  auto pd = image->GetPolyData();
  // Of the four peaks, the ones of length 0.0005 and 0 are skipped, leaving (0, 0.002, 0) and (1,
  // 0, 0).
  ASSERT_EQ(pd->GetNumberOfLines(), 2);
  double a[3], b[3];
  pd->GetPoint(0, a);
  pd->GetPoint(1, b);
  // The y line spans 0.002 times the spacing of 3.
  EXPECT_NEAR(b[1] - a[1], 0.002 * 3, 1e-6);
  pd->GetPoint(2, a);
  EXPECT_NEAR(a[0], 3.0 - 1.5, 1e-6); // the second voxel, centred at x = 3
}

TEST(PeakImage, FourthDimensionMustHoldTriplets)
{
  for (unsigned int t : {3u, 6u, 15u})
    EXPECT_NO_THROW(Peaks(2, 2, 2, t, {}, Spacing(1, 1, 1))->ConstructPolydata()) << t;
  auto bad = Peaks(2, 2, 2, 4, {}, Spacing(1, 1, 1));
  try
  {
    bad->ConstructPolydata();
    FAIL() << "no exception";
  }
  catch (const mitk::Exception& e)
  {
    EXPECT_NE(std::string(e.what()).find("Fourth dimension needs to be a multiple of 3"), std::string::npos);
  }
  // A refused image keeps no polydata.
  EXPECT_EQ(bad->GetPolyData(), nullptr);
}
