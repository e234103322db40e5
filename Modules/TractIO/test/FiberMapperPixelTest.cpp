// The default fiber and peaks mappers, drawn through the module's object factory.
#include "TractIOTestSupport.h"

#include "QmitkRenderingTestHelpers.h"

#include <QmitkRenderWindow.h>
#include <mitkBaseRenderer.h>
#include <mitkCameraController.h>
#include <mitkClippingProperty.h>
#include <mitkCoreObjectFactory.h>
#include <mitkImageWriteAccessor.h>
#include <mitkLog.h>
#include <mitkPeakImage.h>
#include <mitkPlaneGeometry.h>
#include <mitkProperties.h>
#include <mitkRenderingManager.h>
#include <mitkSliceNavigationController.h>

#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace TractIOTest;
using qmitk::test::Grab;

namespace
{
  class MapperPixelTest : public TractIOTest::TractIOTest
  {
  protected:
    void SetUp() override
    {
      TractIOTest::SetUp();
      window = std::make_unique<QmitkRenderWindow>(nullptr, "fibers.widget0");
      window->resize(200, 200);
      window->GetRenderer()->SetDataStorage(m_Storage);
    }
    void TearDown() override
    {
      window.reset();
      TractIOTest::TearDown();
    }

    // A node as the framework makes it: the module's mappers and default properties.
    mitk::DataNode::Pointer Add(mitk::BaseData* data)
    {
      auto node = mitk::DataNode::New();
      node->SetData(data);
      mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
      m_Storage->Add(node);
      return node;
    }

    // The brightest red value of each run of lit rows in the column.
    static std::vector<int> LinesInColumn(const QImage& image, int x)
    {
      std::vector<int> lines;
      int peak = 0;
      for (int y = 0; y < image.height(); ++y)
      {
        const int red = qRed(image.pixel(x, y));
        if (red > 20)
          peak = std::max(peak, red);
        else if (peak > 0)
        {
          lines.push_back(peak);
          peak = 0;
        }
      }
      if (peak > 0)
        lines.push_back(peak);
      std::sort(lines.begin(), lines.end());
      return lines;
    }

    static int LitRowsInColumn(const QImage& image, int x)
    {
      int rows = 0;
      for (int y = 0; y < image.height(); ++y)
        rows += qRed(image.pixel(x, y)) > 20 ? 1 : 0;
      return rows;
    }

    static int Count(const QImage& image, bool (*test)(QRgb))
    {
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          count += test(image.pixel(x, y)) ? 1 : 0;
      return count;
    }

    std::unique_ptr<QmitkRenderWindow> window;
  };

  bool Reddish(QRgb p) { return qRed(p) > 60 && qGreen(p) < qRed(p) / 2 && qBlue(p) < qRed(p) / 2; }
  bool Greenish(QRgb p) { return qGreen(p) > 60 && qRed(p) < qGreen(p) / 2 && qBlue(p) < qGreen(p) / 2; }

  // White fibers along x at the given heights (y, z).
  mitk::FilteredFiberBundle::Pointer FibersAlongX(const std::vector<std::pair<double, double>>& rows)
  {
    std::vector<TestFibers::Fiber> fibers;
    for (const auto& [y, z] : rows)
      fibers.push_back(TestFibers::Line({2, y, z}, {4, 0, 0}, 10));
    auto bundle = MakeBundle(fibers);
    bundle->SetFiberColors(255, 255, 255);
    return bundle;
  }
}

TEST_F(MapperPixelTest, SliceViewDrawsTheSlabAroundThePlaneWithFading)
{
  auto frame = qmitk::test::MakeBox(0, 40, 0, 40, 0, 20);
  mitk::RenderingManager::GetInstance()->InitializeViews(frame->GetTimeGeometry());
  const double z0 = window->GetRenderer()->GetCurrentWorldPlaneGeometry()->GetOrigin()[2];
  // On the plane, 0.4 mm from it, 1.0 mm from it (outside the default 1 mm slab).
  auto node = Add(FibersAlongX({{10, z0}, {20, z0 + 0.4}, {30, z0 + 1.0}}));
  node->SetIntProperty("LineWidth", 1);

  std::vector<int> lines = LinesInColumn(Grab(window.get()), 100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0], 0.6 * 255, 12);
  EXPECT_NEAR(lines[1], 255, 4);

  node->SetBoolProperty("Fiber2DfadeEFX", false);
  lines = LinesInColumn(Grab(window.get()), 100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0], 255, 4);

  node->SetFloatProperty("opacity", 0.5f);
  lines = LinesInColumn(Grab(window.get()), 100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[1], 128, 12);

  node->SetFloatProperty("Fiber2DSliceThickness", 2.0f);
  node->SetFloatProperty("opacity", 1.0f);
  EXPECT_EQ(LinesInColumn(Grab(window.get()), 100).size(), 3u);

  // A new "LineWidth" regenerates the view with wider lines.
  const int thin = LitRowsInColumn(Grab(window.get()), 100);
  node->SetIntProperty("LineWidth", 3);
  EXPECT_GE(LitRowsInColumn(Grab(window.get()), 100), thin + 3);

  node->SetVisibility(false);
  EXPECT_TRUE(LinesInColumn(Grab(window.get()), 100).empty());
}

// Rows of the first run of rows lit within 3 columns of x, as (first, last); (-1, -1) when none.
static std::pair<int, int> FirstLitRun(const QImage& image, int x)
{
  int first = -1;
  for (int y = 0; y < image.height(); ++y)
  {
    bool lit = false;
    for (int c = x - 3; c <= x + 3; ++c)
      lit = lit || qRed(image.pixel(c, y)) > 20;
    if (lit && first < 0)
      first = y;
    else if (!lit && first >= 0)
      return {first, y - 1};
  }
  return {first, first < 0 ? -1 : image.height() - 1};
}

TEST_F(MapperPixelTest, SliceViewFollowsTheSliceAndDrawsSegmentsCrossingTheSlab)
{
  auto frame = qmitk::test::MakeBox(0, 40, 0, 40, 0, 20);
  mitk::RenderingManager::GetInstance()->InitializeViews(frame->GetTimeGeometry());
  mitk::SliceNavigationController* slices = window->GetSliceNavigationController();
  const double z0 = window->GetRenderer()->GetCurrentWorldPlaneGeometry()->GetOrigin()[2];
  const unsigned int start = slices->GetSliceIndex();
  const unsigned int other = start >= 3 ? start - 3 : start + 3;
  slices->SetSliceIndex(other);
  const double z1 = window->GetRenderer()->GetCurrentWorldPlaneGeometry()->GetOrigin()[2];
  ASSERT_GE(std::abs(z1 - z0), 2.0) << z1 - z0;
  ASSERT_LE(std::abs(z1 - z0), 4.0) << z1 - z0;
  slices->SetSliceIndex(start);
  // Fibers along x on each of the two planes; one single segment from 6 mm below to 6 mm above
  // the first plane, whose two points are both far outside the slab.
  auto bundle = MakeBundle({TestFibers::Line({2, 35, z0}, {4, 0, 0}, 10), TestFibers::Line({2, 5, z1}, {4, 0, 0}, 10),
                            TestFibers::Line({30, 10, z0 - 6}, {0, 20, 12}, 2)});
  bundle->SetFiberColors(255, 255, 255);
  Add(bundle);

  QImage image = Grab(window.get());
  EXPECT_EQ(LinesInColumn(image, 50).size(), 1u);
  EXPECT_GE(FirstLitRun(image, 50).first, 150);
  const std::pair<int, int> crossing = FirstLitRun(image, 150);
  ASSERT_GE(crossing.first, 0);
  // Only the part within the slab is drawn: 1/6 of the segment's 20 mm (5 px per mm).
  EXPECT_LE(crossing.second - crossing.first, 25);

  slices->SetSliceIndex(other);
  image = Grab(window.get());
  EXPECT_EQ(LinesInColumn(image, 50).size(), 1u);
  EXPECT_LT(FirstLitRun(image, 50).first, 50);
  const std::pair<int, int> moved = FirstLitRun(image, 150);
  ASSERT_GE(moved.first, 0);
  // The crossing moves along y by 20/12 of the slice shift.
  EXPECT_GE(std::abs((moved.first + moved.second) - (crossing.first + crossing.second)) / 2, 10);

  slices->SetSliceIndex(start);
  image = Grab(window.get());
  EXPECT_EQ(LinesInColumn(image, 50).size(), 1u);
  EXPECT_GE(FirstLitRun(image, 50).first, 150);
}

TEST_F(MapperPixelTest, ThreeDViewDrawsLinesTubesAndClipsByThePlane)
{
  window->GetRenderer()->SetMapperID(mitk::BaseRenderer::Standard3D);
  // A red fiber at z = 2 and a green one at z = 8, seen from the front.
  vtkSmartPointer<vtkUnsignedCharArray> colors;
  auto bundle = mitk::FilteredFiberBundle::New(TestFibers::RedAndGreen(11, colors));
  bundle->SetFiberColors(colors);
  auto node = Add(bundle);
  node->SetIntProperty("shape.linewidth", 3);
  auto frame = qmitk::test::MakeBox(-2, 22, 0, 10, 0, 10);
  mitk::RenderingManager::GetInstance()->InitializeViews(frame->GetTimeGeometry());
  window->GetRenderer()->GetCameraController()->SetViewToAnterior();

  QImage image = Grab(window.get());
  const int redLines = Count(image, Reddish);
  EXPECT_GT(redLines, 20);
  EXPECT_GT(Count(image, Greenish), 20);

  node->SetFloatProperty("shape.tuberadius", 0.8f);
  image = Grab(window.get());
  EXPECT_GT(Count(image, Reddish), 2 * redLines);

  mitk::Point3D origin;
  origin[0] = 0;
  origin[1] = 0;
  origin[2] = 5;
  mitk::Vector3D normal;
  normal[0] = 0;
  normal[1] = 0;
  normal[2] = 1;
  node->SetProperty("3DClipping", mitk::ClippingProperty::New(origin, normal));
  node->SetFloatProperty("shape.tuberadius", 0.0f);  // a new shape rebuilds the pipeline
  image = Grab(window.get());
  EXPECT_EQ(Count(image, Reddish), 0);
  EXPECT_GT(Count(image, Greenish), 20);

  node->SetBoolProperty("3DClippingPlaneFlip", true);
  node->SetIntProperty("shape.linewidth", 2);
  image = Grab(window.get());
  EXPECT_GT(Count(image, Reddish), 10);
  EXPECT_EQ(Count(image, Greenish), 0);

  // A node that lost its clipping property gets the defaults back at the next build, without
  // losing the values it has: no plane, both fibers.
  node->GetPropertyList()->DeleteProperty("3DClipping");
  node->SetIntProperty("shape.linewidth", 3);
  image = Grab(window.get());
  EXPECT_NE(dynamic_cast<mitk::ClippingProperty*>(node->GetProperty("3DClipping")), nullptr);
  EXPECT_GT(Count(image, Reddish), 10);
  EXPECT_GT(Count(image, Greenish), 10);
  int width = 0;
  EXPECT_TRUE(node->GetIntProperty("shape.linewidth", width));
  EXPECT_EQ(width, 3);
}

namespace
{
  // A peaks image of n x n x 3 voxels holding one peak along x per voxel.
  mitk::PeakImage::Pointer PeaksAlongX(unsigned int n, double spacing)
  {
    auto image = mitk::PeakImage::New();
    const unsigned int dims[4] = {n, n, 3, 3};
    image->Initialize(mitk::MakeScalarPixelType<float>(), 4, dims);
    mitk::Vector3D s;
    s.Fill(spacing);
    image->GetGeometry(0)->SetSpacing(s);
    std::vector<float> values(static_cast<size_t>(n) * n * 3 * 3, 0.0f);
    std::fill(values.begin(), values.begin() + static_cast<long>(n) * n * 3, 1.0f);  // the x components
    mitk::ImageWriteAccessor access(image.GetPointer());
    std::memcpy(access.GetData(), values.data(), values.size() * sizeof(float));
    return image;
  }
}

TEST_F(MapperPixelTest, PeaksAppearInTheSliceViewAndIn3DOnlyWhenEnabled)
{
  auto peaks = PeaksAlongX(8, 2.0);
  auto node = Add(peaks);
  mitk::RenderingManager::GetInstance()->InitializeViews(peaks->GetTimeGeometry());
  EXPECT_GT(Count(Grab(window.get()), Reddish), 50);
  EXPECT_NE(peaks->GetPolyData(), nullptr);

  auto volume = std::make_unique<QmitkRenderWindow>(nullptr, "fibers.widget3");
  volume->resize(200, 200);
  volume->GetRenderer()->SetMapperID(mitk::BaseRenderer::Standard3D);
  volume->GetRenderer()->SetDataStorage(m_Storage);
  mitk::RenderingManager::GetInstance()->InitializeViews(peaks->GetTimeGeometry());
  volume->GetRenderer()->GetCameraController()->SetViewToCranial();
  EXPECT_EQ(Count(Grab(volume.get()), Reddish), 0);
  node->SetBoolProperty("Enable3DPeaks", true);
  EXPECT_GT(Count(Grab(volume.get()), Reddish), 50);
}

TEST_F(MapperPixelTest, PeaksThatCannotBeBuiltDrawNothingAndAreLoggedOnce)
{
  auto image = mitk::PeakImage::New();
  const unsigned int dims[4] = {4, 4, 2, 4};  // 4 values per voxel: not whole peaks
  image->Initialize(mitk::MakeScalarPixelType<float>(), 4, dims);
  Add(image);
  mitk::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  mitk::ScopedLogCapture log;
  Grab(window.get());
  window->update();
  Grab(window.get());
  EXPECT_EQ(Count(Grab(window.get()), Reddish), 0);
  int logged = 0;
  for (const auto& line : log.Lines(mitk::LogLevel::Error))
    logged += line.find("multiple of 3") != std::string::npos ? 1 : 0;
  EXPECT_EQ(logged, 1);
}
