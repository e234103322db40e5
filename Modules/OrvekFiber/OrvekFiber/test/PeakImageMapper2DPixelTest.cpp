// The engine's peaks mapper: lines of a registry entry drawn in a slab around the slice.
#include "OrvekFiberTestVolumes.h"
#include "OrvekMaximaData.h"
#include "mitkPeakImageMapper2D.h"

#include "QmitkRenderingTestHelpers.h"

#include <QmitkRenderWindow.h>
#include <mitkBaseRenderer.h>
#include <mitkDataStorage.h>
#include <mitkPlaneGeometry.h>
#include <mitkProperties.h>
#include <mitkRenderingManager.h>
#include <mitkSliceNavigationController.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using qmitk::test::Grab;

namespace
{
  using Orvek::Fiber::MaximaData;
  using OrvekFiberTest::P;

  // A pixel counts as line colour when red exceeds 60 and green and blue are each below half the
  // red. For example (200, 90, 90) counts, but (200, 110, 0) does not, because 110 is not below
  // 200 / 2 = 100.
  bool Reddish(QRgb p) { return qRed(p) > 60 && qGreen(p) < qRed(p) / 2 && qBlue(p) < qRed(p) / 2; }

  // The tests read 0 as nothing drawn and more than 20 as lines drawn.
  int CountReddish(const QImage& image)
  {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        count += Reddish(image.pixel(x, y)) ? 1 : 0;
    return count;
  }

  // For a line crossing the column, this count grows with the drawn line width.
  int LitRowsInColumn(const QImage& image, int x)
  {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
      rows += Reddish(image.pixel(x, y)) ? 1 : 0;
    return rows;
  }

  // One row of 8 voxels along x, each holding one peak along x; voxel 0's centre at `origin`.
  mitk::Image::Pointer PeaksRow(const mitk::Vector3D& spacing, const mitk::Point3D& origin)
  {
    // The 24 values are 8 voxels times 3 components. The first 8 values are the x component of
    // each voxel and the rest stay 0, so every peak is (1, 0, 0).
    std::vector<float> values(24, 0.0f);
    std::fill_n(values.begin(), 8, 1.0f);
    auto image = OrvekFiberTest::MakeImage<float>({8, 1, 1, 3}, values, spacing);
    // Setting the origin afterwards lets each test shift the row relative to the slice.
    image->GetGeometry(0)->SetOrigin(origin);
    return image;
  }

  // One 200 by 200 render window on a fresh storage. Each node added through AddPeaks is also
  // registered with the MaximaData instance, and TearDown removes it from there.
  class PeakMapperPixelTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      m_Storage = mitk::DataStorage::New();
      m_Window = std::make_unique<QmitkRenderWindow>(nullptr, "peaks.widget0");
      m_Window->resize(200, 200);
      m_Window->GetRenderer()->SetDataStorage(m_Storage);
      // The views are fitted to a 0–40 by 0–40 by 0–20 mm box, so a row starting at x 8, y 20 lies
      // within the view.
      auto frame = qmitk::test::MakeBox(0, 40, 0, 40, 0, 20);
      mitk::RenderingManager::GetInstance()->InitializeViews(frame->GetTimeGeometry());
    }
    void TearDown() override
    {
      // The MaximaData instance outlives the fixture, so each registered node is removed again.
      for (const auto& node : m_Nodes)
        MaximaData::Instance().Remove(node);
      m_Window.reset();
    }

    mitk::DataNode::Pointer AddPeaks(mitk::Image* image)
    {
      auto node = mitk::DataNode::New();
      node->SetData(image);
      m_Storage->Add(node);
      // The node goes into the storage so the renderer sees it, and into MaximaData, whose
      // AddPeaksMapper gives it the mapper under test.
      MaximaData::Instance().Add(node);
      MaximaData::Instance().AddPeaksMapper(node);
      m_Nodes.push_back(node);
      return node;
    }

    // The z of the current plane's origin; the tests place rows at offsets from it.
    double SliceZ() const { return m_Window->GetRenderer()->GetCurrentWorldPlaneGeometry()->GetOrigin()[2]; }

    mitk::BaseRenderer* Renderer() const { return m_Window->GetRenderer(); }

    mitk::DataStorage::Pointer m_Storage;
    std::unique_ptr<QmitkRenderWindow> m_Window;
    std::vector<mitk::DataNode::Pointer> m_Nodes;
  };
}

TEST_F(PeakMapperPixelTest, SlabIsTheSmallestSpacingThickAroundTheSlice)
{
  // The lines lie `offset` mm from the slice; the slab's half-width is half the smallest spacing.
  struct Case { double sx, sz, offset; bool visible; };
  const Case cases[] = {
    {1, 2, 0.25, true}, {1, 2, 0.75, false}, {1, 2, -0.75, false},
    {2, 2, 0.75, true}, {2, 2, -0.75, true}, {2, 2, 1.25, false},
  };
  // Read once, because the slice does not move in this test.
  const double z0 = SliceZ();
  for (const Case& c : cases)
  {
    mitk::Vector3D spacing(c.sx);
    spacing[2] = c.sz;
    auto node = AddPeaks(PeaksRow(spacing, P(8, 20, z0 + c.offset)));
    const int red = CountReddish(Grab(m_Window.get()));
    if (c.visible)
      EXPECT_GT(red, 20) << c.sx << " " << c.sz << " " << c.offset;
    else
      EXPECT_EQ(red, 0) << c.sx << " " << c.sz << " " << c.offset;
    // Removed from the storage so the next case's grab sees only its own row; the node stays
    // registered with MaximaData until TearDown.
    m_Storage->Remove(node);
  }
}

TEST_F(PeakMapperPixelTest, SlabFollowsTheSliceAndLineWidthAndVisibilityAreRead)
{
  const double z0 = SliceZ();
  mitk::Vector3D spacing(1.0);
  spacing[2] = 2.0;
  // The row lies 3 mm from the slice, far beyond the 0.5 mm half-width, so at first nothing is
  // drawn.
  auto node = AddPeaks(PeaksRow(spacing, P(8, 20, z0 + 3)));
  EXPECT_EQ(CountReddish(Grab(m_Window.get())), 0);

  // Moving the slice onto the lines shows them: the planes are recomputed at every update.
  Renderer()->GetSliceNavigationController()->SelectSliceByPoint(P(10, 20, z0 + 3));
  // Confirms the slice really moved onto the row before checking the drawing.
  ASSERT_LT(std::abs(SliceZ() - (z0 + 3)), 0.5);
  const QImage thin = Grab(m_Window.get());
  ASSERT_GT(CountReddish(thin), 20);

  // An existing "shape.linewidth" stays and draws wider lines.
  node->SetProperty("shape.linewidth", mitk::FloatProperty::New(3.0f));
  // Calling AddPeaksMapper again on a node that already has the width must keep 3, as checked
  // below.
  MaximaData::Instance().AddPeaksMapper(node);
  float width = 0;
  EXPECT_TRUE(node->GetFloatProperty("shape.linewidth", width));
  EXPECT_EQ(width, 3.0f);
  const QImage thick = Grab(m_Window.get());
  // Take the first x where both x and x + 10 are lit, and measure at x + 5, inside the lit stretch
  // rather than at a line end.
  int column = -1;
  for (int x = 0; x < thin.width() && column < 0; ++x)
    if (LitRowsInColumn(thin, x) > 0 && LitRowsInColumn(thin, x + 10) > 0)
      column = x + 5;
  ASSERT_GE(column, 0);
  // The wider line must cover at least two more rows in the same column.
  EXPECT_GE(LitRowsInColumn(thick, column), LitRowsInColumn(thin, column) + 2);

  // Hidden in this renderer: not drawn and not regenerated.
  auto* mapper = dynamic_cast<mitk::PeakImageMapper2D*>(node->GetMapper(mitk::BaseRenderer::Standard2D));
  ASSERT_NE(mapper, nullptr);
  ASSERT_NE(mapper->FindLocalStorage(Renderer()), nullptr);
  // The mapper's update stamp is saved so that skipping regeneration can be detected after hiding.
  const auto generated = mapper->FindLocalStorage(Renderer())->m_LastUpdateTime.GetMTime();
  // Visibility is set for this renderer only.
  node->SetVisibility(false, Renderer());
  EXPECT_EQ(CountReddish(Grab(m_Window.get())), 0);
  mapper->Update(Renderer());
  // An unchanged stamp shows that Update did not regenerate the lines for a renderer in which the
  // node is hidden.
  EXPECT_EQ(mapper->FindLocalStorage(Renderer())->m_LastUpdateTime.GetMTime(), generated);
}
