#include "mitkFileServiceTestHelpers.h"

#include "mitkIOUtil.h"
#include "mitkLevelWindowProperty.h"
#include "mitkStringProperty.h"
#include "mitkSurface.h"
#include "mitkTestingChildProcess.h"

#include <usGetModuleContext.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iomanip>
#include <sstream>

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

// What a writer writes waits for its place in a folder that only the user may enter, whatever
// the umask and whatever mode the writer gives its file; a new file then keeps that mode.
TEST_F(FileServiceTest, AWriterWritesIntoAFolderOnlyTheUserMayEnter)
{
  CustomMimeType type = test::MakeMimeType("private", {"axprivate"});
  test::ConfigurableWriter writer("Surface", type, false);
  std::string seen;
  writer.onWrite = [&seen](const std::string& location) {
    struct stat folder, file;
    std::ostringstream line;
    if (::stat(std::filesystem::path(location).parent_path().c_str(), &folder) == 0 &&
        ::stat(location.c_str(), &file) == 0)
      line << std::oct << std::setfill('0') << "folder " << std::setw(4) << (folder.st_mode & 07777) << " file "
           << std::setw(4) << (file.st_mode & 07777) << "\n";
    seen += line.str();
  };
  writer.RegisterService();
  auto surface = Surface::New();
  const mode_t mask = ::umask(0);
  for (const mode_t umask : {0000, 0022, 0077})
  {
    ::umask(umask);
    IOUtil::Save(surface, Path("new" + std::to_string(umask) + ".axprivate"));
  }
  ::umask(mask);
  EXPECT_EQ(seen, "folder 0700 file 0666\nfolder 0700 file 0644\nfolder 0700 file 0600\n");
  const auto modeOf = [](const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  EXPECT_EQ(modeOf(Path("new0.axprivate")), 0666u);
  EXPECT_EQ(modeOf(Path("new18.axprivate")), 0644u);
  EXPECT_EQ(modeOf(Path("new63.axprivate")), 0600u);
}

// Saved over by a user who is not the superuser, a file keeps its permissions, and its group
// where the user belongs to it. Of a group the user does not belong to, the new file takes the
// user's group, which may not read it: else other users could.
TEST_F(FileServiceTest, ASaveOverAFileKeepsItsGroupWhereTheUserMayGiveIt)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "playing a user of several groups takes the superuser";
  using test::PlainUser;
  CustomMimeType type = test::MakeMimeType("grouped", {"axgrouped"});
  test::ConfigurableWriter writer("Surface", type, false);
  writer.RegisterService();
  auto surface = Surface::New();
  const std::filesystem::path folder = m_Dir / "user";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chown(folder.c_str(), PlainUser::Id, PlainUser::OwnGroup), 0);
  for (const auto& c : test::ReplacedAccesses)
  {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " group " << c.group);
    const std::string path = (folder / "kept.axgrouped").string();
    test::WriteFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), PlainUser::Id, c.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const test::ChildRun run = test::RunInChild([&] {
      if (!PlainUser::Become())
        return std::string("could not become another user");
      try
      {
        IOUtil::Save(surface, path);
      }
      catch (const std::exception& e)
      {
        return std::string(e.what());
      }
      return std::string();
    });
    ASSERT_EQ(run.ended, "");
    ASSERT_EQ(run.output, "");
    EXPECT_EQ(test::ReadFile(path), "written by Writer");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.kept) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(info.st_gid, c.keptGroup);
    EXPECT_EQ(info.st_uid, PlainUser::Id);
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
  // A folder that does not exist is named before the writer runs.
  try
  {
    IOUtil::Save(surface, Path("nowhere/out.axsturdy"));
    FAIL() << "no error";
  }
  catch (const Exception& e)
  {
    EXPECT_EQ(std::string(e.what()), "Could not save \"" + Path("nowhere/out.axsturdy") + "\": the folder \"" +
                                       Path("nowhere") + "\" does not exist");
  }
}
