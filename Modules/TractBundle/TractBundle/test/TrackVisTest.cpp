/*
 * Tests the TrackVis reader and writer against files written by nibabel, hand-built headers and
 * corrupted bytes. Each test publishes a fresh data storage through DataStorageSingleton in SetUp
 * and clears it in TearDown, because the reader will not run without one and the writer searches
 * it for a header source. Read returns the number of points on success and, as the cases expect,
 * -1 without a storage, -2 for a bad header, -3 for bad points and -4 for bad properties, leaving
 * the bundle as it was on failure. Writing takes Create, then WriteHdr, then Append, and Create
 * fails when no geometry source is found.
 */
#include "FormatTestSupport.h"

#include <DataStorageSingleton.h>
#include <TrackVisFiberReader.h>
#include <mitkFilteredFiberBundle.h>

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkLogMacros.h>
#include <mitkPixelType.h>
#include <mitkProgressBar.h>
#include <mitkProperties.h>
#include <mitkStringProperty.h>

#include <itkMetaDataObject.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <limits>

using namespace TestFibers;

namespace
{
  // Publishes a data storage for the duration of a test.
  class TrackVisTest : public ::testing::Test
  {
  protected:
    // A new storage per test, so nodes added by one test are not seen by the next, and the shared
    // "trackvis" folder under the process's temporary root.
    void SetUp() override
    {
      m_Storage = mitk::DataStorage::New();
      DataStorageSingleton::dataStorage = m_Storage;
      m_Dir = TempDir("trackvis");
    }
    // Unpublishes the storage so that code running after this test does not reach its nodes.
    void TearDown() override { DataStorageSingleton::dataStorage = nullptr; }

    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }

    // Reads path into a new, empty bundle and returns the reader's result. Open's result is
    // ignored here; a reader that failed to open reports -2 from Read.
    static std::int64_t ReadFile(const std::string& path, mitk::FilteredFiberBundle::Pointer& bundle)
    {
      bundle = mitk::FilteredFiberBundle::New();
      TrackVisFiberReader reader;
      reader.Open(path);
      return reader.Read(bundle);
    }

    // A header with a recorded affine (the identity unless given), voxel size 1, voxel order LPS.
    static TrackVisHeader Header()
    {
      TrackVisHeader h;
      // Zeroes every field first, so anything not set below (origin, scalars, properties, n_count)
      // is 0.
      std::memset(&h, 0, sizeof(h));
      // Six bytes copy the terminating null as well; the unterminated-id case overwrites exactly
      // that byte.
      std::memcpy(h.id_string, "TRACK", 6);
      for (int i = 0; i < 3; ++i)
      {
        h.dim[i] = 10;
        h.voxel_size[i] = 1;
      }
      // A diagonal of -1, -1, 1: the affine of an LPS grid, matching the voxel order set below.
      h.vox_to_ras[0][0] = -1;
      h.vox_to_ras[1][1] = -1;
      h.vox_to_ras[2][2] = 1;
      h.vox_to_ras[3][3] = 1;
      std::memcpy(h.voxel_order, "LPS", 4);
      h.version = 2;
      // Records start right after a 1000-byte header; FirstRecord below relies on the same size.
      h.hdr_size = 1000;
      return h;
    }

    // Each record's first value is its point count, written as a 32-bit int, and the rest are
    // written as raw floats: the points with their scalars, then the properties. Every record must
    // be non-empty.
    static std::string Bytes(const TrackVisHeader& h, const std::vector<std::vector<float>>& records)
    {
      std::string out(reinterpret_cast<const char*>(&h), sizeof(h));
      for (const auto& r : records)
      {
        const int m = static_cast<int>(r[0]);
        out.append(reinterpret_cast<const char*>(&m), 4);
        out.append(reinterpret_cast<const char*>(r.data() + 1), 4 * (r.size() - 1));
      }
      return out;
    }

    mitk::DataStorage::Pointer m_Storage;
    std::string m_Dir;
  };

  std::array<int, 4> ColorAt(mitk::FiberBundle* b, vtkIdType id)
  {
    unsigned char c[4];
    b->GetFiberColors()->GetTypedTuple(id, c);
    return {c[0], c[1], c[2], c[3]};
  }

  // Header bytes 36 and 238 hold n_scalars and n_properties as 16-bit ints, read in the machine's
  // byte order.
  std::array<std::int16_t, 2> Counts(const std::string& bytes)
  {
    std::int16_t scalars, properties;
    std::memcpy(&scalars, bytes.data() + 36, 2);
    std::memcpy(&properties, bytes.data() + 238, 2);
    return {scalars, properties};
  }
} // namespace

// Files written by nibabel

struct NibabelCase
{
  const char* file;
  const char* reference;
};

class TrackVisNibabel : public TrackVisTest, public ::testing::WithParamInterface<NibabelCase>
{
};

TEST_P(TrackVisNibabel, WorldPointsMatchNibabel)
{
  const std::string dir = NibabelFixtures();
  mitk::FilteredFiberBundle::Pointer bundle;
  const std::int64_t points = ReadFile(dir + "/" + GetParam().file, bundle);
  const Reference ref = ReadReference(dir + "/" + GetParam().reference);
  // The reader's result must equal the total number of points over all reference fibers.
  size_t expected = 0;
  for (const auto& f : ref.fibers)
    expected += f.size();
  EXPECT_EQ(points, static_cast<std::int64_t>(expected));
  ExpectSameWorldFibers(Read(bundle->GetFiberPolyData()), ref.fibers);
  ASSERT_NE(bundle->GetReferenceGeometry(), nullptr);
  // After a TrackVis read the reference geometry carries metadata under the key "a0".
  EXPECT_TRUE(bundle->GetReferenceGeometry()->GetMetaDataDictionary().HasKey("a0"));
}

// Several files share one reference, so files that differ in voxel order, byte order or header
// fields must give the same world points.
INSTANTIATE_TEST_SUITE_P(Files, TrackVisNibabel,
                         ::testing::Values(NibabelCase{"ras.trk", "ras.trk.ref"}, NibabelCase{"lps.trk", "ras.trk.ref"},
                                           NibabelCase{"lps.trk", "lps.trk.ref"}, NibabelCase{"asr.trk", "asr.trk.ref"},
                                           NibabelCase{"scalars.trk", "scalars.trk.ref"},
                                           NibabelCase{"big_endian.trk", "scalars.trk.ref"},
                                           NibabelCase{"wrong_count.trk", "ras.trk.ref"}));

TEST_F(TrackVisTest, ScalarsAndPropertiesFromNibabel)
{
  const std::string dir = NibabelFixtures();
  const Reference ref = ReadReference(dir + "/scalars.trk.ref");
  for (const char* file : {"scalars.trk", "big_endian.trk"})
  {
    mitk::FilteredFiberBundle::Pointer bundle;
    ASSERT_GT(ReadFile(dir + "/" + file, bundle), 0) << file;
    // Scalars in the file switch the bundle to custom colouring.
    EXPECT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
    vtkIdType id = 0;
    // The reference holds three scalars per point in one flat list per fiber; id counts points
    // across all fibers in order.
    const auto& colors = ref.scalars.at("colors");
    // Each expected colour byte is the low 8 bits of the truncated scalar, with alpha always 255.
    for (const auto& fiber : colors)
      for (size_t j = 0; j < fiber.size(); j += 3, ++id)
        EXPECT_EQ(ColorAt(bundle, id), (std::array<int, 4>{int(fiber[j]) & 0xFF, int(fiber[j + 1]) & 0xFF,
                                                            int(fiber[j + 2]) & 0xFF, 255}));
    vtkCellData* cd = bundle->GetFiberPolyData()->GetCellData();
    // Per-fiber properties become float cell arrays named after the header's property names; "rgb"
    // holds three values per fiber.
    auto* fa = vtkFloatArray::SafeDownCast(cd->GetArray("fa"));
    auto* rgb = vtkFloatArray::SafeDownCast(cd->GetArray("rgb"));
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->GetNumberOfComponents(), 3);
    for (size_t i = 0; i < ref.properties.at("fa").size(); ++i)
    {
      EXPECT_FLOAT_EQ(fa->GetValue(static_cast<vtkIdType>(i)), static_cast<float>(ref.properties.at("fa")[i][0]));
      for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(rgb->GetTypedComponent(static_cast<vtkIdType>(i), k),
                        static_cast<float>(ref.properties.at("rgb")[i][static_cast<size_t>(k)]));
    }
  }
}

TEST_F(TrackVisTest, EmptyFileReadsNothing)
{
  mitk::FilteredFiberBundle::Pointer bundle;
  // An empty file reads as zero points and no fibers, not as an error.
  EXPECT_EQ(ReadFile(NibabelFixtures() + "/empty.trk", bundle), 0);
  EXPECT_EQ(bundle->GetNumFibers(), 0u);
}

TEST_F(TrackVisTest, NoStorageRefusesToRead)
{
  // Cleared after SetUp published one, so Read must fail with -1, log the message below and leave
  // the two-point bundle untouched.
  DataStorageSingleton::dataStorage = nullptr;
  mitk::ScopedLogCapture capture;
  auto bundle = mitk::FilteredFiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 2)}));
  TrackVisFiberReader reader;
  reader.Open(NibabelFixtures() + "/ras.trk");
  EXPECT_EQ(reader.Read(bundle), -1);
  EXPECT_TRUE(capture.Contains("mitkFiberBundleXReader must know the current DataStorage"));
  EXPECT_EQ(bundle->GetNumFibers(), 1u);
  EXPECT_EQ(bundle->GetReferenceGeometry(), nullptr);
}

// Malformed input: a clear code, the bundle left as it was, no crash.

struct MalformedCase
{
  const char* name;
  // Takes the bytes of the valid file and returns the bytes to write.
  std::function<std::string(std::string)> mutate; // of a file with two fibers of 3 points, 1 property
  // The expected Read result: 6, the point count, while the file is still readable, otherwise -2,
  // -3 or -4.
  std::int64_t code;
};

class TrackVisMalformed : public TrackVisTest, public ::testing::WithParamInterface<MalformedCase>
{
};

namespace
{
  // Declares one property named "w", so each record carries one float after its points.
  TrackVisHeader WithProperty(TrackVisHeader h)
  {
    h.n_properties = 1;
    std::strcpy(h.property_name[0], "w");
    return h;
  }
  template <typename T>
  std::string Put(std::string bytes, size_t offset, T value)
  {
    // An offset past the end leaves the bytes as they are, so a mutation of a cut file never grows
    // it.
    if (offset + sizeof(T) <= bytes.size())
      bytes.replace(offset, sizeof(T), reinterpret_cast<const char*>(&value), sizeof(T));
    return bytes;
  }
  constexpr size_t FirstRecord = 1000;
  // One record of the valid file: the 4-byte point count, 3 points of three floats and one
  // property float, 44 bytes in all.
  constexpr size_t RecordBytes = 4 + 3 * 12 + 4;
} // namespace

TEST_P(TrackVisMalformed, GivesCodeAndKeepsBundle)
{
  // Two fibers of 3 points with properties 0.5 and 0.7.
  const std::string good = Bytes(WithProperty(Header()), {{3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0.5f}, {3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 0.7f}});
  const std::string path = Path(std::string(GetParam().name) + ".trk");
  WriteBytes(path, GetParam().mutate(good));
  // A four-point bundle that a failed read must leave as it is.
  auto bundle = mitk::FilteredFiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 4)}));
  TrackVisFiberReader reader;
  reader.Open(path);
  mitk::ScopedLogCapture capture;
  // Resets the progress bar so the last check sees only the steps this read added; every read,
  // failed or not, must finish all of them.
  mitk::ProgressBar::GetInstance()->Reset();
  EXPECT_EQ(reader.Read(bundle), GetParam().code);
  // Only a failure promises the old bundle; a successful read replaces its fibers.
  if (GetParam().code < 0)
  {
    EXPECT_EQ(bundle->GetNumFibers(), 1u);
    EXPECT_EQ(bundle->GetNumberOfPoints(), 4u);
  }
  EXPECT_EQ(mitk::ProgressBar::GetInstance()->GetStepsToDo(), 0u) << "progress steps left pending";
}

INSTANTIATE_TEST_SUITE_P(
  Cases, TrackVisMalformed,
  ::testing::Values(
    MalformedCase{"valid", [](std::string b) { return b; }, 6},
    MalformedCase{"id", [](std::string b) { b[4] = 'X'; return b; }, -2},
    MalformedCase{"id_unterminated", [](std::string b) { b[5] = 'S'; return b; }, -2},
    MalformedCase{"dim", [](std::string b) { return Put<std::int16_t>(b, 8, -1); }, -2},
    MalformedCase{"voxel_size", [](std::string b) { return Put<float>(b, 20, -0.5f); }, -2},
    MalformedCase{"n_scalars", [](std::string b) { return Put<std::int16_t>(b, 36, 11); }, -2},
    MalformedCase{"n_scalars_negative", [](std::string b) { return Put<std::int16_t>(b, 36, -1); }, -2},
    MalformedCase{"n_properties", [](std::string b) { return Put<std::int16_t>(b, 238, -1); }, -2},
    MalformedCase{"n_properties_11", [](std::string b) { return Put<std::int16_t>(b, 238, 11); }, -2},
    MalformedCase{"truncated_header", [](std::string b) { return b.substr(0, 500); }, -2},
    MalformedCase{"version_and_size", [](std::string b) { return Put<std::int32_t>(Put<std::int32_t>(b, 992, 1), 996, 12345); }, 6},
    MalformedCase{"zero_points", [](std::string b) { return Put<std::int32_t>(b, FirstRecord + RecordBytes, 0); }, -3},
    MalformedCase{"negative_points", [](std::string b) { return Put<std::int32_t>(b, FirstRecord, -7); }, -3},
    MalformedCase{"huge_points", [](std::string b) { return Put<std::int32_t>(b, FirstRecord, 1 << 30); }, -3},
    MalformedCase{"cut_in_points", [](std::string b) { return b.substr(0, FirstRecord + RecordBytes + 20); }, -3},
    MalformedCase{"cut_in_properties", [](std::string b) { return b.substr(0, FirstRecord + 2 * RecordBytes - 2); }, -4},
    MalformedCase{"lying_n_properties", [](std::string b) { return Put<std::int16_t>(b, 238, 9); }, -3},
    MalformedCase{"lying_n_properties_at_end", [](std::string b) { return Put<std::int16_t>(b.substr(0, FirstRecord + RecordBytes), 238, 2); }, -4},
    MalformedCase{"lying_n_scalars", [](std::string b) { return Put<std::int16_t>(b, 36, 2); }, -3},
    MalformedCase{"trailing_bytes", [](std::string b) { return b + "xy"; }, 6},
    // A header that announces 20000 fibers shows progress; a file cut short does not finish it.
    MalformedCase{"count_too_high", [](std::string b) { return Put<std::int32_t>(b, 988, 20000); }, 6},
    MalformedCase{"count_too_high_cut_in_points",
                  [](std::string b) { return Put<std::int32_t>(b.substr(0, FirstRecord + RecordBytes + 20), 988, 20000); }, -3},
    MalformedCase{"nan_coordinate", [](std::string b) { return Put<float>(b, FirstRecord + 4, std::numeric_limits<float>::quiet_NaN()); }, 6},
    // A voxel size that cannot convert voxel millimetres is a broken header.
    MalformedCase{"nan_voxel_size", [](std::string b) { return Put<float>(b, 12, std::numeric_limits<float>::quiet_NaN()); }, -2},
    MalformedCase{"zero_voxel_size", [](std::string b) { return Put<float>(b, 16, 0.0f); }, -2},
    MalformedCase{"infinite_voxel_size", [](std::string b) { return Put<float>(b, 20, std::numeric_limits<float>::infinity()); }, -2}),
  [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST_F(TrackVisTest, UnopenableFileIsACorruptedHeader)
{
  auto bundle = mitk::FilteredFiberBundle::New();
  TrackVisFiberReader reader;
  // Open reports the missing file, and Read then gives the header code.
  EXPECT_FALSE(reader.Open(Path("does-not-exist.trk")));
  EXPECT_EQ(reader.Read(bundle), -2);
}

TEST_F(TrackVisTest, ScalarsBecomeColorBytes)
{
  TrackVisHeader h = Header();
  h.n_scalars = 3;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One record of 2 points with three scalars each: 10.7, 256, 255 for the first point and -1,
  // NaN, 1e30 for the second.
  WriteBytes(Path("scalars.trk"), Bytes(h, {{2, 1, 1, 1, 10.7f, 256, 255, 2, 2, 2, -1, nan, 1e30f}}));
  mitk::FilteredFiberBundle::Pointer bundle;
  ASSERT_EQ(ReadFile(Path("scalars.trk"), bundle), 2);
  EXPECT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
  // 10.7 truncates to 10, 256 gives 0 and 255 stays; -1 gives 255, while NaN and 1e30 give 0.
  EXPECT_EQ(ColorAt(bundle, 0), (std::array<int, 4>{10, 0, 255, 255}));
  EXPECT_EQ(ColorAt(bundle, 1), (std::array<int, 4>{255, 0, 0, 255}));

  // One or two scalars: the missing channels are 0, and the records are read in step.
  h.n_scalars = 1;
  // Two records, of 2 points and 1 point, with one scalar per point: 40, 50, then 60; the missing
  // channels read as 0.
  WriteBytes(Path("one.trk"), Bytes(h, {{2, 1, 1, 1, 40, 2, 2, 2, 50}, {1, 3, 3, 3, 60}}));
  ASSERT_EQ(ReadFile(Path("one.trk"), bundle), 3);
  EXPECT_EQ(ColorAt(bundle, 1), (std::array<int, 4>{50, 0, 0, 255}));
  EXPECT_EQ(ColorAt(bundle, 2), (std::array<int, 4>{60, 0, 0, 255}));
  // The third point's file z of 3 becomes 2.5: with voxel size 1 the file coordinate moves back
  // half a voxel, and the affine's z row is the identity.
  EXPECT_EQ(Read(bundle->GetFiberPolyData())[1][0][2], 3 - 0.5);
}

struct GeometryCase
{
  const char* name;
  // The voxel-to-RAS affine written into the header; the cases below use an all-zero one for a
  // file with no recorded affine.
  float affine[4][4];
  float voxelSize;
  const char* voxelOrder;
  // file is the point in file millimetres, world the point the reader must produce.
  Point file;
  Point world;
};

class TrackVisGeometry : public TrackVisTest, public ::testing::WithParamInterface<GeometryCase>
{
};

TEST_P(TrackVisGeometry, FilePointToWorld)
{
  TrackVisHeader h = Header();
  // Every other header field keeps its Header() value, including the 10-voxel grid.
  std::memcpy(h.vox_to_ras, GetParam().affine, sizeof(h.vox_to_ras));
  for (float& v : h.voxel_size)
    v = GetParam().voxelSize;
  std::memset(h.voxel_order, 0, 4);
  // Copies at most 4 bytes of the order string over the zeroed field, so "" leaves the order
  // blank.
  std::memcpy(h.voxel_order, GetParam().voxelOrder, std::min<size_t>(4, std::strlen(GetParam().voxelOrder)));
  const Point f = GetParam().file;
  // A single fiber of a single point.
  WriteBytes(Path("geometry.trk"), Bytes(h, {{1, float(f[0]), float(f[1]), float(f[2])}}));
  mitk::FilteredFiberBundle::Pointer bundle;
  ASSERT_EQ(ReadFile(Path("geometry.trk"), bundle), 1);
  const Point p = Read(bundle->GetFiberPolyData())[0][0];
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(p[k], GetParam().world[k], 1e-5) << k;
}

INSTANTIATE_TEST_SUITE_P(
  Cases, TrackVisGeometry,
  ::testing::Values(
    GeometryCase{"lps_centre", {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 2, "LPS", {1, 1, 1}, {0, 0, 0}},
    GeometryCase{"lps_next", {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 2, "LPS", {3, 1, 1}, {1, 0, 0}},
    GeometryCase{"unrecorded", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 2, "", {3, 1, 1}, {3, 1, 1}},
    GeometryCase{"singular", {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 2, "RAS", {3, 1, 1}, {3, 1, 1}},
    GeometryCase{"not_finite", {{1, 0, 0, 0}, {0, std::numeric_limits<float>::infinity(), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 2, "RAS", {3, 1, 1}, {3, 1, 1}},
    GeometryCase{"permuted", {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1, "ARS", {2.5, 3.5, 4.5}, {-3, -2, 4}},
    // voxel order LPS under an RAS affine: x and y run the other way through the 10-voxel grid
    GeometryCase{"lps_under_ras", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1, "LPS", {2.5, 3.5, 4.5}, {-7, -6, 4}},
    GeometryCase{"blank_order_is_lps", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1, "", {2.5, 3.5, 4.5}, {-7, -6, 4}}),
  [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

// Writing

TEST_F(TrackVisTest, RoundTripWithOwnGeometryAndNibabelReadsIt)
{
  // Each fixture is read, written back with the geometry it came with, compared field by field,
  // read again and dumped by nibabel.
  const std::string dir = NibabelFixtures();
  for (const char* file : {"scalars.trk", "lps.trk"})
  {
    mitk::FilteredFiberBundle::Pointer bundle;
    ASSERT_GT(ReadFile(dir + "/" + file, bundle), 0);
    const std::string out = Path(std::string("again_") + file);
    TrackVisFiberReader writer;
    ASSERT_TRUE(writer.Create(out, bundle));
    EXPECT_TRUE(writer.WriteHdr());
    EXPECT_EQ(writer.Append(bundle), 0);

    const std::string in = TestFibers::Bytes(dir + "/" + file);
    const std::string written = TestFibers::Bytes(out);
    // Bytes 6 to 37 hold dim, voxel size and origin.
    EXPECT_EQ(written.substr(6, 32), in.substr(6, 32)) << "dim, voxel size, origin";
    EXPECT_EQ(written.substr(440, 64), in.substr(440, 64)) << "vox_to_ras";
    // The written voxel order is RAS for both fixtures, lps.trk included.
    EXPECT_EQ(written.substr(948, 4), std::string("RAS\0", 4)) << "the order of the affine";
    // Only the property count is compared between the files.
    EXPECT_EQ(Counts(written)[1], Counts(in)[1]);

    mitk::FilteredFiberBundle::Pointer again;
    ASSERT_GT(ReadFile(out, again), 0);
    // Points must agree within 1e-4 after the trip through file millimetres and back.
    EXPECT_TRUE(again->Equals(bundle, 1e-4));
    // nibabel's dump of the written file is read from out + ".ref".
    ASSERT_TRUE(RunNibabel("--dump " + Quoted(out)));
    ExpectSameWorldFibers(Read(bundle->GetFiberPolyData()), ReadReference(out + ".ref").fibers);
  }
}

TEST_F(TrackVisTest, ScalarCountFollowsColorCoding)
{
  mitk::FilteredFiberBundle::Pointer bundle;
  ASSERT_GT(ReadFile(NibabelFixtures() + "/ras.trk", bundle), 0);
  // Orientation colouring is not written as scalars.
  bundle->ColorFibersByOrientation();
  TrackVisFiberReader plain;
  ASSERT_TRUE(plain.Create(Path("plain.trk"), bundle));
  plain.WriteHdr();
  plain.Append(bundle);
  const std::string p = TestFibers::Bytes(Path("plain.trk"));
  EXPECT_EQ(Counts(p)[0], 0);
  // 1000 header bytes, one 4-byte count for each of the fixture's seven fibers and 12 bytes per
  // point: no scalars or properties in any record.
  EXPECT_EQ(p.size(), 1000 + 7 * 4 + bundle->GetNumberOfPoints() * 12);

  // A single custom colour makes the writer store three scalars per point.
  bundle->SetFiberColors(10, 20, 30, 255);
  TrackVisFiberReader colored;
  ASSERT_TRUE(colored.Create(Path("colored.trk"), bundle));
  colored.WriteHdr();
  colored.Append(bundle);
  const std::string c = TestFibers::Bytes(Path("colored.trk"));
  EXPECT_EQ(Counts(c)[0], 3);
  // Scalar names sit in 20-byte slots starting at byte 38.
  EXPECT_STREQ(c.data() + 38, "color_x");
  EXPECT_STREQ(c.data() + 58, "color_y");
  EXPECT_STREQ(c.data() + 78, "color_z");
  mitk::FilteredFiberBundle::Pointer again;
  ASSERT_GT(ReadFile(Path("colored.trk"), again), 0);
  EXPECT_EQ(ColorAt(again, 5), (std::array<int, 4>{10, 20, 30, 255}));
}

namespace
{
  // An image node flagged "Anat", 20 by 30 by 40 voxels with the given isotropic spacing and
  // origin (-10, 5, 2), for the writer to find in the storage.
  mitk::DataNode::Pointer AnatomyNode(double spacing)
  {
    auto image = mitk::Image::New();
    const unsigned int dims[3] = {20, 30, 40};
    image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
    mitk::Vector3D s;
    s.Fill(spacing);
    image->GetGeometry()->SetSpacing(s);
    mitk::Point3D origin;
    origin[0] = -10;
    origin[1] = 5;
    origin[2] = 2;
    image->GetGeometry()->SetOrigin(origin);
    auto node = mitk::DataNode::New();
    node->SetData(image);
    node->SetBoolProperty("Anat", true);
    return node;
  }
} // namespace

TEST_F(TrackVisTest, HeaderSourcesInOrder)
{
  // From an MRtrix-like bundle (no TrackVis geometry): no source at all, and no file.
  auto bundle = mitk::FilteredFiberBundle::New(Make({Line({1, 2, 3}, {1, 0.5, 0}, 4)}));
  {
    TrackVisFiberReader writer;
    // Create fails without creating the file.
    EXPECT_FALSE(writer.Create(Path("none.trk"), bundle));
    EXPECT_FALSE(std::filesystem::exists(Path("none.trk")));
  }

  // A loaded TrackVis bundle lends its header, found by a lower-case "trk" path.
  mitk::FilteredFiberBundle::Pointer loaded;
  ASSERT_GT(ReadFile(NibabelFixtures() + "/ras.trk", loaded), 0);
  auto trkNode = mitk::DataNode::New();
  trkNode->SetData(loaded);
  // A stored path ending in upper-case ".TRK" does not count as a TrackVis source.
  trkNode->SetStringProperty("full_path", "/data/BUNDLE.TRK");
  m_Storage->Add(trkNode);
  {
    TrackVisFiberReader writer;
    EXPECT_FALSE(writer.Create(Path("upper.trk"), bundle));
  }
  trkNode->SetStringProperty("full_path", "/data/bundle.trk");
  {
    TrackVisFiberReader writer;
    // With a lower-case ".trk" path the loaded bundle's header is used, and its affine is copied
    // byte for byte.
    ASSERT_TRUE(writer.Create(Path("from_trk.trk"), bundle));
    writer.WriteHdr();
    EXPECT_EQ(writer.Append(bundle), 0);
    const std::string written = TestFibers::Bytes(Path("from_trk.trk"));
    EXPECT_EQ(written.substr(440, 64), TestFibers::Bytes(NibabelFixtures() + "/ras.trk").substr(440, 64));
    mitk::FilteredFiberBundle::Pointer again;
    ASSERT_GT(ReadFile(Path("from_trk.trk"), again), 0);
    EXPECT_TRUE(again->Equals(bundle, 1e-4));
  }

  // The reference anatomy comes before another loaded bundle.
  auto anat = AnatomyNode(2.0);
  // The storage now holds both the anatomy and the loaded bundle, and the anatomy wins.
  m_Storage->Add(anat);
  {
    TrackVisFiberReader writer;
    ASSERT_TRUE(writer.Create(Path("from_anat.trk"), bundle));
    writer.WriteHdr();
    EXPECT_EQ(writer.Append(bundle), 0);
    const std::string written = TestFibers::Bytes(Path("from_anat.trk"));
    float affine[4][4];
    std::memcpy(affine, written.data() + 440, 64);
    // Spacing 2 with the x and y flips of LPS gives -2 on those diagonal entries; the x origin -10
    // becomes 10, and the z origin 2 stays 2.
    EXPECT_FLOAT_EQ(affine[0][0], -2.f);
    EXPECT_FLOAT_EQ(affine[0][3], 10.f);
    EXPECT_FLOAT_EQ(affine[1][1], -2.f);
    EXPECT_FLOAT_EQ(affine[2][3], 2.f);
    EXPECT_EQ(written.substr(948, 4), std::string("LPS\0", 4));
    std::int16_t dims[3];
    std::memcpy(dims, written.data() + 6, 6);
    // The grid size comes from the image: 20 in x and 40 in z.
    EXPECT_EQ(dims[0], 20);
    EXPECT_EQ(dims[2], 40);
    mitk::FilteredFiberBundle::Pointer again;
    ASSERT_GT(ReadFile(Path("from_anat.trk"), again), 0);
    EXPECT_TRUE(again->Equals(bundle, 1e-4));
    ASSERT_TRUE(RunNibabel("--dump " + Quoted(Path("from_anat.trk"))));
    ExpectSameWorldFibers(Read(bundle->GetFiberPolyData()), ReadReference(Path("from_anat.trk") + ".ref").fibers);
  }

  // A bundle with its own TrackVis geometry keeps it even with an anatomy loaded.
  {
    TrackVisFiberReader writer;
    // loaded's own header wins over the anatomy now in the storage.
    ASSERT_TRUE(writer.Create(Path("own.trk"), loaded));
    writer.WriteHdr();
    writer.Append(loaded);
    EXPECT_EQ(TestFibers::Bytes(Path("own.trk")).substr(440, 64),
              TestFibers::Bytes(NibabelFixtures() + "/ras.trk").substr(440, 64));
  }
}

TEST_F(TrackVisTest, WriteFailuresAreReported)
{
  mitk::FilteredFiberBundle::Pointer bundle;
  ASSERT_GT(ReadFile(NibabelFixtures() + "/ras.trk", bundle), 0);
  {
    TrackVisFiberReader writer;
    // Create fails when the directory does not exist.
    EXPECT_FALSE(writer.Create(Path("missing/dir/x.trk"), bundle));
  }
  // Where the platform has /dev/full it opens, but every write to it fails.
  if (std::filesystem::exists("/dev/full"))
  {
    TrackVisFiberReader writer;
    mitk::ScopedLogCapture capture;
    if (writer.Create("/dev/full", bundle))
    {
      const bool header = writer.WriteHdr();
      const int fibers = writer.Append(bundle);
      // At least one of the two steps must report the failure, and the error must be logged.
      EXPECT_FALSE(header && fibers == 0);
      EXPECT_TRUE(capture.Contains("[ERROR] Problems saving the fiber!"));
    }
  }
}

TEST_F(TrackVisTest, LargeFileAcrossReadPieces)
{
  // More than one read piece of the file, and one fiber larger than a whole piece.
  std::vector<Fiber> fibers;
  // 40000 fibers of 30 to 40 points, then a fiber of 1.5 million points and a 3-point fiber after
  // it.
  for (int i = 0; i < 40000; ++i)
    fibers.push_back(Line({double(i % 100), 1, 2}, {0.25, 0.5, 0.125}, 30 + i % 11));
  fibers.push_back(Line({0, 0, 0}, {0.001, 0.002, 0.003}, 1500000));
  fibers.push_back(Line({5, 5, 5}, {1, 0, 0}, 3));
  auto bundle = mitk::FilteredFiberBundle::New(Make(fibers));
  // A 100-voxel cube flagged as anatomy gives the writer a header source for a bundle with no
  // TrackVis geometry.
  auto image = mitk::Image::New();
  const unsigned int dims[3] = {100, 100, 100};
  image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
  auto anat = mitk::DataNode::New();
  anat->SetData(image);
  anat->SetBoolProperty("Anat", true);
  m_Storage->Add(anat);
  // Custom colours, so every point carries three scalars in the file.
  bundle->SetFiberColors(7, 8, 9, 255);
  TrackVisFiberReader writer;
  ASSERT_TRUE(writer.Create(Path("large.trk"), bundle));
  ASSERT_TRUE(writer.WriteHdr());
  ASSERT_EQ(writer.Append(bundle), 0);
  mitk::FilteredFiberBundle::Pointer again;
  // The read returns one count per point written.
  ASSERT_EQ(ReadFile(Path("large.trk"), again), static_cast<std::int64_t>(bundle->GetNumberOfPoints()));
  EXPECT_TRUE(again->Equals(bundle, 1e-3));
  EXPECT_EQ(ColorAt(again, static_cast<vtkIdType>(bundle->GetNumberOfPoints()) - 1), (std::array<int, 4>{7, 8, 9, 255}));
  // The connectivity stays in 32-bit storage after the read.
  EXPECT_FALSE(again->GetFiberPolyData()->GetLines()->IsStorage64Bit());

  // Chunks converted on the work team and on the reading thread alone give the same arrays.
  OnTeamThenAlone([&](int read) {
    mitk::FilteredFiberBundle::Pointer fresh;
    ASSERT_EQ(ReadFile(Path("large.trk"), fresh), static_cast<std::int64_t>(bundle->GetNumberOfPoints())) << read;
    ExpectSameFiberArrays(fresh->GetFiberPolyData(), again->GetFiberPolyData());
    ExpectSameBytes(fresh->GetFiberColors(), again->GetFiberColors(), "colours");
    ExpectMeasuredAsByTheStatisticsPass(fresh, false);
  });
  EXPECT_EQ(again->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
}

TEST_F(TrackVisTest, FibersWithoutColoursAreMeasuredAndColouredByOrientation)
{
  // Many groups of records, single points, a point that is not a number.
  std::vector<std::vector<float>> records;
  for (int i = 0; i < 30000; ++i)
  {
    // Every seventh record, where i % 7 == 3, is a single point; the rest have 2 to 14 points.
    const int m = i % 7 == 3 ? 1 : 2 + i % 13;
    std::vector<float> r = {float(m)};
    for (int j = 0; j < m; ++j)
    {
      r.push_back(float(i % 100) + 0.25f * float(j));
      r.push_back(1.0f - 0.5f * float(j));
      r.push_back(2.0f + 0.125f * float((i % 5) * j));
    }
    records.push_back(r);
  }
  // A last 3-point fiber whose second point has a NaN x.
  records.push_back({3, 1, 2, 3, std::numeric_limits<float>::quiet_NaN(), 0, 0, 4, 4, 4});
  TrackVisHeader h = Header();
  // The header's fiber count matches the 30001 records.
  h.n_count = static_cast<int>(records.size());
  WriteBytes(Path("plain.trk"), Bytes(h, records));

  // On the work team and on the calling thread alone.
  OnTeamThenAlone([&](int read) {
    mitk::FilteredFiberBundle::Pointer again;
    ASSERT_GT(ReadFile(Path("plain.trk"), again), 0) << read;
    ASSERT_EQ(again->GetNumFibers(), records.size());
    ExpectMeasuredAsByTheStatisticsPass(again, true);
    // Without scalars the reader colours by orientation.
    EXPECT_EQ(again->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION);
  });
}

// Properties with several values: nibabel's one-slot layout ("name\0count", the next name in the
// next slot) read and written back so that nibabel reads the same values again.
TEST_F(TrackVisTest, MultiValuedPropertiesOfNibabelFiles)
{
  // nibabel's own test data, at its installed package path.
  const std::string data = "/usr/lib/python3/dist-packages/nibabel/tests/data/";
  for (const char* file : {"complex.trk", "complex_big_endian.trk"})
  {
    const std::string in = Path(file);
    // Copied into the test folder so the dump written beside it stays out of the installed
    // package.
    std::filesystem::copy_file(data + file, in, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(RunNibabel("--dump " + Quoted(in))) << file;
    const Reference ref = ReadReference(in + ".ref");
    // Each file carries three properties.
    ASSERT_EQ(ref.properties.size(), 3u) << file;

    auto expectProperties = [&](mitk::FilteredFiberBundle* bundle, const std::string& what) {
      vtkCellData* cd = bundle->GetFiberPolyData()->GetCellData();
      // Exactly the reference properties as cell arrays, each with one tuple per fiber and as many
      // components as the property has values.
      EXPECT_EQ(cd->GetNumberOfArrays(), 3) << what;
      for (const auto& [name, perFiber] : ref.properties)
      {
        auto* a = vtkFloatArray::SafeDownCast(cd->GetArray(name.c_str()));
        ASSERT_NE(a, nullptr) << what << " " << name;
        ASSERT_EQ(a->GetNumberOfTuples(), static_cast<vtkIdType>(perFiber.size())) << what << " " << name;
        ASSERT_EQ(a->GetNumberOfComponents(), static_cast<int>(perFiber[0].size())) << what << " " << name;
        for (size_t i = 0; i < perFiber.size(); ++i)
          for (size_t k = 0; k < perFiber[i].size(); ++k)
            EXPECT_FLOAT_EQ(a->GetTypedComponent(static_cast<vtkIdType>(i), static_cast<int>(k)),
                            static_cast<float>(perFiber[i][k]))
              << what << " " << name << " fiber " << i << " value " << k;
      }
    };

    mitk::FilteredFiberBundle::Pointer bundle;
    ASSERT_GT(ReadFile(in, bundle), 0) << file;
    expectProperties(bundle, std::string("read ") + file);

    const std::string out = Path(std::string("again_") + file);
    TrackVisFiberReader writer;
    ASSERT_TRUE(writer.Create(out, bundle));
    ASSERT_TRUE(writer.WriteHdr());
    ASSERT_EQ(writer.Append(bundle), 0);
    mitk::FilteredFiberBundle::Pointer again;
    ASSERT_GT(ReadFile(out, again), 0);
    expectProperties(again, std::string("re-read ") + file);
    ASSERT_TRUE(RunNibabel("--dump " + Quoted(out)));
    const Reference theirs = ReadReference(out + ".ref");
    // nibabel must read the same properties from the written file as from its own.
    EXPECT_EQ(theirs.properties, ref.properties) << "nibabel reads what it wrote";
  }
}

// A property name that fills all 20 bytes of its slot is written whole, so that two names that
// differ only in the last byte stay two properties.
TEST_F(TrackVisTest, TwentyBytePropertyNamesRoundTrip)
{
  mitk::FilteredFiberBundle::Pointer bundle;
  ASSERT_GT(ReadFile(NibabelFixtures() + "/ras.trk", bundle), 0);
  const vtkIdType fibers = bundle->GetNumFibers();
  for (const char* name : {"abcdefghijklmnopqrs1", "abcdefghijklmnopqrs2"})
  {
    auto a = vtkSmartPointer<vtkFloatArray>::New();
    a->SetName(name);
    for (vtkIdType i = 0; i < fibers; ++i)
      a->InsertNextValue(static_cast<float>(name[19] - '0') * 100 + i);
    bundle->GetFiberPolyData()->GetCellData()->AddArray(a);
  }
  TrackVisFiberReader writer;
  ASSERT_TRUE(writer.Create(Path("long_names.trk"), bundle));
  ASSERT_TRUE(writer.WriteHdr());
  ASSERT_EQ(writer.Append(bundle), 0);

  mitk::FilteredFiberBundle::Pointer again;
  ASSERT_GT(ReadFile(Path("long_names.trk"), again), 0);
  vtkCellData* cd = again->GetFiberPolyData()->GetCellData();
  // The two 20-byte names stay two arrays; ras.trk brings no properties of its own.
  ASSERT_EQ(cd->GetNumberOfArrays(), 2);
  for (const char* name : {"abcdefghijklmnopqrs1", "abcdefghijklmnopqrs2"})
  {
    auto* a = vtkFloatArray::SafeDownCast(cd->GetArray(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_EQ(a->GetNumberOfTuples(), fibers);
    // Checks the last fiber's value, which tells the arrays apart by their hundreds digit.
    EXPECT_FLOAT_EQ(a->GetValue(fibers - 1), static_cast<float>(name[19] - '0') * 100 + (fibers - 1));
  }
}
