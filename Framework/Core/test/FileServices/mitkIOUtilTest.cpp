#include "mitkFileServiceTestHelpers.h"

#include "mitkIOUtil.h"
#include "mitkLevelWindowProperty.h"
#include "mitkStringProperty.h"
#include "mitkSurface.h"

#include <usGetModuleContext.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace mitk;
using mitk::test::FileServiceTest;

TEST_F(FileServiceTest, LoadIntoStorageNamesTheNodeAndGivesDefaultProperties)
{
  const unsigned int dims[3] = {3, 3, 3};
  IOUtil::Save(test::MakeImage<short>(3, dims), Path("brain.nii.gz"));
  auto storage = DataStorage::New();
  auto added = IOUtil::Load(Path("brain.nii.gz"), *storage);
  ASSERT_EQ(added->Size(), 1u);
  ASSERT_EQ(storage->GetAll()->Size(), 1u);
  DataNode* node = added->ElementAt(0);
  EXPECT_EQ(node->GetName(), "brain");
  std::string fullPath;
  EXPECT_TRUE(node->GetStringProperty("full_path", fullPath));
  EXPECT_EQ(fullPath, Path("brain.nii.gz"));
  bool binary = true;
  EXPECT_TRUE(node->GetBoolProperty("binary", binary));
  EXPECT_FALSE(binary);
  for (const char* key : {"visible", "color", "opacity", "layer", "levelwindow"})
    EXPECT_NE(node->GetProperty(key), nullptr) << key;
  EXPECT_NE(dynamic_cast<LevelWindowProperty*>(node->GetProperty("levelwindow")), nullptr);
}

TEST_F(FileServiceTest, LoadOfSeveralFilesAddsTheGoodOnesAndReportsTheBad)
{
  const unsigned int dims[3] = {2, 2, 2};
  IOUtil::Save(test::MakeImage<short>(3, dims), Path("a.nrrd"));
  test::WriteFile(Path("b.nrrd"), "garbage");
  auto storage = DataStorage::New();
  try
  {
    IOUtil::Load(std::vector<std::string>{Path("a.nrrd"), Path("b.nrrd"), Path("missing.nrrd")}, *storage);
    FAIL() << "no error";
  }
  catch (const Exception& e)
  {
    EXPECT_NE(std::string(e.what()).find("missing.nrrd"), std::string::npos) << e.what();
  }
  ASSERT_EQ(storage->GetAll()->Size(), 1u);
  EXPECT_EQ(storage->GetAll()->ElementAt(0)->GetName(), "a");
}

TEST_F(FileServiceTest, OpenErrorsAreClear)
{
  const struct
  {
    std::string path;
    const char* text;
  } cases[] = {
    {Path("missing.nii"), "File does not exist"},
    {Path(""), "is a folder"},
    {Path("unknown.no-such-type"), "No reader available"},
  };
  test::WriteFile(Path("unknown.no-such-type"), "x");
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    try
    {
      IOUtil::Load(c.path);
      ADD_FAILURE() << "no error";
    }
    catch (const Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
}

TEST_F(FileServiceTest, ReaderMessagesReachTheCaller)
{
  CustomMimeType type = test::MakeMimeType("throwing", {"axthrow"});
  test::ConfigurableReader reader(type, "t", IFileIO::Supported, 0);
  reader.RegisterService();
  test::WriteFile(Path("x.axthrow"), "x");
  const struct
  {
    std::function<void()> fail;
    const char* message;
  } cases[] = {
    {[] { throw std::length_error("There's 0 point in this file."); }, "There's 0 point in this file."},
    {[] { mitkThrow() << "Not an RGB NIfTI"; }, "Not an RGB NIfTI"},
    {[] { throw "bare message text"; }, "bare message text"},
    {[] { throw 42; }, "Unknown error"},
  };
  for (const auto& c : cases)
  {
    // The registry clones the registered reader, so set the behaviour before each load.
    reader.onRead = c.fail;
    try
    {
      IOUtil::Load(Path("x.axthrow"));
      ADD_FAILURE() << "no error";
    }
    catch (const Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  reader.onRead = [] {};
  EXPECT_EQ(IOUtil::Load(Path("x.axthrow")).size(), 1u);
}

TEST_F(FileServiceTest, AFailedSaveLeavesTheExistingFileIntact)
{
  CustomMimeType type = test::MakeMimeType("fragile", {"axfragile"});
  test::ConfigurableWriter failing("Surface", type, true);
  failing.RegisterService();
  const std::string path = Path("keep.axfragile");
  test::WriteFile(path, "precious");

  auto surface = Surface::New();
  try
  {
    IOUtil::Save(surface, path);
    ADD_FAILURE() << "no error";
  }
  catch (const Exception& e)
  {
    // The message names the user's file, not the hidden folder the writer wrote into.
    EXPECT_EQ(std::string(e.what()), "The test writer failed on purpose writing " + path);
  }
  EXPECT_EQ(test::ReadFile(path), "precious");
  // No leftovers beside it.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_Dir))
    entries += entry.is_regular_file() || entry.is_directory() ? 1 : 0;
  EXPECT_EQ(entries, 1);

  // No writer for the data: also an error, also intact.
  test::WriteFile(Path("keep.nii"), "precious");
  EXPECT_THROW(IOUtil::Save(surface, Path("keep.nii")), Exception);
  EXPECT_EQ(test::ReadFile(Path("keep.nii")), "precious");
  EXPECT_THROW(IOUtil::Save(nullptr, Path("x.nii")), Exception);
}

// Replacing a file keeps what its owner chose for it: its permission bits, and owner and group
// where the process may set them. A new file gets the usual mode.
TEST_F(FileServiceTest, SaveKeepsTheModeAndOwnerOfTheReplacedFile)
{
  CustomMimeType type = test::MakeMimeType("modal", {"axmodal"});
  test::ConfigurableWriter writer("Surface", type, false);
  writer.RegisterService();
  auto surface = Surface::New();
  const auto modeOf = [](const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  for (mode_t mode : {0600, 0640, 0755, 0444, 02750})
  {
    const std::string path = Path("kept.axmodal");
    test::WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    IOUtil::Save(surface, path);
    EXPECT_EQ(test::ReadFile(path), "written by Writer");
    EXPECT_EQ(modeOf(path), static_cast<unsigned>(mode)) << std::oct << mode;
  }
  const mode_t mask = ::umask(0022);
  ::umask(mask);
  IOUtil::Save(surface, Path("new.axmodal"));
  EXPECT_EQ(modeOf(Path("new.axmodal")), 0666u & ~mask);

  if (::geteuid() == 0)
  {
    const std::string path = Path("given.axmodal");
    test::WriteFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    IOUtil::Save(surface, path);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
}

TEST_F(FileServiceTest, SaveReplacesAnExistingFileOnSuccessAndCanSetThePath)
{
  // The built-in surface writers come with the first file command, before this writer or
  // after it: ranked above them, it is the best whichever came first.
  RuntimeModuleLoader::LoadFileServiceModules();
  CustomMimeType type = test::MakeMimeType("sturdy", {"axsturdy"});
  test::ConfigurableWriter writer("Surface", type, false, 1);
  writer.RegisterService();
  const std::string path = Path("out.axsturdy");
  test::WriteFile(path, "old");
  auto surface = Surface::New();
  IOUtil::Save(surface, path, true);
  EXPECT_EQ(test::ReadFile(path), "written by Writer");
  std::string stored;
  EXPECT_TRUE(surface->GetPropertyList()->GetStringProperty("path", stored));
  EXPECT_EQ(stored, path);

  // Without an extension the best writer for the data type is used.
  IOUtil::Save(surface, Path("noextension"));
  EXPECT_TRUE(std::filesystem::exists(Path("noextension")));
  // A folder that does not exist: the writer's own error.
  try
  {
    IOUtil::Save(surface, Path("nowhere/out.axsturdy"));
    FAIL() << "no error";
  }
  catch (const Exception& e)
  {
    EXPECT_STREQ(e.what(), "Stream not good.");
  }
}
