// The 2D fiber mapper drawn in slice views: the slab around the plane, the visible-fiber index
// list after filtering, and one index upload per renderer.
#include "OrvekFiberFiltering.h"
#include "OrvekFiberTestBundles.h"

#include "MitkFiberMapper2D.h"
#include "mitkFiberShaderController.h"
#include "vtkFiberMapper.h"

#include "QmitkRenderingTestHelpers.h"

#include <QmitkRenderWindow.h>
#include <mitkBaseRenderer.h>
#include <mitkRenderingManager.h>
#include <mitkDataStorage.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Orvek::Fiber;
using namespace OrvekFiberTest;
using qmitk::test::Grab;

namespace
{
  constexpr int FiberCount = 7;

  // White fibers along x in an axial view, with index data and the 2D mapper installed as the
  // node setup does it.
  class Mapper2DPixelTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      storage = mitk::DataStorage::New();
      first = NewWindow("fibers.widget0");
      frame = qmitk::test::MakeBox(0, 40, 0, 40, 0, 20);
      mitk::RenderingManager::GetInstance()->InitializeViews(frame->GetTimeGeometry());
      z0 = first->GetRenderer()->GetCurrentWorldPlaneGeometry()->GetOrigin()[2];
    }

    void TearDown() override
    {
      windows.clear();
      if (node)
        storage->Remove(node);
      node = nullptr;
      nodes.clear();
    }

    QmitkRenderWindow* NewWindow(const char* name)
    {
      windows.push_back(std::make_unique<QmitkRenderWindow>(nullptr, name));
      QmitkRenderWindow* window = windows.back().get();
      window->resize(200, 200);
      window->GetRenderer()->SetDataStorage(storage);
      return window;
    }

    // Fibers at y = 5, 10, ... 35, each at its height above the plane.
    void AddFibers(const std::vector<double>& heights, bool allVisible = true)
    {
      std::vector<Polyline> fibers;
      for (std::size_t k = 0; k < heights.size(); ++k)
        fibers.push_back(Line({2, 5.0 + 5.0 * k, z0 + heights[k]}, {38, 5.0 + 5.0 * k, z0 + heights[k]}, 10));
      AddPolylines(fibers, allVisible);
    }

    void AddPolylines(const std::vector<Polyline>& fibers, bool allVisible = true)
    {
      auto white = MakeBundle(fibers);
      white->SetFiberColors(255, 255, 255);
      AddBundle(white, allVisible);
    }

    void AddBundle(mitk::FilteredFiberBundle::Pointer fibers, bool allVisible = true)
    {
      const std::size_t count = static_cast<std::size_t>(fibers->GetFiberPolyData()->GetNumberOfCells());
      bundle = fibers;
      node = mitk::DataNode::New();
      node->SetData(bundle);
      node->SetFloatProperty("Fiber2DSliceThickness", 1.0f);
      node->SetBoolProperty("Fiber2DfadeEFX", true);
      mapper = mitk::MitkFiberMapper2D::New();
      FiberNodeData& entry = nodes[node.GetPointer()];
      entry.m_MapperData->m_Bundle = bundle;
      entry.m_Mapper2D = mapper;
      mapper->SetFiberMapperData(entry.m_MapperData);
      mitk::MitkFiberMapper2D::SetDefaultProperties(node, nullptr, false);
      node->SetMapper(mitk::BaseRenderer::Standard2D, mapper);
      if (allVisible)
        Show(Ids(count, [](std::size_t) { return true; }));
      storage->Add(node);
    }

    template <typename F>
    FiberIdSet Ids(std::size_t n, F&& keep) const
    {
      FiberIdSet ids(n);
      for (std::size_t k = 0; k < n; ++k)
        if (keep(k))
          ids.Insert(static_cast<long long>(k));
      return ids;
    }

    // What the engine and the fibers manager do after a pass.
    void Show(const FiberIdSet& ids)
    {
      FiberMapperData& data = *nodes[node.GetPointer()].m_MapperData;
      data.ClearIndices();
      data.SetIndices(nullptr, ids);
      mapper->UpdateIndices();
    }

    // The brightest red value near the middle of fiber k in the window, 0 when dark.
    int FiberBrightness(QmitkRenderWindow* window, const QImage& image, int k) const
    {
      mitk::Point3D world;
      world[0] = 20;
      world[1] = 5.0 + 5.0 * k;
      world[2] = z0;
      mitk::Point2D display;
      window->GetRenderer()->WorldToDisplay(world, display);
      const double ratio = image.height() / static_cast<double>(window->GetRenderer()->GetSize()[1]);
      const int x = static_cast<int>(display[0] * ratio);
      const int y = image.height() - 1 - static_cast<int>(display[1] * ratio);
      int best = 0;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (image.valid(x + dx, y + dy))
            best = std::max(best, qRed(image.pixel(x + dx, y + dy)));
      return best;
    }

    // Which fibers are lit (brightness above 40).
    std::vector<int> LitFibers(QmitkRenderWindow* window, int count = FiberCount)
    {
      const QImage image = Grab(window);
      std::vector<int> lit;
      for (int k = 0; k < count; ++k)
        if (FiberBrightness(window, image, k) > 40)
          lit.push_back(k);
      return lit;
    }

    // Appends a white fiber along x at y in the slice plane, as tracking does, and marks what
    // the GL buffers follow.
    void AppendFiber(mitk::FilteredFiberBundle& rtt, double y) const
    {
      vtkPolyData* polyData = rtt.GetFiberPolyData();
      vtkUnsignedCharArray* colors = rtt.GetFiberColors();
      const vtkIdType start = polyData->GetPoints()->GetNumberOfPoints();
      for (int i = 0; i < 10; ++i)
      {
        polyData->GetPoints()->InsertNextPoint(2 + 4 * i, y, z0);
        const unsigned char white[4] = {255, 255, 255, 255};
        colors->InsertNextTypedTuple(white);
      }
      polyData->GetLines()->InsertNextCell(10);
      for (int i = 0; i < 10; ++i)
        polyData->GetLines()->InsertCellPoint(start + i);
      polyData->GetPoints()->GetData()->Modified();
      colors->Modified();
      polyData->GetLines()->Modified();
      polyData->Modified();
    }

    // A real-time result node with its 2D mapper, as the real-time view sets it up.
    mitk::DataNode::Pointer AddRealTimeNode(mitk::FilteredFiberBundle::Pointer& rtt)
    {
      rtt = mitk::FilteredFiberBundle::Pointer(new mitk::FilteredFiberBundle(true));
      rtt->UnRegister();
      rtt->GetFiberColors()->SetNumberOfTuples(0);
      auto result = mitk::DataNode::New();
      result->SetData(rtt);
      auto mapper2D = mitk::MitkFiberMapper2D::New();
      FiberNodeData& entry = nodes[result.GetPointer()];
      entry.m_MapperData->m_Bundle = rtt;
      mapper2D->SetFiberMapperData(entry.m_MapperData);
      mitk::MitkFiberMapper2D::SetDefaultProperties(result, nullptr, false);
      result->SetBoolProperty("Fiber2DfadeEFX", false);
      result->SetMapper(mitk::BaseRenderer::Standard2D, mapper2D);
      storage->Add(result);
      return result;
    }

    vtkFiberMapper* GLMapper(QmitkRenderWindow* window) const
    {
      auto* storage = mapper->FindLocalStorage(window->GetRenderer());
      return storage ? storage->m_Mapper.Get() : nullptr;
    }

    mitk::DataStorage::Pointer storage;
    std::vector<std::unique_ptr<QmitkRenderWindow>> windows;
    QmitkRenderWindow* first = nullptr;
    mitk::BaseData::Pointer frame;
    double z0 = 0;
    FiberNodeMap nodes;
    mitk::FilteredFiberBundle::Pointer bundle;
    mitk::DataNode::Pointer node;
    mitk::MitkFiberMapper2D::Pointer mapper;
  };
}

// The map's owner (a view) goes while the node stays: the slice view keeps drawing the fibers the
// index data showed last, also when the slab is cut again. (The mapper once read the freed entry;
// the windowed tests overwrite freed memory.)
TEST_F(Mapper2DPixelTest, TheNodeKeepsDrawingItsLastFibersWhenItsEntryGoes)
{
  AddFibers(std::vector<double>(FiberCount, 0.0), false);
  Show(Ids(FiberCount, [](std::size_t k) { return k % 2 == 0; }));
  const std::vector<int> shown{0, 2, 4, 6};
  ASSERT_EQ(LitFibers(first), shown);

  nodes.clear();
  EXPECT_EQ(LitFibers(first), shown);
  node->SetFloatProperty("Fiber2DSliceThickness", 2.0f);
  EXPECT_EQ(LitFibers(first), shown);
}

TEST_F(Mapper2DPixelTest, SlabShowsOnlyFibersWithinTheThicknessAndFadesLinearly)
{
  // Heights above the plane of fibers 0..6.
  const std::vector<double> heights{0.0, 0.4, -0.7, 1.0, -1.5, 2.5, 0.2};
  AddFibers(heights);

  struct Case
  {
    float thickness;
    bool fading;
  };
  const Case cases[] = {{1.0f, true}, {1.0f, false}, {2.0f, true}, {3.0f, false}, {0.0f, true}, {0.0f, false}};
  for (const Case& c : cases)
  {
    node->SetFloatProperty("Fiber2DSliceThickness", c.thickness);
    node->SetBoolProperty("Fiber2DfadeEFX", c.fading);
    const QImage image = Grab(first);
    for (int k = 0; k < FiberCount; ++k)
    {
      const double distance = std::abs(heights[k]);
      int expected = 0;
      if (distance < c.thickness)
        expected = c.fading ? static_cast<int>(255 * (1.0 - distance / c.thickness)) : 255;
      EXPECT_NEAR(FiberBrightness(first, image, k), expected, 14)
        << "fiber " << k << " at " << heights[k] << " mm, thickness " << c.thickness << ", fading " << c.fading;
    }
  }

  // The opacity becomes the fragments' alpha: blended over the black background.
  node->SetFloatProperty("Fiber2DSliceThickness", 1.0f);
  node->SetBoolProperty("Fiber2DfadeEFX", false);
  node->SetFloatProperty("opacity", 0.5f);
  EXPECT_NEAR(FiberBrightness(first, Grab(first), 0), 128, 14);
}

TEST_F(Mapper2DPixelTest, MissingSlabPropertiesDrawNothingAndOtherDataIsSkipped)
{
  AddFibers(std::vector<double>(FiberCount, 0.0));
  EXPECT_EQ(LitFibers(first).size(), static_cast<std::size_t>(FiberCount));
  node->GetPropertyList()->DeleteProperty("Fiber2DSliceThickness");
  EXPECT_TRUE(LitFibers(first).empty()) << "a missing thickness reads 0";

  // A node whose data is not a fiber bundle draws nothing and does not fail.
  node->SetFloatProperty("Fiber2DSliceThickness", 1.0f);
  node->SetData(frame);
  EXPECT_TRUE(LitFibers(first).empty());
  EXPECT_EQ(mapper->GetInput(), nullptr);
}

TEST_F(Mapper2DPixelTest, HiddenFibersAreNotDrawnAfterFiltering)
{
  AddFibers(std::vector<double>(FiberCount, 0.0), false);
  Filtering filtering(nodes);
  filtering.SetLengths(0, 1e9f);
  filtering.SetSkipParameters(1.0f, 0xFFFFFFFFu, true);
  filtering.AddDataset(node, bundle);
  filtering.WaitForAllFutures();
  auto group = mitk::DataNode::New();
  // Covers the fibers at y = 10, 15, 20 (fibers 1, 2, 3).
  auto cuboid = MakeObject<mitk::Cuboid>({20, 15, z0}, {30, 7, 5});
  filtering.GetTractGroup(node, group).m_Lines[cuboid].m_Mode = ANY_PART;
  filtering.EnableROIInTractGroup(node, group, cuboid);
  ASSERT_TRUE(filtering.FilterDataset(node, bundle, true));
  mapper->UpdateIndices();
  EXPECT_EQ(LitFibers(first), (std::vector<int>{1, 2, 3}));

  // A drag step: the fast pass changes what is drawn.
  MoveTo(cuboid, {20, 30, z0});
  ASSERT_TRUE(filtering.UpdateResults(cuboid, false));
  ASSERT_TRUE(filtering.FilterDataset(node, bundle, false));
  mapper->UpdateIndices();
  EXPECT_EQ(LitFibers(first), (std::vector<int>{4, 5, 6}));

  // Without an active region the whole dataset is shown again.
  filtering.DisableROIInTractGroup(node, group, cuboid);
  ASSERT_TRUE(filtering.FilterDataset(node, bundle, true));
  mapper->UpdateIndices();
  EXPECT_EQ(LitFibers(first).size(), static_cast<std::size_t>(FiberCount));
  filtering.WaitForAllFutures();
}

TEST_F(Mapper2DPixelTest, TwoWindowsOfOneDirectionBothTakeTheNewIndexList)
{
  QmitkRenderWindow* second = NewWindow("fibers.widget1");
  mitk::RenderingManager::GetInstance()->InitializeViews(frame->GetTimeGeometry());
  ASSERT_EQ(first->GetRenderer()->GetSliceNavigationController()->GetViewDirection(),
            second->GetRenderer()->GetSliceNavigationController()->GetViewDirection());
  AddFibers(std::vector<double>(FiberCount, 0.0));
  const std::vector<int> all{0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(LitFibers(first), all);
  EXPECT_EQ(LitFibers(second), all);

  // A new visible set costs an index upload; the points and colours stay where they are.
  const vtkMTimeType built = GLMapper(first)->GetBufferBuildTime();
  Show(Ids(FiberCount, [](std::size_t k) { return k % 2 == 0; }));
  EXPECT_EQ(LitFibers(first), (std::vector<int>{0, 2, 4, 6}));
  EXPECT_EQ(LitFibers(second), (std::vector<int>{0, 2, 4, 6}));
  EXPECT_EQ(GLMapper(first)->GetBufferBuildTime(), built);

  // A window that is not redrawn keeps its list until its next update; then it takes it once.
  Show(Ids(FiberCount, [](std::size_t k) { return k == 3; }));
  EXPECT_EQ(LitFibers(first), (std::vector<int>{3}));
  const std::size_t segments = 2 * 9;
  EXPECT_EQ(GLMapper(first)->GetNumberOfLineIndices(), segments);
  EXPECT_EQ(GLMapper(second)->GetNumberOfLineIndices(), 4 * segments);
  EXPECT_EQ(LitFibers(second), (std::vector<int>{3}));
  EXPECT_EQ(GLMapper(second)->GetNumberOfLineIndices(), segments);

  // An empty visible set draws nothing in either window.
  Show(FiberIdSet(FiberCount));
  EXPECT_TRUE(LitFibers(first).empty());
  EXPECT_TRUE(LitFibers(second).empty());
}

TEST_F(Mapper2DPixelTest, GlobalHidingWinsAndRegeneratingKeepsOneController)
{
  AddFibers(std::vector<double>(FiberCount, 0.0));
  ASSERT_EQ(LitFibers(first).size(), static_cast<std::size_t>(FiberCount));

  // Moving through the slices and changing the line width regenerate the data each time.
  auto* navigation = first->GetRenderer()->GetSliceNavigationController();
  const unsigned int middle = navigation->GetSliceIndex();
  for (int step = 0; step < 5; ++step)
  {
    navigation->SetSliceIndex(middle + (step % 2 == 0 ? 1 : 0));
    node->SetIntProperty("LineWidth", 1 + step % 2);
    Grab(first);
  }
  navigation->SetSliceIndex(middle);
  int controllers = 0;
  for (unsigned long tag = 0; tag < 64; ++tag)
    if (mitk::mitkFiberShaderController::SafeDownCast(GLMapper(first)->GetCommand(tag)))
      ++controllers;
  EXPECT_EQ(controllers, 1);
  EXPECT_EQ(LitFibers(first).size(), static_cast<std::size_t>(FiberCount));

  node->SetVisibility(false);
  node->SetVisibility(true, first->GetRenderer());
  EXPECT_TRUE(LitFibers(first).empty());
  node->SetVisibility(true);
  node->SetVisibility(false, first->GetRenderer());
  EXPECT_TRUE(LitFibers(first).empty());
}

TEST_F(Mapper2DPixelTest, RealTimeBundleIsDrawnWholeAndGrows)
{
  auto rtt = mitk::FilteredFiberBundle::Pointer(new mitk::FilteredFiberBundle(true));
  rtt->UnRegister();
  rtt->GetFiberColors()->SetNumberOfTuples(0);
  auto addFiber = [&](double y) { AppendFiber(*rtt, y); };
  addFiber(5);
  addFiber(10);

  node = mitk::DataNode::New();
  node->SetData(rtt);
  mapper = mitk::MitkFiberMapper2D::New();
  FiberNodeData& entry = nodes[node.GetPointer()];
  entry.m_MapperData->m_Bundle = rtt;
  mapper->SetFiberMapperData(entry.m_MapperData);
  mitk::MitkFiberMapper2D::SetDefaultProperties(node, nullptr, false);
  node->SetBoolProperty("Fiber2DfadeEFX", false);
  node->SetMapper(mitk::BaseRenderer::Standard2D, mapper);
  storage->Add(node);

  // The index list is empty: a real-time bundle is drawn from its own cells.
  EXPECT_EQ(LitFibers(first, 3), (std::vector<int>{0, 1}));
  addFiber(15);
  EXPECT_EQ(LitFibers(first, 3), (std::vector<int>{0, 1, 2}));

  // A new slab width or slice keeps drawing the cells.
  node->SetFloatProperty("Fiber2DSliceThickness", 2.0f);
  EXPECT_EQ(LitFibers(first, 3), (std::vector<int>{0, 1, 2}));
  auto* navigation = first->GetRenderer()->GetSliceNavigationController();
  const unsigned int middle = navigation->GetSliceIndex();
  navigation->SetSliceIndex(middle + 1);
  Grab(first);
  navigation->SetSliceIndex(middle);
  EXPECT_EQ(LitFibers(first, 3), (std::vector<int>{0, 1, 2}));
}

// Showing or hiding a node makes the renderer take every shown prop out and put it back, which
// releases their GL buffers: a real-time result unchanged since it was last drawn is built again,
// never drawn from a released line buffer.
TEST_F(Mapper2DPixelTest, RealTimeResultsAreDrawnAgainAfterTheWindowReleasedTheirBuffers)
{
  mitk::FilteredFiberBundle::Pointer a, b;
  AddRealTimeNode(a);
  mitk::DataNode::Pointer other = AddRealTimeNode(b);
  AppendFiber(*a, 5);
  AppendFiber(*a, 10);
  AppendFiber(*b, 30);
  ASSERT_EQ(LitFibers(first, 6), (std::vector<int>{0, 1, 5}));

  other->SetVisibility(false);
  EXPECT_EQ(LitFibers(first, 6), (std::vector<int>{0, 1}));
  other->SetVisibility(true);
  EXPECT_EQ(LitFibers(first, 6), (std::vector<int>{0, 1, 5}));
}

TEST_F(Mapper2DPixelTest, OnlyTheVisibleSegmentsReachingTheSlabAreUploaded)
{
  // Fibers 0..5 of 9 segments at their heights; fiber 6 is one segment from 3 mm below the
  // plane to 3 mm above it.
  const std::vector<double> heights{0.0, 0.4, -0.7, 1.0, -1.5, 2.5};
  std::vector<Polyline> fibers;
  for (std::size_t k = 0; k < heights.size(); ++k)
    fibers.push_back(Line({2, 5.0 + 5.0 * k, z0 + heights[k]}, {38, 5.0 + 5.0 * k, z0 + heights[k]}, 10));
  fibers.push_back(Line({2, 35, z0 - 3}, {38, 35, z0 + 3}, 2));
  AddPolylines(fibers);
  node->SetBoolProperty("Fiber2DfadeEFX", false);
  const std::size_t fiber = 2 * 9, crossing = 2;

  // The fiber at 1.0 mm reaches the slab's border: it is uploaded and the shader discards it.
  EXPECT_EQ(LitFibers(first), (std::vector<int>{0, 1, 2, 6}));
  EXPECT_EQ(GLMapper(first)->GetNumberOfLineIndices(), 4 * fiber + crossing);
  const vtkMTimeType built = GLMapper(first)->GetBufferBuildTime();

  // A wider slab is cut again at the next draw.
  node->SetFloatProperty("Fiber2DSliceThickness", 2.0f);
  EXPECT_EQ(LitFibers(first), (std::vector<int>{0, 1, 2, 3, 4, 6}));
  EXPECT_EQ(GLMapper(first)->GetNumberOfLineIndices(), 5 * fiber + crossing);

  // Hidden fibers stay out of the cut list.
  Show(Ids(fibers.size(), [](std::size_t k) { return k == 0 || k == 5 || k == 6; }));
  EXPECT_EQ(LitFibers(first), (std::vector<int>{0, 6}));
  EXPECT_EQ(GLMapper(first)->GetNumberOfLineIndices(), fiber + crossing);

  // Far from every fiber nothing is uploaded; back at the plane the same list returns.
  auto* navigation = first->GetRenderer()->GetSliceNavigationController();
  const unsigned int middle = navigation->GetSliceIndex();
  navigation->SetSliceIndex(middle + 8);
  ASSERT_GT(first->GetRenderer()->GetCurrentWorldPlaneGeometry()->GetOrigin()[2] - z0, 6.0);
  EXPECT_TRUE(LitFibers(first).empty());
  EXPECT_EQ(GLMapper(first)->GetNumberOfLineIndices(), 0u);
  navigation->SetSliceIndex(middle);
  EXPECT_EQ(LitFibers(first), (std::vector<int>{0, 6}));
  EXPECT_EQ(GLMapper(first)->GetNumberOfLineIndices(), fiber + crossing);

  // None of this moved the points and colours.
  EXPECT_EQ(GLMapper(first)->GetBufferBuildTime(), built);
}

namespace
{
  // A red fiber that zigzags through the slab around the plane z0 and a green one that crosses it
  // slanted, n points each, stored one after the other or interleaved (point ids that no strip of
  // consecutive ids describes).
  mitk::FilteredFiberBundle::Pointer ZigzagThroughTheSlab(double z0, int n, bool interleaved)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(2 * n);
    auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colors->SetNumberOfComponents(4);
    colors->SetNumberOfTuples(2 * n);
    std::vector<vtkIdType> ids[2];
    for (int f = 0; f < 2; ++f)
      for (int i = 0; i < n; ++i)
      {
        const vtkIdType id = interleaved ? 2 * i + f : f * n + i;
        const double x = 2 + 36.0 * i / (n - 1);
        if (f == 0)
          points->SetPoint(id, x, 12, z0 + (i % 3 == 0 ? 0.2 : i % 3 == 1 ? 2.6 : -3.1));
        else
          points->SetPoint(id, x, 28, z0 - 4 + 8.0 * i / (n - 1));
        const unsigned char rgba[4] = {static_cast<unsigned char>(f == 0 ? 255 : 0),
                                       static_cast<unsigned char>(f == 0 ? 0 : 255), 0, 255};
        colors->SetTypedTuple(id, rgba);
        ids[f].push_back(id);
      }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& fiber : ids)
      lines->InsertNextCell(static_cast<vtkIdType>(fiber.size()), fiber.data());
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    auto fibers = mitk::FilteredFiberBundle::New(polyData);
    fibers->SetFiberColors(colors);
    return fibers;
  }

  int CountWhere(const QImage& image, bool (*test)(QRgb))
  {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
  }
}

TEST_F(Mapper2DPixelTest, SlabStripsDrawTheSamePixelsAsTheSegmentList)
{
  for (int width : {1, 3})
  {
    QImage images[2];
    bool strips[2] = {false, false};
    std::size_t indices[2] = {0, 0};
    for (int interleaved = 0; interleaved < 2; ++interleaved)
    {
      AddBundle(ZigzagThroughTheSlab(z0, 31, interleaved != 0));
      node->SetIntProperty("LineWidth", width);
      images[interleaved] = Grab(first);
      strips[interleaved] = GLMapper(first)->DrawsStrips();
      indices[interleaved] = GLMapper(first)->GetNumberOfLineIndices();
      storage->Remove(node);
      node = nullptr;
      nodes.clear();
    }
    EXPECT_TRUE(strips[0]) << "consecutive point ids are drawn as strips";
    EXPECT_FALSE(strips[1]) << "interleaved point ids are drawn from the segment list";
    EXPECT_EQ(indices[0], indices[1]);
    EXPECT_GT(CountWhere(images[0], [](QRgb c) { return qRed(c) > 60 && qGreen(c) < 30; }), 20) << width;
    EXPECT_GT(CountWhere(images[0], [](QRgb c) { return qGreen(c) > 60 && qRed(c) < 30; }), 20) << width;
    EXPECT_TRUE(images[0] == images[1]) << "line width " << width;
  }
}
