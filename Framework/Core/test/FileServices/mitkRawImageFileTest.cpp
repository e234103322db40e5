/*
 * Tests the raw image reader, which each test takes from a fresh registry through the raw MIME
 * type, as file-format modules do. One test writes a text header followed by 3 x 2 x 2 big-endian
 * shorts and checks that the pixels come from the file's end and are byte-swapped into place. The
 * other runs a table of option sets and file sizes through the reader: each case either yields an
 * image of the given dimension and time steps or makes Read throw an Exception.
 */
#include "mitkFileServiceTestHelpers.h"

#include "mitkException.h"
#include "mitkFileReaderRegistry.h"
#include "mitkIOConstants.h"
#include "mitkIOMimeTypes.h"
#include "mitkImage.h"

#include <cstdint>
#include <cstring>
#include <limits>

using namespace mitk;
using mitk::test::FileServiceTest;

namespace
{
  // The raw reader, found the way file-format modules find it.
  IFileReader* RawReader(FileReaderRegistry& registry)
  {
    const MimeType type = FileReaderRegistry::GetMimeTypeForFile("*.raw");
    EXPECT_EQ(type.GetName(), IOMimeTypes::RAW_MIMETYPE_NAME());
    const auto references = FileReaderRegistry::GetReferences(type);
    // With no registered reader this returns nullptr, which the callers' ASSERT_NE turns into a
    // failure.
    return references.empty() ? nullptr : registry.GetReader(references.front());
  }

  std::string BigEndian16(const std::vector<std::int16_t>& values)
  {
    std::string bytes;
    for (std::int16_t v : values)
    {
      // Going through uint16_t keeps a negative value's two's-complement bits, so -5000 becomes
      // 0xEC78 and is written as 0xEC then 0x78, high byte first.
      const auto u = static_cast<std::uint16_t>(v);
      bytes += static_cast<char>(u >> 8);
      bytes += static_cast<char>(u & 0xff);
    }
    return bytes;
  }
}

TEST_F(FileServiceTest, RawReaderTakesThePixelsFromTheEndAfterAHeader)
{
  // A text header of any length, then 3 x 2 x 2 big-endian shorts.
  std::vector<std::int16_t> values;
  for (int i = 0; i < 12; ++i)
    values.push_back(static_cast<std::int16_t>(i * 1000 - 5000));
  const std::string path = Path("scan.fdf");
  // The header's length is not given to the reader, so it can only find the 24 pixel bytes by
  // counting back from the file's end.
  test::WriteFile(path, "header line = 1;\nanother = \"text\";\n\f\n" + BigEndian16(values));

  FileReaderRegistry registry;
  IFileReader* reader = RawReader(registry);
  ASSERT_NE(reader, nullptr);
  reader->SetInput(path);
  IFileIO::Options options;
  options[IOConstants::PIXEL_TYPE()] = IOConstants::PIXEL_TYPE_SHORT();
  // The dimension and sizes are given as float, int, unsigned and double, and the reader is
  // expected to accept each.
  options[IOConstants::DIMENSION()] = 3.0f;           // a number of any type
  options[IOConstants::SIZE_X()] = 3;
  options[IOConstants::SIZE_Y()] = 2u;
  options[IOConstants::SIZE_Z()] = 2.0;
  options[IOConstants::ENDIANNESS()] = IOConstants::ENDIANNESS_BIG();
  reader->SetOptions(options);
  const auto result = reader->Read();
  ASSERT_EQ(result.size(), 1u);
  auto* image = dynamic_cast<Image*>(result[0].GetPointer());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDimension(), 3u);
  EXPECT_EQ(image->GetDimension(0), 3u);
  EXPECT_EQ(image->GetDimension(1), 2u);
  EXPECT_EQ(image->GetDimension(2), 2u);
  EXPECT_EQ(image->GetPixelType(), MakeScalarPixelType<short>());
  // The 24 bytes are 12 shorts in host order, so a match shows the reader swapped each big-endian
  // pair.
  EXPECT_EQ(std::memcmp(image->GetData(), values.data(), 24), 0);
}

TEST_F(FileServiceTest, RawReaderLayouts)
{
  struct Case
  {
    const char* name;
    IFileIO::Options options;
    std::size_t fileBytes;
    bool ok;
    unsigned int dimension;
    unsigned int timeSteps;
  };
  auto options = [](us::Any pixel, us::Any dimension, us::Any x, us::Any y, us::Any z, us::Any t) {
    IFileIO::Options o;
    o[IOConstants::PIXEL_TYPE()] = pixel;
    o[IOConstants::DIMENSION()] = dimension;
    o[IOConstants::SIZE_X()] = x;
    o[IOConstants::SIZE_Y()] = y;
    o[IOConstants::SIZE_Z()] = z;
    o[IOConstants::SIZE_T()] = t;
    return o;
  };
  const std::string f = IOConstants::PIXEL_TYPE_FLOAT();
  // Sizes are counted in 4-byte floats: "4-D float size t" needs 2 x 2 x 2 x 3 x 4 = 96 bytes and
  // tolerates 10 more, "too short" needs 4 x 4 x 4 x 4 = 256 bytes but gets 255, and "2-D ignores
  // z" needs only 4 x 4 x 4 = 64 bytes.
  const Case cases[] = {
    {"2-D ignores z", options(f, std::uint32_t(2), 4, 4, 99, 1), 64, true, 2, 1},
    {"4-D float size t", options(f, 4, 2, 2, 2, 3.0f), 96 + 10, true, 4, 3},
    {"dimension as text", options(f, std::string("3"), 2, 2, 2, 1), 32, true, 3, 1},
    {"too short", options(f, 3, 4, 4, 4, 1), 255, false, 0, 0},
    {"dimension 5", options(f, 5, 1, 1, 1, 1), 8, false, 0, 0},
    {"fractional dimension", options(f, 2.5, 1, 1, 1, 1), 8, false, 0, 0},
    {"size 0", options(f, 3, 0, 1, 1, 1), 8, false, 0, 0},
    {"negative size", options(f, 3, -4, 1, 1, 1), 8, false, 0, 0},
    {"unknown pixel", options(std::string("quaternion"), 3, 1, 1, 1, 1), 8, false, 0, 0},
    // Numbers beyond int's range are refused before any conversion.
    {"dimension 3e38", options(f, 3e38f, 1, 1, 1, 1), 8, false, 0, 0},
    {"dimension 4294967295", options(f, std::uint32_t(4294967295u), 1, 1, 1, 1), 8, false, 0, 0},
    {"dimension -inf", options(f, -std::numeric_limits<double>::infinity(), 1, 1, 1, 1), 8, false, 0, 0},
    // One geometry per time step: at most 100,000 of them, whatever the file holds.
    {"100001 time steps", options(f, 4, 1, 1, 1, 100001), 400004, false, 0, 0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Path("layout.raw");
    // Only the file's size matters here, so it is filled with zero bytes.
    test::WriteFile(path, std::string(c.fileBytes, '\0'));
    FileReaderRegistry registry;
    IFileReader* reader = RawReader(registry);
    ASSERT_NE(reader, nullptr);
    reader->SetInput(path);
    reader->SetOptions(c.options);
    if (!c.ok)
    {
      EXPECT_THROW(reader->Read(), Exception);
      continue;
    }
    const auto result = reader->Read();
    // at(0) throws on an empty result instead of reading past it.
    auto* image = dynamic_cast<Image*>(result.at(0).GetPointer());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDimension(), c.dimension);
    EXPECT_EQ(image->GetTimeSteps(), c.timeSteps);
  }
}
