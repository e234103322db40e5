// The engine's 3D fiber mapper drawn in a 3D render window.
#include "MitkFiberMapper3D.h"
#include "OrvekFiberFiltering.h"
#include "OrvekFiberNodeSetup.h"
#include "OrvekFiberRTT.h"
#include "OrvekFiberTestBundles.h"
#include "OrvekFiberTestVolumes.h"
#include "QmitkRenderingTestHelpers.h"
#include "vtkFiberMapper.h"

#include <QmitkRenderWindow.h>
#include <mitkBaseRenderer.h>
#include <mitkCameraController.h>
#include <mitkClippingProperty.h>
#include <mitkCuboid.h>
#include <mitkDataStorage.h>
#include <mitkRenderingManager.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkCamera.h>
#include <vtkRenderer.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Orvek::Fiber;
using namespace OrvekFiberTest;
using qmitk::test::Grab;

namespace
{
  // A pixel is red when red exceeds 60 and green and blue both stay under half of it: (200, 90,
  // 90) passes, (200, 110, 40) fails because 110 is not below 100. Greenish applies the same rule
  // with green leading.
  bool Reddish(QRgb p) { return qRed(p) > 60 && qGreen(p) < qRed(p) / 2 && qBlue(p) < qRed(p) / 2; }
  bool Greenish(QRgb p) { return qGreen(p) > 60 && qRed(p) < qGreen(p) / 2 && qBlue(p) < qGreen(p) / 2; }

  // Scans every pixel of the grab and counts those the predicate accepts; the tests compare these
  // counts between grabs, not pixel positions.
  int Count(const QImage& image, bool (*test)(QRgb))
  {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
  }

  // Fiber 0 red at z = 2, fiber 1 green at z = 8 (TestFibers::RedAndGreen), seen from the front.
  class FiberMapper3DPixelTest : public ::testing::Test
  {
  protected:
    // Node data and mappers are set up before the node goes into storage, and the width of 3 is
    // set after setup so the setup default of 1 does not apply. The box from x = -2 to 22 and y, z
    // = 0 to 10 frames both fibers when the views initialise.
    void SetUp() override
    {
      m_Storage = mitk::DataStorage::New();
      m_Window = NewWindow("fibers3d.widget0");
      vtkSmartPointer<vtkUnsignedCharArray> colors;
      m_Bundle = mitk::FilteredFiberBundle::New(TestFibers::RedAndGreen(11, colors));
      m_Bundle->SetFiberColors(colors);
      m_Node = MakeNode(m_Bundle, "fibers");
      // operator[] creates the map entry that setup fills and the mappers then draw from.
      SetupNodeDataAndMappers(m_Node, m_Bundle, m_Nodes[m_Node.GetPointer()]);
      m_Node->SetIntProperty("shape.linewidth", 3);
      m_Storage->Add(m_Node);
      auto frame = qmitk::test::MakeBox(-2, 22, 0, 10, 0, 10);
      mitk::RenderingManager::GetInstance()->InitializeViews(frame->GetTimeGeometry());
      m_Window->GetRenderer()->GetCameraController()->SetViewToAnterior();
    }

    // Standard3D makes the window use the nodes' 3D mappers; the window draws m_Storage, so SetUp
    // creates the storage before the first window.
    std::unique_ptr<QmitkRenderWindow> NewWindow(const char* name)
    {
      auto window = std::make_unique<QmitkRenderWindow>(nullptr, name);
      window->resize(200, 200);
      window->GetRenderer()->SetMapperID(mitk::BaseRenderer::Standard3D);
      window->GetRenderer()->SetDataStorage(m_Storage);
      return window;
    }

    // operator[] inserts an empty entry when the node has none, as happens after the map is
    // cleared.
    FiberNodeData& Entry() { return m_Nodes[m_Node.GetPointer()]; }
    // The static_cast relies on setup having stored a MitkFiberMapper3D in the entry.
    mitk::MitkFiberMapper3D* Mapper() { return static_cast<mitk::MitkFiberMapper3D*>(Entry().m_Mapper3D.GetPointer()); }

    // The fibers the index data lists, as the engine hands them over, then the re-upload request.
    void Show(std::initializer_list<long long> ids)
    {
      // The set is sized to the bundle's fiber count before ids go in, and the old list is cleared
      // first, so Show({1}) after Show({0, 1}) leaves only fiber 1.
      FiberIdSet set;
      set.Reset(m_Bundle->GetNumFibers());
      for (long long id : ids)
        set.Insert(id);
      Entry().m_MapperData->ClearIndices();
      Entry().m_MapperData->SetIndices(nullptr, set);
      Mapper()->UpdateIndices();
    }

    // Plane through (0, 0, z) with normal (0, 0, nz); with the fibers at z = 2 and z = 8, a plane
    // at z = 5 separates them.
    void SetClipping(double z, double nz)
    {
      mitk::Point3D origin;
      origin.Fill(0);
      origin[2] = z;
      mitk::Vector3D normal;
      normal.Fill(0);
      normal[2] = nz;
      m_Node->SetProperty("3DClipping", mitk::ClippingProperty::New(origin, normal));
    }

    mitk::DataStorage::Pointer m_Storage;
    FiberNodeMap m_Nodes;
    mitk::FilteredFiberBundle::Pointer m_Bundle;
    mitk::DataNode::Pointer m_Node;
    std::unique_ptr<QmitkRenderWindow> m_Window;
  };
}

// The map's owner (a view) goes while the node stays: the node keeps drawing what its index
// data held last, and a new owner's entry takes the node over. (The mappers once read the freed
// entry at the next frame; the windowed tests overwrite freed memory.)
TEST_F(FiberMapper3DPixelTest, TheNodeKeepsDrawingWhenItsEntryGoesAndANewEntryTakesItOver)
{
  // Both fibers are drawn and their pixel counts kept as the reference for the frame after the map
  // is cleared.
  Show({0, 1});
  QImage image = Grab(m_Window.get());
  const int red = Count(image, Reddish), green = Count(image, Greenish);
  ASSERT_GT(red, 20);
  ASSERT_GT(green, 20);

  // Destroys every entry while the node and its mappers stay in storage.
  m_Nodes.clear();
  image = Grab(m_Window.get());
  // Same camera and data, so the counts must match exactly, not just stay above a threshold.
  EXPECT_EQ(Count(image, Reddish), red);
  EXPECT_EQ(Count(image, Greenish), green);

  // Entry() inserts a fresh entry that setup fills with new mappers and index data; showing fiber
  // 1 alone must then remove every red pixel.
  SetupNodeDataAndMappers(m_Node, m_Bundle, Entry());
  Show({1});
  image = Grab(m_Window.get());
  EXPECT_EQ(Count(image, Reddish), 0);
  EXPECT_EQ(Count(image, Greenish), green);
}

TEST_F(FiberMapper3DPixelTest, DefaultsDrawLitLinesOfTheIndexListOnly)
{
  // Nothing listed yet: nothing drawn.
  QImage image = Grab(m_Window.get());
  // Before any Show the index data lists nothing, so the grab has neither colour.
  EXPECT_EQ(Count(image, Reddish), 0);
  EXPECT_EQ(Count(image, Greenish), 0);

  Show({0, 1});
  image = Grab(m_Window.get());
  EXPECT_GT(Count(image, Reddish), 20);
  EXPECT_GT(Count(image, Greenish), 20);

  // Each renderer has its own local storage, created during the grab that rendered through this
  // window.
  auto* storage = Mapper()->FindLocalStorage(m_Window->GetRenderer());
  ASSERT_NE(storage, nullptr);
  vtkProperty* property = storage->m_Actor->GetProperty();
  // These lighting values match the light.* defaults that node setup writes.
  EXPECT_FLOAT_EQ(property->GetAmbient(), 0.05);
  EXPECT_FLOAT_EQ(property->GetDiffuse(), 0.9);
  EXPECT_FLOAT_EQ(property->GetSpecular(), 1.0);
  EXPECT_FLOAT_EQ(property->GetSpecularPower(), 16.0);
  EXPECT_TRUE(property->GetLighting());
  EXPECT_FLOAT_EQ(property->GetLineWidth(), 3.0f);
  // With no tube radius or ribbon width the actor draws through the line mapper, not the surface
  // one.
  EXPECT_EQ(storage->m_Actor->GetMapper(), storage->m_Mapper.GetPointer());
  // Two fibers of ten segments each, two indices per segment: 2 × 2 × 10 = 40.
  EXPECT_EQ(storage->m_Mapper->GetNumberOfLineIndices(), 2u * 2 * 10);

  // Hidden for all renderers wins over a per-renderer "visible".
  m_Node->SetVisibility(true, m_Window->GetRenderer());
  // The per-renderer visibility is set first, then the global one; the global false must still
  // hide the node and switch the assembly off.
  m_Node->SetVisibility(false);
  image = Grab(m_Window.get());
  EXPECT_EQ(Count(image, Reddish) + Count(image, Greenish), 0);
  EXPECT_FALSE(storage->m_Assembly->GetVisibility());
}

// A real-time result, made in the real-time view's order (bundle, output, seeding, mappers), is
// drawn whole in its tracked colours, also after a regeneration that changes no fiber.
TEST_F(FiberMapper3DPixelTest, RealTimeResultStaysDrawnWhenOnlyItsShapeChanges)
{
  // Only the real-time result stays in storage, so any red pixel comes from it.
  m_Storage->Remove(m_Node);
  // Peaks along x in a 20 x 5 x 5 volume: one red streamline along x at y = z = 2.
  constexpr unsigned int SX = 20, SY = 5, SZ = 5;
  const std::size_t voxels = std::size_t(SX) * SY * SZ;
  std::vector<float> peaks(3 * voxels, 0.0f);
  std::fill_n(peaks.begin(), voxels, 1.0f);
  auto maxima = std::make_shared<Maxima>();
  maxima->SetImage(OrvekFiberTest::MakeImage<float>({SX, SY, SZ, 3}, peaks));
  auto mask = OrvekFiberTest::MakeImage<float>({SX, SY, SZ}, std::vector<float>(voxels, 1.0f));
  RTT::parameters = {0.1f, 50, 1.0, 0.2, 0, 200, 1};
  RTT::trackingMask.SetImage(mask);

  // An ITK object made with new starts at reference count one and the smart pointer adds a second;
  // UnRegister drops it back so the pointer is the sole owner.
  auto result = mitk::FilteredFiberBundle::Pointer(new mitk::FilteredFiberBundle(true));
  result->UnRegister();
  RTT rtt;
  rtt.SetRTTFibers(result);
  rtt.SetTrackingMaskGeometry(mask->GetGeometry(0));
  rtt.m_Maxima = maxima;
  auto node = MakeNode(result, "result");
  m_Storage->Add(node);
  auto region = mitk::Cuboid::New();
  region->GetGeometry(0)->SetOrigin(OrvekFiberTest::P(10, 2, 2));
  // The seed region sits at x = 10, y = z = 2, inside the volume on the row the streamline runs
  // along.
  rtt.SeedFromSelectionObject(region);
  // Mappers are set up only after the first seeding, in the view's order named above.
  SetupNodeDataAndMappers(node, result, m_Nodes[node.GetPointer()]);
  // What the view does after each seeding.
  const auto applyChanges = [&] {
    // Marks colours, points and lines modified and rebuilds the cells, so the mappers see a
    // changed data set even when the fibers are the same; BuildCells also comes before the cell
    // count is read.
    result->GetFiberColors()->Modified();
    result->RequestUpdate3D();
    vtkPolyData* polyData = result->GetFiberPolyData();
    polyData->BuildCells();
    polyData->GetPoints()->Modified();
    polyData->GetLines()->Modified();
  };
  applyChanges();
  // One seed region yields a single fiber.
  ASSERT_EQ(result->GetFiberPolyData()->GetNumberOfCells(), 1);

  // This node was never given a width, so it draws at the setup default of 1.
  const int drawn = Count(Grab(m_Window.get()), Reddish);
  EXPECT_GT(drawn, 20);
  // A width change rebuilds the pipeline; width 4 must cover more red pixels than width 1, and
  // going back to 1 must still draw the line.
  node->SetIntProperty("shape.linewidth", 4);
  const int wide = Count(Grab(m_Window.get()), Reddish);
  EXPECT_GT(wide, drawn);
  node->SetIntProperty("shape.linewidth", 1);
  EXPECT_GT(Count(Grab(m_Window.get()), Reddish), 20);

  // Re-seeding elsewhere moves the line; the next regeneration keeps it.
  region->GetGeometry(0)->SetOrigin(OrvekFiberTest::P(10, 2, 4));
  // Seeding at z = 4 replaces the fiber; the width change that follows is the regeneration that
  // must keep it drawn.
  rtt.SeedFromSelectionObject(region);
  applyChanges();
  EXPECT_GT(Count(Grab(m_Window.get()), Reddish), 20);
  node->SetIntProperty("shape.linewidth", 2);
  EXPECT_GT(Count(Grab(m_Window.get()), Reddish), 20);
}

TEST_F(FiberMapper3DPixelTest, FibersHiddenByFilteringAreNotDrawnInAnyWindow)
{
  // Filtering works on the same node map that holds the mappers' index data.
  Filtering filtering(m_Nodes);
  // Lengths from 0 to 1e9 let every fiber through the length filter.
  filtering.SetLengths(0, 1e9f);
  filtering.SetSkipParameters(1.0f, 0xFFFFFFFFu, true);
  filtering.AddDataset(m_Node, m_Bundle);
  // Filtering writes the visible fibers into the index data, and UpdateIndices then requests their
  // upload.
  filtering.FilterDataset(m_Node, m_Bundle, true);
  Mapper()->UpdateIndices();
  // The second window joins after filtering; the views are initialised again so both windows frame
  // the same box, and both cameras are set to anterior.
  auto second = NewWindow("fibers3d.widget1");
  mitk::RenderingManager::GetInstance()->InitializeViews(qmitk::test::MakeBox(-2, 22, 0, 10, 0, 10)->GetTimeGeometry());
  m_Window->GetRenderer()->GetCameraController()->SetViewToAnterior();
  second->GetRenderer()->GetCameraController()->SetViewToAnterior();
  for (QmitkRenderWindow* window : {m_Window.get(), second.get()})
  {
    const QImage image = Grab(window);
    EXPECT_GT(Count(image, Reddish), 20);
    EXPECT_GT(Count(image, Greenish), 20);
  }

  // A cuboid around the green fiber becomes the one active region of a tract group.
  auto cuboid = MakeObject<mitk::Cuboid>({10, 5, 8}, {3, 3, 1});
  auto group = mitk::DataNode::New();
  TractGroup& tractGroup = filtering.GetTractGroup(m_Node, group);
  tractGroup.m_Lines[cuboid.GetPointer()].m_Mode = SelectionMode(0);
  // The cuboid, centred at (10, 5, 8) with extent (3, 3, 1), encloses the green fiber at z = 8 and
  // stays clear of the red one at z = 2.
  filtering.EnableROIInTractGroup(m_Node, group, cuboid);
  filtering.FilterDataset(m_Node, m_Bundle, true);
  // Only fiber 1, the green one, passes the region.
  ASSERT_EQ(m_Bundle->m_VisibleFibers, QSet<long long>({1}));
  Mapper()->UpdateIndices();

  // Each window uploads the new list at its own next render.
  auto* firstStorage = Mapper()->FindLocalStorage(m_Window->GetRenderer());
  auto* secondStorage = Mapper()->FindLocalStorage(second->GetRenderer());
  QImage image = Grab(m_Window.get());
  EXPECT_EQ(Count(image, Reddish), 0);
  EXPECT_GT(Count(image, Greenish), 20);
  // Uploads happen per renderer at render time: after only the first window was grabbed it holds 2
  // × 10 = 20 indices, while the second still holds the 40 of both fibers until its own grab.
  EXPECT_EQ(firstStorage->m_Mapper->GetNumberOfLineIndices(), 2u * 10);
  EXPECT_EQ(secondStorage->m_Mapper->GetNumberOfLineIndices(), 2u * 2 * 10);
  image = Grab(second.get());
  EXPECT_EQ(Count(image, Reddish), 0);
  EXPECT_GT(Count(image, Greenish), 20);
  EXPECT_EQ(secondStorage->m_Mapper->GetNumberOfLineIndices(), 2u * 10);
}

TEST_F(FiberMapper3DPixelTest, ClippingPlaneKeepsTheHalfSpaceItsNormalPointsInto)
{
  // A plane at z = 5 with normal +z keeps z > 5, so green at z = 8 stays and red at z = 2 goes.
  Show({0, 1});
  SetClipping(5, 1);
  m_Node->SetIntProperty("shape.linewidth", 2);  // a new shape rebuilds the pipeline
  QImage image = Grab(m_Window.get());
  EXPECT_EQ(Count(image, Reddish), 0);
  EXPECT_GT(Count(image, Greenish), 10);

  // Flipping keeps the other half, so only red remains; each clipping change is followed by a
  // width change so the pipeline is rebuilt.
  m_Node->SetBoolProperty("3DClippingPlaneFlip", true);
  m_Node->SetIntProperty("shape.linewidth", 3);
  image = Grab(m_Window.get());
  EXPECT_GT(Count(image, Reddish), 10);
  EXPECT_EQ(Count(image, Greenish), 0);

  // A zero normal clips nothing.
  SetClipping(5, 0);
  m_Node->SetIntProperty("shape.linewidth", 2);
  image = Grab(m_Window.get());
  EXPECT_GT(Count(image, Reddish), 10);
  EXPECT_GT(Count(image, Greenish), 10);

  // The plane clips tubes too.
  SetClipping(5, 1);
  m_Node->SetBoolProperty("3DClippingPlaneFlip", false);
  // A non-zero tube radius changes the shape, which rebuilds the pipeline with the plane back at z
  // = 5 and unflipped.
  m_Node->SetFloatProperty("shape.tuberadius", 0.8f);
  image = Grab(m_Window.get());
  EXPECT_EQ(Count(image, Reddish), 0);
  EXPECT_GT(Count(image, Greenish), 10);
}

TEST_F(FiberMapper3DPixelTest, TubesAndRibbonsShowOnlyTheVisibleFibers)
{
  // Seen obliquely, so that a flat ribbon is never edge-on.
  vtkCamera* camera = m_Window->GetRenderer()->GetVtkRenderer()->GetActiveCamera();
  // Tilted 30 degrees up and 25 sideways from the anterior view.
  camera->Elevation(30);
  camera->Azimuth(25);
  Show({1});
  // Pixel count of the green fiber drawn as 3-pixel lines: the baseline the surfaces must exceed.
  const int lines = Count(Grab(m_Window.get()), Greenish);
  ASSERT_GT(lines, 20);

  struct Case
  {
    const char* name;
    float tubeRadius;
    float ribbonWidth;
  };
  // Tube radius alone, ribbon width alone, and both; in all three the actor must switch to the
  // surface mapper.
  for (const Case& c : {Case{"tubes", 0.8f, 0.0f}, Case{"ribbons", 0.0f, 1.5f}, Case{"tubes win", 0.8f, 1.5f}})
  {
    SCOPED_TRACE(c.name);
    m_Node->SetFloatProperty("shape.tuberadius", c.tubeRadius);
    m_Node->SetFloatProperty("shape.ribbonwidth", c.ribbonWidth);
    Show({1});
    QImage image = Grab(m_Window.get());
    auto* storage = Mapper()->FindLocalStorage(m_Window->GetRenderer());
    EXPECT_EQ(storage->m_Actor->GetMapper(), storage->m_SurfaceMapper.GetPointer());
    EXPECT_EQ(Count(image, Reddish), 0);
    // A 0.8 tube or a 1.5 ribbon covers more pixels than the line did.
    EXPECT_GT(Count(image, Greenish), lines);

    // A filtering pass rebuilds the surface from the new visible set.
    Show({0});
    image = Grab(m_Window.get());
    EXPECT_GT(Count(image, Reddish), lines);
    EXPECT_EQ(Count(image, Greenish), 0);
  }

  // Back to lines: the line index buffer is the current list.
  m_Node->SetFloatProperty("shape.tuberadius", 0.0f);
  m_Node->SetFloatProperty("shape.ribbonwidth", 0.0f);
  const QImage image = Grab(m_Window.get());
  EXPECT_GT(Count(image, Reddish), 20);
  EXPECT_EQ(Count(image, Greenish), 0);
}

namespace
{
  // A red zigzag and a green diagonal of n points each, with the points of the two fibers stored
  // one after the other, or interleaved (point ids that no strip of consecutive ids describes).
  vtkSmartPointer<vtkPolyData> ZigzagAndDiagonal(int n, bool interleaved, vtkSmartPointer<vtkUnsignedCharArray>& colors)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Both fibers share one array of 2n points and one RGBA colour array of the same length.
    points->SetNumberOfPoints(2 * n);
    colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colors->SetNumberOfComponents(4);
    colors->SetNumberOfTuples(2 * n);
    std::vector<vtkIdType> ids[2];
    for (int f = 0; f < 2; ++f)
      for (int i = 0; i < n; ++i)
      {
        // With n = 9, interleaved gives fiber 0 the ids 0, 2, …, 16 and fiber 1 the ids 1, 3, …,
        // 17; otherwise fiber 0 takes 0 to 8 and fiber 1 takes 9 to 17.
        const vtkIdType id = interleaved ? 2 * i + f : f * n + i;
        // t runs from 0 to 1 along the fiber, so n must be at least 2.
        const double t = static_cast<double>(i) / (n - 1);
        // Fiber 0 zigzags, y alternating 2 and 8 while z rises from 3 to 7; fiber 1 falls from y =
        // 9 to 1 and z = 7 to 4; both span x = 0 to 20.
        if (f == 0)
          points->SetPoint(id, 20 * t, 2 + 6 * (i % 2), 3 + 4 * t);
        else
          points->SetPoint(id, 20 * t, 9 - 8 * t, 7 - 3 * t);
        // Opaque red for fiber 0, opaque green for fiber 1.
        const unsigned char rgba[4] = {static_cast<unsigned char>(f == 0 ? 255 : 0),
                                       static_cast<unsigned char>(f == 0 ? 0 : 255), 0, 255};
        colors->SetTypedTuple(id, rgba);
        ids[f].push_back(id);
      }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // Each fiber becomes one line cell whose ids follow the order its points were made in.
    for (const auto& fiber : ids)
      lines->InsertNextCell(static_cast<vtkIdType>(fiber.size()), fiber.data());
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
  }
} // namespace

TEST(FiberMapper3DStrips, StripsDrawTheSamePixelsAsTheSegmentList)
{
  // Both point layouts are drawn at widths 1 and 3 and compared pixel for pixel.
  for (int width : {1, 3})
  {
    QImage images[2];
    bool strips[2] = {false, false};
    for (int interleaved = 0; interleaved < 2; ++interleaved)
    {
      FiberNodeMap nodes;
      auto storage = mitk::DataStorage::New();
      // Window names differ for each run: 2 × width + interleaved gives 2, 3, 6 and 7.
      const std::string name = "strips.widget" + std::to_string(2 * width + interleaved);
      QmitkRenderWindow window(nullptr, name.c_str());
      window.resize(200, 200);
      window.GetRenderer()->SetMapperID(mitk::BaseRenderer::Standard3D);
      window.GetRenderer()->SetDataStorage(storage);
      vtkSmartPointer<vtkUnsignedCharArray> colors;
      auto bundle = mitk::FilteredFiberBundle::New(ZigzagAndDiagonal(9, interleaved != 0, colors));
      bundle->SetFiberColors(colors);
      mitk::DataNode::Pointer node = MakeNode(bundle, "fibers");
      FiberNodeData& entry = nodes[node.GetPointer()];
      SetupNodeDataAndMappers(node, bundle, entry);
      node->SetIntProperty("shape.linewidth", width);
      storage->Add(node);
      mitk::RenderingManager::GetInstance()->InitializeViews(qmitk::test::MakeBox(-2, 22, 0, 10, 0, 10)->GetTimeGeometry());
      window.GetRenderer()->GetCameraController()->SetViewToAnterior();

      FiberIdSet both(2);
      both.Fill();
      entry.m_MapperData->SetIndices(nullptr, both);
      auto* mapper = static_cast<mitk::MitkFiberMapper3D*>(entry.m_Mapper3D.GetPointer());
      mapper->UpdateIndices();
      images[interleaved] = Grab(&window);
      auto* local = mapper->FindLocalStorage(window.GetRenderer());
      ASSERT_NE(local, nullptr);
      strips[interleaved] = local->m_Mapper->DrawsStrips();
      // Nine points give eight segments: 2 fibers × 8 segments × 2 indices = 32.
      EXPECT_EQ(local->m_Mapper->GetNumberOfLineIndices(), 2u * 2 * 8);
      // The node leaves storage before the window and storage go out of scope at the end of the
      // iteration.
      storage->Remove(node);
    }
    EXPECT_TRUE(strips[0]) << "consecutive point ids are drawn as strips";
    EXPECT_FALSE(strips[1]) << "interleaved point ids are drawn from the segment list";
    EXPECT_GT(Count(images[0], Reddish), 20) << width;
    EXPECT_GT(Count(images[0], Greenish), 20) << width;
    // Strip drawing and segment-list drawing of the same geometry must give identical images.
    EXPECT_TRUE(images[0] == images[1]) << "line width " << width;
  }
}
