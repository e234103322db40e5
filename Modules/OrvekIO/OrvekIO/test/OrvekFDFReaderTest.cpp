/*
 * Tests the FDF image reader by writing small FDF files into the fixture's folder and loading
 * them. The header keys rank, bits, matrix[], roi[], origin[], orientation[] and bigendian must
 * give the right dimension, pixel type, byte order, spacing, origin and axes. The Pixels helper
 * fills voxels with the repeating values 1 to 5 in either byte order, so the expected value of any
 * voxel is known. Further tables cover how header lines are split and which bad numbers are
 * logged. They also check that missing, short, zero or non-finite layout keys throw naming the key
 * and the file without changing the numeric locale, and they cover unreadable files, too few
 * pixels, and out-of-range ranks or time steps.
 */
#include "OrvekIOTestSupport.h"

#include <mitkImage.h>

#include <cstring>

using namespace OrvekIOTest;

namespace
{
  // An FDF file: identifier line, header lines, the NUL that ends a header, then the pixels.
  std::string FdfFile(const std::string& header, const std::string& pixels)
  {
    // The terminating NUL is built with std::string(1, '\0'), because a NUL inside the literal
    // would end the string there.
    return "#!/usr/local/fdf/startup\n" + header + std::string(1, '\0') + pixels;
  }

  template <typename T>
  std::string Pixels(std::size_t count, bool bigEndian = false)
  {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
    {
      // i % 5 + 1 cycles through 1 to 5, so voxel 4 holds 5 and voxel 7 holds 3.
      const T value = static_cast<T>(i % 5 + 1);
      char raw[sizeof(T)];
      std::memcpy(raw, &value, sizeof(T));
      if (bigEndian)
        std::reverse(raw, raw + sizeof(T));
      bytes.append(raw, sizeof(T));
    }
    return bytes;
  }

  // roi is given in cm and spacing comes out in mm. For example, 12 cm over 128 pixels is 120 /
  // 128 = 0.9375 mm, and the third roi value 0.2 cm gives a 2 mm depth. The origin 6, 6 is taken
  // unscaled.
  const std::string Header2D = "float  rank = 2;\n"
                               "char  *storage = \"float\";\n"
                               "float  bits = 32;\n"
                               "float  matrix[] = {128, 128};\n"
                               "char  *abscissa[] = {\"cm\", \"cm\"};\n"
                               "float  roi[] = {12, 12, 0.2};\n"
                               "float  origin[] = {6, 6};\n";
}

class OrvekFDFReader : public ModuleTest
{
protected:
  mitk::Image::Pointer Load(const std::string& header, const std::string& pixels)
  {
    const std::string path = Path("image.fdf");
    WriteFile(path, FdfFile(header, pixels));
    // Anything but exactly one loaded object counts as a failure and returns null, as does an
    // object that is not an image.
    const auto data = mitk::IOUtil::Load(path);
    if (data.size() != 1)
      return nullptr;
    return dynamic_cast<mitk::Image*>(data[0].GetPointer());
  }
};

TEST_F(OrvekFDFReader, A2DHeaderGivesSizesSpacingAndTheUnscaledOrigin)
{
  mitk::ScopedLogCapture log;
  auto image = Load(Header2D, Pixels<float>(128 * 128));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDimension(), 2u);
  EXPECT_EQ(image->GetDimension(0), 128u);
  EXPECT_EQ(image->GetDimension(1), 128u);
  EXPECT_EQ(image->GetPixelType(), mitk::MakeScalarPixelType<float>());
  const auto spacing = image->GetGeometry(0)->GetSpacing();
  EXPECT_NEAR(spacing[0], 0.9375, 1e-6);
  EXPECT_NEAR(spacing[1], 0.9375, 1e-6);
  EXPECT_NEAR(spacing[2], 2, 1e-6);
  EXPECT_EQ(image->GetGeometry(0)->GetOrigin(), mitk::test::P(6, 6, 0));
  // Voxel 7 holds 7 % 5 + 1 = 3, so the pixels are read unchanged as float.
  EXPECT_FLOAT_EQ(static_cast<float*>(image->GetData())[7], 3.0f);
  EXPECT_TRUE(log.Contains("FDF Image read"));
  EXPECT_TRUE(log.Lines(mitk::LogLevel::Error).empty());
}

TEST_F(OrvekFDFReader, A3DHeaderGivesUnitSpacingAndAThirdOrigin)
{
  // roi 6.4, 6.4 and 3.2 cm over 64, 64 and 32 voxels gives 1 mm on every axis, and bits 16
  // selects short.
  auto image = Load("float rank = 3;\nfloat bits = 16;\nfloat matrix[] = {64, 64, 32};\n"
                    "float roi[] = {6.4, 6.4, 3.2};\nfloat origin[] = {1, 2, 3};\n",
                    Pixels<short>(64 * 64 * 32));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDimension(2), 32u);
  EXPECT_EQ(image->GetPixelType(), mitk::MakeScalarPixelType<short>());
  const auto spacing = image->GetGeometry(0)->GetSpacing();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(spacing[i], 1, 1e-6);
  EXPECT_EQ(image->GetGeometry(0)->GetOrigin(), mitk::test::P(1, 2, 3));
}

TEST_F(OrvekFDFReader, A2DHeaderWithTwoRoiValuesHasUnitDepth)
{
  // 2 cm over 4 voxels is 5 mm, and over 2 voxels it is 10 mm; with no third roi value, the depth
  // defaults to 1.
  auto image = Load("float rank = 2;\nfloat bits = 32;\nfloat matrix[] = {4, 2};\nfloat roi[] = {2, 2};\n"
                    "float origin[] = {0, 0};\n",
                    Pixels<float>(8));
  ASSERT_NE(image, nullptr);
  EXPECT_NEAR(image->GetGeometry(0)->GetSpacing()[0], 5, 1e-6);
  EXPECT_NEAR(image->GetGeometry(0)->GetSpacing()[1], 10, 1e-6);
  EXPECT_NEAR(image->GetGeometry(0)->GetSpacing()[2], 1, 1e-6);
}

TEST_F(OrvekFDFReader, BitsChooseThePixelTypeAndBigendianTheByteOrder)
{
  const std::string layout = "float rank = 2;\nfloat matrix[] = {3, 2};\nfloat roi[] = {3, 2};\nfloat origin[] = {0, 0};\n";
  const struct
  {
    const char* lines;
    std::string pixels;
    mitk::PixelType type;
  } table[] = {
    {"float bits = 8;\n", Pixels<signed char>(6), mitk::MakeScalarPixelType<signed char>()},
    {"float bits = 16;\n", Pixels<short>(6), mitk::MakeScalarPixelType<short>()},
    {"float bits = 32;\n", Pixels<float>(6), mitk::MakeScalarPixelType<float>()},
    {"float bits = 64;\n", Pixels<double>(6), mitk::MakeScalarPixelType<double>()},
    // No pixel-type option: the raw reader's default (short).
    {"float bits = 12;\n", Pixels<short>(6), mitk::MakeScalarPixelType<short>()},
    {"float bits = 16;\nint bigendian = 1;\n", Pixels<short>(6, true), mitk::MakeScalarPixelType<short>()},
    {"float bits = 32;\nint bigendian = 0;\n", Pixels<float>(6), mitk::MakeScalarPixelType<float>()},
  };
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.lines);
    auto image = Load(layout + entry.lines, entry.pixels);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPixelType(), entry.type);
    // Voxel 4 holds 5 in every case, whatever the byte order of the file.
    const char* data = static_cast<const char*>(image->GetData());
    const std::size_t size = entry.type.GetSize();
    double value = 0;
    // The pixel type decides how voxel 4 is read; double is recognised by its 8-byte size.
    if (entry.type == mitk::MakeScalarPixelType<signed char>())
      value = reinterpret_cast<const signed char*>(data)[4];
    else if (entry.type == mitk::MakeScalarPixelType<short>())
      value = reinterpret_cast<const short*>(data)[4];
    else if (entry.type == mitk::MakeScalarPixelType<float>())
      value = reinterpret_cast<const float*>(data)[4];
    else if (size == 8)
      value = reinterpret_cast<const double*>(data)[4];
    EXPECT_EQ(value, 5);
  }
}

TEST_F(OrvekFDFReader, NineOrientationValuesSetTheAxesColumnByColumn)
{
  const std::string layout = "float rank = 2;\nfloat bits = 32;\nfloat matrix[] = {3, 2};\nfloat roi[] = {0.3, 0.4};\n"
                             "float origin[] = {1, 2};\n";
  // The nine values fill the direction matrix column by column, so {0, 1, 0} becomes the image x
  // axis and {1, 0, 0} its y axis.
  auto image = Load(layout + "float orientation[] = {0, 1, 0, 1, 0, 0, 0, 0, 1};\n", Pixels<float>(6));
  ASSERT_NE(image, nullptr);
  const mitk::BaseGeometry* geometry = image->GetGeometry(0);
  const auto first = geometry->GetMatrixColumn(0);
  const auto second = geometry->GetMatrixColumn(1);
  EXPECT_NEAR(first[1], 1, 1e-6);   // along world y, spacing 0.3 / 3 x 10
  EXPECT_NEAR(first[0], 0, 1e-6);
  EXPECT_NEAR(second[0], 2, 1e-6);  // along world x, spacing 0.4 / 2 x 10
  EXPECT_EQ(geometry->GetOrigin(), mitk::test::P(1, 2, 0));

  // Six values do not make a matrix and are ignored. The axes stay as they are, with x at 1 mm and
  // y at 2 mm spacing.
  auto ignored = Load(layout + "float orientation[] = {0, 1, 0, 1, 0, 0};\n", Pixels<float>(6));
  ASSERT_NE(ignored, nullptr);
  EXPECT_NEAR(ignored->GetGeometry(0)->GetMatrixColumn(0)[0], 1, 1e-6);
  EXPECT_NEAR(ignored->GetGeometry(0)->GetMatrixColumn(1)[1], 2, 1e-6);
}

TEST_F(OrvekFDFReader, HeaderLinesAreTokenizedAsWritten)
{
  const std::string tail = "float roi[] = {4, 3};\nfloat origin[] = {0, 0};\n";
  // Where the bits line is lost, the type falls back to short. A list key written twice appends,
  // so matrix {4} then {3} gives 4 x 3.
  const struct
  {
    const char* name;
    std::string header;
    unsigned int sizeX;
    unsigned int sizeY;
    mitk::PixelType type;
    std::size_t errors;
  } table[] = {
    {"a list written twice collects both lines", "float rank = 2;\nfloat bits = 32;\nfloat matrix[] = {4};\nfloat matrix[] = {3};\n",
     4, 3, mitk::MakeScalarPixelType<float>(), 0},
    {"a line starting with a blank is ignored", "float rank = 2;\n float bits = 32;\nfloat matrix[] = {4, 3};\n", 4, 3,
     mitk::MakeScalarPixelType<short>(), 0},
    {"tabs do not separate", "float rank = 2;\nfloat\tbits\t=\t32;\nfloat matrix[] = {4, 3};\n", 4, 3,
     mitk::MakeScalarPixelType<short>(), 0},
    {"a bad number is logged once and a later line still sets the key",
     "float rank = 2;\nfloat bits = thirtytwo;\nfloat matrix[] = {4, 3};\nfloat bits = 32;\n", 4, 3,
     mitk::MakeScalarPixelType<float>(), 1},
    {"an integer key refuses a decimal",
     "float rank = 2;\nfloat bits = 16;\nint bigendian = 1.0;\nfloat matrix[] = {4, 3};\n", 4, 3,
     mitk::MakeScalarPixelType<short>(), 1},
    {"unknown keys and short lines are skipped",
     "float rank = 2;\nfloat bits = 32;\nfloat mystery = 5;\nfloat;\nfloat matrix[] = {4, 3};\n", 4, 3,
     mitk::MakeScalarPixelType<float>(), 0},
  };
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    mitk::ScopedLogCapture log;
    // The pixel bytes must match the expected type exactly: 4 x 3 floats are 48 bytes, while 4 x 3
    // shorts are 24.
    auto image = Load(entry.header + tail, std::string(entry.sizeX * entry.sizeY * entry.type.GetSize(), '\x01'));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDimension(0), entry.sizeX);
    EXPECT_EQ(image->GetDimension(1), entry.sizeY);
    EXPECT_EQ(image->GetPixelType(), entry.type);
    const auto errors = log.Lines(mitk::LogLevel::Error);
    // Each bad number is logged exactly once, with the fixed message checked below.
    ASSERT_EQ(errors.size(), entry.errors);
    for (const auto& error : errors)
      EXPECT_EQ(error, "Error while reading header. A lexical cast failed to read a number.");
  }
}

TEST_F(OrvekFDFReader, MissingOrShortLayoutKeysFailNamingTheKey)
{
  const struct
  {
    const char* name;
    const char* header;
    const char* key;
  } table[] = {
    {"no matrix", "float rank = 2;\nfloat roi[] = {1, 1};\nfloat origin[] = {0, 0};\n", "\"matrix[]\""},
    {"one size", "float rank = 2;\nfloat matrix[] = {4};\nfloat roi[] = {1, 1};\nfloat origin[] = {0, 0};\n",
     "\"matrix[]\""},
    {"rank 3 with two sizes",
     "float rank = 3;\nfloat matrix[] = {4, 4};\nfloat roi[] = {1, 1, 1};\nfloat origin[] = {0, 0};\n", "\"matrix[]\""},
    {"rank 4 with three sizes",
     "float rank = 4;\nfloat matrix[] = {4, 4, 4};\nfloat roi[] = {1, 1, 1};\nfloat origin[] = {0, 0};\n",
     "\"matrix[]\""},
    {"a zero size", "float rank = 2;\nfloat matrix[] = {4, 0};\nfloat roi[] = {1, 1};\nfloat origin[] = {0, 0};\n",
     "\"matrix[]\""},
    {"no roi", "float rank = 2;\nfloat matrix[] = {4, 4};\nfloat origin[] = {0, 0};\n", "\"roi[]\""},
    {"two roi values for three sizes",
     "float rank = 3;\nfloat matrix[] = {4, 4, 4};\nfloat roi[] = {1, 1};\nfloat origin[] = {0, 0};\n", "\"roi[]\""},
    {"a zero roi", "float rank = 2;\nfloat matrix[] = {4, 4};\nfloat roi[] = {1, 0};\nfloat origin[] = {0, 0};\n",
     "\"roi[]\""},
    {"no origin", "float rank = 2;\nfloat matrix[] = {4, 4};\nfloat roi[] = {1, 1};\n", "\"origin[]\""},
    {"one origin value", "float rank = 2;\nfloat matrix[] = {4, 4};\nfloat roi[] = {1, 1};\nfloat origin[] = {3};\n",
     "\"origin[]\""},
    {"a NaN origin", "float rank = 2;\nfloat matrix[] = {4, 4};\nfloat roi[] = {1, 1};\nfloat origin[] = {nan, 0};\n",
     "\"origin[]\""},
    {"an infinite orientation",
     "float rank = 2;\nfloat matrix[] = {4, 4};\nfloat roi[] = {1, 1};\nfloat origin[] = {0, 0};\n"
     "float orientation[] = {inf, 0, 0, 0, 1, 0, 0, 0, 1};\n",
     "\"orientation[]\""},
  };
  // The numeric locale must be the same after every failing load, so the reader restores it even
  // when it throws.
  const std::string before = NumericLocale();
  for (const auto& entry : table)
  {
    SCOPED_TRACE(entry.name);
    const std::string path = Path("bad.fdf");
    // 256 bytes cover every layout here, at most 4 x 4 x 4 shorts (128 bytes), so only the header
    // can cause the failure.
    WriteFile(path, FdfFile(entry.header, std::string(256, '\x01')));
    try
    {
      mitk::IOUtil::Load(path);
      ADD_FAILURE() << "no exception";
    }
    catch (const mitk::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(entry.key), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(NumericLocale(), before);
  }
}

TEST_F(OrvekFDFReader, AFileThatCannotBeOpenedOrHoldsTooFewPixelsFails)
{
  // The reader is made for a path that does not exist, so Read must fail at opening and say so.
  mitk::IFileReader* reader = ReaderFor(MimeName(".image.fdf"), Path("missing.fdf"));
  ASSERT_NE(reader, nullptr);
  try
  {
    reader->Read();
    ADD_FAILURE() << "no exception";
  }
  catch (const mitk::Exception& e)
  {
    EXPECT_NE(std::string(e.what()).find("Could not open the FDF image"), std::string::npos) << e.what();
  }

  const std::string path = Path("short.fdf");
  // 100 floats are given where 128 x 128 = 16384 are needed, so the pixel read comes up short and
  // Load throws.
  WriteFile(path, FdfFile(Header2D, Pixels<float>(100)));
  EXPECT_THROW(mitk::IOUtil::Load(path), mitk::Exception);
}

// Layouts the raw image reader cannot hold are refused naming the file: a rank beyond int's
// range (it was converted unchecked) and more than 100,000 time steps.
TEST_F(OrvekFDFReader, AnOutOfRangeRankOrTooManyTimeStepsFail)
{
  // bits 8 makes each pixel one byte, so 200,000 bytes cover the largest layout below.
  const std::string keys = "float bits = 8;\nfloat roi[] = {1, 1, 1};\nfloat origin[] = {0, 0};\n";
  const std::pair<std::string, std::string> table[] = {
    {"float rank = 3e38;\nfloat matrix[] = {1, 1, 1, 1};\n" + keys, "unsupported dimension"},
    {"float rank = 4;\nfloat matrix[] = {1, 1, 1, 200000};\n" + keys, "more than 100000 time steps"},
  };
  // A rank of 3e38 lies beyond int's range and is refused as an unsupported dimension. The fourth
  // matrix size, 200000, is the time-step count and exceeds 100000.
  for (const auto& [header, message] : table)
  {
    SCOPED_TRACE(header);
    const std::string path = Path("bad.fdf");
    // The pixel bytes cover the full 1 x 1 x 1 x 200000 layout, so the range checks, not a short
    // read, must cause the failure.
    WriteFile(path, FdfFile(header, std::string(200000, '\x01')));
    ExpectOpenFails(path, message);
  }
}
