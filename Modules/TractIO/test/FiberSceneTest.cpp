/*
 * Checks that the two fiber bundle scene serializers, made by class name through the ITK object
 * factory, write one file into their working directory and report failures, and that scenes of
 * fiber bundles come back whole through SceneIO. The helpers make a serializer, add a named node
 * to a storage and find a node by name. Each test writes into the fixture's private folder m_Dir.
 * Before it loads or serializes into a given storage, each test points
 * DataStorageSingleton::dataStorage at that storage.
 */
#include "TractIOTestSupport.h"

#include <OrvekPropertyKeys.h>
#include <mitkBaseDataSerializer.h>
#include <mitkImage.h>
#include <mitkLog.h>
#include <mitkSceneIO.h>
#include <mitkSurface.h>

#include <itkObjectFactoryBase.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>

#include <cmath>
#include <functional>

using namespace TractIOTest;

namespace
{
  // Asks every registered ITK object factory for instances of the named class and keeps the first.
  // Returns null when none exists or when the first is not a BaseDataSerializer, so callers assert
  // before use.
  mitk::BaseDataSerializer::Pointer MakeSerializer(const char* name)
  {
    auto objects = itk::ObjectFactoryBase::CreateAllInstance(name);
    // Wrapping the raw pointer in the returned smart pointer takes a reference, so the serializer
    // outlives the temporary list.
    return objects.empty() ? nullptr : dynamic_cast<mitk::BaseDataSerializer*>(objects.front().GetPointer());
  }

  // Returns the node so that callers can chain a property setter, as the anatomy node does.
  mitk::DataNode::Pointer AddNode(mitk::DataStorage* storage, const std::string& name, mitk::BaseData* data)
  {
    auto node = mitk::DataNode::New();
    node->SetName(name);
    node->SetData(data);
    storage->Add(node);
    return node;
  }

  // Linear scan of every node in the storage: the first node with the name wins, and null comes
  // back when none matches.
  mitk::DataNode* Named(mitk::DataStorage* storage, const std::string& name)
  {
    const auto all = storage->GetAll();
    for (const auto& node : *all)
      if (node->GetName() == name)
        return node;
    return nullptr;
  }
}

// The hint "../up/and away" must not lead outside the working directory. '.', '/' and ' ' each
// become '_', so the hint turns into "___up_and_away", after a '_' separator and before the
// format's suffix.
TEST_F(TractIOTest, SerializersWriteIntoTheWorkingDirectoryUnderASafeName)
{
  const std::string trk = TestFibers::NibabelFixtures() + "/ras.trk";
  auto filtered = mitk::IOUtil::Load(trk).front();
  auto plain = mitk::FiberBundle::New(TestFibers::Make(ThreeFibers()));
  // The same filtered bundle read from .trk comes out as .trk from the filtered serializer but as
  // .fib from the plain one.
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
    // Worked tail for the first case: "_" + "___up_and_away" + ".trk" gives "____up_and_away.trk".
    const std::string tail = std::string("_") + "___up_and_away" + c.suffix;
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail) << name;
    // Path joins m_Dir with the returned name, so the name is relative to the working directory.
    EXPECT_TRUE(std::filesystem::is_regular_file(Path(name))) << name;
  }

  // Data of another type is logged and not written.
  mitk::ScopedLogCapture log;
  // A plain FiberBundle given to the filtered serializer yields an empty name and at least one
  // error line in the capture opened above.
  auto serializer = MakeSerializer("FilteredFiberBundleSerializer");
  serializer->SetData(mitk::FiberBundle::New(TestFibers::Make(ThreeFibers())));
  serializer->SetWorkingDirectory(m_Dir);
  EXPECT_EQ(serializer->Serialize(), "");
  EXPECT_FALSE(log.Lines(mitk::LogLevel::Error).empty());
  serializer = MakeSerializer("FiberBundleSerializer");
  // A Surface given to the plain serializer also yields an empty name; no log check is made for
  // it.
  serializer->SetData(mitk::Surface::New());
  EXPECT_EQ(serializer->Serialize(), "");
}

// One scene holds bundles from .trk, from .tck and from memory. After loading into a fresh
// storage, both file bundles are filtered bundles again, and the fibers match: exactly for .tck,
// within 1e-4 for the others.
TEST_F(TractIOTest, SceneRoundTripOfFiberBundles)
{
  const std::string dir = TestFibers::NibabelFixtures();
  auto trk = mitk::IOUtil::Load(dir + "/ras.trk").front();
  auto tck = mitk::IOUtil::Load(dir + "/tracks.tck").front();
  auto plain = mitk::FiberBundle::New(TestFibers::Make(ThreeFibers()));
  AddNode(m_Storage, "from trk", trk);
  AddNode(m_Storage, "from tck", tck);
  AddNode(m_Storage, "plain", plain);

  // The MRtrix bundle has no header source for TrackVis: it is stored as .tck, and every node is.
  auto scene = mitk::SceneIO::New();
  EXPECT_TRUE(scene->SaveScene(nullptr, m_Storage, Path("fibers.mitk")));
  // An empty failure list means every node of the storage was written.
  EXPECT_TRUE(scene->GetNodeFailures().empty());

  auto loaded = mitk::DataStorage::New();
  // Publishes the empty target storage before LoadScene fills it.
  DataStorageSingleton::dataStorage = loaded;
  auto opened = mitk::SceneIO::New();
  opened->LoadScene(Path("fibers.mitk"), loaded);
  EXPECT_EQ(opened->GetFailedNodes()->size(), 0u);
  mitk::DataNode* fromTrk = Named(loaded, "from trk");
  mitk::DataNode* fromTck = Named(loaded, "from tck");
  mitk::DataNode* fromPlain = Named(loaded, "plain");
  ASSERT_TRUE(fromTrk && fromTck && fromPlain);
  ASSERT_NE(dynamic_cast<mitk::FilteredFiberBundle*>(fromTrk->GetData()), nullptr);
  ASSERT_NE(dynamic_cast<mitk::FilteredFiberBundle*>(fromTck->GetData()), nullptr);
  EXPECT_TRUE(SameFibers(FibersOf(fromTrk->GetData()), FibersOf(trk)));
  // A tolerance of 0.0 demands identical coordinates, as the .tck route stores them.
  EXPECT_TRUE(SameFibers(FibersOf(fromTck->GetData()), FibersOf(tck), 0.0));
  EXPECT_TRUE(SameFibers(FibersOf(fromPlain->GetData()), ThreeFibers()));
}

// A bundle that the TrackVis writer refuses (no header geometry: read from an MRtrix file, no
// reference anatomy) is stored as .tck when that file holds it whole, else as .fib, and comes back
// from the project with its fibers and what else it had; with a reference anatomy it is .trk.
TEST_F(TractIOTest, ABundleTheTrackVisWriterRefusesIsStoredWholeInAnotherFormat)
{
  using Bundle = mitk::FilteredFiberBundle;
  const std::string tck = TestFibers::NibabelFixtures() + "/tracks.tck";
  // Loads the fixture again on each call, so every case starts from its own unmodified bundle; the
  // cast gives null if the loaded object is not a filtered bundle.
  const auto read = [&tck]() { return Bundle::Pointer(dynamic_cast<Bundle*>(mitk::IOUtil::Load(tck).front().GetPointer())); };
  // Copies the three fibers' points into a caller-made vtkPoints, so that its data type (double,
  // or VTK's default float) becomes the bundle's point storage.
  const auto withPoints = [](vtkSmartPointer<vtkPoints> points) {
    auto polyData = TestFibers::Make(ThreeFibers());
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
      points->InsertNextPoint(polyData->GetPoint(i));
    polyData->SetPoints(points);
    return Bundle::New(polyData);
  };
  // Each case builds a bundle, names the suffix its file must get, and checks what beyond the
  // fibers must survive the scene.
  const struct
  {
    const char* name;
    std::function<Bundle::Pointer()> make;
    const char* suffix;
    std::function<void(const Bundle&, const Bundle&)> check; // saved, loaded
  } cases[] = {
    {"as read", read, ".tck",
     [](const Bundle&, const Bundle& loaded) { EXPECT_EQ(loaded.m_Coloring, Bundle::ORIENTATION); }},
    {"coloured", [&] { auto b = read(); b->SetFiberColors(10.f, 20.f, 30.f, 128.f); return b; }, ".fib",
     [](const Bundle& saved, const Bundle& loaded) {
       // Compared byte for byte, so any rounding of the colours fails.
       TestFibers::ExpectSameBytes(saved.GetFiberColors(), loaded.GetFiberColors(), "colours");
     }},
    {"with per-fiber values",
     [&] {
       auto b = read();
       auto values = vtkSmartPointer<vtkFloatArray>::New();
       values->SetName("FA");
       // One value per fiber: 0, 0.25, 0.5 and so on.
       for (unsigned int i = 0; i < b->GetNumFibers(); ++i)
         values->InsertNextValue(0.25f * static_cast<float>(i));
       b->GetFiberPolyData()->GetCellData()->AddArray(values);
       return b;
     },
     ".fib",
     [](const Bundle& saved, const Bundle& loaded) {
       TestFibers::ExpectSameBytes(saved.GetFiberPolyData()->GetCellData()->GetArray("FA"),
                                   loaded.GetFiberPolyData()->GetCellData()->GetArray("FA"), "per-fiber values");
     }},
    {"with double points",
     [&] {
       auto points = vtkSmartPointer<vtkPoints>::New();
       points->SetDataTypeToDouble();
       auto b = withPoints(points);
       // 0.1, 0.2 and 0.3 change when squeezed to float, so the byte comparison below fails unless
       // the double points are kept.
       b->GetFiberPolyData()->GetPoints()->SetPoint(0, 0.1, 0.2, 0.3);
       return b;
     },
     ".fib",
     [](const Bundle& saved, const Bundle& loaded) {
       TestFibers::ExpectSameBytes(saved.GetFiberPolyData()->GetPoints()->GetData(),
                                   loaded.GetFiberPolyData()->GetPoints()->GetData(), "points");
     }},
    {"with an x not a number",
     [&] {
       auto b = withPoints(vtkSmartPointer<vtkPoints>::New());
       // Sets the x of point 6 to NaN; the byte comparison below requires the NaN to come back as
       // written.
       b->GetFiberPolyData()->GetPoints()->SetPoint(6, std::nan(""), 1, 2);
       return b;
     },
     ".fib",
     [](const Bundle& saved, const Bundle& loaded) {
       TestFibers::ExpectSameBytes(saved.GetFiberPolyData()->GetPoints()->GetData(),
                                   loaded.GetFiberPolyData()->GetPoints()->GetData(), "points");
     }},
    {"without fibers", [] { return Bundle::New(); }, ".fib",
     [](const Bundle&, const Bundle& loaded) { EXPECT_EQ(loaded.GetNumFibers(), 0u); }},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // A fresh storage per case, so the scene holds only this case's node.
    auto storage = mitk::DataStorage::New();
    DataStorageSingleton::dataStorage = storage;
    const Bundle::Pointer bundle = c.make();
    AddNode(storage, "fibers", bundle);

    auto serializer = MakeSerializer("FilteredFiberBundleSerializer");
    serializer->SetData(bundle);
    serializer->SetWorkingDirectory(m_Dir);
    serializer->SetFilenameHint("fibers");
    const std::string name = serializer->Serialize();
    EXPECT_EQ(name.substr(name.size() - std::string(c.suffix).size()), c.suffix) << name;
    // Empty even where the TrackVis writer refused, because another format then took the bundle.
    EXPECT_EQ(serializer->GetFailureReason(), "");
    std::filesystem::remove(Path(name));
    // The serializer's one file has just been removed, so any remaining entry would come from the
    // refused attempt.
    EXPECT_TRUE(std::filesystem::is_empty(m_Dir)) << "the refused .trk left a file";

    auto scene = mitk::SceneIO::New();
    EXPECT_TRUE(scene->SaveScene(nullptr, storage, Path("fibers.mitk")));
    auto loaded = mitk::DataStorage::New();
    DataStorageSingleton::dataStorage = loaded;
    scene->LoadScene(Path("fibers.mitk"), loaded);
    // The same SceneIO object that saved the scene also loads it.
    EXPECT_EQ(scene->GetFailedNodes()->size(), 0u);
    mitk::DataNode* node = Named(loaded, "fibers");
    auto* back = node ? dynamic_cast<Bundle*>(node->GetData()) : nullptr;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetNumFibers(), bundle->GetNumFibers());
    // Exact match (tolerance 0.0) is required in every case.
    EXPECT_TRUE(SameFibers(FibersOf(back), FibersOf(bundle), 0.0));
    c.check(*bundle, *back);
    std::filesystem::remove(Path("fibers.mitk"));
  }

  // With a reference anatomy the TrackVis writer holds the same bundle.
  auto anatomy = mitk::Image::New();
  // A 10×10×10 unsigned char image marked with the anatomy property serves as the reference
  // anatomy in m_Storage.
  const unsigned int size[3] = {10, 10, 10};
  anatomy->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, size);
  AddNode(m_Storage, "anatomy", anatomy)->SetBoolProperty(Orvek::PropertyKeys::Anat, true);
  DataStorageSingleton::dataStorage = m_Storage;
  auto serializer = MakeSerializer("FilteredFiberBundleSerializer");
  serializer->SetData(read());
  serializer->SetWorkingDirectory(m_Dir);
  const std::string name = serializer->Serialize();
  // Checks only the last four characters of the name.
  EXPECT_EQ(name.substr(name.size() - 4), ".trk") << name;
}

// A bundle stored in no format says why, naming each file it tried.
TEST_F(TractIOTest, ABundleStoredInNoFormatGivesBothWritersReasons)
{
  // The working directory "missing" does not exist, so every attempt fails.
  auto serializer = MakeSerializer("FilteredFiberBundleSerializer");
  serializer->SetData(mitk::IOUtil::Load(TestFibers::NibabelFixtures() + "/tracks.tck").front());
  serializer->SetWorkingDirectory(Path("missing"));
  mitk::ScopedLogCapture log;
  EXPECT_EQ(serializer->Serialize(), "");
  const std::string& reason = serializer->GetFailureReason();
  // For each suffix the reason must contain `<suffix>": the folder "<m_Dir>/missing" does not
  // exist`.
  for (const char* suffix : {".trk", ".tck"})
    EXPECT_NE(reason.find(std::string(suffix) + "\": the folder \"" + Path("missing") + "\" does not exist"),
              std::string::npos)
      << reason;
  EXPECT_FALSE(log.Lines(mitk::LogLevel::Error).empty());
  // The serializer must not create the absent folder.
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}
