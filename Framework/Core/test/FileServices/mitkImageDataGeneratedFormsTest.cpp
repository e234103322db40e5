// Generated MetaImage headers whose data files are numbered or named in ways the toolkit takes
// by its own rules, each opened by the open command and by the toolkit alone (ItkPlainRead,
// which also tells which files it opened). Every data file holds bytes of its own, so the
// voxels show which files were read. An opened image must hold the toolkit's voxels, read from
// exactly the files the toolkit opens, in its order; a refused one must name the file and a
// reason, and the toolkit alone must not read it cleanly where the refusal says it would not.
#include "mitkFileServiceTestHelpers.h"

#include "mitkDataStorage.h"
#include "mitkException.h"
#include "mitkFilePreflightDataFiles.h"
#include "mitkIOUtil.h"
#include "mitkPlainToolkitRead.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

using namespace mitk;
namespace fs = std::filesystem;

namespace
{
  std::string Format(const std::string& pattern, std::int64_t number)
  {
    char name[512];
    std::snprintf(name, sizeof name, pattern.c_str(), static_cast<int>(number));
    return name;
  }

  std::string Header(int slices, const std::string& dataFile)
  {
    return "ObjectType = Image\nNDims = 3\nDimSize = 2 1 " + std::to_string(slices) +
           "\nElementType = MET_UCHAR\nElementDataFile = " + dataFile + "\n";
  }

  // What the open command made of a header: the voxels, or the refusal's text.
  struct Opened
  {
    std::optional<std::string> voxels;
    std::string refusal;
  };

  Opened OpenWithTheProgram(const std::string& path)
  {
    Opened opened;
    try
    {
      Image::Pointer image = IOUtil::Load<Image>(path);
      opened.voxels = std::string(static_cast<const char*>(image->GetData()), image->GetBufferSizeInBytes());
    }
    catch (const Exception& e)
    {
      opened.refusal = e.what();
    }
    return opened;
  }

  // Whether the toolkit alone read an image of `slices` slices cleanly: one file a slice, every
  // voxel written (ItkPlainRead fills its buffer with 0xa5 first; our files never hold it).
  bool ReadCleanly(const test::PlainToolkitRead& read, int slices)
  {
    if (read.result.compare(0, 7, "voxels ") != 0 || static_cast<int>(read.opened.size()) != slices)
      return false;
    const std::string hex = read.result.substr(read.result.find(' ', 7) + 1);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      if (hex.compare(i, 2, "a5") == 0)
        return false;
    return true;
  }

  // A small deterministic generator, so that every run samples the same cases.
  class Sampler
  {
  public:
    bool Keep(unsigned percent)
    {
      m_State = m_State * 6364136223846793005ULL + 1442695040888963407ULL;
      return (m_State >> 33) % 100 < percent;
    }

  private:
    std::uint64_t m_State = 42;
  };

  // A path as ItkPlainRead reports it.
  std::string Canonical(const fs::path& path) { return fs::weakly_canonical(path).string(); }

  using GeneratedImageDataFormsTest = test::FileServiceTest;
}

// "s%d.raw [first [last [step]]]" and a pattern holding a blank before all three, with numbers
// near and past the ends of int, zero and negative steps, first above last, 1 to 5 slices.
TEST_F(GeneratedImageDataFormsTest, NumberedMetaImageFilesAreTheFilesTheToolkitOpens)
{
  const std::vector<std::int64_t> numbers = {
    -2147483649LL, INT_MIN, INT_MIN + 1, -2000000000, -1000000000, -3, -1, 0, 1, 2, 3, 5,
    1000000000,    1073741824, 2000000000, INT_MAX - 2, INT_MAX - 1, INT_MAX, 2147483648LL, 3000000000LL};
  const std::vector<std::int64_t> steps = {-2, -1, 0, 1, 2, 3, 1000000000, INT_MAX};

  struct Case
  {
    int slices;
    std::string pattern;
    std::vector<std::int64_t> words; // the numbers after the pattern
  };
  std::vector<Case> cases;
  Sampler sampler;
  for (int slices = 1; slices <= 5; ++slices)
  {
    cases.push_back({slices, "s%d.raw", {}});
    for (auto first : numbers)
    {
      cases.push_back({slices, "s%d.raw", {first}});
      for (auto last : numbers)
      {
        if (sampler.Keep(25))
          cases.push_back({slices, "s%d.raw", {first, last}});
        for (auto step : steps)
        {
          if (sampler.Keep(3))
            cases.push_back({slices, "s%d.raw", {first, last, step}});
          // Four numbers: the toolkit takes the first for a part of the pattern.
          if (sampler.Keep(1))
            cases.push_back({slices, "s%d.raw", {7, first, last, step}});
        }
      }
    }
  }
  // Those that drove the toolkit past its buffer or to files the check never opened.
  cases.push_back({4, "s%d.raw", {-2000000000, 2000000000}});
  cases.push_back({4, "s%d.raw", {-2000000000, 2000000000, 1000000000}});
  cases.push_back({2, "s%d.raw", {INT_MAX - 1, INT_MAX, 1}});
  cases.push_back({2, "s%d.raw", {2000000000, -2000000000, 1}});
  cases.push_back({3, "my scan %03d.raw", {1, 3, 1}});
  cases.push_back({3, "my scan %03d.raw", {-1, 3, 2}});

  int accepted = 0;
  int refused = 0;
  int toolkitRunsForRefusals = 0;
  for (std::size_t index = 0; index < cases.size(); ++index)
  {
    const Case& c = cases[index];
    std::string dataFile = c.pattern;
    for (auto word : c.words)
      dataFile += " " + std::to_string(word);
    SCOPED_TRACE(dataFile + " for " + std::to_string(c.slices) + " slices");

    const fs::path folder = m_Dir / ("g" + std::to_string(index));
    fs::create_directories(folder);
    const std::string path = (folder / "n.mhd").string();
    test::WriteFile(path, Header(c.slices, dataFile));

    // Files for the numbers as a reader of the header would count them: from the first by the
    // step (one when none is given or it comes out as zero), one more than the slices.
    const std::size_t n = c.words.size();
    std::string pattern = c.pattern;
    std::int64_t first = 1;
    std::int64_t step = 1;
    if (n == 4)
      pattern += " " + std::to_string(c.words[0]);
    if (n >= 1)
      first = c.words[n == 4 ? 1 : 0];
    if (n == 2)
      step = (c.words[1] - c.words[0]) / c.slices;
    if (n >= 3)
      step = c.words[n - 1];
    if (step == 0)
      step = 1;
    int written = 0;
    for (int k = 0; k <= c.slices; ++k)
    {
      const std::int64_t number = first + k * step;
      if (number < INT_MIN || number > INT_MAX)
        break;
      test::WriteFile((folder / Format(pattern, number)).string(),
                      std::string{static_cast<char>(2 * written + 1), static_cast<char>(2 * written + 2)});
      ++written;
    }

    const Opened opened = OpenWithTheProgram(path);
    if (opened.voxels)
    {
      ++accepted;
      std::string expected;
      std::vector<std::string> paths;
      for (const auto& name : FilePreflight::DetachedDataFiles(path))
      {
        expected += test::ReadFile((folder / name).string());
        paths.push_back(Canonical(folder / name));
      }
      EXPECT_EQ(*opened.voxels, expected);
      const test::PlainToolkitRead alone = test::ReadWithTheToolkitAlone(path);
      EXPECT_EQ(alone.result, "voxels " + std::to_string(expected.size()) + " " + test::Hex(expected));
      EXPECT_EQ(alone.opened, paths);
    }
    else
    {
      ++refused;
      const std::string& message = opened.refusal;
      EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
      const bool intRange = message.find("the toolkit's int range") != std::string::npos;
      const bool negativeStep = message.find("gives a step of -") != std::string::npos;
      const bool fewerFiles = message.find("gives a step of 0") != std::string::npos ||
                              message.find("numbered files give") != std::string::npos;
      EXPECT_TRUE(intRange || negativeStep || fewerFiles) << message;
      // The toolkit alone, where the refusal says it opens fewer files than the slices or
      // divides by zero (a sample). From a negative step it counts down through the int range
      // and wraps: which files it reads then depends on which exist.
      if (fewerFiles && toolkitRunsForRefusals < 40 && sampler.Keep(30))
      {
        ++toolkitRunsForRefusals;
        EXPECT_FALSE(ReadCleanly(test::ReadWithTheToolkitAlone(path, std::string(), {}, 2), c.slices)) << message;
      }
    }
    std::error_code error;
    fs::remove_all(folder, error);
  }
  EXPECT_GT(accepted, 50);
  EXPECT_GT(refused, 200);
}

// Data file names that start with "~", "\", a drive letter or "/", or hold blanks, in one
// name, a LIST and a numbered pattern. Files of those names lie beside the header, in the
// working folder and where an absolute name points, each with bytes of its own.
TEST_F(GeneratedImageDataFormsTest, MetaImageDataFileNamesAreWhereTheToolkitLooks)
{
  const fs::path elsewhere = m_Dir / "elsewhere";
  const fs::path work = m_Dir / "work";
  fs::create_directories(elsewhere);
  fs::create_directories(work);
  const std::vector<std::string> prefixes = {"", "~", "\\", "C:", "a\\", "my scan ", (elsewhere / "").string()};

  int index = 0;
  for (const auto& prefix : prefixes)
  {
    const std::vector<std::pair<std::string, std::vector<std::string>>> forms = {
      {prefix + "v.raw", {prefix + "v.raw"}},
      {"LIST\n" + prefix + "a.raw\n" + prefix + "b.raw", {prefix + "a.raw", prefix + "b.raw"}},
      {prefix + "s%d.raw 1 2 1", {prefix + "s1.raw", prefix + "s2.raw"}},
      {prefix + "my scan %03d.raw 4 6 2", {prefix + "my scan 004.raw", prefix + "my scan 006.raw"}},
    };
    for (const auto& [dataFile, names] : forms)
    {
      SCOPED_TRACE(dataFile);
      const fs::path folder = m_Dir / ("n" + std::to_string(index++));
      fs::create_directories(folder);
      const std::string path = (folder / "n.mhd").string();
      test::WriteFile(path, Header(2, dataFile));
      // Beside the header (or where an absolute name points) bytes 1..4, in the working
      // folder bytes 11..14.
      const auto where = [&folder](const std::string& name) { return name[0] == '/' ? fs::path(name) : folder / name; };
      std::string beside;
      for (std::size_t i = 0; i < names.size(); ++i)
      {
        const std::string content = names.size() == 1 ? "\x01\x02\x03\x04" : i == 0 ? "\x01\x02" : "\x03\x04";
        test::WriteFile(where(names[i]).string(), content);
        beside += content;
        if (names[i][0] != '/')
        {
          std::string other = content;
          for (char& byte : other)
            byte = static_cast<char>(byte + 10);
          test::WriteFile((work / names[i]).string(), other);
        }
      }

      const Opened opened = OpenWithTheProgram(path);
      const test::PlainToolkitRead alone = test::ReadWithTheToolkitAlone(path, work.string(), {elsewhere.string()});
      if (prefix == "~")
      {
        // The toolkit reads the files of the working folder.
        EXPECT_FALSE(opened.voxels);
        EXPECT_NE(opened.refusal.find("\"" + path + "\""), std::string::npos) << opened.refusal;
        EXPECT_NE(opened.refusal.find("the data file \"~"), std::string::npos) << opened.refusal;
        EXPECT_NE(opened.refusal.find("working folder"), std::string::npos) << opened.refusal;
        ASSERT_FALSE(alone.opened.empty());
        EXPECT_EQ(alone.opened[0], Canonical(work / names[0]));
      }
      else
      {
        ASSERT_TRUE(opened.voxels) << opened.refusal;
        EXPECT_EQ(*opened.voxels, beside);
        EXPECT_EQ(alone.result, "voxels 4 " + test::Hex(beside));
        std::vector<std::string> paths;
        for (const auto& name : names)
          paths.push_back(Canonical(where(name)));
        EXPECT_EQ(alone.opened, paths);
      }
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(work))
        fs::remove_all(entry.path(), error);
      for (const auto& entry : fs::directory_iterator(elsewhere))
        fs::remove_all(entry.path(), error);
    }
  }
}
