#include "TractIOTestSupport.h"

#include <mitkBaseDataSerializer.h>
#include <mitkLog.h>
#include <mitkSceneIO.h>
#include <mitkSurface.h>

#include <itkObjectFactoryBase.h>

using namespace TractIOTest;

namespace
{
  mitk::BaseDataSerializer::Pointer MakeSerializer(const char* name)
  {
    auto objects = itk::ObjectFactoryBase::CreateAllInstance(name);
    return objects.empty() ? nullptr : dynamic_cast<mitk::BaseDataSerializer*>(objects.front().GetPointer());
  }

  mitk::DataNode::Pointer AddNode(mitk::DataStorage* storage, const std::string& name, mitk::BaseData* data)
  {
    auto node = mitk::DataNode::New();
    node->SetName(name);
    node->SetData(data);
    storage->Add(node);
    return node;
  }

  mitk::DataNode* Named(mitk::DataStorage* storage, const std::string& name)
  {
    const auto all = storage->GetAll();
    for (const auto& node : *all)
      if (node->GetName() == name)
        return node;
    return nullptr;
  }
}

TEST_F(TractIOTest, SerializersWriteIntoTheWorkingDirectoryUnderASafeName)
{
  const std::string trk = TestFibers::NibabelFixtures() + "/ras.trk";
  auto filtered = mitk::IOUtil::Load(trk).front();
  auto plain = mitk::FiberBundle::New(TestFibers::Make(ThreeFibers()));
  const struct
  {
    const char* serializer;
    mitk::BaseData* data;
    const char* suffix;
  } cases[] = {{"FilteredFiberBundleSerializer", filtered, ".trk"},
               {"FiberBundleSerializer", filtered, ".fib"},
               {"FiberBundleSerializer", plain, ".fib"}};
  for (const auto& c : cases)
  {
    auto serializer = MakeSerializer(c.serializer);
    ASSERT_TRUE(serializer) << c.serializer;
    serializer->SetData(c.data);
    serializer->SetWorkingDirectory(m_Dir);
    serializer->SetFilenameHint("../up/and away");
    const std::string name = serializer->Serialize();
    ASSERT_FALSE(name.empty()) << c.serializer;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    const std::string tail = std::string("_") + "___up_and_away" + c.suffix;
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(Path(name))) << name;
  }

  // Data of another type is logged and not written.
  mitk::ScopedLogCapture log;
  auto serializer = MakeSerializer("FilteredFiberBundleSerializer");
  serializer->SetData(mitk::FiberBundle::New(TestFibers::Make(ThreeFibers())));
  serializer->SetWorkingDirectory(m_Dir);
  EXPECT_EQ(serializer->Serialize(), "");
  EXPECT_FALSE(log.Lines(mitk::LogLevel::Error).empty());
  serializer = MakeSerializer("FiberBundleSerializer");
  serializer->SetData(mitk::Surface::New());
  EXPECT_EQ(serializer->Serialize(), "");
}

TEST_F(TractIOTest, SceneRoundTripOfFiberBundles)
{
  const std::string dir = TestFibers::NibabelFixtures();
  auto trk = mitk::IOUtil::Load(dir + "/ras.trk").front();
  auto tck = mitk::IOUtil::Load(dir + "/tracks.tck").front();
  auto plain = mitk::FiberBundle::New(TestFibers::Make(ThreeFibers()));
  AddNode(m_Storage, "from trk", trk);
  AddNode(m_Storage, "from tck", tck);
  AddNode(m_Storage, "plain", plain);

  auto scene = mitk::SceneIO::New();
  {
    mitk::ScopedLogCapture log;
    // The MRtrix bundle has no header source for TrackVis: that node alone is not stored.
    EXPECT_FALSE(scene->SaveScene(nullptr, m_Storage, Path("fibers.mitk")));
    bool logged = false;
    for (const auto& line : log.Lines(mitk::LogLevel::Error))
      logged = logged || line.find("reference anatomy") != std::string::npos;
    EXPECT_TRUE(logged);
  }
  ASSERT_EQ(scene->GetFailedNodes()->size(), 1u);
  EXPECT_EQ(scene->GetFailedNodes()->front()->GetName(), "from tck");

  auto loaded = mitk::DataStorage::New();
  DataStorageSingleton::dataStorage = loaded;
  mitk::SceneIO::New()->LoadScene(Path("fibers.mitk"), loaded);
  mitk::DataNode* fromTrk = Named(loaded, "from trk");
  mitk::DataNode* fromPlain = Named(loaded, "plain");
  ASSERT_TRUE(fromTrk && fromPlain);
  ASSERT_NE(dynamic_cast<mitk::FilteredFiberBundle*>(fromTrk->GetData()), nullptr);
  EXPECT_TRUE(SameFibers(FibersOf(fromTrk->GetData()), FibersOf(trk)));
  EXPECT_TRUE(SameFibers(FibersOf(fromPlain->GetData()), ThreeFibers()));
}
