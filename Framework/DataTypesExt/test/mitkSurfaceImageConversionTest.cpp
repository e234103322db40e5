/*
 * GoogleTest checks of the mask-to-surface and surface-to-mask pipelines. MaskToSurface runs
 * ManualSegmentationToSurfaceFilter with every smoothing step off unless an option callback
 * enables one. SurfaceToMask runs SurfaceToImageFilter in binary mode onto a reference grid, and
 * Dice scores the overlap of two masks. The tests round-trip a sphere on a rotated anisotropic
 * grid and check masks touching the border, full and empty masks. They also rasterise rotated
 * bounding objects, exercise the non-binary path and check that missing inputs throw.
 */
#include "mitkCone.h"
#include "mitkCuboid.h"
#include "mitkCylinder.h"
#include "mitkDataTypesExtTestHelpers.h"
#include "mitkSurfaceTestHelpers.h"
#include "mitkEllipsoid.h"
#include "mitkException.h"
#include "mitkManualSegmentationToSurfaceFilter.h"
#include "mitkSurfaceToImageFilter.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace mitk;
using namespace mitk::test;

namespace
{
  // A 3-D image on a rotated, anisotropic, shifted grid.
  template <typename T>
  Image::Pointer MakeGrid(unsigned int nx, unsigned int ny, unsigned int nz, const Vector3D& spacing,
                          const Matrix3D& rotation, const Point3D& origin)
  {
    auto image = Image::New();
    const unsigned int dims[3] = {nx, ny, nz};
    image->Initialize(MakeScalarPixelType<T>(), 3, dims);
    Place(image->GetGeometry(0), rotation, spacing, origin);
    return image;
  }

  // Sets every voxel whose index satisfies the predicate to 1.
  void Fill(Image* image, const std::function<bool(double, double, double)>& inside)
  {
    const unsigned int* d = image->GetDimensions();
    auto* v = static_cast<unsigned char*>(image->GetData());
    // x runs fastest, then y, then z, so voxel (1,2,3) of a 64³ grid is at (3*64+2)*64+1 = 12417.
    for (unsigned int z = 0; z < d[2]; ++z)
      for (unsigned int y = 0; y < d[1]; ++y)
        for (unsigned int x = 0; x < d[0]; ++x)
          v[(z * d[1] + y) * d[0] + x] = inside(x, y, z) ? 1 : 0;
    // Marked modified after writing, so filters that read the image see new data.
    image->Modified();
  }

  double Dice(const Image* a, const Image* b)
  {
    const auto* va = static_cast<const unsigned char*>(a->GetData());
    const auto* vb = static_cast<const unsigned char*>(b->GetData());
    std::size_t na = 0, nb = 0, both = 0;
    for (std::size_t i = 0; i < a->GetNumberOfVoxelsPerVolume(); ++i)
    {
      na += va[i] != 0;
      nb += vb[i] != 0;
      both += va[i] != 0 && vb[i] != 0;
    }
    // Two empty masks score 1.0 instead of dividing 0 by 0.
    return na + nb == 0 ? 1.0 : 2.0 * both / (na + nb);
  }

  Surface::Pointer MaskToSurface(const Image* reference, const Image* mask,
                                 const std::function<void(ManualSegmentationToSurfaceFilter*)>& options = {})
  {
    auto filter = ManualSegmentationToSurfaceFilter::New();
    filter->SetInput(mask);
    // With linear interpolation between a 0 voxel and a 1 voxel, the value 0.1 lies a tenth of the
    // way from the 0 voxel.
    filter->SetThreshold(0.1);
    filter->MedianFilter3DOff();
    filter->UseGaussianImageSmoothOff();
    filter->SmoothOff();
    filter->DecimateOff();
    const Vector3D spacing = reference->GetGeometry(0)->GetSpacing();
    filter->SetInterpolation(spacing[0], spacing[1], spacing[2]);
    // Options run after the defaults above, so they can override any of them.
    if (options)
      options(filter);
    filter->Update();
    return filter->GetOutput();
  }

  Image::Pointer SurfaceToMask(const Image* reference, const Surface* surface, double tolerance = 0.1)
  {
    auto filter = SurfaceToImageFilter::New();
    filter->SetBackgroundValue(0);
    filter->SetMakeOutputBinary(true);
    filter->SetImage(reference);
    filter->SetInput(surface);
    filter->SetTolerance(tolerance);
    filter->Update();
    return filter->GetOutput();
  }

  Image::Pointer SphereMask()
  {
    // A 64³ grid with spacing (1,1.2,0.9). The sphere has radius 20 index units around (32,30,33),
    // so it stays at least 10 voxels from every border.
    auto mask = MakeGrid<unsigned char>(64, 64, 64, Vec(1.0, 1.2, 0.9), Rotation(0.3, -0.2, 0.5), P(-20, 10, 5));
    Fill(mask, [](double x, double y, double z) {
      return (x - 32) * (x - 32) + (y - 30) * (y - 30) + (z - 33) * (z - 33) <= 20.0 * 20.0;
    });
    return mask;
  }
}

TEST(MaskSurfaceRoundTrip, SphereSurvivesMaskToSurfaceToMask)
{
  auto mask = SphereMask();
  auto surface = MaskToSurface(mask, mask);
  vtkPolyData* polydata = surface->GetVtkPolyData(0);
  ASSERT_GT(polydata->GetNumberOfPolys(), 1000);
  EXPECT_EQ(OpenEdges(polydata), 0);

  // World coordinates: back in the mask's index space the points lie on the sphere.
  const BaseGeometry* geometry = mask->GetGeometry(0);
  // Every 37th point is mapped back to index space, where its distance from the centre must be
  // within one voxel of 20.
  for (vtkIdType i = 0; i < polydata->GetNumberOfPoints(); i += 37)
  {
    Point3D world, index;
    polydata->GetPoint(i, world.GetDataPointer());
    geometry->WorldToIndex(world, index);
    const double r = std::sqrt((index[0] - 32) * (index[0] - 32) + (index[1] - 30) * (index[1] - 30) +
                               (index[2] - 33) * (index[2] - 33));
    EXPECT_NEAR(r, 20.0, 1.0) << "point " << i;
  }
  // The surface points are already in world coordinates, so the surface keeps an identity
  // geometry.
  EXPECT_TRUE(Equal(surface->GetGeometry(0)->GetOrigin(), P(0, 0, 0)));
  EXPECT_TRUE(Equal(surface->GetGeometry(0)->GetSpacing(), Vec(1, 1, 1)));

  auto back = SurfaceToMask(mask, surface);
  EXPECT_EQ(back->GetPixelType(), MakeScalarPixelType<unsigned char>());
  EXPECT_TRUE(Equal(back->GetGeometry(0)->GetOrigin(), mask->GetGeometry(0)->GetOrigin()));
  EXPECT_TRUE(Equal(back->GetGeometry(0)->GetMatrixColumn(2), mask->GetGeometry(0)->GetMatrixColumn(2)));
  EXPECT_GT(Dice(mask, back), 0.95);
}

TEST(MaskSurfaceRoundTrip, ProcessingOptionsKeepTheRegion)
{
  struct Option
  {
    const char* name;
    std::function<void(ManualSegmentationToSurfaceFilter*)> set;
    double minimumDice;
  };
  const Option options[] = {
    {"median", [](auto* f) { f->MedianFilter3DOn(); }, 0.95},
    {"gaussian", [](auto* f) { f->UseGaussianImageSmoothOn(); }, 0.9},
    {"smooth", [](auto* f) { f->SmoothOn(); }, 0.95},
    {"decimate", [](auto* f) { f->DecimateOn(); }, 0.95},
    {"finer grid", [](auto* f) { f->SetInterpolation(0.5, 0.6, 0.45); }, 0.95},
    {"no interpolation", [](auto* f) { f->InterpolationOff(); }, 0.95},
  };
  auto mask = SphereMask();
  // The polygon count without any option is the baseline for the decimation and finer-grid checks.
  const vtkIdType plain = MaskToSurface(mask, mask)->GetVtkPolyData(0)->GetNumberOfPolys();
  for (const auto& option : options)
  {
    auto surface = MaskToSurface(mask, mask, option.set);
    vtkPolyData* polydata = surface->GetVtkPolyData(0);
    EXPECT_EQ(OpenEdges(polydata), 0) << option.name;
    EXPECT_GT(Dice(mask, SurfaceToMask(mask, surface)), option.minimumDice) << option.name;
    if (std::string(option.name) == "decimate")
    {
      // Decimation must remove more than 40% of the polygons.
      EXPECT_LT(polydata->GetNumberOfPolys(), plain * 0.6);
    }
    if (std::string(option.name) == "finer grid")
    {
      // Halving the interpolation spacing must more than double the polygon count.
      EXPECT_GT(polydata->GetNumberOfPolys(), plain * 2);
    }
  }
}

TEST(MaskSurfaceRoundTrip, MaskTouchingTheBorderGivesAClosedSurface)
{
  auto mask = MakeGrid<unsigned char>(10, 12, 8, Vec(1, 1, 1), Rotation(0, 0, 0), P(0, 0, 0));
  // Voxels x 0–3 over all y and z 3–7, so the region touches the x = 0, y = 0, y = 11 and z = 7
  // borders of the grid.
  Fill(mask, [](double x, double, double z) { return x < 4 && z > 2; });
  auto surface = MaskToSurface(mask, mask);
  EXPECT_EQ(OpenEdges(surface->GetVtkPolyData(0)), 0);
  // At threshold 0.1 the faces lie 0.1 voxel before the next voxel centres, and the grid's
  // border faces half a voxel or more beyond the border voxels.
  double bounds[6];
  surface->GetVtkPolyData(0)->GetBounds(bounds);
  // Identity geometry makes index and world equal. Between x 3 (set) and x 4 (clear) the value
  // falls to 0.1 at 3.9. Between z 2 (clear) and z 3 (set) it reaches 0.1 at 2.1.
  const double expected[6] = {-0.9, 3.9, -0.9, 11.9, 2.1, 7.9};
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(bounds[i], expected[i], 1e-6) << i;
  // A small tolerance lets the rasterised mask match the original voxel for voxel.
  EXPECT_EQ(Dice(mask, SurfaceToMask(mask, surface, 0.001)), 1.0);

  // A mask that fills its grid, and an empty one.
  Fill(mask, [](double, double, double) { return true; });
  surface = MaskToSurface(mask, mask);
  EXPECT_EQ(OpenEdges(surface->GetVtkPolyData(0)), 0);
  EXPECT_EQ(Dice(mask, SurfaceToMask(mask, surface, 0.001)), 1.0);
  // An empty mask yields a surface without points. Rasterising it takes the filter's empty-stencil
  // branch, and two empty masks score 1.0.
  Fill(mask, [](double, double, double) { return false; });
  surface = MaskToSurface(mask, mask);
  EXPECT_EQ(surface->GetVtkPolyData(0)->GetNumberOfPoints(), 0);
  auto back = SurfaceToMask(mask, surface);
  EXPECT_EQ(Dice(mask, back), 1.0);
}

TEST(SurfaceToImage, RotatedObjectsRasteriseWhereTheyAreOnAnAnisotropicGrid)
{
  struct Case
  {
    BoundingObject::Pointer object;
  };
  const BoundingObject::Pointer objects[] = {Cuboid::New().GetPointer(), Ellipsoid::New().GetPointer(),
                                             Cylinder::New().GetPointer(), Cone::New().GetPointer()};
  // A short-typed reference; binary output is still unsigned char.
  auto reference = MakeGrid<short>(60, 50, 40, Vec(0.7, 1.0, 1.3), Rotation(0.1, 0.25, -0.3), P(-10, -20, 4));
  const BaseGeometry* grid = reference->GetGeometry(0);
  const double voxelVolume = 0.7 * 1.0 * 1.3;

  for (const auto& object : objects)
  {
    // Centred in the grid, rotated against it.
    Place(object->GetGeometry(0), Rotation(0.7, -0.4, 0.9), Vec(9.0, 6.0, 7.5), grid->GetCenter());
    auto mask = SurfaceToMask(reference, object);
    ASSERT_TRUE(Equal(mask->GetGeometry(0)->GetOrigin(), grid->GetOrigin()));
    const auto* v = static_cast<const unsigned char*>(mask->GetData());
    const BaseGeometry* own = object->GetGeometry(0);

    std::size_t set = 0, missed = 0, spurious = 0;
    for (unsigned int z = 0; z < 40; ++z)
      for (unsigned int y = 0; y < 50; ++y)
        for (unsigned int x = 0; x < 60; ++x)
        {
          const bool on = v[(z * 50 + y) * 60 + x] != 0;
          set += on;
          // Each voxel centre is mapped into the object's index space and scaled by 1.06 and 0.94
          // along the ray from the object's centre. A voxel counts as missed only if even the
          // outer point is inside, and as spurious only if even the inner point is outside. Voxels
          // near the surface are not judged.
          Point3D world, index, outer, inner, outerWorld, innerWorld;
          grid->IndexToWorld(P(x, y, z), world);
          own->WorldToIndex(world, index);
          for (int i = 0; i < 3; ++i)
          {
            outer[i] = index[i] * 1.06;
            inner[i] = index[i] * 0.94;
          }
          own->IndexToWorld(outer, outerWorld);
          own->IndexToWorld(inner, innerWorld);
          // Clearly inside or outside (away from the surface by a few percent of the size).
          if (object->IsInside(outerWorld) && !on)
            ++missed;
          if (!object->IsInside(innerWorld) && on)
            ++spurious;
        }
    EXPECT_EQ(missed, 0u) << object->GetNameOfClass();
    EXPECT_EQ(spurious, 0u) << object->GetNameOfClass();
    // The set voxel count times the voxel volume 0.91 must match the exact volume within 5%.
    EXPECT_NEAR(set * voxelVolume, object->GetVolume(), 0.05 * object->GetVolume()) << object->GetNameOfClass();
  }
}

TEST(SurfaceToImage, NonBinaryOutputKeepsReferenceValuesInside)
{
  auto reference = MakeGrid<short>(20, 20, 20, Vec(1, 1, 1), Rotation(0, 0, 0), P(0, 0, 0));
  auto* values = static_cast<short*>(reference->GetData());
  for (int i = 0; i < 8000; ++i)
    values[i] = static_cast<short>(i % 1000);
  auto cuboid = Cuboid::New();
  // Half-side 3.5 around (10,10,10) contains voxels 7–13 on each axis, leaving half a voxel
  // between their centres and each face.
  Place(cuboid->GetGeometry(0), Rotation(0, 0, 0), Vec(3.5, 3.5, 3.5), P(10, 10, 10));

  auto filter = SurfaceToImageFilter::New();
  filter->SetImage(reference);
  filter->SetInput(cuboid);
  // Binary output is not switched on, so this runs the masking path and the output keeps the
  // reference's short type.
  filter->SetBackgroundValue(-5);
  filter->Update();
  Image::Pointer result = filter->GetOutput();
  EXPECT_EQ(result->GetPixelType(), MakeScalarPixelType<short>());
  const auto* out = static_cast<const short*>(result->GetData());
  for (int z = 0; z < 20; ++z)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
      {
        const int i = (z * 20 + y) * 20 + x;
        const bool inside = std::abs(x - 10) <= 3 && std::abs(y - 10) <= 3 && std::abs(z - 10) <= 3;
        // Inside voxels keep the reference value i % 1000; outside ones get -5.
        EXPECT_EQ(out[i], inside ? values[i] : -5) << x << " " << y << " " << z;
      }
}

TEST(SurfaceImageFilters, MissingInputsAreReported)
{
  auto mask = MakeGrid<unsigned char>(4, 4, 4, Vec(1, 1, 1), Rotation(0, 0, 0), P(0, 0, 0));

  auto toSurface = ManualSegmentationToSurfaceFilter::New();
  // No input, an uninitialised input and an RGB input must each throw.
  EXPECT_THROW(toSurface->Update(), Exception);
  toSurface->SetInput(Image::New());
  EXPECT_THROW(toSurface->Update(), Exception);
  auto rgb = Image::New();
  const unsigned int dims[3] = {4, 4, 4};
  rgb->Initialize(MakePixelType<itk::RGBPixel<unsigned char>>(), 3, dims);
  toSurface->SetInput(rgb);
  EXPECT_THROW(toSurface->Update(), Exception);

  auto toImage = SurfaceToImageFilter::New();
  toImage->SetInput(Cuboid::New());
  // A surface without an image fails the first check in Update. An image with a null surface fails
  // the second.
  EXPECT_THROW(toImage->Update(), Exception);
  toImage->SetInput(nullptr);
  toImage->SetImage(mask);
  EXPECT_THROW(toImage->Update(), Exception);

}

TEST(SurfaceToImage, EmptySurfaceGivesBackgroundOnly)
{
  auto reference = MakeGrid<short>(5, 6, 7, Vec(1, 2, 3), Rotation(0, 0, 0), P(0, 0, 0));
  auto* values = static_cast<short*>(reference->GetData());
  std::fill(values, values + 210, short(9));
  auto filter = SurfaceToImageFilter::New();
  filter->SetImage(reference);
  // A new Surface has no points, so the empty stencil leaves all 5*6*7 = 210 voxels as background.
  filter->SetInput(Surface::New());
  filter->SetBackgroundValue(-2);
  filter->Update();
  const auto* out = static_cast<const short*>(filter->GetOutput()->GetData());
  EXPECT_EQ(std::count(out, out + 210, short(-2)), 210);

  // Switching to binary and updating again rebuilds the output as an unsigned-char mask of zeros.
  filter->MakeOutputBinaryOn();
  filter->Update();
  const auto* mask = static_cast<const unsigned char*>(filter->GetOutput()->GetData());
  EXPECT_EQ(filter->GetOutput()->GetNumberOfVoxelsPerVolume(), 210u);
  EXPECT_EQ(std::count(mask, mask + 210, 0), 210);
}
