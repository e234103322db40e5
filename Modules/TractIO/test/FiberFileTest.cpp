#include "TractIOTestSupport.h"

#include <mitkException.h>
#include <mitkFileWriterRegistry.h>
#include <mitkLog.h>
#include <mitkTestingChildProcess.h>
#include <mitkTestingFileAccess.h>
#include <mitkTestingFullDisk.h>
#include <mitkTestingOpenWatch.h>
#include <mitkTestingSystemCalls.h>

#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace TractIOTest;
using TestFibers::Bytes;
using TestFibers::WriteBytes;

namespace
{
  mitk::FilteredFiberBundle* AsFiltered(const std::vector<mitk::BaseData::Pointer>& data)
  {
    return data.size() == 1 ? dynamic_cast<mitk::FilteredFiberBundle*>(data.front().GetPointer()) : nullptr;
  }

  // The message of the exception that loading the file raises ("" when it loads).
  std::string LoadError(const std::string& path)
  {
    try
    {
      mitk::IOUtil::Load(path);
    }
    catch (const std::exception& e)
    {
      return e.what();
    }
    return std::string();
  }

  std::string SaveError(const mitk::BaseData* data, const std::string& path)
  {
    try
    {
      mitk::IOUtil::Save(data, path);
    }
    catch (const std::exception& e)
    {
      return e.what();
    }
    return std::string();
  }

  // The name with the hexadecimal number that ends it, or ends it before ".tmp", written "<hex>".
  std::string WithHexWritten(std::string name)
  {
    const std::string temporary = ".tmp";
    const bool isTemporary =
      name.size() > temporary.size() && name.compare(name.size() - temporary.size(), temporary.size(), temporary) == 0;
    if (isTemporary)
      name.resize(name.size() - temporary.size());
    const std::size_t digits = name.find_last_not_of("0123456789abcdef") + 1;
    if (digits < name.size())
      name.replace(digits, std::string::npos, "<hex>");
    return isTemporary ? name + temporary : name;
  }

  const char* const ZeroPoints =
    "There's 0 point in this file. It won't be added to the DataManager because there's nothing to be done with "
    "this file.";
  const char* const NoAnatomy = "\nCan't write a .trk file from a .tck file without loading a reference anatomy."
                                "\nPlease load one if you want to save to .trk, or save to .tck.";
}

TEST_F(TractIOTest, FilesWrittenByNibabelOpenInWorldCoordinates)
{
  const std::string dir = TestFibers::NibabelFixtures();
  for (const char* name : {"ras.trk", "tracks.tck"})
  {
    auto data = mitk::IOUtil::Load(dir + "/" + name);
    ASSERT_NE(AsFiltered(data), nullptr) << name;
    TestFibers::ExpectSameWorldFibers(FibersOf(data.front()),
                                      TestFibers::ReadReference(dir + "/" + name + ".ref").fibers);
  }
  // VTK fiber files hold world coordinates as they are, and their colours.
  auto data = mitk::IOUtil::Load(dir + "/fibers.vtk");
  mitk::FilteredFiberBundle* bundle = AsFiltered(data);
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(SameFibers(FibersOf(bundle), TestFibers::ReadReference(dir + "/fibers.vtk.ref").fibers));
  EXPECT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
  unsigned char rgba[4];
  bundle->GetFiberColors()->GetTypedTuple(3, rgba);
  EXPECT_EQ(rgba[0], 191);
  EXPECT_EQ(rgba[2], 255);
}

TEST_F(TractIOTest, EachFormatRoundTripsThroughTheFramework)
{
  auto bundle = MakeBundle(ThreeFibers());
  for (const char* name : {"out.tck", "out.fib", "out.vtk"})
  {
    ASSERT_NO_THROW(mitk::IOUtil::Save(bundle, Path(name))) << name;
    auto data = mitk::IOUtil::Load(Path(name));
    ASSERT_NE(AsFiltered(data), nullptr) << name;
    EXPECT_TRUE(SameFibers(FibersOf(data.front()), ThreeFibers())) << name;
  }
  // TrackVis needs a header source: a bundle read from a .trk file carries its own.
  auto trk = mitk::IOUtil::Load(TestFibers::NibabelFixtures() + "/ras.trk");
  ASSERT_NO_THROW(mitk::IOUtil::Save(trk.front(), Path("again.trk")));
  auto again = mitk::IOUtil::Load(Path("again.trk"));
  ASSERT_NE(AsFiltered(again), nullptr);
  EXPECT_TRUE(SameFibers(FibersOf(again.front()), FibersOf(trk.front())));
}

// One-point streamlines are legal in every format we read (nibabel's simple.trk and complex.trk
// hold some): every writer writes them and its reader gives them back.
TEST_F(TractIOTest, OnePointStreamlinesGoThroughEveryWriter)
{
  const std::string nibabel = "/usr/lib/python3/dist-packages/nibabel/tests/data/";
  std::vector<std::pair<std::string, mitk::BaseData::Pointer>> sources;
  for (const char* file : {"simple.trk", "complex.trk"})
  {
    auto data = mitk::IOUtil::Load(nibabel + file);
    ASSERT_NE(AsFiltered(data), nullptr) << file;
    sources.emplace_back(file, data.front());
  }
  using TestFibers::Line;
  sources.emplace_back("built", MakeBundle({Line({1, 2, 3}, {1, 0, 0}, 1), Line({0, 0, 0}, {0, 1, 0}, 3),
                                            Line({4, 4, 4}, {0, 0, 1}, 1)}));

  for (const auto& [name, source] : sources)
  {
    const auto fibers = FibersOf(source);
    ASSERT_TRUE(std::any_of(fibers.begin(), fibers.end(), [](const auto& f) { return f.size() == 1; })) << name;
    for (const char* extension : {".dcm", ".tck", ".fib", ".vtk", ".trk"})
    {
      // TrackVis needs a header source: only the bundles read from .trk files carry one.
      if (std::string(extension) == ".trk" && name == "built")
        continue;
      const std::string path = Path("one-point-" + name + extension);
      ASSERT_EQ(SaveError(source, path), "") << name << " " << extension;
      auto again = mitk::IOUtil::Load(path);
      ASSERT_EQ(again.size(), 1u) << name << " " << extension;
      EXPECT_TRUE(SameFibers(FibersOf(again.front()), fibers, 1e-3)) << name << " " << extension;
    }
  }
}

// A fiber file saved over another keeps the replaced file's permission bits, whether the writer
// runs through the generic save or on its own.
TEST_F(TractIOTest, OverwritingKeepsTheModeOfTheReplacedFile)
{
  auto bundle = MakeBundle(ThreeFibers());
  const auto modeOf = [](const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  for (const char* name : {"kept.tck", "kept.fib", "kept.dcm"})
    for (mode_t mode : {0600, 0640})
    {
      const std::string path = Path(name);
      std::ofstream(path) << "old";
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
      ASSERT_EQ(SaveError(bundle, path), "") << name;
      EXPECT_EQ(modeOf(path), static_cast<unsigned>(mode)) << name << " " << std::oct << mode;
    }

  const std::string path = Path("direct.tck");
  std::ofstream(path) << "old";
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  mitk::FileWriterRegistry registry;
  auto writers = registry.GetWriters(bundle, MimeTypeName(".FiberBundle.tck"));
  ASSERT_EQ(writers.size(), 1u);
  writers.front()->SetInput(bundle);
  writers.front()->SetOutputLocation(path);
  writers.front()->Write();
  EXPECT_EQ(modeOf(path), 0604u);
  EXPECT_TRUE(SameFibers(FibersOf(mitk::IOUtil::Load(path).front()), ThreeFibers()));
}

// A fiber file saved over another by a user who is not the superuser keeps its permissions,
// and its group where the user belongs to it; of a group the user does not belong to, it takes
// the user's group, which may not read it. While the new file is written beside it, no one may
// read it who may not read the file it replaces: seen as each file or folder in the folder is
// opened (skipped where this process may not watch opens), and by a thread listing the folder.
// So through the generic save (its staging folder, listed before its files are moved) and by
// the writer on its own (its temporary file).
TEST_F(TractIOTest, OverwritingKeepsWhoMayReadTheFile)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "playing a user of several groups takes the superuser";
  using mitk::test::PlainUser;
  // 20,000 fibers of 60 points, which take the writer a while.
  std::vector<TestFibers::Fiber> fibers;
  for (int i = 0; i < 20000; ++i)
    fibers.push_back(TestFibers::Line({i * 0.01, 0, 0}, {0, 0.5, 0.1}, 60));
  const std::string folder = Path("user");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), PlainUser::Id, PlainUser::OwnGroup), 0);
  // As the watch names what is opened.
  const std::filesystem::path watched = std::filesystem::canonical(folder);
  const std::string path = folder + "/kept.tck";
  for (const bool alone : {false, true})
    for (const auto& c : mitk::test::ReplacedAccesses)
    {
      SCOPED_TRACE(testing::Message() << (alone ? "the writer alone, " : "saved, ") << std::oct << c.mode << std::dec
                                      << " group " << c.group);
      std::ofstream(path) << "old";
      ASSERT_EQ(::chown(path.c_str(), PlainUser::Id, c.group), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      const mitk::test::Access limit{S_IFREG | c.mode, c.group};
      mitk::test::OpenWatch opens;
      // Looked at through the opened file: an open in the folder would wait for this watch.
      const std::string unwatched = opens.Start({watched}, [&](const std::filesystem::path& opened, int file) {
        struct stat status;
        if (opened.parent_path() != watched || ::fstat(file, &status) != 0)
          return std::string();
        const std::string name = opened.filename().string();
        std::string lines;
        if (const std::string who = mitk::test::ReadableByMore(mitk::test::AccessOf(status), limit); !who.empty())
          lines = name + " opened readable by " + who + "\n";
        if (name[0] == '.')
          lines += std::string(S_ISDIR(status.st_mode) ? "a folder " : "a file ") +
                   WithHexWritten(name) + " opened beside it\n";
        return lines;
      });
      if (!unwatched.empty())
        GTEST_SKIP() << unwatched;
      mitk::test::AccessWatch listed(folder);
      // The bundle is made, written and read back in the child: a child has none of the
      // threads of a work team its parent started.
      const mitk::test::ChildRun run = mitk::test::RunInChild(
        [&] {
          if (!PlainUser::Become())
            return std::string("could not become another user");
          try
          {
            auto bundle = MakeBundle(fibers);
            if (alone)
            {
              mitk::FileWriterRegistry registry;
              auto writers = registry.GetWriters(bundle, MimeTypeName(".FiberBundle.tck"));
              if (writers.size() != 1)
                return std::string("no single .tck writer");
              writers.front()->SetInput(bundle);
              writers.front()->SetOutputLocation(path);
              writers.front()->Write();
            }
            else
              mitk::IOUtil::Save(bundle, path);
            return SameFibers(FibersOf(mitk::IOUtil::Load(path).front()), fibers) ? std::string()
                                                                                : std::string("other fibers");
          }
          catch (const std::exception& e)
          {
            return std::string(e.what());
          }
        },
        120);
      listed.Stop();
      const std::string seen = opens.Stop();
      ASSERT_EQ(run.ended, "");
      ASSERT_EQ(run.output, "");
      EXPECT_EQ(mitk::test::LinesWith(seen, " readable by "), "");
      const std::string beside =
        alone ? "a file .kept.tck.<hex>.tmp opened beside it\n" : "a folder .save-<hex> opened beside it\n";
      EXPECT_NE(seen.find(beside), std::string::npos) << "what the writer wrote beside the file was never seen:\n"
                                                      << seen;
      EXPECT_EQ(listed.ReadableByMoreThan(limit, {"kept.tck"}), "");
      struct stat info;
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.kept) << std::oct << (info.st_mode & 07777);
      EXPECT_EQ(info.st_gid, c.keptGroup);
    }
}

TEST_F(TractIOTest, ALocationWithoutExtensionGetsTheFormatsExtension)
{
  auto bundle = MakeBundle(ThreeFibers());
  const std::pair<const char*, const char*> cases[] = {{".FiberBundle.tck", ".tck"}, {".FiberBundle.vtk", ".fib"}};
  for (const auto& [mimeType, extension] : cases)
  {
    mitk::FileWriterRegistry registry;
    auto writers = registry.GetWriters(bundle, MimeTypeName(mimeType));
    ASSERT_EQ(writers.size(), 1u) << mimeType;
    writers.front()->SetInput(bundle);
    writers.front()->SetOutputLocation(Path("plain"));
    writers.front()->Write();
    EXPECT_TRUE(std::filesystem::exists(Path(std::string("plain") + extension))) << mimeType;
    EXPECT_FALSE(std::filesystem::exists(Path("plain"))) << mimeType;
  }
}

TEST_F(TractIOTest, TrackVisReadErrorsNameTheirCause)
{
  const std::string dir = TestFibers::NibabelFixtures();
  EXPECT_EQ(LoadError(dir + "/empty.trk"), ZeroPoints);
  WriteBytes(Path("bad.trk"), "TRICK" + std::string(995, '\0'));
  EXPECT_EQ(LoadError(Path("bad.trk")),
            "The trk file you're trying to load is impossible to read because the header is corrupted.");
  // Capitals are read like lower case.
  std::filesystem::copy_file(dir + "/ras.trk", Path("CAPS.TRK"));
  EXPECT_EQ(LoadError(Path("CAPS.TRK")), "");
  // A truncated point record.
  const std::string bytes = Bytes(dir + "/ras.trk");
  WriteBytes(Path("cut.trk"), bytes.substr(0, 1000 + 4 + 20));
  EXPECT_EQ(LoadError(Path("cut.trk")), "Error reading points. Trk file is corrupted.");

  DataStorageSingleton::dataStorage = nullptr;
  const std::string before = CurrentNumericLocale();
  EXPECT_EQ(LoadError(dir + "/ras.trk"),
            "Axonel error unrelated to the current trk. The TrackVisFiberReader doesn't know the DataStorage.");
  EXPECT_EQ(CurrentNumericLocale(), before);
}

TEST_F(TractIOTest, MRtrixFilesWithoutPointsAndRefusedFilesGetTheirOwnMessages)
{
  EXPECT_EQ(LoadError(TestFibers::NibabelFixtures() + "/empty.tck"), ZeroPoints);
  // A count of 0 is only a hint: the fibers up to the end marker are read.
  std::string bytes = Bytes(TestFibers::NibabelFixtures() + "/tracks.tck");
  const size_t count = bytes.find("count: ");
  ASSERT_NE(count, std::string::npos);
  bytes[count + 7] = '0';
  bytes.replace(count + 8, bytes.find('\n', count) - count - 8, std::string(bytes.find('\n', count) - count - 8, ' '));
  WriteBytes(Path("zero_count.tck"), bytes);
  EXPECT_EQ(LoadError(Path("zero_count.tck")), "");

  const std::pair<const char*, const char*> refused[] = {
    {"noend.tck", "mrtrix tracks\ncount: 1\ndatatype: Float32LE\nfile: . 60\n"},
    {"magic.tck", "mrtrix image\ncount: 1\ndatatype: Float32LE\nfile: . 60\nEND\n"},
    {"type.tck", "mrtrix tracks\ncount: 1\ndatatype: Int16LE\nfile: . 60\nEND\n"},
  };
  for (const auto& [name, content] : refused)
  {
    WriteBytes(Path(name), content);
    const std::string error = LoadError(Path(name));
    EXPECT_EQ(error.rfind("Cannot read \"" + Path(name) + "\": ", 0), 0u) << error;
    EXPECT_NE(error, ZeroPoints);
  }
  // Reading does not need the data storage.
  DataStorageSingleton::dataStorage = nullptr;
  std::filesystem::copy_file(TestFibers::NibabelFixtures() + "/tracks.tck", Path("CAPS.TCK"));
  EXPECT_EQ(LoadError(Path("CAPS.TCK")), "");
}

TEST_F(TractIOTest, TrackVisWriterTellsAMissingHeaderSourceFromAnUnwritableFile)
{
  auto fromTck = mitk::IOUtil::Load(TestFibers::NibabelFixtures() + "/tracks.tck");
  WriteBytes(Path("existing.trk"), "keep me");
  EXPECT_EQ(SaveError(fromTck.front(), Path("existing.trk")), NoAnatomy);
  EXPECT_EQ(Bytes(Path("existing.trk")), "keep me");
  EXPECT_EQ(SaveError(fromTck.front(), Path("new.trk")), NoAnatomy);
  EXPECT_FALSE(std::filesystem::exists(Path("new.trk")));

  // A plain bundle (as DICOM gives) is refused before any file is made.
  auto plain = mitk::FiberBundle::New(TestFibers::Make(ThreeFibers()));
  EXPECT_NE(SaveError(plain, Path("plain.trk")).find("filtered fiber bundles"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Path("plain.trk")));

  auto fromTrk = mitk::IOUtil::Load(TestFibers::NibabelFixtures() + "/ras.trk");
  const std::string error = SaveError(fromTrk.front(), Path("no/such/folder/out.trk"));
  EXPECT_NE(error, NoAnatomy);
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

TEST_F(TractIOTest, AFailedWriteLeavesTheTargetAsItWasAndNoTemporaryFile)
{
  // The final rename fails: the target is a folder.
  std::filesystem::create_directory(Path("folder.fib"));
  mitk::FileWriterRegistry registry;
  auto bundle = MakeBundle(ThreeFibers());
  for (const char* mimeType : {".FiberBundle.vtk", ".FiberBundle.tck"})
  {
    auto writer = registry.GetWriters(bundle, MimeTypeName(mimeType)).front();
    writer->SetInput(bundle);
    writer->SetOutputLocation(Path("folder.fib"));
    try
    {
      writer->Write();
      ADD_FAILURE() << mimeType << " wrote over a folder";
    }
    catch (const mitk::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find("folder.fib"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder.fib")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Dir), std::filesystem::directory_iterator()), 1);
  }

  // No file can be made under a regular file, not even by root.
  WriteBytes(Path("existing.fib"), "keep me");
  const std::string error = SaveError(bundle, Path("existing.fib/out.fib"));
  EXPECT_EQ(error,
            "Could not save \"" + Path("existing.fib/out.fib") + "\": \"" + Path("existing.fib") + "\" is not a folder");
  EXPECT_EQ(Bytes(Path("existing.fib")), "keep me");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Dir), std::filesystem::directory_iterator()), 2);

  // The writer may create no file, whoever runs the test: in a child, every open that creates
  // a named file fails as in a folder the user may not write. The save's staging folder is made
  // all the same (by mkdir, its lock as an unnamed file), so the writer is what fails. The
  // bundle is made in the child, which has none of the threads of a work team of its parent.
  const mitk::test::ChildRun run = mitk::test::RunInChild([&] {
    if (!mitk::test::FailSystemCalls({{SYS_openat, EACCES, 2, O_CREAT}}))
      return std::string("no filter");
    return SaveError(MakeBundle(ThreeFibers()), Path("existing.fib"));
  });
  ASSERT_EQ(run.ended, "");
  EXPECT_EQ(run.output, "Stream not good. Cannot write \"" + Path("existing.fib") + "\": " + std::strerror(EACCES));
  EXPECT_EQ(Bytes(Path("existing.fib")), "keep me");
  EXPECT_EQ(mitk::test::Names(m_Dir), (std::vector<std::string>{"existing.fib", "folder.fib"}));
}

TEST_F(TractIOTest, VtkWriterOptionsChooseTheLayoutAndRestoreTheArrays)
{
  auto bundle = MakeBundle(ThreeFibers());
  vtkPolyData* polyData = bundle->GetFiberPolyData();
  auto weights = vtkSmartPointer<vtkFloatArray>::New();
  weights->SetName("FIBER_WEIGHTS");
  weights->SetNumberOfTuples(3);
  weights->FillValue(0.5f);
  polyData->GetCellData()->AddArray(weights);
  polyData->GetPointData()->RemoveArray("FIBER_COLORS");

  struct Case
  {
    bool binary, xml, colors;
    const char* header;
  };
  const Case cases[] = {{true, false, true, "# vtk DataFile Version 4.2"},
                        {false, false, false, "# vtk DataFile Version 4.2"},
                        {false, true, true, "<?xml"},
                        {true, true, false, "<?xml"}};
  for (const Case& c : cases)
  {
    mitk::FileWriterRegistry registry;
    auto writer = registry.GetWriters(bundle, MimeTypeName(".FiberBundle.vtk")).front();
    writer->SetOption("Save as binary file", c.binary);
    writer->SetOption("Save as xml file (vtp style)", c.xml);
    writer->SetOption("Save color information", c.colors);
    writer->SetInput(bundle);
    const std::string path = Path("opt.fib");
    writer->SetOutputLocation(path);
    writer->Write();

    const std::string bytes = Bytes(path);
    EXPECT_EQ(bytes.rfind(c.header, 0), 0u) << bytes.substr(0, 40);
    EXPECT_EQ(bytes.find("FIBER_WEIGHTS"), std::string::npos);
    EXPECT_EQ(bytes.find("FIBER_COLORS") != std::string::npos, c.colors);
    if (!c.binary && !c.xml)
    {
      EXPECT_NE(bytes.find("ASCII"), std::string::npos);
    }
    EXPECT_EQ(polyData->GetCellData()->GetArray("FIBER_WEIGHTS"), weights.GetPointer());
    // Colours stay attached once saved; a bundle that had none and saved none keeps none.
    EXPECT_EQ(polyData->GetPointData()->GetArray("FIBER_COLORS") != nullptr, c.colors);

    auto read = mitk::IOUtil::Load(path);
    ASSERT_NE(AsFiltered(read), nullptr);
    EXPECT_TRUE(SameFibers(FibersOf(read.front()), ThreeFibers()));
    polyData->GetPointData()->RemoveArray("FIBER_COLORS");
  }
}

TEST_F(TractIOTest, VtkReaderAcceptsColoursOnlyWhenTheyFitThePoints)
{
  const std::string header =
    "# vtk DataFile Version 4.2\nt\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 2 0 0\nLINES 1 4\n3 0 1 2\n";
  struct Case
  {
    const char* name;
    std::string pointData;
    int coloring;
  };
  const Case cases[] = {
    {"rgba", "POINT_DATA 3\nCOLOR_SCALARS FIBER_COLORS 4\n1 0 0 1\n1 0 0 1\n1 0 0 1\n", 5},
    {"rgb", "POINT_DATA 3\nCOLOR_SCALARS FIBER_COLORS 3\n1 0 0\n1 0 0\n1 0 0\n", 5},
    {"floats", "POINT_DATA 3\nSCALARS FIBER_COLORS float 4\nLOOKUP_TABLE default\n1 0 0 1\n1 0 0 1\n1 0 0 1\n", 0},
    {"two", "POINT_DATA 3\nCOLOR_SCALARS FIBER_COLORS 2\n1 0\n1 0\n1 0\n", 0},
    {"none", "", 0},
  };
  for (const Case& c : cases)
  {
    const std::string path = Path(std::string(c.name) + ".vtk");
    WriteBytes(path, header + c.pointData);
    auto data = mitk::IOUtil::Load(path);
    mitk::FilteredFiberBundle* bundle = AsFiltered(data);
    ASSERT_NE(bundle, nullptr) << c.name;
    EXPECT_EQ(static_cast<int>(bundle->m_Coloring), c.coloring) << c.name;
    EXPECT_EQ(bundle->GetNumFibers(), 1u) << c.name;
  }
}

TEST_F(TractIOTest, VtkReaderRefusesWhatNoLayoutReadsAndLogsEachAttempt)
{
  WriteBytes(Path("grid.vtk"), "# vtk DataFile Version 4.2\nt\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 1 float\n0 0 0\n");
  mitk::ScopedLogCapture log;
  const std::string error = LoadError(Path("grid.vtk"));
  EXPECT_NE(error.find("Selected file is no vtk readable fiber format (binary or ascii vtk or vtp file)."),
            std::string::npos)
    << error;
  for (const char* line : {"File is not VTK format.", "Trying to load fiber file as VTP format.",
                           "File is not VTP format.", "Trying to load fiber file as deprecated XML format.",
                           "File is not deprecated XML format."})
    EXPECT_TRUE(log.Contains(line)) << line;

  // Lines that name points the file does not hold are refused, not followed.
  WriteBytes(Path("lying.fib"),
             "# vtk DataFile Version 4.2\nt\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0 1 0 0\nLINES 1 4\n3 0 1 7\n");
  const std::string lying = LoadError(Path("lying.fib"));
  EXPECT_EQ(lying.rfind("Could not read \"" + Path("lying.fib") + "\"", 0), 0u) << lying;
  // Polydata without lines is a bundle of no fibers.
  WriteBytes(Path("nolines.fib"), "# vtk DataFile Version 4.2\nt\nASCII\nDATASET POLYDATA\nPOINTS 1 float\n0 0 0\n");
  auto data = mitk::IOUtil::Load(Path("nolines.fib"));
  ASSERT_NE(AsFiltered(data), nullptr);
  EXPECT_EQ(AsFiltered(data)->GetNumFibers(), 0u);
}

// Damaged fiber files reach VTK's readers only as the structure check walked them; each is
// refused with a message naming it, and the storage keeps what it held.
TEST_F(TractIOTest, VtkReaderHandsTheToolkitOnlyWhatTheCheckWalked)
{
  const std::string points = "<Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"appended\" "
                             "offset=\"0\"/></Points>\n</Piece>\n</PolyData>\n<AppendedData encoding=\"raw\">\n_" +
                             std::string("\x0c\0\0\0", 4) + std::string(12, '\0');
  const std::string vtkFile =
    "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n<PolyData>\n"
    "<Piece NumberOfPoints=\"1800000000\">\n";
  const std::pair<const char*, std::string> cases[] = {
    {"polydatax.fib", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATAX\nPOINTS 1000000000 float\n0 0 0\n"},
    {"late.fib", "<?xml version=\"1.0\"?>\n<!--" + std::string(2000, 'c') + "-->\n" + vtkFile + points},
    {"reference.fib", std::string(vtkFile).replace(vtkFile.find("PolyData"), 8, "Poly&#68;ata") + points},
    {"metadata.vtk", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 1 float\n0 0 0\nMETADATA\n" +
                       std::string("\0\n", 2) + "LINES 1 1000000\n2 0 0\n\n"},
  };
  auto storage = mitk::DataStorage::New();
  auto kept = mitk::DataNode::New();
  storage->Add(kept);
  for (const auto& [name, bytes] : cases)
  {
    SCOPED_TRACE(name);
    WriteBytes(Path(name), bytes);
    try
    {
      mitk::IOUtil::Load(Path(name), *storage);
      ADD_FAILURE() << "no error";
    }
    catch (const mitk::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find("Could not read \"" + Path(name) + "\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(storage->GetAll()->Size(), 1u);
  }
}

// Fibers are the file's lines: vertices and polygons are dropped with their cell values, and
// points without lines make no fibers and no stray points.
TEST_F(TractIOTest, VtkReaderTakesTheLinesAsFibers)
{
  const std::string head = "# vtk DataFile Version 4.2\nt\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n0 0 0 1 0 0 2 0 0 3 1 0\n";
  WriteBytes(Path("mixed.fib"), head + "VERTICES 1 2\n1 3\nLINES 1 4\n3 0 1 2\nPOLYGONS 1 4\n3 0 1 3\n"
                                       "CELL_DATA 3\nSCALARS weight float 1\nLOOKUP_TABLE default\n7 8 9\n");
  auto data = mitk::IOUtil::Load(Path("mixed.fib"));
  mitk::FilteredFiberBundle* bundle = AsFiltered(data);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->GetNumFibers(), 1u);
  EXPECT_EQ(bundle->GetNumberOfPoints(), 3u);
  vtkPolyData* polyData = bundle->GetFiberPolyData();
  EXPECT_EQ(polyData->GetNumberOfCells(), 1);
  auto* weight = polyData->GetCellData()->GetArray("weight");
  ASSERT_NE(weight, nullptr);
  ASSERT_EQ(weight->GetNumberOfTuples(), 1);
  EXPECT_EQ(weight->GetTuple1(0), 8.0);
  EXPECT_EQ(bundle->GetFiberColors()->GetNumberOfTuples(), polyData->GetNumberOfPoints());

  WriteBytes(Path("points.fib"), head + "POINT_DATA 4\nCOLOR_SCALARS FIBER_COLORS 4\n"
                                        "1 0 0 1\n1 0 0 1\n1 0 0 1\n1 0 0 1\n");
  data = mitk::IOUtil::Load(Path("points.fib"));
  bundle = AsFiltered(data);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->GetNumFibers(), 0u);
  EXPECT_EQ(bundle->GetFiberPolyData()->GetNumberOfPoints(), 0);
  const vtkIdType colors = bundle->GetFiberColors() ? bundle->GetFiberColors()->GetNumberOfTuples() : 0;
  EXPECT_EQ(colors, 0);
}

// A first track without points is an empty fiber, read like the others.
TEST_F(TractIOTest, MRtrixTrackWithoutPointsFirstIsRead)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string header = "mrtrix tracks\ndatatype: Float32LE\ncount: 2\nfile: . 64\nEND\n";
  std::string bytes = header + std::string(64 - header.size(), ' ');
  const float triplets[][3] = {{nan, nan, nan}, {1, 2, 3}, {4, 5, 6}, {nan, nan, nan}, {inf, inf, inf}};
  for (const auto& triplet : triplets)
    bytes.append(reinterpret_cast<const char*>(triplet), sizeof triplet);
  WriteBytes(Path("first-empty.tck"), bytes);
  auto data = mitk::IOUtil::Load(Path("first-empty.tck"));
  mitk::FilteredFiberBundle* bundle = AsFiltered(data);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->GetNumFibers(), 2u);
  EXPECT_EQ(bundle->GetNumberOfPoints(), 2u);
}

TEST_F(TractIOTest, OlderXmlLayoutMapsIndexToWorldWithTheRunningValue)
{
  WriteBytes(Path("old.fib"), R"(<?xml version="1.0"?>
<fiber_bundle_file>
  <geometry origin_x="10" origin_y="20" origin_z="30" spacing_x="9" spacing_y="9" spacing_z="9"
            xx="2" xy="0" xz="0" yx="0" yy="3" yz="0" zx="0" zy="0" zz="4" size_x="5" size_y="6" size_z="7"/>
  <fiber_bundle>
    <fiber><point pos_x="1" pos_y="1" pos_z="1"/><p pos_x="2" pos_z="0"/></fiber>
    <f/>
  </fiber_bundle>
</fiber_bundle_file>
)");
  auto data = mitk::IOUtil::Load(Path("old.fib"));
  ASSERT_NE(AsFiltered(data), nullptr);
  // The second point lacks pos_y: it takes the x value read just before.
  EXPECT_TRUE(SameFibers(FibersOf(data.front()), {{{12, 23, 34}, {14, 26, 30}}, {}}));

  // A first point without attributes takes the last geometry value, "size_z".
  WriteBytes(Path("first.fib"), R"(<r><geometry xx="1" xy="0" xz="0" yx="0" yy="1" yz="0" zx="0" zy="0" zz="1"
    size_z="7"/><fiber_bundle><a><b/></a></fiber_bundle></r>)");
  data = mitk::IOUtil::Load(Path("first.fib"));
  ASSERT_NE(AsFiltered(data), nullptr);
  EXPECT_TRUE(SameFibers(FibersOf(data.front()), {{{7, 7, 7}}}));

  WriteBytes(Path("nogeometry.fib"), "<r><fiber_bundle/></r>");
  EXPECT_NE(LoadError(Path("nogeometry.fib")).find("no vtk readable"), std::string::npos);
}

TEST_F(TractIOTest, LocaleIsRestoredAfterReadsAndWritesUnderADecimalCommaLocale)
{
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, name))
    {
      comma = name;
      break;
    }
  if (!comma)
    GTEST_SKIP() << "no decimal-comma locale installed";
  const std::string before = CurrentNumericLocale();
  auto bundle = MakeBundle(ThreeFibers());
  mitk::FileWriterRegistry registry;
  auto writer = registry.GetWriters(bundle, MimeTypeName(".FiberBundle.vtk")).front();
  writer->SetOption("Save as binary file", false);
  writer->SetInput(bundle);
  writer->SetOutputLocation(Path("ascii.vtk"));
  writer->Write();
  EXPECT_EQ(CurrentNumericLocale(), before);
  EXPECT_EQ(Bytes(Path("ascii.vtk")).find("0,5"), std::string::npos);
  auto data = mitk::IOUtil::Load(Path("ascii.vtk"));
  EXPECT_EQ(CurrentNumericLocale(), before);
  EXPECT_TRUE(SameFibers(FibersOf(data.front()), ThreeFibers()));
  EXPECT_NE(LoadError(Path("missing.tck")), "");
  EXPECT_EQ(LoadError(TestFibers::NibabelFixtures() + "/empty.tck"), ZeroPoints);
  EXPECT_EQ(CurrentNumericLocale(), before);
  std::setlocale(LC_NUMERIC, "C");
}

namespace
{
  // A format a fiber save goes to: the extension, the mime type of its writer and, for the VTK
  // writer, whether it writes the XML layout (an option: the generic save takes the default).
  struct SavedFormat
  {
    const char* extension;
    const char* mimeType;
    bool xml = false;
  };
  const SavedFormat SavedFormats[] = {{".trk", ".FiberBundle.trk"},
                                      {".tck", ".FiberBundle.tck"},
                                      {".fib", ".FiberBundle.vtk"},
                                      {".dcm", ".FiberBundle.dcm"}};

  // Saves through the generic save, or by the format's writer alone; "" or the message.
  std::string SaveAs(const mitk::BaseData* data, const std::string& path, const SavedFormat& format, bool alone)
  {
    try
    {
      if (!alone)
        mitk::IOUtil::Save(data, path);
      else
      {
        mitk::FileWriterRegistry registry;
        auto writers = registry.GetWriters(data, MimeTypeName(format.mimeType));
        if (writers.size() != 1)
          return std::string("no single writer of ") + format.mimeType;
        if (format.xml)
          writers.front()->SetOption("Save as xml file (vtp style)", true);
        writers.front()->SetInput(data);
        writers.front()->SetOutputLocation(path);
        writers.front()->Write();
      }
    }
    catch (const std::exception& e)
    {
      return e.what();
    }
    return std::string();
  }

  // The header geometry of a file nibabel wrote, which lets a bundle be written as .trk.
  mitk::BaseGeometry::Pointer TrackVisHeader()
  {
    auto data = mitk::IOUtil::Load(TestFibers::NibabelFixtures() + "/ras.trk");
    auto* bundle = data.size() == 1 ? dynamic_cast<mitk::FiberBundle*>(data.front().GetPointer()) : nullptr;
    return bundle ? bundle->GetReferenceGeometry() : nullptr;
  }

  mitk::FilteredFiberBundle::Pointer BundleWithHeader(const std::vector<TestFibers::Fiber>& fibers,
                                                      mitk::BaseGeometry* header)
  {
    auto bundle = MakeBundle(fibers);
    bundle->SetReferenceGeometry(header);
    return bundle;
  }

  // "" when the file reads back as the fibers, else what differs.
  std::string ReadsBackAs(const std::string& path, const std::vector<TestFibers::Fiber>& fibers)
  {
    try
    {
      const auto same = SameFibers(FibersOf(mitk::IOUtil::Load(path).front()), fibers, 1e-3);
      return same ? std::string() : std::string("read back: ") + same.message();
    }
    catch (const std::exception& e)
    {
      return std::string("read back: ") + e.what();
    }
  }

  mode_t ModeOf(const std::string& path)
  {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
  }

  gid_t GroupOf(const std::string& path)
  {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_gid : static_cast<gid_t>(-1);
  }

  std::string Described(const SavedFormat& format, bool alone)
  {
    return std::string(format.extension) + (format.xml ? " (XML)" : "") + (alone ? " by the writer alone" : " saved");
  }
}

// A fiber file of the user's shared through an ACL keeps it byte for byte, and its mode, when
// the user saves over it; so does one whose ACL shuts a user out.
TEST_F(TractIOTest, OverwritingKeepsTheAclOfTheReplacedFile)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "playing another user takes the superuser";
  using mitk::test::PlainUser;
  using namespace mitk::test;
  const struct
  {
    const char* what;
    mode_t mode;
    std::string acl;
  } cases[] = {
    {"shared with a colleague", 0600, SharedWithColleague()},
    {"closed to one user", 0644, ClosedToColleague()},
  };
  const std::string folder = Path("shared");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), PlainUser::Id, PlainUser::OwnGroup), 0);
  const auto header = TrackVisHeader();
  ASSERT_NE(header, nullptr);
  const auto fibers = ThreeFibers();
  for (const auto& c : cases)
    for (const SavedFormat& format : SavedFormats)
      for (const bool alone : {false, true})
      {
        SCOPED_TRACE(std::string(c.what) + ", " + Described(format, alone));
        const std::string path = folder + "/kept" + format.extension;
        WriteBytes(path, "old");
        ASSERT_EQ(::chown(path.c_str(), PlainUser::Id, PlainUser::OwnGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(::lsetxattr(path.c_str(), mitk::test::AccessAcl, c.acl.data(), c.acl.size(), 0), 0);
        const mode_t mode = ModeOf(path);

        const mitk::test::ChildRun run = mitk::test::RunInChild([&] {
          if (!PlainUser::Become())
            return std::string("could not become another user");
          const std::string message = SaveAs(BundleWithHeader(fibers, header), path, format, alone);
          return message.empty() ? ReadsBackAs(path, fibers) : message;
        });
        ASSERT_EQ(run.ended, "");
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(mitk::test::AttributeOf(path), c.acl);
        EXPECT_EQ(ModeOf(path), mode) << std::oct << ModeOf(path);
        EXPECT_EQ(mitk::test::Names(folder), std::vector<std::string>{"kept" + std::string(format.extension)});
        std::filesystem::remove(path);
      }
}

// A write killed at any step of giving the new file the access of the file it replaces leaves
// beside that file nothing that lets in more users: a temporary file that is still the user's
// alone, or one with the file's ACL and mode. So for a file shared through an ACL that shuts its
// group out, and for one without an ACL in a folder whose default ACL names a colleague (which
// new files take, masked by their mode).
TEST_F(TractIOTest, AWriteKilledWhileItGivesTheFileItsAccessLeavesNothingWider)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "playing another user takes the superuser";
  using namespace mitk::test;
  const std::string shared = SharedWithColleague();
  const std::string defaults =
    AclBytes({{AclUserObj, 7}, {AclUser, 5, Colleague}, {AclGroupObj, 5}, {AclMask, 5}, {AclOther, 0}});
  const struct
  {
    const char* what;
    bool withAcl;
    std::vector<long> calls; // each way the C library may make the step
  } cases[] = {
    {"an ACL, killed as it is given", true, {SYS_lsetxattr}},
    {"an ACL, killed at the mode", true, {SYS_chmod, SYS_fchmodat}},
    {"an ACL, killed at the rename", true, {SYS_rename, SYS_renameat, SYS_renameat2}},
    {"no ACL, killed as the folder's is taken away", false, {SYS_lremovexattr}},
    {"no ACL, killed at the mode", false, {SYS_chmod, SYS_fchmodat}},
  };
  const SavedFormat& tck = SavedFormats[1];
  const auto fibers = ThreeFibers();
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string folder = Path("killed");
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), PlainUser::Id, PlainUser::OwnGroup), 0);
    if (!c.withAcl)
    {
      ASSERT_EQ(::lsetxattr(folder.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0), 0);
    }
    const std::string path = folder + "/kept" + tck.extension;
    WriteBytes(path, "old");
    ::lremovexattr(path.c_str(), AccessAcl);
    ASSERT_EQ(::chown(path.c_str(), PlainUser::Id, PlainUser::OtherGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (c.withAcl)
    {
      ASSERT_EQ(::lsetxattr(path.c_str(), AccessAcl, shared.data(), shared.size(), 0), 0);
    }
    const std::string acl = AttributeOf(path);

    const ChildRun run = RunInChild([&] {
      if (!PlainUser::Become())
        return std::string("could not become another user");
      std::vector<FailingCall> kills;
      for (const long call : c.calls)
        kills.push_back({call, KillAtTheCall});
      if (!FailSystemCalls(kills))
        return std::string("no filter");
      const std::string message = SaveAs(MakeBundle(fibers), path, tck, true);
      return message.empty() ? std::string("written") : message;
    });
    ASSERT_EQ(run.ended, "signal " + std::to_string(SIGSYS)) << run.output;
    EXPECT_EQ(Bytes(path), "old");
    const std::vector<std::string> names = Names(folder);
    ASSERT_EQ(names.size(), 2u) << "the file and the killed write's temporary file";
    const std::string left = folder + "/" + (names[0] == "kept.tck" ? names[1] : names[0]);
    const bool alone = (ModeOf(left) & 077) == 0;
    const bool asTheFile = ModeOf(left) == ModeOf(path) && GroupOf(left) == GroupOf(path) && AttributeOf(left) == acl;
    EXPECT_TRUE(alone || asTheFile) << left << " left " << std::oct << ModeOf(left) << std::dec << " group "
                                    << GroupOf(left) << (AttributeOf(left).empty() ? " without an ACL" : " with an ACL");
  }
}

// A save through a symbolic link writes into the file the link leads to, which keeps its mode;
// the links stay as they were, and the folder of the links gets nothing else.
TEST_F(TractIOTest, SavingThroughALinkWritesTheLinkedFile)
{
  const std::string data = Path("data/private");
  std::filesystem::create_directories(data);
  ASSERT_EQ(::chmod(data.c_str(), 0700), 0);
  const std::string home = Path("home");
  const auto header = TrackVisHeader();
  ASSERT_NE(header, nullptr);
  const auto fibers = ThreeFibers();
  auto bundle = BundleWithHeader(fibers, header);
  const struct
  {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links; // name (without the extension), what it holds
  } cases[] = {
    {"an absolute link", {{"current", data + "/project"}}},
    {"a relative link", {{"current", "../data/private/project"}}},
    {"a link to a link", {{"current", "middle"}, {"middle", data + "/project"}}},
  };
  for (const auto& c : cases)
    for (const SavedFormat& format : SavedFormats)
      for (const bool alone : {false, true})
      {
        SCOPED_TRACE(std::string(c.what) + ", " + Described(format, alone));
        const std::string extension = format.extension;
        const std::string file = data + "/project" + extension;
        WriteBytes(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        std::filesystem::create_directories(home);
        std::vector<std::string> links;
        for (const auto& [name, destination] : c.links)
        {
          std::filesystem::create_symlink(destination + extension, home + "/" + name + extension);
          links.push_back(name + extension);
        }
        std::sort(links.begin(), links.end());

        EXPECT_EQ(SaveAs(bundle, home + "/current" + extension, format, alone), "");
        EXPECT_EQ(ReadsBackAs(file, fibers), "");
        EXPECT_EQ(ModeOf(file), 0640u) << std::oct << ModeOf(file);
        for (const auto& [name, destination] : c.links)
        {
          const std::string link = home + "/" + name + extension;
          EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
          EXPECT_EQ(std::filesystem::read_symlink(link).string(), destination + extension);
        }
        EXPECT_EQ(mitk::test::Names(home), links) << "only the links stand in their folder";
        EXPECT_EQ(mitk::test::Names(data), std::vector<std::string>{"project" + extension});
        std::filesystem::remove_all(home);
        std::filesystem::remove(file);
      }
}

// In a folder that is sticky and that others may write (as /tmp), another user's link to the
// user's tractogram is not followed, whether the generic save or the writer itself meets it:
// the save is refused naming the link, and the tractogram and both folders stay as they were.
TEST_F(TractIOTest, SavingThroughAnotherUsersLinkInASharedFolderIsRefused)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "links of other users are made by the superuser";
  const std::string data = Path("data");
  const std::string shared = Path("shared");
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const auto header = TrackVisHeader();
  ASSERT_NE(header, nullptr);
  auto bundle = BundleWithHeader(ThreeFibers(), header);
  for (const SavedFormat& format : SavedFormats)
    for (const bool alone : {false, true})
    {
      SCOPED_TRACE(Described(format, alone));
      const std::string file = data + "/tracts" + format.extension;
      const std::string link = shared + "/result" + format.extension;
      WriteBytes(file, "old");
      std::filesystem::create_symlink(file, link);
      ASSERT_EQ(::lchown(link.c_str(), mitk::test::Colleague, mitk::test::Colleague), 0);

      const std::string message = SaveAs(bundle, link, format, alone);
      EXPECT_NE(message.find("\"" + link + "\": it is a link of another user's in a folder others may write, which "
                             "a save does not follow"),
                std::string::npos)
        << message;
      EXPECT_EQ(Bytes(file), "old");
      EXPECT_EQ(mitk::test::Names(data), std::vector<std::string>{std::string("tracts") + format.extension});
      EXPECT_EQ(mitk::test::Names(shared), std::vector<std::string>{std::string("result") + format.extension});
      std::filesystem::remove(link);
      std::filesystem::remove(file);
    }
}

// Onto a full disk (here: a limit on the size of the files the process writes) every format is
// refused naming the file, which stays as it was, and nothing is left beside it: the disk full
// early on, and full only for the last bytes, which a writer's stream holds until it is closed.
// (The DICOM writer once saved a cut file there; the toolkit's XML writer once ended the
// program.)
TEST_F(TractIOTest, ASaveOntoAFullDiskIsRefusedAndLeavesTheFile)
{
  const auto header = TrackVisHeader();
  ASSERT_NE(header, nullptr);
  // 4,000 fibers of 20 points: over 400 KiB in every format.
  std::vector<TestFibers::Fiber> fibers;
  for (int i = 0; i < 4000; ++i)
    fibers.push_back(TestFibers::Line({i * 0.01, 0, 0}, {0, 0.5, 0.1}, 20));
  const std::string folder = Path("full");
  const std::string measured = Path("measured");
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(measured);
  std::vector<SavedFormat> formats(std::begin(SavedFormats), std::end(SavedFormats));
  formats.push_back({".fib", ".FiberBundle.vtk", true});
  for (const bool lastBytes : {false, true})
    for (const SavedFormat& format : formats)
      for (const bool alone : {false, true})
      {
        if (format.xml && !alone)
          continue;
        SCOPED_TRACE(Described(format, alone) + (lastBytes ? ", all but the last 1,000 bytes fit" : ", 64 KiB fit"));
        const std::string path = folder + "/tracts" + format.extension;
        WriteBytes(path, "precious");
        const mitk::test::ChildRun run = mitk::test::RunInChild([&] {
          auto bundle = BundleWithHeader(fibers, header);
          rlim_t size = 64 * 1024;
          if (lastBytes)
          {
            // Its size, written where there is room.
            const std::string whole = measured + "/tracts" + format.extension;
            if (const std::string message = SaveAs(bundle, whole, format, alone); !message.empty())
              return "where there is room: " + message;
            size = std::filesystem::file_size(whole) - 1000;
          }
          const rlimit limit{size, size};
          if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("could not limit the file size");
          const std::string message = SaveAs(bundle, path, format, alone);
          return message.empty() ? std::string("saved") : message;
        });
        ASSERT_EQ(run.ended, "");
        EXPECT_EQ(run.output.rfind("Cannot write \"" + path + "\": ", 0), 0u) << run.output;
        EXPECT_TRUE(Bytes(path) == "precious") << "replaced by " << Bytes(path).size() << " bytes";
        EXPECT_EQ(mitk::test::Names(folder), std::vector<std::string>{"tracts" + std::string(format.extension)});
        std::filesystem::remove(path);
      }
}

// Onto a real full disk (a small file system, mounted in a child process) every fiber format is
// refused saying so in the system's words and naming the user's file, which stays, and nothing
// is left beside it: when the disk fills while the file is written and when it is full but for
// the staging folder's lock.
TEST_F(TractIOTest, ASaveOntoAFullDiskSaysSoNamingTheFile)
{
  const auto header = TrackVisHeader();
  ASSERT_NE(header, nullptr);
  // 4,000 fibers of 20 points: over 400 KiB in every format.
  std::vector<TestFibers::Fiber> fibers;
  for (int i = 0; i < 4000; ++i)
    fibers.push_back(TestFibers::Line({i * 0.01, 0, 0}, {0, 0.5, 0.1}, 20));
  const auto bundle = BundleWithHeader(fibers, header);
  const std::string disk = Path("disk");
  std::filesystem::create_directories(disk);
  for (const char* extension : {".trk", ".tck", ".fib", ".vtk", ".dcm"})
    for (const std::optional<std::size_t> left : {std::optional<std::size_t>(), std::optional<std::size_t>(4096)})
    {
      SCOPED_TRACE(std::string(extension) + (left ? ", full but for the lock" : ", fills while written"));
      const std::string name = std::string("tracts") + extension;
      const mitk::test::FullDiskSave save =
        mitk::test::SaveOntoFullDisk(disk, name, 256 * 1024, left,
                                     [&](const std::string& path) { mitk::IOUtil::Save(bundle, path); });
      if (!save.skipped.empty())
        GTEST_SKIP() << save.skipped;
      ASSERT_EQ(save.ended, "");
      EXPECT_EQ(save.message,
                "Could not save \"" + disk + "/folder/" + name + "\": the disk is full (No space left on device)");
      EXPECT_EQ(save.replaced, "precious");
      EXPECT_EQ(save.names, std::vector<std::string>{name});
    }
}

// A name that fits but leaves no room for the temporary file's ".<name>.<hex>.tmp" is refused
// naming the path; the generic save keeps the name in its staging folder, where the writer
// meets the same limit, and gives the same message. The file stays, nothing is left.
TEST_F(TractIOTest, ANameTooLongForTheTemporaryFileIsRefusedNamingThePath)
{
  const auto header = TrackVisHeader();
  ASSERT_NE(header, nullptr);
  auto bundle = BundleWithHeader(ThreeFibers(), header);
  const std::string folder = Path("long");
  std::filesystem::create_directories(folder);
  for (const SavedFormat& format : SavedFormats)
    for (const bool alone : {false, true})
    {
      SCOPED_TRACE(Described(format, alone));
      // 250 characters: even a one-digit number makes the temporary file's name 257 long.
      const std::string name = std::string(250 - std::strlen(format.extension), 'f') + format.extension;
      const std::string path = folder + "/" + name;
      WriteBytes(path, "precious");
      EXPECT_EQ(SaveAs(bundle, path, format, alone),
                "Cannot write \"" + path +
                  "\": its path is too long for the temporary file written beside it (File name too long)");
      EXPECT_EQ(Bytes(path), "precious");
      EXPECT_EQ(mitk::test::Names(folder), std::vector<std::string>{name});
      std::filesystem::remove(path);
    }
}
