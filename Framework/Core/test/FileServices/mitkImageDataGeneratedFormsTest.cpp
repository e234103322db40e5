// Generated MetaImage and NRRD headers, each opened by the open command and by the toolkit
// alone (ItkPlainRead, which also tells which files it opened): numbered data files and names
// the toolkit takes by its own rules (every data file holds bytes of its own, so the voxels
// show which files were read), fields parted by "=" or ":", NRRD fields before the dimension,
// values the toolkit fails on, a last line without its end and gzip data followed by other
// bytes. An opened image must hold the toolkit's voxels, read from exactly the files the toolkit
// opens, in its order, and lose nothing the toolkit reads; a refused one must name the file and
// a reason, and the toolkit alone must not read it cleanly where the refusal says it would not.
#include "mitkFileServiceTestHelpers.h"

#include "mitkDataStorage.h"
#include "mitkException.h"
#include "mitkFilePreflightDataFiles.h"
#include "mitkIOUtil.h"
#include "mitkPlainToolkitRead.h"
#include "mitkTestingChildProcess.h"
#include "mitkTestingDeflate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <tuple>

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
    Image::Pointer image;
  };

  Opened OpenWithTheProgram(const std::string& path)
  {
    Opened opened;
    try
    {
      opened.image = IOUtil::Load<Image>(path);
      opened.voxels = std::string(static_cast<const char*>(opened.image->GetData()), opened.image->GetBufferSizeInBytes());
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
    bool opens = false;              // the toolkit reads it rightly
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
  // Words of the pattern that read as numbers (or as infinity, or past int): the toolkit
  // computes with them on the way and throws the results away.
  for (const std::string word : {"infarct", "Infant", "Information", "nano", "NaN", "inf", "-inf", "20240101120000",
                                 "2147483647", "2147483648", "-2147483649", "1e400", "0x7fffffff", "-0", "+5", "3.9"})
  {
    cases.push_back({2, word + " s%d.raw", {1, 2, 1}, true});
    cases.push_back({3, "scan " + word + " %03d.raw", {0, 4, 2}, true});
    cases.push_back({2, word + " " + word + " v%d.raw", {-7, -6, 1}, true});
  }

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
    if (c.opens)
    {
      EXPECT_TRUE(opened.voxels) << opened.refusal;
    }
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
      EXPECT_EQ(alone.result, test::VoxelsRead(expected));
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
        EXPECT_EQ(alone.result, test::VoxelsRead(beside));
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

namespace
{
  const std::string Four = "\x01\x02\x03\x04";

  // Whether the toolkit alone read these voxels.
  bool ReadAlone(const test::PlainToolkitRead& read, const std::string& voxels)
  {
    return read.result == test::VoxelsRead(voxels);
  }

  // A header in a folder of its own beside the data files; its path.
  std::string WriteCase(const fs::path& folder, const std::string& name, const std::string& header,
                        const std::vector<std::pair<std::string, std::string>>& files = {})
  {
    fs::create_directories(folder);
    for (const auto& [file, bytes] : files)
      test::WriteFile((folder / file).string(), bytes);
    const std::string path = (folder / name).string();
    test::WriteFile(path, header);
    return path;
  }

  // Where the open command and the toolkit alone meet: an opened image holds the toolkit's
  // voxels; a refusal names the file, and the toolkit alone does not read the `intact` voxels.
  void ExpectAsTheToolkitReads(const std::string& path, const Opened& opened, const std::string& intact)
  {
    const test::PlainToolkitRead alone = test::ReadWithTheToolkitAlone(path);
    if (opened.voxels)
    {
      EXPECT_EQ(alone.result, test::VoxelsRead(*opened.voxels));
      return;
    }
    EXPECT_NE(opened.refusal.find("\"" + path + "\""), std::string::npos) << opened.refusal;
    EXPECT_FALSE(ReadAlone(alone, intact)) << opened.refusal;
  }
}

// Every MetaImage field parted from its value by "=" or ":", with and without blanks, and file
// names holding either.
TEST_F(GeneratedImageDataFormsTest, MetaImageFieldsPartedByEqualsOrColonAreReadAsTheToolkitReadsThem)
{
  const std::vector<std::string> separators = {" = ", "=", ": ", ":", " : ", " :", "\t=\t", " := ", "=: ", " =  "};
  const std::vector<std::string> names = {"v.raw", "v:1.raw", "a=b.raw"};
  Sampler sampler;
  for (int index = 0; index < 120; ++index)
  {
    const auto pick = [&](const std::vector<std::string>& from) {
      std::size_t i = 0;
      while (i + 1 < from.size() && !sampler.Keep(100 / static_cast<unsigned>(from.size() - i)))
        ++i;
      return from[i];
    };
    const bool local = index % 3 == 0;
    const std::string name = pick(names);
    std::string header;
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"ObjectType", "Image"},
           {"NDims", "3"},
           {"DimSize", "2 1 2"},
           {"ElementSpacing", "0.5 2 3"},
           {"ElementType", "MET_UCHAR"},
           {"ElementDataFile", local ? "LOCAL" : name}})
      header += key + pick(separators) + value + "\n";
    SCOPED_TRACE(header);
    const fs::path folder = m_Dir / ("s" + std::to_string(index));
    const std::string path = local ? WriteCase(folder, "s.mha", header + Four)
                                   : WriteCase(folder, "s.mhd", header, {{name, Four}});
    const Opened opened = OpenWithTheProgram(path);
    ASSERT_TRUE(opened.voxels) << opened.refusal;
    EXPECT_EQ(*opened.voxels, Four);
    const auto spacing = opened.image->GetGeometry()->GetSpacing();
    EXPECT_EQ(spacing[0], 0.5);
    EXPECT_EQ(spacing[2], 3.0);
    EXPECT_TRUE(ReadAlone(test::ReadWithTheToolkitAlone(path), Four));
  }
}

// NRRD fields of each axis before the dimension, which the toolkit fails on (and leaks); the
// other fields there; values it fails on and leaks: a kind of axis of another size, quoted
// texts without their closing quote and more space units than the space has axes.
TEST_F(GeneratedImageDataFormsTest, NrrdFieldsTheToolkitFailsOnAreRefusedBeforeItReadsThem)
{
  const std::string data = "encoding: raw\ndata file: v.raw\n";
  int index = 0;
  const auto check = [&](const std::string& header, const char* refusal) {
    SCOPED_TRACE(header);
    const std::string path = WriteCase(m_Dir / ("f" + std::to_string(index++)), "f.nhdr", header, {{"v.raw", Four}});
    const Opened opened = OpenWithTheProgram(path);
    if (refusal)
    {
      EXPECT_FALSE(opened.voxels);
      EXPECT_NE(opened.refusal.find(refusal), std::string::npos) << opened.refusal;
    }
    // A further space unit without its closing quote the toolkit passes over, leaking.
    if (opened.refusal.find("space units\" holds a quoted text without its closing quote") == std::string::npos)
      ExpectAsTheToolkitReads(path, opened, Four);
  };

  const struct
  {
    const char* field;
    const char* value;
    bool perAxis;
  } fields[] = {
    {"sizes", "2 1 2", true}, {"spacings", "1 1 1", true}, {"thicknesses", "1 1 1", true},
    {"axis mins", "0 0 0", true}, {"axismins", "0 0 0", true}, {"axis maxs", "1 1 1", true},
    {"axismaxs", "1 1 1", true}, {"space directions", "(1,0,0) (0,1,0) (0,0,1)", true},
    {"spacedirections", "(1,0,0) (0,1,0) (0,0,1)", true}, {"centers", "cell cell cell", true},
    {"centerings", "node node node", true}, {"kinds", "domain domain domain", true},
    {"labels", "\"x\" \"y\" \"z\"", true}, {"units", "\"mm\" \"mm\" \"mm\"", true},
    {"content", "scan", false}, {"endian", "little", false}, {"space dimension", "3", false},
    {"space", "RAS", false}, {"space origin", "(0,0,0)", false}, {"min", "0", false}, {"old max", "9", false},
    {"sample units", "mm", false}, {"measurement frame", "(1,0,0) (0,1,0) (0,0,1)", false},
  };
  for (const auto& f : fields)
  {
    const bool sizes = std::string(f.field) == "sizes";
    const std::string refusal =
      sizes ? "sizes come before the dimension" : "the field \"" + std::string(f.field) + "\" comes before the dimension";
    check("NRRD0004\ntype: uchar\n" + std::string(f.field) + ": " + f.value + "\ndimension: 3\n" +
            (sizes ? "" : "sizes: 2 1 2\n") + data,
          f.perAxis ? refusal.c_str() : nullptr);
  }

  // Each kind on an axis of each size.
  for (const char* kind : {"domain", "space", "time", "list", "point", "vector", "covariant-vector", "normal", "stub",
                           "scalar", "complex", "2-vector", "3-color", "RGB-color", "HSV-color", "XYZ-color", "4-color",
                           "RGBA-color", "3-vector", "3-gradient", "3-normal", "4-vector", "quaternion",
                           "2D-symmetric-matrix", "2D-masked-symmetric-matrix", "2D-matrix", "2D-masked-matrix",
                           "3D-symmetric-matrix", "3D-masked-symmetric-matrix", "3D-matrix", "3D-masked-matrix", "rgb-COLOR",
                           "???", "none", "unknown-kind"})
    for (int size : {1, 2, 3, 4, 6, 9})
    {
      const std::string voxels(static_cast<std::size_t>(size) * 4, '\x07');
      const std::string header = "NRRD0004\ntype: uchar\ndimension: 3\nsizes: " + std::to_string(size) + " 2 2\nkinds: " +
                                 kind + " domain domain\nencoding: raw\ndata file: w.raw\n";
      SCOPED_TRACE(header);
      const std::string path = WriteCase(m_Dir / ("k" + std::to_string(index++)), "k.nhdr", header, {{"w.raw", voxels}});
      const Opened opened = OpenWithTheProgram(path);
      const bool alone = ReadAlone(test::ReadWithTheToolkitAlone(path), voxels);
      EXPECT_EQ(alone, opened.voxels.has_value()) << opened.refusal;
    }

  // Quoted texts, for two axes and spaces of two and three axes.
  for (const char* value : {"\"a\" \"b\"", "\"a\" \"b", "\"a", "\"a\\\" \"b\"", "\"a\\\\\" \"b\"", "\"a\" \"b\" \"c",
                            "\"a\" \"b\" \"c\"", " \"a\"\t\"b\"", "\"a\"", "a b", "\"\" \"\"", "\"a\" \"b\" x",
                            "\"a\" \"b\" \"", "\"a\" \"b\\\"", "\"a b\" \"c d\" \"e", ""})
  {
    for (const char* field : {"labels", "units"})
      check("NRRD0004\ntype: uchar\ndimension: 2\nsizes: 2 2\n" + std::string(field) + ": " + value + "\n" + data, nullptr);
    for (const char* space : {"space dimension: 2", "space: RAS"})
      check("NRRD0004\ntype: uchar\ndimension: 2\nsizes: 2 2\n" + std::string(space) + "\nspace units: " + value + "\n" +
              data,
            nullptr);
  }
  // The toolkit reads the digits that start a block size into a size_t that wraps, and fails on
  // any but zero.
  for (const std::string& blockSize : std::vector<std::string>{"1", "4", "0", "-1", "x", "+3", "0x10", "007", " 5", "3x", "1.5", "", "1 2",
                                      "18446744073709551615", "18446744073709551616", "18446744073709551617",
                                      "99999999999999999999", "36893488147419103232", "1" + std::string(64, '0'),
                                      "1" + std::string(63, '0'), "\v5"})
    check("NRRD0004\ntype: uchar\ndimension: 2\nsizes: 2 2\nblock size: " + blockSize + "\n" + data, nullptr);
}

// A last NRRD line without its end: each field, a comment, a key and value, blanks and a line of
// neither, at lengths around the sizes of the toolkit's line buffer (which drops such a line
// when it holds it, reads it whole when it just fills it, and cuts it otherwise), after short
// lines and after a long one. What opens loses nothing the toolkit reads: it is the image of
// the header with that line ended, or, where that is refused, without the line. A field the
// image takes is refused by name where the toolkit drops it.
TEST_F(GeneratedImageDataFormsTest, ALastNrrdLineWithoutItsEndOpensWhereTheImageLosesNothing)
{
  // The field as written, its value with `pad` more characters, and whether the image takes it
  // (its voxels, their layout or the geometry).
  struct Field
  {
    std::string name;
    std::function<std::string(std::size_t)> value;
    bool taken;
  };
  const auto fill = [](std::size_t pad, char c) { return std::string(pad, c); };
  const auto fixed = [](std::string text) { return [text](std::size_t pad) { return pad == 0 ? text : std::string(); }; };
  const std::vector<Field> fields = {
    {"content", [&](std::size_t pad) { return "scan" + fill(pad, 'x'); }, false},
    {"number", [&](std::size_t pad) { return fill(pad, '0') + "4"; }, false},
    {"min", [&](std::size_t pad) { return "0." + fill(pad, '0') + "5"; }, false},
    {"max", [&](std::size_t pad) { return "9." + fill(pad, '0') + "5"; }, false},
    {"old min", [&](std::size_t pad) { return "-1." + fill(pad, '0'); }, false},
    {"oldmax", [&](std::size_t pad) { return "1." + fill(pad, '0'); }, false},
    {"thicknesses", [&](std::size_t pad) { return "2." + fill(pad, '0') + " 2 2"; }, false},
    {"labels", [&](std::size_t pad) { return "\"x" + fill(pad, 'x') + "\" \"y\" \"z\""; }, false},
    {"units", [&](std::size_t pad) { return "\"mm\" \"mm\" \"m" + fill(pad, 'm') + "\""; }, false},
    {"sample units", [&](std::size_t pad) { return "intensity" + fill(pad, 's'); }, false},
    {"space units", [&](std::size_t pad) { return "\"m" + fill(pad, 'm') + "\" \"mm\" \"mm\""; }, false},
    {"measurement frame", [&](std::size_t pad) { return "(0,1." + fill(pad, '0') + ",0) (1,0,0) (0,0,1)"; }, false},
    {"spacings", [&](std::size_t pad) { return "3." + fill(pad, '0') + " 4 5"; }, true},
    {"axis mins", [&](std::size_t pad) { return "10." + fill(pad, '0') + " 20 30"; }, true},
    {"axismaxs", [&](std::size_t pad) { return "20." + fill(pad, '0') + " 40 60"; }, true},
    {"centerings", [&](std::size_t pad) { return "node" + fill(pad, ' ') + " node node"; }, true},
    {"kinds", [&](std::size_t pad) { return "vector" + fill(pad, ' ') + " domain domain"; }, true},
    {"space directions", [&](std::size_t pad) { return "(3." + fill(pad, '0') + ",0,0) (0,4,0) (0,0,5)"; }, true},
    {"space origin", [&](std::size_t pad) { return "(1." + fill(pad, '0') + ",2,3)"; }, true},
    {"space", fixed("right-anterior-superior"), true},
    {"space dimension", [&](std::size_t pad) { return fill(pad, '0') + "3"; }, true},
    {"endian", fixed("big"), true},
    {"type", fixed("ushort"), true},
    {"dimension", fixed("3"), true},
    {"sizes", fixed("2 1 2"), true},
    {"encoding", fixed("raw"), true},
    {"line skip", [&](std::size_t pad) { return fill(pad, '0') + "1"; }, true},
    {"byte skip", [&](std::size_t pad) { return fill(pad, '0') + "2"; }, true},
    {"block size", fixed("2"), true},
    {"data file", [&](std::size_t pad) { return "w" + fill(pad, 'w') + ".raw"; }, true},
  };
  // Lines that are no field: what the toolkit passes over, and what it cannot read (which it
  // may drop all the same).
  const std::vector<std::function<std::string(std::size_t)>> others = {
    [&](std::size_t pad) { return "# written by hand" + fill(pad, '.'); },
    [&](std::size_t pad) { return "scanner:=unknown" + fill(pad, 'n'); },
    [&](std::size_t pad) { return "garbage" + fill(pad, 'e'); },
    [&](std::size_t pad) { return "  # note" + fill(pad, '.'); },
    [&](std::size_t pad) { return " \t" + fill(pad, ' '); },
    [&](std::size_t pad) { return "\t" + fill(pad, '\t'); },
  };
  // Short lines, whose longest leaves the buffer at 36 characters; and one of 100, after which
  // it holds 216.
  const std::string body = "type: ushort\ndimension: 3\nsizes: 2 1 2\nencoding: raw\nendian: little\ndata file: v.raw\n";
  const std::vector<std::pair<std::string, std::vector<std::size_t>>> heads = {
    {"NRRD0004\n" + body, {33, 34, 35, 36, 37, 70, 106, 107}},
    {"NRRD0004\n#" + std::string(99, '-') + "\nspace: left-posterior-superior\n" + body, {107, 213, 214, 215, 216, 217}},
  };
  const std::string voxels = "\x01\x02\x03\x04\x05\x06\x07\x08";
  const std::vector<std::pair<std::string, std::string>> files = {{"v.raw", voxels}, {"w.raw", voxels + voxels}};

  int index = 0;
  int opened = 0;
  int refused = 0;
  for (const auto& [head, lengths] : heads)
  {
    std::size_t longest = 0;
    for (std::size_t start = 0, end; (end = head.find('\n', start)) != std::string::npos; start = end + 1)
      longest = std::max(longest, end - start);
    // The lines of each field and other line: unpadded, and padded to each length.
    std::vector<std::tuple<std::string, bool, bool>> lines; // line, a field, taken by the image
    const auto add = [&](const std::function<std::string(std::size_t)>& make, const std::string& prefix, bool field, bool taken) {
      const std::string plain = prefix + make(0);
      lines.emplace_back(plain, field, taken);
      for (std::size_t length : lengths)
      {
        if (length <= plain.size())
          continue;
        const std::string padded = make(length - plain.size());
        if (!padded.empty())
          lines.emplace_back(prefix + padded, field, taken);
      }
    };
    for (const auto& f : fields)
      add(f.value, f.name + ": ", true, f.taken);
    for (const auto& other : others)
      add(other, "", false, false);

    for (const auto& [line, field, taken] : lines)
    {
      SCOPED_TRACE(line + " (" + std::to_string(line.size()) + " characters) after " + head.substr(0, 40));
      const fs::path folder = m_Dir / ("l" + std::to_string(index++));
      const std::string path = WriteCase(folder, "l.nhdr", head + line, files);
      const std::string ended = WriteCase(folder, "ended.nhdr", head + line + "\n");
      const std::string without = WriteCase(folder, "without.nhdr", head);
      const Opened last = OpenWithTheProgram(path);
      // Shorter than a line before: surely dropped.
      const bool dropped = line.size() <= longest;
      if (last.voxels)
      {
        ++opened;
        const Opened whole = OpenWithTheProgram(ended);
        const Opened expected = whole.voxels ? whole : OpenWithTheProgram(without);
        ASSERT_TRUE(expected.voxels);
        EXPECT_TRUE(test::SameVoxels(last.image, expected.image));
        EXPECT_TRUE(test::SameGeometry(last.image->GetGeometry(), expected.image->GetGeometry()));
        EXPECT_TRUE(ReadAlone(test::ReadWithTheToolkitAlone(path), *last.voxels));
        EXPECT_FALSE(dropped && taken) << "a dropped line the image takes";
        continue;
      }
      ++refused;
      EXPECT_NE(last.refusal.find("\"" + path + "\""), std::string::npos) << last.refusal;
      if (last.refusal.find("the header's last line has no line end") != std::string::npos)
      {
        EXPECT_TRUE(taken) << last.refusal;
        if (field)
        {
          EXPECT_NE(last.refusal.find("its \"" + line.substr(0, line.find(": ")) + "\""), std::string::npos)
            << last.refusal;
        }
      }
      else
      {
        EXPECT_FALSE(ReadAlone(test::ReadWithTheToolkitAlone(path), voxels)) << last.refusal;
      }
      EXPECT_FALSE(dropped && !taken) << "a dropped line the image does not take: " << last.refusal;
    }
  }
  EXPECT_GT(opened, 50);
  EXPECT_GT(refused, 50);
}

// Gzip members, whole or split, followed by nothing, by plain bytes, by what starts a gzip header
// or by another member, read with byte skips from the start and from the end.
TEST_F(GeneratedImageDataFormsTest, WhatFollowsTheLastGzipMemberNeverShiftsTheImage)
{
  const std::string voxels = "\x01\x02\x03\x04";
  const std::string before = "\x11\x12\x13";
  const std::string after = "\x21\x22";
  const std::vector<std::pair<std::string, std::string>> tails = {
    {"nothing", ""}, {"one byte", "J"}, {"two bytes", "JU"}, {"JUNK", "JUNK"}, {"zeros", std::string(6, '\0')},
    {"magic byte", "\x1f"}, {"cut header", "\x1f\x8b"}, {"member", test::Deflate("\x31\x32", 31)},
  };
  int index = 0;
  for (int skip : {0, 1, 3, -1, -2, -3})
  {
    // The inflated stream: the bytes to skip and the image, or the image and the bytes after it.
    const std::string stream = skip >= 0 ? before.substr(0, static_cast<std::size_t>(skip)) + voxels
                                         : voxels + after.substr(0, static_cast<std::size_t>(-skip - 1));
    for (const bool split : {false, true})
      for (const auto& [tailName, tail] : tails)
      {
        const std::string members = split ? test::Deflate(stream.substr(0, 3), 31) + test::Deflate(stream.substr(3), 31)
                                          : test::Deflate(stream, 31);
        const std::string header = "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 2 2\nencoding: gzip\nbyte skip: " +
                                   std::to_string(skip) + "\ndata file: v.gz\n";
        SCOPED_TRACE("byte skip " + std::to_string(skip) + (split ? ", two members, " : ", one member, ") + tailName);
        const std::string path = WriteCase(m_Dir / ("z" + std::to_string(index++)), "z.nhdr", header, {{"v.gz", members + tail}});
        const Opened opened = OpenWithTheProgram(path);
        ExpectAsTheToolkitReads(path, opened, voxels);
        if (skip < 0 && !tail.empty() && tailName != "member" && tailName != "cut header")
        {
          EXPECT_NE(opened.refusal.find("in the data file \"v.gz\", the compressed data are damaged: " +
                                        std::to_string(tail.size()) + " bytes that are no gzip member follow them"),
                    std::string::npos)
            << opened.refusal;
        }
        else if (tail != "\x1f\x8b")
        {
          // Read from the end, a member after them is data too.
          ASSERT_TRUE(opened.voxels) << opened.refusal;
          const std::string inflated = stream + "\x31\x32";
          EXPECT_EQ(*opened.voxels, skip < 0 && tailName == "member"
                                      ? inflated.substr(inflated.size() - static_cast<std::size_t>(-skip - 1) - 4, 4)
                                      : voxels);
        }
      }
  }
}

namespace
{
  // What the open command made of a file in a process of its own, which the file may end or
  // hold up: the voxels and geometry of an image, or a refusal; otherwise how the process ended.
  struct OpenedApart
  {
    std::string voxels;   // as ItkPlainRead prints them
    std::string geometry; // likewise
    std::string refusal;
    std::string ended;    // "signal 6", "still running after 30 s", "exit 23": no answer
  };

  // The spacings, origin and direction columns of the image's first three axes, as
  // ItkPlainRead prints them.
  std::string GeometryLine(const Image* image)
  {
    const BaseGeometry* geometry = image->GetGeometry();
    const auto spacing = geometry->GetSpacing();
    const auto matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
    std::string line = "geometry";
    char number[40];
    const auto add = [&](double value) {
      std::snprintf(number, sizeof number, " %.17g", value);
      line += number;
    };
    for (int c = 0; c < 3; ++c)
      add(spacing[c]);
    for (int c = 0; c < 3; ++c)
      add(geometry->GetOrigin()[c]);
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r)
        add(matrix[r][c] / spacing[c]);
    return line;
  }

  // Whether two geometry lines hold the same numbers, to rounding.
  bool SameGeometryLine(const std::string& a, const std::string& b)
  {
    std::istringstream ra(a.substr(a.find(' ') + 1));
    std::istringstream rb(b.substr(b.find(' ') + 1));
    double x = 0;
    double y = 0;
    int count = 0;
    while (ra >> x)
    {
      if (!(rb >> y) || std::abs(x - y) > 1e-9 * std::max(1.0, std::abs(x)))
        return false;
      ++count;
    }
    return count == 15 && !(rb >> y);
  }

  OpenedApart OpenInAChildProcess(const std::string& path, int seconds = 30)
  {
    const test::ChildRun run = test::RunInChild(
      [&path] {
        const Opened opened = OpenWithTheProgram(path);
        return opened.voxels ? test::VoxelsRead(*opened.voxels) + "\n" + GeometryLine(opened.image) + "\n"
                             : "refused " + opened.refusal + "\n";
      },
      seconds);
    OpenedApart opened;
    opened.ended = run.ended;
    const std::string& output = run.output;
    if (output.compare(0, 7, "voxels ") == 0)
    {
      const auto end = output.find('\n');
      opened.voxels = output.substr(0, end);
      opened.geometry = output.substr(end + 1, output.find('\n', end + 1) - end - 1);
    }
    else if (output.compare(0, 8, "refused ") == 0)
      opened.refusal = output.substr(8, output.size() - 9);
    else if (opened.ended.empty())
      opened.ended = "no answer";
    return opened;
  }

  // An open in a child process ended in an image the toolkit alone reads alike, or in a
  // refusal naming the file where the toolkit alone does not read it, or where `deliberate`
  // names what it reads and the image would lose.
  void ExpectAnImageOrARefusal(const std::string& path, const OpenedApart& opened, const std::string& deliberate)
  {
    ASSERT_EQ(opened.ended, "") << "the open of " << path << " did not end in an image or a refusal";
    if (!opened.voxels.empty())
    {
      const test::PlainToolkitRead alone = test::ReadWithTheToolkitAlone(path);
      EXPECT_EQ(opened.voxels, alone.result);
      EXPECT_TRUE(SameGeometryLine(opened.geometry, alone.geometry)) << opened.geometry << "\n" << alone.geometry;
      return;
    }
    EXPECT_NE(opened.refusal.find("\"" + path + "\""), std::string::npos) << opened.refusal;
    if (deliberate.empty() || opened.refusal.find(deliberate) == std::string::npos)
    {
      EXPECT_NE(test::ReadWithTheToolkitAlone(path).result.compare(0, 7, "voxels "), 0) << opened.refusal;
    }
  }
}

// Long NRRD header lines, which the toolkit quotes in messages of a fixed size when it cannot
// read them, ending the process: every field with a value the toolkit reads and one it cannot,
// a comment, a key and value and a line of neither, from 900 characters to the reader's own
// bound of 65,536, before and after the dimension and as the last line without its end. Each
// open runs in a process of its own and ends in an image or a refusal, never in a signal.
TEST_F(GeneratedImageDataFormsTest, LongNrrdHeaderLinesEndInAnImageOrARefusal)
{
  using Value = std::function<std::string(std::size_t)>;
  const auto fill = [](std::size_t pad, char c) { return std::string(pad, c); };
  const auto path = [](std::size_t pad) {
    std::string value;
    for (std::size_t i = 0; i < pad / 2; ++i)
      value += "./";
    return value + (pad % 2 ? "/" : "") + "v.raw";
  };
  const std::string space = "space: right-anterior-superior";
  struct Field
  {
    std::string name; // empty: the value is the whole line
    std::vector<Value> reads;
    std::vector<Value> fails;
    std::string needs = std::string(); // a line before it
  };
  const std::vector<Field> fields = {
    {"", {[&](std::size_t p) { return "# note" + fill(p, '.'); }, [&](std::size_t p) { return "scanner:=" + fill(p, 'n'); }},
     {[&](std::size_t p) { return "garbage" + fill(p, 'e'); }}},
    {"content", {[&](std::size_t p) { return "scan" + fill(p, 'x'); }}, {}},
    {"number", {[&](std::size_t p) { return "4" + fill(p, 'x'); }}, {}},
    {"type", {}, {[&](std::size_t p) { return "uchar" + fill(p, 'x'); }}},
    {"block size",
     {[&](std::size_t p) { return fill(p + 1, '0'); }, [&](std::size_t p) { return "1" + fill(p, '0'); }},
     {[&](std::size_t p) { return "5" + fill(p, '7'); }}},
    {"dimension", {[&](std::size_t p) { return fill(p, '0') + "3"; }}, {[&](std::size_t p) { return fill(p, 'x') + "3"; }}},
    // Blanks after the sizes read as one more, and the check takes no size longer than 20 digits.
    {"sizes", {}, {[&](std::size_t p) { return "2 1 2" + fill(p, ' '); }, [&](std::size_t p) { return "2 1 " + fill(p, 'x'); }}},
    {"spacings", {[&](std::size_t p) { return "3." + fill(p, '0') + " 4 5"; }},
     {[&](std::size_t p) { return "2." + fill(p, '0') + " 2"; }}},
    {"thicknesses", {[&](std::size_t p) { return "3." + fill(p, '0') + " 4 5"; }},
     {[&](std::size_t p) { return "2." + fill(p, '0') + " 2"; }, [&](std::size_t p) { return "1 2 3 " + fill(p, '4'); }}},
    {"axis mins", {[&](std::size_t p) { return "10." + fill(p, '0') + " 20 30"; }},
     {[&](std::size_t p) { return "1 2 " + fill(p, 'x'); }}},
    {"axis maxs", {[&](std::size_t p) { return "20." + fill(p, '0') + " 40 60"; }},
     {[&](std::size_t p) { return "1 2 3 " + fill(p, '4'); }}},
    {"space directions", {[&](std::size_t p) { return "(3." + fill(p, '0') + ",0,0) (0,4,0) (0,0,5)"; }},
     {[&](std::size_t p) { return "(1,0,0) (0,1,0) (0,0," + fill(p, '1'); }}, space},
    {"centers", {[&](std::size_t p) { return "cell" + fill(p, ' ') + " node node"; }},
     {[&](std::size_t p) { return "cell node " + fill(p, 'c'); }}},
    {"kinds", {[&](std::size_t p) { return "domain" + fill(p, ' ') + " domain domain"; }},
     {[&](std::size_t p) { return "domain domain " + fill(p, 'd'); }}},
    {"labels", {[&](std::size_t p) { return "\"x" + fill(p, 'x') + "\" \"y\" \"z\""; }},
     {[&](std::size_t p) { return "\"x\" \"y\" " + fill(p, 'z'); }}},
    {"units", {[&](std::size_t p) { return "\"mm\" \"mm\" \"m" + fill(p, 'm') + "\""; }},
     {[&](std::size_t p) { return "\"mm\" \"mm\" " + fill(p, 'm'); }}},
    {"min", {[&](std::size_t p) { return "0." + fill(p, '0') + "5"; }}, {}},
    {"max", {[&](std::size_t p) { return "9" + fill(p, 'x'); }}, {}},
    {"old min", {[&](std::size_t p) { return "-1." + fill(p, '0'); }}, {[&](std::size_t p) { return fill(p, 'x') + "1"; }}},
    {"old max", {[&](std::size_t p) { return "1." + fill(p, '0'); }}, {[&](std::size_t p) { return fill(p + 1, 'x'); }}},
    {"endian", {}, {[&](std::size_t p) { return "little" + fill(p, 'e'); }}},
    {"encoding", {}, {[&](std::size_t p) { return "raw" + fill(p, 'w'); }}},
    {"line skip", {[&](std::size_t p) { return fill(p + 1, '0'); }}, {[&](std::size_t p) { return fill(p + 1, 'x'); }}},
    {"byte skip", {[&](std::size_t p) { return fill(p + 1, '0'); }}, {[&](std::size_t p) { return fill(p + 1, 'x'); }}},
    {"sample units", {[&](std::size_t p) { return "intensity" + fill(p, 's'); }}, {}},
    {"space units", {[&](std::size_t p) { return "\"m" + fill(p, 'm') + "\" \"mm\" \"mm\""; }},
     {[&](std::size_t p) { return "\"mm\" \"mm\" " + fill(p, 'm'); }}, space},
    {"space dimension", {[&](std::size_t p) { return fill(p, '0') + "3"; }}, {[&](std::size_t p) { return fill(p + 1, 'x'); }}},
    {"space", {}, {[&](std::size_t p) { return "right-anterior-superior" + fill(p, 's'); }}},
    {"space origin", {[&](std::size_t p) { return "(1." + fill(p, '0') + ",2,3)"; }},
     {[&](std::size_t p) { return "(1,2," + fill(p, '3'); }}, space},
    {"measurement frame", {[&](std::size_t p) { return "(0,1." + fill(p, '0') + ",0) (1,0,0) (0,0,1)"; }},
     {[&](std::size_t p) { return "(1,0,0) (0,1,0) " + fill(p, 'x'); }}, space},
    {"data file", {path}, {[&](std::size_t p) { return fill(p, 'w') + ".raw"; }}},
  };
  // The header but the tested line, which replaces the line of its field or is placed before
  // the dimension, after the sizes or last without its end.
  const std::vector<std::pair<std::string, std::string>> base = {
    {"type", "uchar"}, {"dimension", "3"}, {"sizes", "2 1 2"}, {"encoding", "raw"}, {"data file", "v.raw"}};
  enum class Place
  {
    BeforeTheDimension,
    AfterTheSizes,
    LastWithoutItsEnd
  };
  const std::vector<std::size_t> lengths = {900, 1000, 1024, 1100, 4096, 65536};

  int index = 0;
  int opened = 0;
  int refused = 0;
  for (const auto& field : fields)
    for (const bool reads : {true, false})
      for (const auto& value : reads ? field.reads : field.fails)
        for (const std::size_t length : lengths)
          for (const Place place : {Place::BeforeTheDimension, Place::AfterTheSizes, Place::LastWithoutItsEnd})
          {
            const std::string prefix = field.name.empty() ? std::string() : field.name + ": ";
            const std::size_t shortest = prefix.size() + value(0).size();
            const std::string line = prefix + value(length - shortest);
            ASSERT_EQ(line.size(), length) << line.substr(0, 80);
            const bool inBase = std::any_of(base.begin(), base.end(), [&](const auto& b) { return b.first == field.name; });
            if (inBase && place == Place::BeforeTheDimension)
              continue;
            std::string header = "NRRD0004\n";
            if (place == Place::BeforeTheDimension)
              header += line + "\n";
            for (const auto& [name, fixed] : base)
            {
              if (name == field.name)
              {
                if (place != Place::LastWithoutItsEnd)
                  header += line + "\n";
                continue;
              }
              header += name + ": " + fixed + "\n";
              if (name == "sizes" && !field.needs.empty())
                header += field.needs + "\n";
              if (name == "sizes" && place == Place::AfterTheSizes && !inBase)
                header += line + "\n";
            }
            if (place == Place::LastWithoutItsEnd)
              header += line;
            SCOPED_TRACE(line.substr(0, 60) + "... (" + std::to_string(length) + " characters, " +
                         (reads ? "read" : "not read") + " by the toolkit) " +
                         (place == Place::BeforeTheDimension ? "before the dimension"
                          : place == Place::AfterTheSizes   ? "after the sizes"
                                                            : "last, without its end"));
            const fs::path folder = m_Dir / ("h" + std::to_string(index++));
            const std::string header_path = WriteCase(folder, "h.nhdr", header, {{"v.raw", Four}});
            const OpenedApart result = OpenInAChildProcess(header_path);
            ASSERT_NO_FATAL_FAILURE(
              ExpectAnImageOrARefusal(header_path, result, "the header's last line has no line end"));
            if (result.voxels.empty())
              ++refused;
            else
              ++opened;
            // A line the toolkit reads keeps opening, where the rest of the header lets it.
            if (reads && place == Place::AfterTheSizes && length <= 4096 && field.name != "data file")
            {
              EXPECT_NE(result.voxels, "") << result.refusal;
            }
            std::error_code error;
            fs::remove_all(folder, error);
          }
  EXPECT_GT(opened, 200) << refused << " refused";
  EXPECT_GT(refused, 200) << opened << " opened";
}

// The examples that ended the program, each refused naming its line.
TEST_F(GeneratedImageDataFormsTest, LongNrrdLinesTheToolkitCannotReadAreRefusedByName)
{
  const std::string data = "encoding: raw\ndata file: v.raw\n";
  const struct
  {
    std::string header;
    std::string refusal;
  } cases[] = {
    {"NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 1 2\nthicknesses: 2." + std::string(1130, '0') + " 2\n" + data,
     "the header's \"thicknesses\" line, 1147 characters, holds 2 values for 3 axes"},
    {"NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 1 2\nspacings: 1 " + std::string(1000, '1') + "\n" + data,
     "the header's \"spacings\" line, 1012 characters, holds 2 values for 3 axes"},
    {"NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 1 2\nold min: " + std::string(1000, 'x') + "\n" + data,
     "the header's \"old min\" line, 1009 characters, holds what the toolkit cannot read"},
    {"NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 1 2\ncenters: " + std::string(970, 'c') + "\n" + data,
     "the header's \"centers\" line, 979 characters, holds what the toolkit cannot read"},
    {"NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 1 2\n" + data + "thicknesses: 2." + std::string(1130, '0') + " 2",
     "the header's \"thicknesses\" line"},
  };
  int index = 0;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.refusal);
    const std::string path = WriteCase(m_Dir / ("r" + std::to_string(index++)), "r.nhdr", c.header, {{"v.raw", Four}});
    const OpenedApart opened = OpenInAChildProcess(path);
    ASSERT_EQ(opened.ended, "");
    EXPECT_NE(opened.refusal.find(c.refusal), std::string::npos) << opened.refusal;
  }
}

// MetaImage header lines past the reader's own bound, and keys the toolkit reads up to a NUL
// byte: each open ends at once, in a refusal by the bound a key's value passes, or in the
// toolkit's image.
TEST_F(GeneratedImageDataFormsTest, MetaImageLinesAndKeysEndingAtANulEndInAnImageOrARefusal)
{
  const std::string head = "ObjectType = Image\n";
  const std::string nul(1, '\0');
  const std::vector<std::pair<std::string, std::string>> lines = {
    {"NDims", "3"}, {"DimSize", "2 1 2"}, {"ElementType", "MET_UCHAR"}, {"ElementSpacing", "1 1 1"},
    {"Offset", "0 0 0"}, {"TransformMatrix", "1 0 0 0 1 0 0 0 1"}, {"ElementNumberOfChannels", "1"},
    {"HeaderSize", "0"}, {"Comment", "a scan"}, {"AnatomicalOrientation", "RAI"}, {"ElementDataFile", "v.raw"}};
  int index = 0;
  const auto header = [&](const std::string& key, const std::string& line) {
    std::string text = head;
    for (const auto& [name, value] : lines)
      text += name == key ? line + "\n" : name + " = " + value + "\n";
    return text;
  };
  // A refusal expected by its text: a bound of ours, which the toolkit alone may pass.
  const auto check = [&](const std::string& text, const std::string& refusal) {
    const std::string path = WriteCase(m_Dir / ("m" + std::to_string(index++)), "m.mhd", text, {{"v.raw", Four}});
    const OpenedApart opened = OpenInAChildProcess(path, 10);
    ASSERT_NO_FATAL_FAILURE(ExpectAnImageOrARefusal(path, opened, refusal));
    if (!refusal.empty())
    {
      EXPECT_NE(opened.refusal.find(refusal), std::string::npos) << opened.refusal;
    }
  };
  // Long lines of each field.
  for (const auto& [name, value] : lines)
    for (const std::size_t length : {900, 1024, 4096, 65536})
    {
      SCOPED_TRACE(name + ", " + std::to_string(length) + " characters");
      const std::string start = name + " = " + value;
      check(header(name, start + std::string(length - start.size(), ' ')), "a header line longer than 255 characters");
    }
  // Keys ending at a NUL, with values past their bounds, and a key the toolkit does not know.
  const struct
  {
    std::string key;
    std::string line;
    std::string refusal;
  } keys[] = {
    {"NDims", "NDims" + nul + " = 2000000000", "NDims \"2000000000\" is not between 1 and 10"},
    {"NDims", "NDims" + nul + "junk = 2000000000", "NDims \"2000000000\" is not between 1 and 10"},
    {"DimSize", "DimSize" + nul + " = 2000000000 2000000000 2000000000", "declares"},
    {"ElementNumberOfChannels", "ElementNumberOfChannels" + nul + " = 1000000000", "invalid ElementNumberOfChannels"},
    {"HeaderSize", "HeaderSize" + nul + " = -7", "invalid HeaderSize"},
    {"ElementType", "ElementType" + nul + " = MET_NONE", "unknown ElementType"},
    {"ElementSpacing", "ElementSpacing" + nul + " = 0 1 1", "ElementSpacing holds a zero"},
    {"NDims", "NDims" + nul + "junk = 3", ""},
    {"NDims", "NDims " + nul + " = 3", ""},
    {"Comment", "Comment" + nul + " = anything", ""},
  };
  for (const auto& k : keys)
  {
    SCOPED_TRACE(k.line.substr(0, k.line.find('\0')) + "<NUL>" + k.line.substr(k.line.find('\0') + 1));
    check(header(k.key, k.line), k.refusal);
  }
}
