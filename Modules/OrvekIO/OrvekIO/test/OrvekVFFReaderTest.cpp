/*
 * Builds small VFF files in memory (an "ncaa" line, "key=value;" header lines, a form-feed line,
 * then raw pixels), writes them with the fixture's Path and WriteFile, and loads them through
 * mitk::IOUtil::Load. Accepted headers are checked for pixel type, dimensions, spacing, axis signs
 * and origin. Headers that cannot describe an image must log exactly one error and return no data.
 * Pixel counts and ranks that pass the header but fail later must throw mitk::Exception. Format
 * oddities must only warn.
 */
#include "OrvekIOTestSupport.h"

#include <mitkImage.h>

using namespace OrvekIOTest;

namespace
{
  std::string VffFile(const std::string& header, const std::string& pixels)
  {
    // The header ends at the form feed and its line feed; the pixel bytes follow with no padding.
    return "ncaa\n" + header + "\f\n" + pixels;
  }

  // Big-endian 16-bit pixels value(i) = i % 1000 - 500.
  std::string ShortPixels(std::size_t count)
  {
    std::string bytes;
    bytes.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i)
    {
      // Shifting by 500 gives negative values: i = 3 gives -497 and i = 999 gives 499. Going
      // through short to unsigned short keeps the 16-bit two's-complement pattern, so -500 becomes
      // 0xFE0C before it is split into bytes.
      const auto value = static_cast<unsigned short>(static_cast<short>(static_cast<long>(i % 1000) - 500));
      // High byte first, which makes the data big-endian.
      bytes.push_back(static_cast<char>(value >> 8));
      bytes.push_back(static_cast<char>(value & 0xff));
    }
    return bytes;
  }

  // 256 x 256 x 100 slices of 16-bit pixels with spacing 0.02 and element size 0.5; the first test
  // expects 0.02 x 0.5 = 0.01 per axis.
  const std::string Example3D = "rank=3;\ntype=raster;\nformat=slice;\nbits=16;\nbands=1;\nsize=256 256 100;\n"
                                "spacing=0.02 0.02 0.02;\nelementsize=0.5;\n";
}

class OrvekVFFReader : public ModuleTest
{
protected:
  // Returns every data object the loader produced, so the failure tests can check for an empty
  // result.
  std::vector<mitk::BaseData::Pointer> LoadAll(const std::string& header, const std::string& pixels)
  {
    const std::string path = Path("image.vff");
    WriteFile(path, VffFile(header, pixels));
    return mitk::IOUtil::Load(path);
  }

  mitk::Image::Pointer Load(const std::string& header, const std::string& pixels)
  {
    const auto data = LoadAll(header, pixels);
    // nullptr when the load gave zero or several objects, or when the single object is not an
    // image; callers check it with ASSERT_NE before using it.
    return data.size() == 1 ? dynamic_cast<mitk::Image*>(data[0].GetPointer()) : nullptr;
  }
};

TEST_F(OrvekVFFReader, The3DExampleGivesABigEndianShortImageWithFlippedAxes)
{
  // Captures the log so the test can require that the load raised no warning and no error.
  mitk::ScopedLogCapture log;
  // Exactly 256 * 256 * 100 two-byte pixels, so the data neither falls short nor runs over.
  auto image = Load(Example3D, ShortPixels(256 * 256 * 100));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDimension(), 3u);
  EXPECT_EQ(image->GetDimension(0), 256u);
  EXPECT_EQ(image->GetDimension(1), 256u);
  EXPECT_EQ(image->GetDimension(2), 100u);
  EXPECT_EQ(image->GetPixelType(), mitk::MakeScalarPixelType<short>());
  // Pixels 3 and 999 decode to -497 and 499 only if the bytes are read big-endian as signed short.
  EXPECT_EQ(static_cast<short*>(image->GetData())[3], -497);
  EXPECT_EQ(static_cast<short*>(image->GetData())[999], 499);
  const mitk::Matrix3D matrix = image->GetGeometry(0)->GetMatrix();
  // Spacing 0.02 times element size 0.5 gives 0.01; x and y come out negated and z positive.
  const double expected[3] = {-0.01, -0.01, 0.01};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(matrix[r][c], r == c ? expected[r] : 0, 1e-9) << r << ", " << c;
  // The origin stays at zero.
  EXPECT_EQ(image->GetGeometry(0)->GetOrigin(), mitk::test::P(0, 0, 0));
  EXPECT_TRUE(log.Lines(mitk::LogLevel::Warn).empty());
  EXPECT_TRUE(log.Lines(mitk::LogLevel::Error).empty());
}

TEST_F(OrvekVFFReader, The2DExampleKeepsXAndTakesTheElementSizeAsDepth)
{
  // With rank 2 there are only two sizes, so the image gets a single slice.
  auto image = Load("rank=2;\ntype=raster;\nformat=slice;\nbits=16;\nbands=1;\nsize=256 256;\n"
                    "spacing=0.02 0.02;\nelementsize=0.5;\n",
                    ShortPixels(256 * 256));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDimension(0), 256u);
  EXPECT_EQ(image->GetDimension(1), 256u);
  EXPECT_EQ(image->GetDimension(2), 1u);
  const mitk::Matrix3D matrix = image->GetGeometry(0)->GetMatrix();
  // In 2-D, x keeps its sign and only y is negated; the element size 0.5 alone becomes the depth.
  EXPECT_NEAR(matrix[0][0], 0.01, 1e-9);
  EXPECT_NEAR(matrix[1][1], -0.01, 1e-9);
  EXPECT_NEAR(matrix[2][2], 0.5, 1e-9);
  // The spacing is the unsigned size of each matrix diagonal entry.
  const auto spacing = image->GetGeometry(0)->GetSpacing();
  EXPECT_NEAR(spacing[0], 0.01, 1e-9);
  EXPECT_NEAR(spacing[1], 0.01, 1e-9);
  EXPECT_NEAR(spacing[2], 0.5, 1e-9);
}

TEST_F(OrvekVFFReader, HeaderLinesSetTypeSizeAndSpacingAsWritten)
{
  // Each row gives a header and the pixel type, dimensions and spacing it must produce. A header
  // with an element size scales every spacing by it (1 2 3 with 2 gives 2 4 6).
  const struct
  {
    const char* name;
    std::string header;
    mitk::PixelType type;
    unsigned int dims[3];
    double spacing[3];
  } table[] = {
    {"bits 8", "rank=3;\nbits=8;\nsize=4 3 2;\nspacing=1 2 3;\n", mitk::MakeScalarPixelType<signed char>(), {4, 3, 2},
     {1, 2, 3}},
    {"bits 32", "rank=3;\nbits=32;\nsize=4 3 2;\nspacing=1 2 3;\n", mitk::MakeScalarPixelType<float>(), {4, 3, 2},
     {1, 2, 3}},
    {"bits 64", "rank=3;\nbits=64;\nsize=4 3 2;\nspacing=1 2 3;\n", mitk::MakeScalarPixelType<double>(), {4, 3, 2},
     {1, 2, 3}},
    {"bits 12 leaves the raw reader's default", "rank=3;\nbits=12;\nsize=4 3 2;\nspacing=1 2 3;\n",
     mitk::MakeScalarPixelType<short>(), {4, 3, 2}, {1, 2, 3}},
    {"a second size line appends", "rank=3;\nbits=8;\nsize=4;\nsize=3 2;\nspacing=1 2 3;\n",
     mitk::MakeScalarPixelType<signed char>(), {4, 3, 2}, {1, 2, 3}},
    {"a fourth spacing value is ignored", "rank=3;\nbits=8;\nsize=4 3 2;\nspacing=1 2 3 4;\nelementsize=2;\n",
     mitk::MakeScalarPixelType<signed char>(), {4, 3, 2}, {2, 4, 6}},
    {"the origin is not applied", "rank=3;\nbits=8;\norigin=10 20 30;\nsize=4 3 2;\nspacing=1 2 3;\n",
     mitk::MakeScalarPixelType<signed char>(), {4, 3, 2}, {1, 2, 3}},
    {"two sizes in rank 3 give one slice", "rank=3;\nbits=8;\nsize=4 3;\nspacing=1 2 3;\n",
     mitk::MakeScalarPixelType<signed char>(), {4, 3, 1}, {1, 2, 3}},
  };
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    // 4 * 3 * 2 voxels times 8 bytes covers the widest type here, double; the narrower types leave
    // bytes unread.
    auto image = Load(entry.header, std::string(4 * 3 * 2 * 8, '\x01'));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPixelType(), entry.type);
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_EQ(image->GetDimension(i), entry.dims[i]) << i;
      EXPECT_NEAR(image->GetGeometry(0)->GetSpacing()[i], entry.spacing[i], 1e-9) << i;
    }
    // Even the row with an origin line must keep the origin at zero.
    EXPECT_EQ(image->GetGeometry(0)->GetOrigin(), mitk::test::P(0, 0, 0));
  }
}

TEST_F(OrvekVFFReader, FormatWarningsAreLoggedOnceAndTheImageIsStillRead)
{
  mitk::ScopedLogCapture log;
  // bands=3, format=slices and reverse_order=yes each break one expectation. 2 x 2 x 2 8-bit
  // voxels need exactly the 8 bytes given.
  auto image = Load("rank=3;\nbits=8;\nbands=3;\nformat=slices;\nreverse_order=yes;\nsize=2 2 2;\nspacing=1 1 1;\n",
                    std::string(8, '\x02'));
  ASSERT_NE(image, nullptr);
  // The warnings are compared word for word and in order, so each one must appear exactly once.
  EXPECT_EQ(log.Lines(mitk::LogLevel::Warn),
            (std::vector<std::string>{"bands in header is not equal to 1. Loading might fails.",
                                      "Key 'format' in header is not equal to 'slice' or 'base' Loading might fails.",
                                      "Key 'reverse_order' in header is not equal to 'no'. Loading might fails."}));
}

TEST_F(OrvekVFFReader, HeadersThatCannotGiveAnImageAreLoggedAndGiveNothing)
{
  const std::string lexical = "Error while reading header. A lexical cast failed to read a number.";
  // Each row pairs a bad header with a piece of text that the single logged error must contain.
  const struct
  {
    const char* name;
    std::string header;
    const char* logged;
  } table[] = {
    {"a one-digit rank without terminator", "rank=3\nbits=8;\nsize=2 2 2;\nspacing=1 1 1;\n", lexical.c_str()},
    {"carriage-return line ends", "rank=3;\r\nbits=8;\r\nsize=2 2 2;\r\nspacing=1 1 1;\r\n", lexical.c_str()},
    {"a blank before the size", "rank=3;\nbits=8;\nsize= 2 2 2;\nspacing=1 1 1;\n", lexical.c_str()},
    {"blanks around the rank's '=' leave no rank", "rank = 3;\nbits=8;\nsize=2 2 2;\nspacing=1 1 1;\n",
     "the header has no rank"},
    {"no rank", "bits=8;\nsize=2 2 2;\nspacing=1 1 1;\n", "the header has no rank"},
    {"no bits", "rank=3;\nsize=2 2 2;\nspacing=1 1 1;\n", "the header has no bits"},
    {"no size", "rank=3;\nbits=8;\nspacing=1 1 1;\n", "size has 0 values"},
    {"one size", "rank=3;\nbits=8;\nsize=2;\nspacing=1 1 1;\n", "size has 1 values"},
    {"rank 4 with three sizes", "rank=4;\nbits=8;\nsize=2 2 2;\nspacing=1 1 1;\n", "size has 3 values"},
    {"a zero size", "rank=3;\nbits=8;\nsize=2 0 2;\nspacing=1 1 1;\n", "is not a valid size"},
    {"no spacing", "rank=3;\nbits=8;\nsize=2 2 2;\n", "no spacing for axis 0"},
    {"two spacings in rank 3", "rank=3;\nbits=8;\nsize=2 2 2;\nspacing=1 1;\n", "no spacing for axis 2"},
    {"a zero element size", "rank=3;\nbits=8;\nsize=2 2 2;\nspacing=1 1 1;\nelementsize=0;\n",
     "element size 0 is not positive"},
  };
  // Parsing must leave the process numeric locale as it found it, even when it fails.
  const std::string before = NumericLocale();
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    mitk::ScopedLogCapture log;
    // 64 bytes would be enough for any 2 x 2 x 2 image, so only the header can be why nothing
    // loads.
    EXPECT_TRUE(LoadAll(entry.header, std::string(64, '\x01')).empty());
    const auto errors = log.Lines(mitk::LogLevel::Error);
    // Exactly one error line per bad header, checked before its text is searched.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(entry.logged), std::string::npos) << errors[0];
    EXPECT_EQ(NumericLocale(), before);
  }
}

TEST_F(OrvekVFFReader, ARankOf12WithoutTerminatorIsRank1WhichTheRawReaderRefuses)
{
  const std::string path = Path("rank1.vff");
  // The header is accepted, so the load does not come back empty; the test expects Load to throw
  // instead.
  WriteFile(path, VffFile("rank=12\nbits=8;\nsize=2 2;\nspacing=1 1;\n", std::string(8, '\x01')));
  EXPECT_THROW(mitk::IOUtil::Load(path), mitk::Exception);
}

TEST_F(OrvekVFFReader, TooFewPixelsFailInTheRawReader)
{
  const std::string path = Path("short.vff");
  // 64^3 voxels of 16 bits need 524288 bytes, but only 100 are given.
  WriteFile(path, VffFile("rank=3;\nbits=16;\nsize=64 64 64;\nspacing=1 1 1;\n", std::string(100, '\x01')));
  EXPECT_THROW(mitk::IOUtil::Load(path), mitk::Exception);
}

// The raw image reader refuses a rank beyond int's range (it was converted unchecked) and more
// than 100,000 time steps, naming the file.
TEST_F(OrvekVFFReader, AnOutOfRangeRankOrTooManyTimeStepsFail)
{
  const std::pair<std::string, std::string> table[] = {
    {"rank=4294967295;\nbits=8;\nsize=1 1 1 1;\nspacing=1 1 1;\n", "unsupported dimension"},
    {"rank=4;\nbits=8;\nsize=1 1 1 200000;\nspacing=1 1 1;\n", "more than 100000 time steps"},
  };
  for (const auto& [header, message] : table)
  {
    SCOPED_TRACE(header);
    const std::string path = Path("bad.vff");
    // 200000 one-byte pixels exactly fill the 1 x 1 x 1 x 200000 image, so the time-step count is
    // the only fault in that row.
    WriteFile(path, VffFile(header, std::string(200000, '\x01')));
    // ExpectOpenFails also checks the message text given in the row.
    ExpectOpenFails(path, message);
  }
}
