/*
 * Checks mitk::Image with GoogleTest: pixel type names, memory layout across time steps, failing
 * initialisation, the access macros and their exception texts, casts to and from ITK images, time
 * selection, building a 4-D image from volumes, VTK views and the automatic level/window.
 * MakeImage builds images from an extent list. FillRamp sets each pixel to its buffer index. The
 * access macros call Record and SetFirstPixel as typed callbacks. Many expected numbers below
 * follow from the ramp, so changing FillRamp moves them.
 */
#include "mitkImageAccessByItk.h"
#include "mitkImageCast.h"
#include "mitkImageReadAccessor.h"
#include "mitkImageTimeSelector.h"
#include "mitkITKImageImport.h"
#include "mitkLevelWindow.h"
#include "mitkProportionalTimeGeometry.h"

#include <itkImageRegionIterator.h>
#include <vtkImageData.h>

#include <gtest/gtest.h>

#include <numeric>

namespace
{
  // The dimension count is dims.size(), so {4, 3, 2, 5} gives a 4-D image whose last extent is the
  // number of time steps.
  mitk::Image::Pointer MakeImage(const mitk::PixelType& type, std::vector<unsigned int> dims)
  {
    auto image = mitk::Image::New();
    image->Initialize(type, static_cast<unsigned int>(dims.size()), dims.data());
    return image;
  }

  template <typename T>
  void FillRamp(mitk::Image* image)
  {
    // The accessor stays open for the whole loop. n counts elements of T over the whole buffer, so
    // a 4x3x2x5 short image gets 0..119 and volume t starts at t*24.
    mitk::ImageWriteAccessor access(image);
    T* p = static_cast<T*>(access.GetData());
    const std::size_t n = image->GetBufferSizeInBytes() / sizeof(T);
    for (std::size_t i = 0; i < n; ++i)
      p[i] = static_cast<T>(i);
  }

  // Records which pixel type and dimension the access dispatched to.
  struct Visit
  {
    // Holds the typeid name of T, which the dispatch test compares with the typeid name it
    // expects.
    std::string type;
    unsigned int dimension = 0;
    double sum = 0;
  };

  // The access macro converts the image to itk::Image<T, D> and calls this function, so T and D
  // show which instantiation was chosen. It then adds every pixel of the largest possible region
  // to sum.
  template <typename T, unsigned int D>
  void Record(itk::Image<T, D>* image, Visit* visit)
  {
    visit->type = typeid(T).name();
    visit->dimension = D;
    itk::ImageRegionIterator<itk::Image<T, D>> it(image, image->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
      visit->sum += it.Get();
  }

  // Writes through the ITK image's buffer. AccessSharesTheBuffer reads 42 back through the mitk
  // image, which shows that both work on the same memory.
  template <typename T, unsigned int D>
  void SetFirstPixel(itk::Image<T, D>* image)
  {
    image->GetBufferPointer()[0] = static_cast<T>(42);
  }

  // Tail of the pixel-type error text, listing the scalar types the access macros accept. It is
  // appended to prefixes such as "Pixel type scalar (long)".
  const std::string PixelTypeList =
    " is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)";
}

// Component type names are spelled with underscores, as in "unsigned_char". An RGB pixel of
// unsigned char reports that component type, 3 components and 24 bits per element.
TEST(Image, PixelTypeNamesAsTheToolkitSpellsThem)
{
  EXPECT_EQ(mitk::MakeScalarPixelType<unsigned char>().GetComponentTypeAsString(), "unsigned_char");
  EXPECT_EQ(mitk::MakeScalarPixelType<float>().GetComponentTypeAsString(), "float");
  EXPECT_EQ(mitk::MakeScalarPixelType<unsigned short>().GetComponentTypeAsString(), "unsigned_short");
  const auto rgb = mitk::MakePixelType<itk::RGBPixel<unsigned char>>();
  EXPECT_EQ(rgb.GetComponentTypeAsString(), "unsigned_char");
  EXPECT_EQ(rgb.GetNumberOfComponents(), 3u);
  EXPECT_EQ(rgb.GetBpe(), 24u);
}

TEST(Image, LayoutAndTimeSteps)
{
  // For a 4x3x2 short image with 5 steps, GetDimension(3) is the step count, and an axis past the
  // image (7) reports extent 1. One volume is 24 shorts, which is 48 bytes.
  auto image = MakeImage(mitk::MakeScalarPixelType<short>(), {4, 3, 2, 5});
  EXPECT_EQ(image->GetDimension(), 4u);
  EXPECT_EQ(image->GetTimeSteps(), 5u);
  EXPECT_EQ(image->GetDimension(3), 5u);
  EXPECT_EQ(image->GetDimension(7), 1u);
  EXPECT_EQ(image->GetVolumeSizeInBytes(), 4u * 3 * 2 * sizeof(short));
  FillRamp<short>(image);
  // With the ramp, volume 2 starts at index 2*24 = 48. Index 5 is past the last step, so
  // GetVolumeData gives null.
  auto volume = image->GetVolumeData(2);
  ASSERT_TRUE(volume);
  EXPECT_EQ(static_cast<short*>(volume->GetData())[0], 2 * 24);
  EXPECT_FALSE(image->GetVolumeData(5));
  EXPECT_TRUE(image->GetGeometry(0)->GetImageGeometry());
  EXPECT_EQ(image->GetGeometry(0)->GetExtent(0), 4);

  // SetVolume accepts step 4, which is the last one, and refuses step 5, which does not exist.
  const std::vector<short> volumeData(24, 7);
  EXPECT_TRUE(image->SetVolume(volumeData.data(), 4));
  EXPECT_EQ(static_cast<short*>(image->GetVolumeBuffer(4))[23], 7);
  EXPECT_FALSE(image->SetVolume(volumeData.data(), 5));
}

TEST(Image, BadInitialisationThrows)
{
  // A zero extent and a five-dimensional request both throw. The image stays uninitialised, so a
  // read accessor on it throws too.
  auto image = mitk::Image::New();
  const unsigned int zero[3] = {4, 0, 2};
  EXPECT_THROW(image->Initialize(mitk::MakeScalarPixelType<float>(), 3, zero), mitk::Exception);
  EXPECT_FALSE(image->IsInitialized());
  const unsigned int five[5] = {1, 1, 1, 1, 2};
  EXPECT_THROW(image->Initialize(mitk::MakeScalarPixelType<float>(), 5, five), mitk::Exception);
  EXPECT_THROW(mitk::ImageReadAccessor{image.GetPointer()}, mitk::Exception);
}

TEST(Image, AccessDispatchesOnThePixelType)
{
  // Pairs each pixel type with the typeid name that Record should report.
  struct Case
  {
    mitk::PixelType type;
    const char* expectedTypeName;
  };
  const Case cases[] = {
    {mitk::MakeScalarPixelType<int>(), typeid(int).name()},
    {mitk::MakeScalarPixelType<unsigned int>(), typeid(unsigned int).name()},
    {mitk::MakeScalarPixelType<short>(), typeid(short).name()},
    {mitk::MakeScalarPixelType<unsigned short>(), typeid(unsigned short).name()},
    {mitk::MakeScalarPixelType<char>(), typeid(char).name()},
    {mitk::MakeScalarPixelType<unsigned char>(), typeid(unsigned char).name()},
    {mitk::MakeScalarPixelType<double>(), typeid(double).name()},
    {mitk::MakeScalarPixelType<float>(), typeid(float).name()},
  };
  for (const auto& c : cases)
  {
    auto image = MakeImage(c.type, {2, 2, 2});
    // The write accessor is a temporary, destroyed at the end of this statement, so it is gone
    // before the access macro runs.
    mitk::ImageWriteAccessor(image).GetData();
    Visit visit;
    // The dimension is fixed at 3, so only the pixel type is dispatched. The parenthesised
    // (&visit) is the extra-argument list passed on to Record.
    AccessFixedDimensionByItk_n(image.GetPointer(), Record, 3, (&visit));
    EXPECT_EQ(visit.type, c.expectedTypeName);
    EXPECT_EQ(visit.dimension, 3u);
  }
}

TEST(Image, AccessSharesTheBuffer)
{
  auto image = MakeImage(mitk::MakeScalarPixelType<float>(), {3, 3});
  AccessByItk(image.GetPointer(), SetFirstPixel);
  EXPECT_EQ(static_cast<const float*>(mitk::ImageReadAccessor(image).GetData())[0], 42.0f);
}

// Each case must throw mitk::AccessByItkException with the exact text, and reaching ADD_FAILURE
// means nothing was thrown. The 4-D image fails the dimension check. Long is not in the accepted
// list. The RGB pixel fails as a non-scalar type, with its component type in the text.
TEST(Image, AccessExceptionTexts)
{
  struct Case
  {
    mitk::Image::Pointer image;
    std::string expected;
  };
  const Case cases[] = {
    {MakeImage(mitk::MakeScalarPixelType<float>(), {2, 2, 2, 2}), "Dimension 4 is not in (3)"},
    {MakeImage(mitk::MakeScalarPixelType<long>(), {2, 2, 2}), "Pixel type scalar (long)" + PixelTypeList},
    {MakeImage(mitk::MakePixelType<itk::RGBPixel<unsigned char>>(), {2, 2, 2}),
     "Pixel type rgb (unsigned_char)" + PixelTypeList},
  };
  for (const auto& c : cases)
  {
    Visit visit;
    try
    {
      AccessFixedDimensionByItk_n(c.image.GetPointer(), Record, 3, (&visit));
      ADD_FAILURE() << "no exception for " << c.expected;
    }
    catch (const mitk::AccessByItkException& e)
    {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  }
  // The dimension text names the argument as written.
  auto image = MakeImage(mitk::MakeScalarPixelType<float>(), {2, 2});
  constexpr unsigned int Dimension = 4;
  Visit visit;
  try
  {
    AccessFixedDimensionByItk_n(image.GetPointer(), Record, Dimension, (&visit));
    ADD_FAILURE();
  }
  catch (const mitk::AccessByItkException& e)
  {
    EXPECT_EQ(std::string(e.what()), "Dimension 2 is not in (Dimension)");
  }
  auto fourD = MakeImage(mitk::MakeScalarPixelType<float>(), {2, 2, 2, 2});
  try
  {
    // Without a fixed dimension, AccessByItk_n tries 2 and 3, so the 4-D image's message lists
    // both.
    AccessByItk_n(fourD.GetPointer(), Record, (&visit));
    ADD_FAILURE();
  }
  catch (const mitk::AccessByItkException& e)
  {
    EXPECT_EQ(std::string(e.what()), "Dimension 4 is not in (2)(3)");
  }
}

// The ITK image has non-unit spacing, a shifted origin and a direction that swaps x and y with a
// sign change. Its 5x4x3 = 60 voxels hold 0.5 * index.
TEST(Image, CastsKeepPixelsAndPlacement)
{
  using ItkImage = itk::Image<float, 3>;
  auto itkImage = ItkImage::New();
  ItkImage::SizeType size = {{5, 4, 3}};
  itkImage->SetRegions(size);
  ItkImage::SpacingType spacing;
  spacing[0] = 0.5;
  spacing[1] = 1.5;
  spacing[2] = 2.5;
  itkImage->SetSpacing(spacing);
  ItkImage::PointType origin;
  origin[0] = -10;
  origin[1] = 20;
  origin[2] = 5;
  itkImage->SetOrigin(origin);
  ItkImage::DirectionType direction;
  direction.Fill(0);
  direction[0][1] = 1;
  direction[1][0] = -1;
  direction[2][2] = 1;
  itkImage->SetDirection(direction);
  itkImage->Allocate();
  float* buffer = itkImage->GetBufferPointer();
  for (unsigned int i = 0; i < 60; ++i)
    buffer[i] = 0.5f * i;

  mitk::Image::Pointer image;
  mitk::CastToMitkImage(itkImage, image);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetDimension(1), 4u);
  // Voxel (1,0,0) lies one x-spacing along the first direction column.
  mitk::Point3D index, world;
  mitk::FillVector3D(index, 1, 0, 0);
  // Origin (-10, 20, 5), x-spacing 0.5 and direction column 0 equal to (0, -1, 0) put voxel
  // (1,0,0) at (-10, 19.5, 5) in both geometries.
  image->GetGeometry()->IndexToWorld(index, world);
  ItkImage::IndexType itkIndex = {{1, 0, 0}};
  ItkImage::PointType itkWorld;
  itkImage->TransformIndexToPhysicalPoint(itkIndex, itkWorld);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(world[i], itkWorld[i], 1e-9);

  itk::Image<short, 3>::Pointer asShort;
  mitk::CastToItkImage(image.GetPointer(), asShort);
  // The last voxel holds 0.5*59 = 29.5, which becomes 29 as a short. Direction, origin and spacing
  // must survive the cast.
  EXPECT_EQ(asShort->GetBufferPointer()[59], static_cast<short>(29.5f));
  EXPECT_EQ(asShort->GetDirection(), direction);
  EXPECT_EQ(asShort->GetOrigin(), origin);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(asShort->GetSpacing()[i], spacing[i], 1e-12);

  ItkImage::Pointer same;
  mitk::CastToItkImage(image.GetPointer(), same);
  // A cast to the same pixel type still gives its own buffer, where voxel 7 holds 3.5. ImageToItk
  // instead wraps the mitk buffer, so its output pointer equals GetData().
  EXPECT_NE(same->GetBufferPointer(), static_cast<float*>(image->GetData())) << "a cast copies";
  EXPECT_EQ(same->GetBufferPointer()[7], 3.5f);

  auto view = mitk::ImageToItk<ItkImage>::New();
  view->SetInput(image);
  view->Update();
  EXPECT_EQ(view->GetOutput()->GetBufferPointer(), static_cast<float*>(image->GetData())) << "a view shares";
}

TEST(Image, FourDimensionalImportAndTimeSelection)
{
  using ItkImage = itk::Image<unsigned char, 4>;
  auto itkImage = ItkImage::New();
  // Time is the fourth axis. Each step has 3*2*2 = 12 voxels, so step 2 starts with value 24,
  // which must be the first value of the selector's 3-D output.
  ItkImage::SizeType size = {{3, 2, 2, 3}};
  itkImage->SetRegions(size);
  itkImage->Allocate();
  for (unsigned int i = 0; i < 36; ++i)
    itkImage->GetBufferPointer()[i] = static_cast<unsigned char>(i);
  auto image = mitk::ImportItkImage(itkImage);
  ASSERT_EQ(image->GetTimeSteps(), 3u);

  auto selector = mitk::ImageTimeSelector::New();
  selector->SetInput(image);
  selector->SetTimeNr(2);
  selector->Update();
  mitk::Image* step = selector->GetOutput();
  EXPECT_EQ(step->GetDimension(), 3u);
  EXPECT_EQ(static_cast<const unsigned char*>(mitk::ImageReadAccessor(step).GetData())[0], 24);
}

TEST(Image, TimeSequenceFromVolumesKeepsEachStepsGeometry)
{
  // Three 3-D volumes placed at different origins become the steps of one 4-D image.
  std::vector<mitk::Image::Pointer> volumes;
  // The origins are (0,0,-5), (10,0,-5) and (20,0,-5). After the ramp, voxel 0 of volume i becomes
  // 100+i so the steps can be told apart.
  auto timeGeometry = mitk::ProportionalTimeGeometry::New();
  for (unsigned int i = 0; i < 3; ++i)
  {
    auto volume = MakeImage(mitk::MakeScalarPixelType<short>(), {4, 3, 2});
    mitk::Point3D origin;
    mitk::FillVector3D(origin, 10.0 * i, 0, -5);
    volume->GetGeometry(0)->SetOrigin(origin);
    FillRamp<short>(volume);
    static_cast<short*>(volume->GetData())[0] = static_cast<short>(100 + i);
    volumes.push_back(volume);
  }
  // Initialize gives all three steps the first volume's geometry. Each step is then given its own
  // volume's geometry so the origins differ.
  timeGeometry->Initialize(volumes[0]->GetGeometry(0), 3);
  timeGeometry->SetFirstTimePoint(0);
  timeGeometry->SetStepDuration(1);
  for (unsigned int i = 0; i < 3; ++i)
    timeGeometry->SetTimeStepGeometry(volumes[i]->GetGeometry(0), i);

  auto sequence = mitk::Image::New();
  // The sequence takes its per-step geometry from timeGeometry, and SetVolume fills step i from
  // volume i. Step 2 therefore starts with 102, and step 1 ends with ramp value 23.
  sequence->Initialize(volumes[0]->GetPixelType(), *timeGeometry, volumes[0]->GetNumberOfChannels(), 3);
  ASSERT_EQ(sequence->GetDimension(), 4u);
  ASSERT_EQ(sequence->GetTimeSteps(), 3u);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_TRUE(sequence->SetVolume(volumes[i]->GetVolumeBuffer(0), static_cast<int>(i)));
    EXPECT_DOUBLE_EQ(sequence->GetGeometry(i)->GetOrigin()[0], 10.0 * i);
    EXPECT_TRUE(sequence->GetGeometry(i)->GetImageGeometry());
  }
  EXPECT_EQ(static_cast<short*>(sequence->GetVolumeBuffer(2))[0], 102);
  EXPECT_EQ(static_cast<short*>(sequence->GetVolumeBuffer(1))[23], 23);

  // A step count other than the geometry's: extra steps repeat the last geometry, fewer
  // steps drop the tail.
  auto longer = mitk::Image::New();
  longer->Initialize(volumes[0]->GetPixelType(), *timeGeometry, 1, 5);
  EXPECT_EQ(longer->GetTimeSteps(), 5u);
  EXPECT_EQ(longer->GetTimeGeometry()->CountTimeSteps(), 5u);
  // Step 4 reuses step 2's geometry, with origin x 20. With two steps, step 1 keeps origin x 10.
  EXPECT_DOUBLE_EQ(longer->GetGeometry(4)->GetOrigin()[0], 20.0);
  auto shorter = mitk::Image::New();
  shorter->Initialize(volumes[0]->GetPixelType(), *timeGeometry, 1, 2);
  EXPECT_EQ(shorter->GetTimeSteps(), 2u);
  EXPECT_EQ(shorter->GetTimeGeometry()->CountTimeSteps(), 2u);
  EXPECT_DOUBLE_EQ(shorter->GetGeometry(1)->GetOrigin()[0], 10.0);

  // A single step gives a 3-D image.
  auto single = mitk::Image::New();
  single->Initialize(volumes[0]->GetPixelType(), *timeGeometry, 1, 1);
  EXPECT_EQ(single->GetDimension(), 3u);
}

TEST(Image, VtkViewSharesTheVolume)
{
  // Each 4x4x2 volume holds 32 values and there are two steps. The VTK image for step 1 has depth
  // 2 and starts at ramp value 32, while step 2 does not exist and gives null.
  auto image = MakeImage(mitk::MakeScalarPixelType<unsigned short>(), {4, 4, 2, 2});
  FillRamp<unsigned short>(image);
  vtkImageData* vtk = image->GetVtkImageData(1);
  ASSERT_NE(vtk, nullptr);
  int dims[3];
  vtk->GetDimensions(dims);
  EXPECT_EQ(dims[2], 2);
  EXPECT_EQ(vtk->GetScalarComponentAsDouble(0, 0, 0, 0), 32.0);
  EXPECT_EQ(image->GetVtkImageData(2), nullptr);
}

TEST(LevelWindow, BoundsAndAutomaticWindow)
{
  mitk::LevelWindow lw(127.5, 255);
  // Setting the bounds overrides the constructor values: for bounds 0 and 1, the level is the
  // midpoint 0.5 and the window is the width 1.
  lw.SetWindowBounds(0, 1);
  EXPECT_DOUBLE_EQ(lw.GetLevel(), 0.5);
  EXPECT_DOUBLE_EQ(lw.GetWindow(), 1);

  auto image = MakeImage(mitk::MakeScalarPixelType<float>(), {4, 4, 3});
  // The ramp runs 0..47 with a NaN at index 20. The automatic window over all slices still spans
  // 0..47, so the NaN does not enter the range. With the last argument true, only the central
  // slice z = 1, holding 16..31, is used, so the lower bound becomes 16.
  FillRamp<float>(image);
  static_cast<float*>(image->GetData())[20] = std::numeric_limits<float>::quiet_NaN();
  mitk::LevelWindow automatic;
  automatic.SetAuto(image, true, false);
  EXPECT_DOUBLE_EQ(automatic.GetLowerWindowBound(), 0);
  EXPECT_DOUBLE_EQ(automatic.GetUpperWindowBound(), 47);
  EXPECT_DOUBLE_EQ(automatic.GetRangeMax(), 47);
  automatic.SetAuto(image, true, true);
  EXPECT_DOUBLE_EQ(automatic.GetLowerWindowBound(), 16) << "central slice only";
}
