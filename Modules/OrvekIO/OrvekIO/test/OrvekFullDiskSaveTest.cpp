#include "OrvekIOTestSupport.h"

#include <OrvekDataNodeGroup.h>

#include <mitkCuboid.h>
#include <mitkImage.h>
#include <mitkTestingChildProcess.h>
#include <mitkTestingFileAccess.h>
#include <mitkTestingFullDisk.h>

#include <signal.h>
#include <sys/resource.h>

#include <optional>
#include <random>

using namespace OrvekIOTest;

namespace
{
  // 64 x 64 x 8 voxels of varied bytes: DICOM files of tens of KiB.
  template <typename TPixel>
  mitk::Image::Pointer NoiseImage()
  {
    const unsigned int dims[3] = {64, 64, 8};
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakeScalarPixelType<TPixel>(), 3, dims);
    auto* bytes = static_cast<unsigned char*>(image->GetData());
    for (std::size_t i = 0; i < image->GetBufferSizeInBytes(); ++i)
      bytes[i] = static_cast<unsigned char>(i * 37 % 251);
    return image;
  }

  // 128 x 128 x 16 voxels of random values: no compression makes them much smaller.
  template <typename TPixel>
  mitk::Image::Pointer RandomImage()
  {
    const unsigned int dims[3] = {128, 128, 16};
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakeScalarPixelType<TPixel>(), 3, dims);
    std::mt19937 random(3);
    auto* bytes = static_cast<unsigned char*>(image->GetData());
    for (std::size_t i = 0; i < image->GetBufferSizeInBytes(); ++i)
      bytes[i] = static_cast<unsigned char>(random());
    return image;
  }

  // A format of the module's, the data it saves, a limit early in its file (above the staging
  // folder's lock, which the save writes first) and how many of its last bytes a limit just
  // below its size leaves out (a DICOM file's size varies by a few bytes with its generated
  // UIDs).
  struct Format
  {
    const char* name;
    const char* file;
    const char* mime;
    mitk::BaseData::Pointer data;
    rlim_t early;
    rlim_t last;
  };

  // Limits the size of the files this process writes, as a full disk does.
  bool FillDisk(rlim_t size)
  {
    const rlimit limit{size, size};
    return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
}

class OrvekFullDiskSave : public ModuleTest
{
};

// Onto a full disk (here: a limit on the size of the files the process writes) every writer of
// the module fails naming the file, through a save and alone, early on and for only the last
// bytes, which a stream holds until it is closed; the save keeps the file it was to replace and
// leaves nothing beside it. (The node group and selection object writers once reported a cut
// file as written; the DICOM library ended the program.)
TEST_F(OrvekFullDiskSave, EveryWriterFailsNamingTheFileAndTheSaveKeepsTheOldOne)
{
  const Format formats[] = {
    {"node group", "group.dng", ".orvek.datanodegroup", Orvek::Common::DataNodeGroup::New().GetPointer(), 40, 1},
    {"selection object", "box.bdo", ".orvek.boundingobject", mitk::Cuboid::New().GetPointer(), 64, 1},
    {"DICOM, compressed", "short.dcm", ".image.dicom", NoiseImage<short>().GetPointer(), 4096, 100},
    {"DICOM, uncompressed", "int.dcm", ".image.dicom", NoiseImage<int>().GetPointer(), 4096, 100},
  };
  const std::filesystem::path folder = m_Dir / "full";
  const std::filesystem::path alone = m_Dir / "alone";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(alone);
  for (const Format& format : formats)
  {
    const std::string whole = Path(format.file);
    mitk::IOUtil::Save(format.data, whole);
    const rlim_t size = std::filesystem::file_size(whole);
    ASSERT_GT(size, format.early + format.last) << format.name;
    for (const rlim_t limit : {format.early, size - format.last})
    {
      SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(limit) + " of " + std::to_string(size) +
                   " bytes fit");
      const std::string path = (folder / format.file).string();
      const std::string written = (alone / format.file).string();
      WriteFile(path, "precious");
      const mitk::test::ChildRun run = mitk::test::RunInChild([&] {
        if (!FillDisk(limit))
          return std::string("could not limit the file size");
        std::string messages;
        try
        {
          mitk::IOUtil::Save(format.data, path);
          messages = "saved";
        }
        catch (const mitk::Exception& e)
        {
          messages = e.what();
        }
        catch (const std::exception& e)
        {
          messages = std::string("not an mitk::Exception: ") + e.what();
        }
        mitk::IFileWriter* writer = WriterFor(format.data, MimeName(format.mime));
        if (!writer)
          return messages + "\nno writer";
        writer->SetOutputLocation(written);
        try
        {
          writer->Write();
          return messages + "\nwritten";
        }
        catch (const mitk::Exception& e)
        {
          return messages + "\n" + e.what();
        }
        catch (const std::exception& e)
        {
          return messages + "\nnot an mitk::Exception: " + e.what();
        }
      });
      ASSERT_EQ(run.ended, "") << run.output;
      EXPECT_EQ(run.output, "Could not write \"" + path + "\": File too large\nCould not write \"" + written +
                              "\": File too large");
      EXPECT_EQ(ReadFile(path), "precious");
      EXPECT_EQ(mitk::test::Names(folder), std::vector<std::string>{format.file});
      std::filesystem::remove(path);
      std::filesystem::remove(written);
    }
  }
}

// Onto a real full disk (a small file system, mounted in a child process) every format of the
// module is refused saying so in the system's words and naming the user's file, which stays,
// and nothing is left beside it: when the disk is full but for the staging folder's lock, and
// for the DICOM images, larger than the disk, when it fills while the file is written (which
// the DICOM library's stream would not survive).
TEST_F(OrvekFullDiskSave, ASaveOntoAFullDiskSaysSoNamingTheFile)
{
  const struct
  {
    const char* name;
    const char* file;
    mitk::BaseData::Pointer data;
    bool larger;
  } formats[] = {
    {"node group", "group.dng", Orvek::Common::DataNodeGroup::New().GetPointer(), false},
    {"selection object", "box.bdo", mitk::Cuboid::New().GetPointer(), false},
    {"DICOM, compressed", "short.dcm", RandomImage<short>().GetPointer(), true},
    {"DICOM, uncompressed", "int.dcm", RandomImage<int>().GetPointer(), true},
  };
  const std::filesystem::path disk = m_Dir / "disk";
  std::filesystem::create_directories(disk);
  for (const auto& format : formats)
    for (const std::optional<std::size_t> left : {std::optional<std::size_t>(4096), std::optional<std::size_t>()})
    {
      if (!left && !format.larger)
        continue;
      SCOPED_TRACE(std::string(format.name) + (left ? ", full but for the lock" : ", fills while written"));
      const mitk::test::FullDiskSave save =
        mitk::test::SaveOntoFullDisk(disk, format.file, 256 * 1024, left,
                                     [&](const std::string& path) { mitk::IOUtil::Save(format.data, path); });
      if (!save.skipped.empty())
        GTEST_SKIP() << save.skipped;
      ASSERT_EQ(save.ended, "");
      EXPECT_EQ(save.message, "Could not save \"" + (disk / "folder" / format.file).string() +
                                "\": the disk is full (No space left on device)");
      EXPECT_EQ(save.replaced, "precious");
      EXPECT_EQ(save.names, std::vector<std::string>{format.file});
    }
}
