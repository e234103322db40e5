/*
 * Tests the file reader, writer and scene serializer for DataNodeGroup data. Every group is
 * written as the same fixed placeholder text, and reading any such file gives a new group. A
 * group's content therefore lives only in its node's properties. The tests work in the ModuleTest
 * fixture's folder through Path, ReadFile and WriteFile. They reach the writer directly with
 * WriterFor to test output streams, create the serializer by class name through the ITK object
 * factory, and round-trip a three-level node tree through a saved scene.
 */
#include "OrvekIOTestSupport.h"

#include <OrvekDataNodeGroup.h>

#include <mitkBaseDataSerializer.h>
#include <mitkProperties.h>
#include <mitkSceneIO.h>
#include <mitkStringProperty.h>
#include <mitkSurface.h>

#include <itkObjectFactoryBase.h>

#include <regex>

using namespace OrvekIOTest;
using Orvek::Common::DataNodeGroup;

namespace
{
  // The exact text that every write produces, whatever the group holds; reading does not depend on
  // it, as the load test shows with an empty file and with arbitrary bytes.
  const std::string Placeholder = "At least some character because some reader will fail otherwise";
}

class OrvekDataNodeGroupFile : public ModuleTest
{
};

TEST_F(OrvekDataNodeGroupFile, EveryGroupIsWrittenAsTheSamePlaceholder)
{
  // Guards the constant itself: any edit to the text changes its 63-character length and fails
  // here, before the file comparisons below.
  ASSERT_EQ(Placeholder.size(), 63u);
  const std::string path = Path("group.dng");
  auto group = DataNodeGroup::New();
  // The property only shows that group content never reaches the file: the output still equals the
  // placeholder.
  group->SetProperty("something", mitk::StringProperty::New("ignored"));
  mitk::IOUtil::Save(group, path);
  EXPECT_EQ(ReadFile(path), Placeholder);

  // An existing file is replaced.
  WriteFile(path, std::string(200, 'x'));
  // The 200-byte file is longer than the 63-character placeholder, so an exact match on read-back
  // shows the old file was truncated and not overwritten in place.
  mitk::IOUtil::Save(DataNodeGroup::New(), path);
  EXPECT_EQ(ReadFile(path), Placeholder);
}

TEST_F(OrvekDataNodeGroupFile, ReadingGivesANewGroupWhateverTheFileHolds)
{
  // Three bodies are tried: the placeholder, an empty file and ten arbitrary bytes. The explicit
  // length 10 keeps the leading NUL, which would otherwise end the literal.
  for (const std::string& content : {Placeholder, std::string(), std::string("\0\xff garbage", 10)})
  {
    const std::string path = Path("group.dng");
    WriteFile(path, content);
    const auto first = mitk::IOUtil::Load(path);
    const auto second = mitk::IOUtil::Load(path);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(dynamic_cast<DataNodeGroup*>(first[0].GetPointer()), nullptr);
    // Two loads of the same file must give distinct objects, so a loaded group is never shared
    // between callers.
    EXPECT_NE(first[0], second[0]);
  }
}

// A save into a folder that is not there names it; a stream that is not good, or that cannot
// pass the text on, is refused.
TEST_F(OrvekDataNodeGroupFile, AnUnwritableTargetIsRefused)
{
  auto group = DataNodeGroup::New();
  try
  {
    // The missing folder must be reported by name; the message is compared verbatim below.
    mitk::IOUtil::Save(group, Path("no-such-folder/group.dng"));
    FAIL() << "no exception";
  }
  catch (const mitk::Exception& e)
  {
    EXPECT_EQ(std::string(e.what()), "Could not save \"" + Path("no-such-folder/group.dng") + "\": the folder \"" +
                                       Path("no-such-folder") + "\" does not exist");
  }

  std::ostringstream failed;
  // The badbit makes the stream not good before anything is written, so Write must throw and not
  // write into it.
  failed.setstate(std::ios::badbit);
  mitk::IFileWriter* writer = WriterFor(group, MimeName(".orvek.datanodegroup"));
  ASSERT_NE(writer, nullptr);
  writer->SetOutputStream(Path("stream.dng"), &failed);
  EXPECT_THROW(writer->Write(), mitk::Exception);

  // A stream that takes the text into its buffer and cannot pass it on.
  struct Unflushable : std::stringbuf
  {
    // Returning -1 makes the flush fail after the text is buffered, so the writer must check the
    // stream after flushing, not only before writing.
    int sync() override { return -1; }
  } buffer;
  std::ostream unflushable(&buffer);
  writer->SetOutputStream(Path("stream.dng"), &unflushable);
  try
  {
    writer->Write();
    ADD_FAILURE() << "reported written";
  }
  catch (const mitk::Exception& e)
  {
    EXPECT_EQ(std::string(e.what()), "Stream not good.");
  }
}

TEST_F(OrvekDataNodeGroupFile, AGivenOutputStreamReceivesTheTextAndNoFileIsMade)
{
  std::ostringstream stream;
  mitk::IFileWriter* writer = WriterFor(DataNodeGroup::New(), MimeName(".orvek.datanodegroup"));
  ASSERT_NE(writer, nullptr);
  writer->SetOutputStream(Path("stream.dng"), &stream);
  writer->Write();
  EXPECT_EQ(stream.str(), Placeholder);
  // When a stream is given, the output location is only a name, and no file may appear at it.
  EXPECT_FALSE(std::filesystem::exists(Path("stream.dng")));
}

TEST_F(OrvekDataNodeGroupFile, TheSerializerWritesADngFileAndRefusesOtherData)
{
  auto serializer = dynamic_cast<mitk::BaseDataSerializer*>(
    itk::ObjectFactoryBase::CreateInstance("DataNodeGroupSerializer").GetPointer());
  ASSERT_NE(serializer, nullptr);
  EXPECT_STREQ(serializer->GetNameOfClass(), "DataNodeGroupSerializer");
  serializer->SetWorkingDirectory(m_Dir.string());
  serializer->SetFilenameHint("Tracts");
  serializer->SetData(DataNodeGroup::New());
  const std::string written = serializer->Serialize();
  // The name is ten alphanumerics, an underscore, the filename hint and .dng, for example
  // "a1B2c3D4e5_Tracts.dng". It is relative to the working directory, hence Path(written).
  EXPECT_TRUE(std::regex_match(written, std::regex("[A-Za-z0-9]{10}_Tracts\\.dng"))) << written;
  EXPECT_EQ(ReadFile(Path(written)), Placeholder);

  auto surface = mitk::Surface::New();
  serializer->SetData(surface);
  mitk::ScopedLogCapture log;
  // Data that is not a group gives an empty file name instead of an exception, and the reason is
  // logged.
  EXPECT_EQ(serializer->Serialize(), "");
  EXPECT_TRUE(Logged(log, " is not an DataNodeGroup. Cannot serialize as DataNodeGroup."));
}

TEST_F(OrvekDataNodeGroupFile, ASceneRestoresGroupNodesWithTheirProperties)
{
  auto storage = mitk::DataStorage::New();
  auto makeNode = [&](const std::string& name, const std::string& key, const std::string& value,
                      mitk::DataNode* parent) {
    auto node = mitk::DataNode::New();
    node->SetData(DataNodeGroup::New());
    node->SetName(name);
    node->SetProperty(key.c_str(), mitk::StringProperty::New(value));
    // The same integer property on every node checks that properties other than strings survive
    // the scene as well.
    node->SetProperty("NbActiveROIs", mitk::IntProperty::New(2));
    // Adding with a parent records the source relation that the last check reads back.
    storage->Add(node, parent);
    return node;
  };
  auto category = makeNode("Tracts", "CategoryGroup", "Tracts", nullptr);
  auto group = makeNode("group 1", "group_name", "TractGroup", category);
  makeNode("active", "group_name", "ActiveROI", group);

  const std::string scene = Path("groups.mitk");
  ASSERT_TRUE(mitk::SceneIO::New()->SaveScene(storage->GetAll(), storage, scene));
  auto loaded = mitk::SceneIO::New()->LoadScene(scene);
  ASSERT_EQ(loaded->GetAll()->size(), 3u);
  const struct
  {
    const char* name;
    const char* key;
    const char* value;
  } expected[] = {{"Tracts", "CategoryGroup", "Tracts"},
                  {"group 1", "group_name", "TractGroup"},
                  {"active", "group_name", "ActiveROI"}};
  for (const auto& entry : expected)
  {
    SCOPED_TRACE(entry.name);
    mitk::DataNode* node = loaded->GetNamedNode(entry.name);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(dynamic_cast<DataNodeGroup*>(node->GetData()), nullptr);
    std::string value;
    EXPECT_TRUE(node->GetStringProperty(entry.key, value));
    EXPECT_EQ(value, entry.value);
    int count = 0;
    EXPECT_TRUE(node->GetIntProperty("NbActiveROIs", count));
    EXPECT_EQ(count, 2);
  }
  // The leaf must keep exactly one source after loading, so the tree links are restored and not
  // only the nodes.
  EXPECT_EQ(loaded->GetSources(loaded->GetNamedNode("active"))->size(), 1u);
}
