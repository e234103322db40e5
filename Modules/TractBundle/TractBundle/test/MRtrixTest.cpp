/*
 * Tests the MRtrix track (.tck) writer and reader against exact bytes, against fixtures read with
 * nibabel, and against hand-built broken files. Files are written with WriteTck or put together
 * from raw bytes with WithHeader and Triplets. They are read back with ReadTck, which returns the
 * point count, or with ReadTckFile, whose result also holds a status, a fiber count and a reason.
 * On disk x and y are stored negated and are negated again on reading, so a round trip returns the
 * input. A NaN triplet ends a fiber and an infinite triplet ends the data, and the hand-built byte
 * strings rely on that layout.
 */
#include "FormatTestSupport.h"

#include <MRtrixTck.h>
#include <mitkFilteredFiberBundle.h>

#include <mitkLogMacros.h>
#include <mitkProgressBar.h>

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace TestFibers;

namespace
{
  // Every file goes under TempDir("mrtrix"), so writing a name a second time replaces the earlier
  // file.
  std::string TckPath(const std::string& name) { return TempDir("mrtrix") + "/" + name; }

  // Each triplet becomes its 12 raw float bytes in host byte order with no separators, so n
  // triplets give exactly 12n bytes.
  std::string Triplets(const std::vector<std::array<float, 3>>& values)
  {
    std::string out;
    for (const auto& v : values)
      out.append(reinterpret_cast<const char*>(v.data()), 12);
    return out;
  }

  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();

  std::string WithHeader(const std::string& headerLines, const std::string& data)
  {
    // "file: . NNN" pointing right behind "END\n".
    std::string head = "mrtrix tracks\n" + headerLines + "file: . ";
    // The offset adds the 7 characters of the padded number and the 5 bytes of "\nEND\n", so it
    // points at the first data byte. Example: with no extra lines, head is 14 + 8 = 22 bytes and
    // the offset is 22 + 12 = 34.
    const size_t offset = head.size() + 7 + 5;
    char number[16];
    std::snprintf(number, sizeof(number), "%7zu", offset);
    return head + number + "\nEND\n" + data;
  }
} // namespace

TEST(MRtrix, HeaderLayout)
{
  std::vector<Fiber> fibers(1000, Fiber{{0, 0, 0}, {1, 1, 1}});
  const std::string header = GetHeader(Make(fibers));
  // The header gives its own length: its six lines take 14 + 21 + 20 + 16 + 12 + 4 = 87 bytes, and
  // the number after "file: ." is padded to seven characters.
  EXPECT_EQ(header, "mrtrix tracks\nmax_num_tracks: 1000\ndatatype: Float32LE\nfile: .      87\ncount: 1000\nEND\n");
  EXPECT_EQ(header.size(), 87u);
}

TEST(MRtrix, WrittenBytes)
{
  const std::string path = TckPath("two.tck");
  ASSERT_TRUE(WriteTck(path, Make({{{1, 2, 3}, {4, 5, 6}}})));
  const std::string bytes = TestFibers::Bytes(path);
  const std::string header = GetHeader(Make({{{1, 2, 3}, {4, 5, 6}}}));
  // Two points, then a NaN triplet that closes the fiber and an infinite triplet that closes the
  // data: 4 triplets of 12 bytes after the header.
  ASSERT_EQ(bytes.size(), header.size() + 4 * 12);
  float v[12];
  std::memcpy(v, bytes.data() + header.size(), sizeof(v));
  // The writer stores x and y negated and z as given.
  const float expected[6] = {-1, -2, 3, -4, -5, 6};
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(v[k], expected[k]);
  std::uint32_t bits[6];
  std::memcpy(bits, v + 6, sizeof(bits));
  for (int k = 0; k < 3; ++k)
  {
    // 0x7FC00000 is the quiet NaN float pattern and 0x7F800000 is positive infinity.
    EXPECT_EQ(bits[k], 0x7FC00000u);
    EXPECT_EQ(bits[3 + k], 0x7F800000u);
  }

  auto bundle = mitk::FilteredFiberBundle::New();
  // ReadTck counts points, not fibers, and undoes the negation, so the written fiber comes back
  // unchanged.
  EXPECT_EQ(ReadTck(path, bundle), 2u);
  EXPECT_EQ(Read(bundle->GetFiberPolyData()), (std::vector<Fiber>{{{1, 2, 3}, {4, 5, 6}}}));
  // A bundle read from a .tck file gets orientation coloring and no reference geometry.
  EXPECT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION);
  EXPECT_EQ(bundle->GetReferenceGeometry(), nullptr);
}

TEST(MRtrix, EmptyBundleWritesOnlyTheEnd)
{
  const std::string path = TckPath("empty.tck");
  ASSERT_TRUE(WriteTck(path, Make({})));
  const std::string bytes = TestFibers::Bytes(path);
  EXPECT_NE(bytes.find("count: 0\n"), std::string::npos);
  // An empty bundle writes only the 12-byte end triplet after its header.
  EXPECT_EQ(bytes.size(), GetHeader(Make({})).size() + 12);
  auto bundle = mitk::FilteredFiberBundle::New();
  EXPECT_EQ(ReadTck(path, bundle), 0u);
  EXPECT_EQ(bundle->GetNumFibers(), 0u);
}

TEST(MRtrix, RoundTripKeepsOrderAndNibabelAgrees)
{
  std::vector<Fiber> fibers;
  for (int i = 0; i < 50; ++i)
    fibers.push_back(Line({0.1 * i, -2.0 * i, 3.5}, {0.25, 0.5 * i, -1}, 2 + i % 7));
  const std::string path = TckPath("round.tck");
  ASSERT_TRUE(WriteTck(path, Make(fibers)));
  auto bundle = mitk::FilteredFiberBundle::New();
  size_t points = 0;
  for (const auto& f : fibers)
    points += f.size();
  // ReadTck's result must equal the sum of the written fiber sizes.
  EXPECT_EQ(ReadTck(path, bundle), points);
  EXPECT_TRUE(bundle->Equals(mitk::FilteredFiberBundle::New(Make(fibers)), 1e-5));
  // After the nibabel helper runs on the file, path + ".ref" is loaded as the independent reading
  // the bundle is compared with.
  ASSERT_TRUE(RunNibabel("--dump " + Quoted(path)));
  ExpectSameWorldFibers(Read(bundle->GetFiberPolyData()), ReadReference(path + ".ref").fibers);
}

struct TckCase
{
  const char* file;
  const char* reference;
};

class MRtrixNibabel : public ::testing::TestWithParam<TckCase>
{
};

TEST_P(MRtrixNibabel, WorldPointsMatchNibabel)
{
  const std::string dir = NibabelFixtures();
  auto bundle = mitk::FilteredFiberBundle::New();
  // Fixtures with a wrong, a larger or a correct count and a Float64BE file must all give the
  // reference's points.
  const unsigned int points = ReadTck(dir + "/" + GetParam().file, bundle);
  const Reference ref = ReadReference(dir + "/" + GetParam().reference);
  size_t expected = 0;
  for (const auto& f : ref.fibers)
    expected += f.size();
  EXPECT_EQ(points, expected);
  ExpectSameWorldFibers(Read(bundle->GetFiberPolyData()), ref.fibers);
}

// A wrong count in the header neither drops nor refuses streamlines.
INSTANTIATE_TEST_SUITE_P(Files, MRtrixNibabel,
                         ::testing::Values(TckCase{"ras.tck", "ras.tck.ref"}, TckCase{"wrong_count.tck", "ras.tck.ref"},
                                           TckCase{"more_count.tck", "ras.tck.ref"},
                                           TckCase{"float64be.tck", "ras.tck.ref"}));

// The content is made when the case runs: the large ones would otherwise be built and copied
// by every test program start.
struct BadTckCase
{
  const char* name;
  // A plain function pointer: the captureless lambdas in the instantiation below convert to it.
  std::string (*content)();
};

class MRtrixUnreadable : public ::testing::TestWithParam<BadTckCase>
{
};

TEST_P(MRtrixUnreadable, ReadsNothingAndKeepsBundle)
{
  const std::string path = TckPath(std::string(GetParam().name) + ".tck");
  WriteBytes(path, GetParam().content());
  // The bundle starts with one fiber, so the test can see that a refused read leaves it untouched.
  auto bundle = mitk::FilteredFiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3)}));
  mitk::ScopedLogCapture capture;
  // The progress bar is reset, so any step still pending at the end can only come from this read.
  mitk::ProgressBar::GetInstance()->Reset();
  const TckReadResult result = ReadTckFile(path, bundle);
  // A refused file gives no points, a non-empty reason, at least one error log line and no
  // unfinished progress steps.
  EXPECT_EQ(result.status, TckReadResult::Refused);
  EXPECT_EQ(result.points, 0u);
  EXPECT_FALSE(result.reason.empty());
  EXPECT_EQ(bundle->GetNumFibers(), 1u);
  EXPECT_FALSE(capture.Lines(mitk::LogLevel::Error).empty());
  EXPECT_EQ(mitk::ProgressBar::GetInstance()->GetStepsToDo(), 0u) << "progress steps left pending";
}

INSTANTIATE_TEST_SUITE_P(
  Cases, MRtrixUnreadable,
  ::testing::Values(
    BadTckCase{"empty_file", [] { return std::string(); }},
    BadTckCase{"first_line", [] { return std::string("mrtrix image\ndatatype: Float32LE\nfile: . 40\nEND\n"); }},
    BadTckCase{"no_end", [] { return std::string("mrtrix tracks\ndatatype: Float32LE\nfile: . 50\ncount: 1\n"); }},
    BadTckCase{"no_file", [] { return std::string("mrtrix tracks\ndatatype: Float32LE\ncount: 1\nEND\n" + Triplets({{1, 2, 3}, {Inf, Inf, Inf}})); }},
    BadTckCase{"bad_datatype", [] { return std::string(WithHeader("datatype: Int16LE\n", Triplets({{1, 2, 3}, {Inf, Inf, Inf}}))); }},
    BadTckCase{"offset_beyond_end", [] { return std::string("mrtrix tracks\nfile: . 99999\nEND\n"); }},
    BadTckCase{"offset_beyond_end_of_many", [] { return std::string("mrtrix tracks\ncount: 20000\nfile: . 99999\nEND\n"); }},
    BadTckCase{"binary_garbage", [] { return std::string("\x00\x01\x02\xff\xfe", 5); }},
    // The data would start inside the header (here at its "END" line).
    BadTckCase{"offset_inside_header", [] { return std::string("mrtrix tracks\nfile: . 25\nEND\n" + Triplets({{1, 2, 3}, {Inf, Inf, Inf}})); }},
    BadTckCase{"offset_zero", [] { return std::string("mrtrix tracks\nfile: . 0\nEND\n" + Triplets({{1, 2, 3}, {Inf, Inf, Inf}})); }},
    // A header line longer than the header limit (16 MiB) is not read whole.
    BadTckCase{"header_without_line_break", [] { return std::string("mrtrix tracks\ncommand: " + std::string((size_t(16) << 20) + 10, 'a')); }},
    BadTckCase{"header_too_long", [] {
                 // Each comment line adds 1010 bytes until the header passes 16 << 20 = 16777216
                 // bytes with no "END" yet. The offset 17000000 also lies beyond that limit.
                 std::string lines = "mrtrix tracks\n";
                 while (lines.size() <= (size_t(16) << 20))
                   lines += "comment: " + std::string(1000, 'b') + "\n";
                 return lines + "file: . 17000000\nEND\n";
               }}),
  [](const ::testing::TestParamInfo<BadTckCase>& info) { return std::string(info.param.name); });

TEST(MRtrix, MissingFileReadsNothing)
{
  auto bundle = mitk::FilteredFiberBundle::New();
  // A file that cannot be opened gives 0 points through ReadTck and Refused through ReadTckFile.
  EXPECT_EQ(ReadTck(TckPath("no-such-file.tck"), bundle), 0u);
  EXPECT_EQ(ReadTckFile(TckPath("no-such-file.tck"), bundle).status, TckReadResult::Refused);
}

// A valid file without fibers empties the bundle and says so, unlike a refused file.
TEST(MRtrix, ValidEmptyFileIsTellableFromARefusedOne)
{
  const std::string path = TckPath("valid_empty.tck");
  // A count of 0 and only the end triplet: a well-formed file with no fibers.
  WriteBytes(path, WithHeader("count: 0\n", Triplets({{Inf, Inf, Inf}})));
  // The bundle starts with one fiber. Unlike a refused read, this valid empty read must clear it.
  auto bundle = mitk::FilteredFiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3)}));
  mitk::ScopedLogCapture capture;
  const TckReadResult result = ReadTckFile(path, bundle);
  EXPECT_EQ(result.status, TckReadResult::Empty);
  EXPECT_EQ(result.points, 0u);
  EXPECT_EQ(result.fibers, 0u);
  EXPECT_TRUE(result.reason.empty());
  EXPECT_EQ(bundle->GetNumFibers(), 0u);
  EXPECT_TRUE(capture.Lines(mitk::LogLevel::Error).empty());

  // The same path is rewritten with one one-point fiber, and the reused bundle must now report
  // Read with 1 point and 1 fiber.
  WriteBytes(path, WithHeader("count: 1\n", Triplets({{1, 2, 3}, {NaN, NaN, NaN}, {Inf, Inf, Inf}})));
  const TckReadResult read = ReadTckFile(path, bundle);
  EXPECT_EQ(read.status, TckReadResult::Read);
  EXPECT_EQ(read.points, 1u);
  EXPECT_EQ(read.fibers, 1u);
}

TEST(MRtrix, HeaderKeysMatchExactly)
{
  // Values that contain "END", "file:" or "count:" neither end the header nor give its entries.
  const std::string data = Triplets({{1, 2, 3}, {NaN, NaN, NaN}, {4, 5, 6}, {NaN, NaN, NaN}, {Inf, Inf, Inf}});
  const std::string path = TckPath("keys.tck");
  // The first value holds "END", "file: . 3" and "count: 9"; matching them would start the data at
  // byte 3. The count key also appears twice, 0 then 2, and the two fibers in the data are read
  // regardless.
  WriteBytes(path, WithHeader("command_history: tckgen END file: . 3 count: 9\nroi: ENDING\ncount: 0\ncount: 2\n", data));
  auto bundle = mitk::FilteredFiberBundle::New();
  EXPECT_EQ(ReadTck(path, bundle), 2u);
  EXPECT_EQ(bundle->GetNumFibers(), 2u);
}

TEST(MRtrix, EmptyFiberAndCutFile)
{
  const std::string path = TckPath("cut.tck");
  // An empty fiber between two NaN triplets, then a fiber cut by the end of the file
  // (no NaN, no end triplet, a partial triplet).
  WriteBytes(path, WithHeader("count: 3\n", Triplets({{1, 2, 3}, {NaN, NaN, NaN}, {NaN, NaN, NaN}, {4, 5, 6}, {7, 8, 9}}) + "abc"));
  auto bundle = mitk::FilteredFiberBundle::New();
  // The points are 1 + 0 + 2 = 3. The three trailing bytes are dropped, and the last fiber is kept
  // without its NaN or end triplet.
  EXPECT_EQ(ReadTck(path, bundle), 3u);
  const auto fibers = Read(bundle->GetFiberPolyData());
  ASSERT_EQ(fibers.size(), 3u);
  EXPECT_EQ(fibers[0].size(), 1u);
  EXPECT_TRUE(fibers[1].empty());
  // The raw triplets were written unnegated, so the reader's negation shows up in x and y.
  EXPECT_EQ(fibers[2], (Fiber{{-4, -5, 6}, {-7, -8, 9}}));
  ExpectMeasuredAsByTheStatisticsPass(bundle, true);
}

TEST(MRtrix, LargeFileAcrossChunks)
{
  // More triplets than one read chunk holds, with fibers crossing chunk borders.
  std::vector<Fiber> fibers;
  // 40000 fibers of 30 to 40 points each, about 1.4 million points, so the read crosses many
  // chunks.
  for (int i = 0; i < 40000; ++i)
    fibers.push_back(Line({double(i), 0, 0}, {0, 0.5, 0.25}, 30 + i % 11));
  const std::string path = TckPath("large.tck");
  ASSERT_TRUE(WriteTck(path, Make(fibers)));
  auto bundle = mitk::FilteredFiberBundle::New();
  const unsigned int points = ReadTck(path, bundle);
  ASSERT_GT(points, 0u);
  EXPECT_TRUE(bundle->Equals(mitk::FilteredFiberBundle::New(Make(fibers)), 1e-4));
  // Line connectivity stays in 32-bit storage.
  EXPECT_FALSE(bundle->GetFiberPolyData()->GetLines()->IsStorage64Bit());

  // The work team and the calling thread alone give the same arrays.
  OnTeamThenAlone([&](int read) {
    auto fresh = mitk::FilteredFiberBundle::New();
    ASSERT_EQ(ReadTck(path, fresh), points) << read;
    ExpectSameFiberArrays(fresh->GetFiberPolyData(), bundle->GetFiberPolyData());
    ExpectMeasuredAsByTheStatisticsPass(fresh, true);
  });
}

// Data read in pieces in parallel gives what one pass over the triplets gives: fiber ends and the
// end triplet anywhere (also right at a piece border), data after the end triplet ignored, a last
// fiber without its end kept.
struct TckDataCase
{
  const char* name;
  size_t triplets;     // before the end triplet
  size_t endAt;        // index of the end triplet; triplets after it are never read
  bool cutShort;       // no end triplet: the file stops after `triplets`
};

class MRtrixPieces : public ::testing::TestWithParam<TckDataCase>
{
};

TEST_P(MRtrixPieces, AgreeWithOnePassOverTheTriplets)
{
  const TckDataCase& c = GetParam();
  std::vector<std::array<float, 3>> data;
  // A fixed-seed linear congruential generator, so every run builds the same data.
  std::uint32_t state = 12345;
  for (size_t t = 0; t < c.triplets; ++t)
  {
    state = state * 1664525u + 1013904223u;
    // Fibers of 0 to 60 points: a NaN triplet at about every 30th place, some right after another.
    const bool end = (state >> 8) % 31 == 0 || t == 65535 || t == 65536 || t == 131071;
    data.push_back(end ? std::array<float, 3>{NaN, NaN, NaN}
                       : std::array<float, 3>{float(t % 977) * 0.5f, -float(t % 613), float(state % 1000) / 7.0f});
  }
  std::string bytes = Triplets(data);
  if (!c.cutShort)
  {
    // Inserting at byte 12 * endAt puts the end triplet before data[endAt], so data[endAt] and
    // everything after it follows the end and must be ignored.
    bytes.insert(12 * c.endAt, Triplets({{Inf, Inf, Inf}}));
    bytes += Triplets({{1, 2, 3}, {NaN, NaN, NaN}}); // after the end: never read
  }
  const std::string path = TckPath(std::string("pieces_") + c.name + ".tck");
  // The header's count of 1 must not limit what is read.
  WriteBytes(path, WithHeader("count: 1\n", bytes));

  // One pass: NaN ends a fiber, the end triplet ends the data, a last unfinished fiber is kept.
  std::vector<Fiber> expected(1);
  // The last triplet read is the one before the end triplet or, when cut short, the last one in
  // the data.
  const size_t last = c.cutShort ? c.triplets : c.endAt;
  for (size_t t = 0; t < last; ++t)
  {
    if (std::isnan(data[t][0]))
      expected.emplace_back();
    else
      expected.back().push_back({-double(data[t][0]), -double(data[t][1]), double(data[t][2])});
  }
  if (expected.back().empty())
    expected.pop_back();

  auto bundle = mitk::FilteredFiberBundle::New();
  const TckReadResult result = ReadTckFile(path, bundle);
  EXPECT_EQ(result.fibers, expected.size());
  const auto fibers = Read(bundle->GetFiberPolyData());
  ASSERT_EQ(fibers.size(), expected.size());
  for (size_t f = 0; f < fibers.size(); ++f)
    ASSERT_EQ(fibers[f], expected[f]) << "fiber " << f;
  ExpectMeasuredAsByTheStatisticsPass(bundle, true);
  EXPECT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION);
}

// Ends past 131072 triplets, exactly at 131072, after all data, with no end triplet at all, and
// beyond 2 million triplets.
INSTANTIATE_TEST_SUITE_P(
  Cases, MRtrixPieces,
  ::testing::Values(TckDataCase{"end_in_a_later_piece", 200000, 150001, false},
                    TckDataCase{"end_at_a_piece_border", 140000, 131072, false},
                    TckDataCase{"end_after_everything", 140000, 140000, false},
                    TckDataCase{"cut_short_without_end", 140001, 0, true},
                    TckDataCase{"end_in_a_later_batch_of_pieces", 2200000, 2150001, false}),
  [](const ::testing::TestParamInfo<TckDataCase>& info) { return std::string(info.param.name); });

TEST(MRtrix, ProgressOfALargeReadAddsUpAsBefore)
{
  // 102 steps to do; 100 while the data is read (in parallel pieces), then 1 and 2.
  std::vector<Fiber> fibers;
  for (int i = 0; i < 12000; ++i)
    fibers.push_back(Line({double(i), 0, 0}, {0, 1, 0}, 2));
  const std::string path = TckPath("progress.tck");
  ASSERT_TRUE(WriteTck(path, Make(fibers)));
  auto* bar = mitk::ProgressBar::GetInstance();
  // Counters are cleared, so the totals below count only this read.
  bar->ResetCounters();
  auto bundle = mitk::FilteredFiberBundle::New();
  // 12000 two-point fibers give 24000 points.
  ASSERT_EQ(ReadTck(path, bundle), 24000u);
  // The read must add 102 steps and report 103 units of progress in total.
  EXPECT_EQ(bar->GetTotalStepsAdded(), 102u);
  EXPECT_EQ(bar->GetTotalProgress(), 103u);
}

TEST(MRtrix, WriteFailureIsReported)
{
  // A path in a missing directory cannot be opened, so WriteTck must return false.
  EXPECT_FALSE(WriteTck(TckPath("missing/dir/x.tck"), Make({{{1, 2, 3}}})));
  // On Linux /dev/full can be opened but every write fails for lack of space, so the failure
  // appears only after opening. The 5000-point fiber gives data to write, and the capture collects
  // any log lines the failure produces.
  if (std::filesystem::exists("/dev/full"))
  {
    mitk::ScopedLogCapture capture;
    EXPECT_FALSE(WriteTck("/dev/full", Make({Line({0, 0, 0}, {1, 0, 0}, 5000)})));
  }
}
