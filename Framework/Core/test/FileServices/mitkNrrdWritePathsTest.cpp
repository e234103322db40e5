// Teem quotes the path of a file it cannot create in a message of at most 1,024 characters and
// ends the process on a longer one. Each save here runs in a child process: it must end in the
// image written, which reads back alike, or in a message naming the file, never in a signal.
#include "mitkFileServiceTestHelpers.h"

#include "mitkFileWriterRegistry.h"
#include "mitkIOMimeTypes.h"
#include "mitkIOUtil.h"
#include "mitkTestingChildProcess.h"
#include "mitkTestingFileAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace mitk;
using mitk::test::FileServiceTest;
namespace fs = std::filesystem;

namespace
{
  enum class Through
  {
    Save,   // IOUtil::Save, as the program saves
    Writer  // the NRRD writer alone, on the path
  };

  // Saves the image at the path in a child process: "written", or the message of the failure.
  test::ChildRun SaveApart(const Image* image, const std::string& path, Through through)
  {
    return test::RunInChild([&] {
      try
      {
        if (through == Through::Save)
          IOUtil::Save(image, path);
        else
        {
          FileWriterRegistry registry;
          const auto writers = registry.GetWriters(image, IOMimeTypes::NRRD_MIMETYPE_NAME());
          if (writers.empty())
            return std::string("no NRRD writer");
          writers.front()->SetInput(image);
          writers.front()->SetOutputLocation(path);
          writers.front()->Write();
        }
      }
      catch (const std::exception& e)
      {
        return std::string(e.what());
      }
      return std::string("written");
    });
  }
}

TEST_F(FileServiceTest, ImagesSavedUnderLongPathsAreWrittenOrRefusedByName)
{
  const unsigned int dims[3] = {7, 5, 3};
  const Image::Pointer image = test::MakeImage<short>(3, dims);
  const fs::path half = test::LongFolder(m_Dir, 540);
  const fs::path deep = test::LongFolder(m_Dir, 1000);
  const fs::path deepest = test::LongFolder(m_Dir, 4060);
  fs::create_directories(half);
  fs::create_directories(deep);
  fs::create_directories(deepest);
  // A detached header whose data file cannot be made: a folder holds its name.
  fs::create_directories(deep / "taken.raw.gz");

  const struct
  {
    const char* name;
    std::string path;
    std::string refused; // "" when the save must write the image
    bool writerOnly = false;
    std::string refusedBySave = refused; // where the save refuses before the writer runs
  } cases[] = {
    {"just over half the message", (half / "image.nrrd").string(), ""},
    {"a folder of 1000 characters", (deep / "image.nrrd").string(), ""},
    {"a detached header there", (deep / "image.nhdr").string(), ""},
    {"a folder that does not exist", (deep / "missing" / "image.nrrd").string(), "No such file or directory", false,
     "missing\" does not exist"},
    {"a name of 300 characters", (deep / (std::string(295, 'n') + ".nrrd")).string(), "File name too long"},
    {"beyond the longest path", (deepest / (std::string(60, 'n') + ".nrrd")).string(), "File name too long"},
    // (A save writes both files before it puts them in place.)
    {"a data file name a folder holds", (deep / "taken.nhdr").string(), "Is a directory", true},
    {"a short path that cannot be made", Path("missing/image.nrrd"), "image.nrrd", false,
     "image.nrrd\": the folder"},
  };
  for (const Through through : {Through::Writer, Through::Save})
    for (const auto& c : cases)
    {
      if (c.writerOnly && through == Through::Save)
        continue;
      SCOPED_TRACE(std::string(c.name) + (through == Through::Save ? ", saved" : ", by the writer alone"));
      const std::vector<std::string> before = test::Names(fs::path(c.path).parent_path());
      const test::ChildRun run = SaveApart(image, c.path, through);
      ASSERT_EQ(run.ended, "") << "the save did not end in the image written or a message";
      if (c.refused.empty())
      {
        ASSERT_EQ(run.output, "written");
        EXPECT_TRUE(test::SameVoxels(IOUtil::Load<Image>(c.path), image));
        fs::remove(c.path);
        if (fs::path(c.path).extension() == ".nhdr")
          fs::remove(fs::path(c.path).replace_extension(".raw.gz"));
        continue;
      }
      // Where the message quotes the path, it is the path the user gave.
      const std::string named = c.path.size() > 512 && c.refused != "image.nrrd" ? "\"" + c.path : c.path;
      const std::string& refused = through == Through::Save ? c.refusedBySave : c.refused;
      EXPECT_NE(run.output.find(refused), std::string::npos) << run.output.substr(0, 300);
      if (c.path.size() > 512 && fs::path(c.path).extension() == ".nrrd")
      {
        EXPECT_NE(run.output.find(named), std::string::npos) << run.output.substr(0, 300);
      }
      EXPECT_EQ(test::Names(fs::path(c.path).parent_path()), before) << "the refused save left nothing";
    }
}
