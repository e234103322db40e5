#include "OrvekFiberRTT.h"
#include "OrvekFiberTestVolumes.h"
#include "OrvekMaximaData.h"
#include "mitkPeakImageMapper2D.h"

#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkImageAccessByItk.h>
#include <mitkLog.h>
#include <mitkPeakImage.h>
#include <mitkProperties.h>
#include <mitkRuntimeModuleLoader.h>

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

namespace
{
  using Orvek::Fiber::Maxima;
  using Orvek::Fiber::MaximaData;
  using OrvekFiberTest::MakeImage;
  using OrvekFiberTest::P;

  // A straight peaks field along x of n x 1 x 1 voxels.
  mitk::Image::Pointer PeaksAlongX(unsigned int n, float x = 1.0f)
  {
    std::vector<float> values(3 * n, 0.0f);
    std::fill_n(values.begin(), n, x);
    return MakeImage<float>({n, 1, 1, 3}, values);
  }

  mitk::DataNode::Pointer NodeWith(mitk::BaseData* data)
  {
    auto node = mitk::DataNode::New();
    node->SetData(data);
    return node;
  }

  // The registry is process-wide: every test forgets the nodes it made.
  class OrvekMaximaData : public ::testing::Test
  {
  protected:
    mitk::DataNode::Pointer Node(mitk::BaseData* data)
    {
      m_Nodes.push_back(NodeWith(data));
      return m_Nodes.back();
    }
    void TearDown() override
    {
      for (const auto& node : m_Nodes)
        Registry().Remove(node);
      EXPECT_EQ(Registry().Size(), 0u);
    }
    static MaximaData& Registry() { return MaximaData::Instance(); }

    std::vector<mitk::DataNode::Pointer> m_Nodes;
  };
}

TEST_F(OrvekMaximaData, AddLoadsOnceGetInsertsRemoveForgets)
{
  auto first = PeaksAlongX(4);
  auto node = Node(first);
  Registry().Add(node);
  Registry().Add(nullptr);
  EXPECT_EQ(Registry().Size(), 1u);
  EXPECT_EQ(Registry().Get(node).m_Image.GetPointer(), first.GetPointer());
  EXPECT_EQ(Registry().Get(node).m_Data.size(), 4u);

  // A registered node is not loaded again.
  node->SetData(PeaksAlongX(6));
  Registry().Add(node);
  EXPECT_EQ(Registry().Get(node).m_Image.GetPointer(), first.GetPointer());

  // Get registers an empty volume; data that is not an image leaves the entry empty.
  auto unknown = Node(nullptr);
  EXPECT_TRUE(Registry().Get(unknown).m_Image.IsNull());
  EXPECT_TRUE(Registry().Contains(unknown));
  auto notAnImage = Node(mitk::FilteredFiberBundle::New());
  Registry().Add(notAnImage);
  EXPECT_TRUE(Registry().Get(notAnImage).m_Data.empty());

  Registry().Remove(node);
  Registry().Remove(Node(nullptr));  // never registered
  EXPECT_FALSE(Registry().Contains(node));
  EXPECT_EQ(Registry().Size(), 2u);
}

// An entry that holds no peaks (made empty by Get, or left by a failed read) is read when the
// node is added again, in place: a tracker holding the entry finds the peaks there.
TEST_F(OrvekMaximaData, AddReadsAnEntryThatHoldsNoPeaks)
{
  auto node = Node(PeaksAlongX(4));
  const std::shared_ptr<Maxima> held = Registry().GetShared(node);
  ASSERT_TRUE(held->m_Data.empty());
  Registry().Add(node);
  EXPECT_EQ(Registry().GetShared(node), held);
  EXPECT_EQ(held->m_Data.size(), 4u);
  EXPECT_EQ(held->ToFiberBundle()->GetFiberPolyData()->GetNumberOfCells(), 4);

  auto broken = Node(MakeImage<float>({2, 2, 2}, std::vector<float>(8, 1.0f)));  // 3-D: not peaks
  EXPECT_ANY_THROW(Registry().Add(broken));
  EXPECT_ANY_THROW(Registry().Add(broken)) << "read again, and refused again";
  broken->SetData(PeaksAlongX(3));
  Registry().Add(broken);
  EXPECT_EQ(Registry().Get(broken).m_Data.size(), 3u);
}

TEST_F(OrvekMaximaData, LoadErrorsReachTheCallerAndKeepTheEntry)
{
  auto node = Node(MakeImage<float>({2, 2, 2}, std::vector<float>(8, 1.0f)));  // 3-D: not peaks
  EXPECT_THROW(Registry().Add(node), mitk::AccessByItkException);
  ASSERT_TRUE(Registry().Contains(node));
  EXPECT_FALSE(Registry().Get(node).m_Image.IsNull());
  EXPECT_TRUE(Registry().Get(node).m_Data.empty());
}

TEST_F(OrvekMaximaData, TrackerKeepsItsVolumeAfterTheEntryIsRemoved)
{
  Orvek::Fiber::RTT::parameters = {0.1f, 50, 1.0, 0.2, 0, 200, 10};
  auto mask = MakeImage<float>({10, 1, 1}, std::vector<float>(10, 1.0f));
  Orvek::Fiber::RTT::trackingMask.SetImage(mask);
  auto bundle = mitk::FilteredFiberBundle::New();
  Orvek::Fiber::RTT rtt;
  rtt.SetRTTFibers(bundle);
  rtt.SetTrackingMaskGeometry(mask->GetGeometry(0));

  auto node = Node(PeaksAlongX(10));
  Registry().Add(node);
  rtt.m_Maxima = Registry().GetShared(node);
  const Maxima* volume = rtt.m_Maxima.get();
  EXPECT_EQ(volume, &Registry().Get(node));

  Registry().Remove(node);
  ASSERT_EQ(rtt.m_Maxima.get(), volume);
  EXPECT_EQ(rtt.m_Maxima.use_count(), 1);
  EXPECT_EQ(volume->m_Data.size(), 10u);
  rtt.Init(0);
  rtt.Seed(P(5, 0, 0));
  EXPECT_EQ(bundle->GetFiberPolyData()->GetLines()->GetNumberOfCells(), 1);

  // A new entry for the same node is a new volume; the tracker's stays its own.
  Registry().Add(node);
  EXPECT_NE(&Registry().Get(node), volume);
}

TEST_F(OrvekMaximaData, ReloadAllRereadsImagesKeepsLinesAndSignalsOnce)
{
  int reloaded = 0;
  auto connection = QObject::connect(&Registry(), &MaximaData::Reloaded, [&] { ++reloaded; });
  Registry().ReloadAll();
  EXPECT_EQ(reloaded, 1);

  auto image = PeaksAlongX(2);
  auto node = Node(image);
  Registry().Add(node);
  Registry().Get(Node(nullptr));  // no image: skipped
  auto broken = Node(MakeImage<float>({2, 2, 2}, std::vector<float>(8, 1.0f)));
  EXPECT_ANY_THROW(Registry().Add(broken));
  auto lines = Registry().Get(node).ToFiberBundle();

  static_cast<float*>(image->GetData())[0] = 0.0f;  // voxel 0 loses its peak
  {
    mitk::ScopedLogCapture log;
    Registry().ReloadAll();
    EXPECT_EQ(log.Lines(mitk::LogLevel::Error).size(), 1u);
  }
  EXPECT_EQ(reloaded, 2);
  EXPECT_FALSE(Registry().Get(node).ValidOffset(0));
  EXPECT_TRUE(Registry().Get(node).ValidOffset(1));
  EXPECT_EQ(Registry().Get(node).ToFiberBundle().GetPointer(), lines.GetPointer());
  EXPECT_EQ(lines->GetFiberPolyData()->GetNumberOfCells(), 2);
  QObject::disconnect(connection);
}

TEST_F(OrvekMaximaData, PeaksMapperDrawsColouredLinesIn2DOnly)
{
  auto node = Node(PeaksAlongX(3));
  node->SetProperty("shape.linewidth", mitk::FloatProperty::New(3.0f));
  Registry().Add(node);
  Registry().AddPeaksMapper(node);

  auto* mapper = dynamic_cast<mitk::PeakImageMapper2D*>(node->GetMapper(mitk::BaseRenderer::Standard2D));
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(node->GetMapper(mitk::BaseRenderer::Standard3D), nullptr);
  float width = 0;
  EXPECT_TRUE(node->GetFloatProperty("shape.linewidth", width));
  EXPECT_EQ(width, 3.0f);
  EXPECT_NE(node->GetProperty("color"), nullptr);

  // Lines along x are red; the mapper keeps its lines when the entry goes.
  mitk::FiberBundle::Pointer lines = mapper->GetFiberBundle();
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines.GetPointer(), Registry().Get(node).ToFiberBundle().GetPointer());
  auto* colors = lines->GetFiberColors().GetPointer();
  ASSERT_NE(colors, nullptr);
  ASSERT_EQ(colors->GetNumberOfTuples(), 6);
  EXPECT_EQ(colors->GetValue(0), 255);
  EXPECT_EQ(colors->GetValue(1), 0);
  Registry().Remove(node);
  EXPECT_EQ(mapper->GetFiberBundle(), lines.GetPointer());
  EXPECT_EQ(lines->GetFiberPolyData()->GetNumberOfCells(), 3);

  // A node without an image gets a mapper with no lines.
  auto empty = Node(nullptr);
  Registry().AddPeaksMapper(empty);
  auto* emptyMapper = dynamic_cast<mitk::PeakImageMapper2D*>(empty->GetMapper(mitk::BaseRenderer::Standard2D));
  ASSERT_NE(emptyMapper, nullptr);
  EXPECT_EQ(emptyMapper->GetFiberBundle()->GetFiberPolyData()->GetNumberOfCells(), 0);
}

// The file services define a default peaks mapper of the same class name as the engine's; with
// both libraries in the process only the mapper object that AddPeaksMapper installed counts.
TEST_F(OrvekMaximaData, OnlyTheInstalledMapperShowsPeakLinesWithTheFileServicesLoaded)
{
  mitk::RuntimeModuleLoader::SetModuleNames({"TractIO"});
  mitk::RuntimeModuleLoader::LoadFileServiceModules();

  auto image = mitk::PeakImage::New();
  const unsigned int dims[4] = {3, 1, 1, 3};
  image->Initialize(mitk::MakeScalarPixelType<float>(), 4, dims);
  auto node = Node(image);
  const mitk::Mapper::Pointer fileServiceMapper = node->GetMapper(mitk::BaseRenderer::Standard2D);
  ASSERT_NE(fileServiceMapper, nullptr) << "the file services give peaks images a 2D mapper";
  EXPECT_STREQ(fileServiceMapper->GetNameOfClass(), "PeakImageMapper2D");
  EXPECT_FALSE(Registry().ShowsPeakLines(node));

  Registry().Add(node);
  EXPECT_FALSE(Registry().ShowsPeakLines(node)) << "loaded peaks alone draw no lines";
  Registry().AddPeaksMapper(node);
  EXPECT_TRUE(Registry().ShowsPeakLines(node));
  EXPECT_NE(node->GetMapper(mitk::BaseRenderer::Standard2D), fileServiceMapper.GetPointer());

  // Another node with the file services' mapper, and a node given another mapper afterwards.
  auto other = Node(mitk::PeakImage::New());
  ASSERT_NE(other->GetMapper(mitk::BaseRenderer::Standard2D), nullptr);
  EXPECT_FALSE(Registry().ShowsPeakLines(other));
  EXPECT_FALSE(Registry().ShowsPeakLines(nullptr));
  auto replaced = Node(PeaksAlongX(2));
  Registry().AddPeaksMapper(replaced);
  ASSERT_TRUE(Registry().ShowsPeakLines(replaced));
  replaced->SetMapper(mitk::BaseRenderer::Standard2D, fileServiceMapper);
  EXPECT_FALSE(Registry().ShowsPeakLines(replaced));

  // Forgetting the node forgets its mapper too.
  Registry().Remove(node);
  EXPECT_FALSE(Registry().ShowsPeakLines(node));
}
