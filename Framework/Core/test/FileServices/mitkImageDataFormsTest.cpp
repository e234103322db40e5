// Each form in which a NRRD or MetaImage header names its data, opened by the open command and
// by the toolkit alone (ItkPlainRead): an intact form opens with the voxels the toolkit reads,
// a damaged one is refused, naming the file and the reason, where the toolkit alone crashes,
// never ends, fails (and leaks) or reads other voxels.
#include "mitkFileServiceTestHelpers.h"

#include "mitkDataStorage.h"
#include "mitkException.h"
#include "mitkIOUtil.h"
#include "mitkPlainToolkitRead.h"
#include "mitkTestingDeflate.h"

#include <cstdio>
#include <filesystem>

using namespace mitk;

namespace
{
  const std::string Voxels = "\x01\x02\x03\x04\x05\x06\x07\x08"; // 2 x 2 x 2 unsigned bytes

  std::string Deflate(const std::string& bytes) { return test::Deflate(bytes, 15); }

  std::string Gzip(const std::string& bytes) { return test::Deflate(bytes, 31); }

  // A zlib stream whose header asks for a preset dictionary.
  std::string WithDictionaryFlag(std::string stream)
  {
    const auto method = static_cast<unsigned char>(stream[0]);
    unsigned flags = 0x20 | (static_cast<unsigned char>(stream[1]) & 0xc0);
    while ((method * 256 + flags) % 31 != 0)
      ++flags;
    stream[1] = static_cast<char>(flags);
    return stream;
  }

  std::string Damaged(std::string stream)
  {
    stream[stream.size() / 2] ^= 0x5a;
    return stream;
  }

  struct Form
  {
    const char* name; // the header's file name
    std::string header;
    std::vector<std::pair<std::string, std::string>> files = {}; // beside the header
    const char* refusal = nullptr; // null: opens with the voxels
    // For a refusal: whether the toolkit's outcome alone is undefined (it writes past a
    // buffer, for instance); otherwise it never gives the voxels.
    bool undefined = false;
    // For a refusal: whether the toolkit alone reads the voxels, losing what the refusal names.
    bool voxelsAlone = false;
    std::string voxels = Voxels;
  };

  class ImageDataFormsTest : public test::FileServiceTest
  {
  protected:
    void Check(const std::vector<Form>& forms)
    {
      for (const auto& form : forms)
      {
        SCOPED_TRACE(form.name);
        const auto folder = m_Dir / (std::string(form.name) + ".d");
        std::filesystem::create_directories(folder);
        const std::string path = (folder / form.name).string();
        test::WriteFile(path, form.header);
        for (const auto& [name, bytes] : form.files)
          test::WriteFile((folder / name).string(), bytes);
        const std::string intact = test::VoxelsRead(form.voxels);
        // Where the toolkit's outcome is undefined (it may count through the int range for
        // minutes), there is nothing to compare.
        const std::string alone = form.undefined ? std::string() : test::ReadWithTheToolkitAlone(path).result;
        if (!form.refusal)
        {
          EXPECT_EQ(alone, intact);
          Image::Pointer image;
          ASSERT_NO_THROW(image = IOUtil::Load<Image>(path));
          ASSERT_EQ(image->GetBufferSizeInBytes(), form.voxels.size());
          EXPECT_EQ(std::string(static_cast<const char*>(image->GetData()), form.voxels.size()), form.voxels);
          continue;
        }
        if (form.voxelsAlone)
        {
          EXPECT_EQ(alone, intact);
        }
        else if (!form.undefined)
        {
          EXPECT_NE(alone, intact) << "the toolkit alone reads the voxels";
        }
        auto storage = DataStorage::New();
        auto kept = DataNode::New();
        storage->Add(kept);
        try
        {
          IOUtil::Load(path, *storage);
          ADD_FAILURE() << "opened; the toolkit alone gave: " << alone;
        }
        catch (const Exception& e)
        {
          const std::string message = e.what();
          EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
          EXPECT_NE(message.find(form.refusal), std::string::npos) << message;
        }
        EXPECT_EQ(storage->GetAll()->Size(), 1u);
      }
    }
  };
}

TEST_F(ImageDataFormsTest, NrrdHeadersNameTheirDataAsTheToolkitReadsThem)
{
  const std::string head = "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 2 2\n";
  const std::string raw = head + "encoding: raw\n";
  const std::string text = head + "encoding: text\n";
  const std::string gzip = head + "encoding: gzip\n";
  const std::string hex = head + "encoding: hex\n";
  const std::string a = Voxels.substr(0, 4);
  const std::string b = Voxels.substr(4);
  const std::string longWord = "1 " + std::string(1100, '2');
  const std::string pair = "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 2 1\nencoding: text\n";
  Check({
    {"attached.nrrd", raw + "\n" + Voxels},
    {"detached.nhdr", raw + "data file: v.raw\n", {{"v.raw", Voxels}}},
    // Lines end at a line feed, a carriage return or both.
    {"carriage-returns.nrrd", "NRRD0004\rtype: uchar\rdimension: 3\rsizes: 2 2 2\rencoding: raw\r\r" + Voxels},
    {"list-crlf.nhdr", "NRRD0004\r\ntype: uchar\r\ndimension: 3\r\nsizes: 2 2 2\r\nencoding: raw\r\ndata file: LIST\r\n"
                       "a.raw\r\nb.raw\r\n",
     {{"a.raw", a}, {"b.raw", b}}},
    {"list-volume.nhdr", raw + "data file: LIST 3\nall.raw\n", {{"all.raw", Voxels}}},
    {"numbered.nhdr", raw + "data file: s%d.raw 1 2 1\n", {{"s1.raw", a}, {"s2.raw", b}}},
    {"numbered-dimension.nhdr", raw + "data file: s%03d.raw 0 1 1 2\n", {{"s000.raw", a}, {"s001.raw", b}}},
    {"numbered-down.nhdr", raw + "data file: s%d.raw 2 1 -1\n", {{"s2.raw", a}, {"s1.raw", b}}},
    {"numbered-percent.nhdr", raw + "data file: 100%%-%d.raw 1 2 1\n", {{"100%-1.raw", a}, {"100%-2.raw", b}}},
    // The field ends at the first ": "; what follows is the name.
    {"field-in-name.nhdr", raw + "data file: ab:=c.raw\n", {{"ab:=c.raw", Voxels}}},
    {"line-skip-cr.nhdr", raw + "line skip: 1\ndata file: v.raw\n", {{"v.raw", "junk\r" + Voxels}}},
    {"byte-skip-back.nhdr", raw + "byte skip: -1\ndata file: v.raw\n", {{"v.raw", "junk" + Voxels}}},
    {"byte-skip-back-two.nhdr", raw + "byte skip: -3\ndata file: v.raw\n", {{"v.raw", "junk" + Voxels + "xy"}}},
    {"gzip.nrrd", gzip + "\n" + Gzip(Voxels)},
    // Plain bytes after the last member are read after the image, or, from the end, as voxels.
    {"gzip-junk.nrrd", gzip + "\n" + Gzip(Voxels) + "JUNK"},
    {"gzip-junk-back.nrrd", gzip + "byte skip: -1\n\n" + Gzip(Voxels) + "JUNK", {},
     "the compressed data are damaged: 4 bytes that are no gzip member follow them"},
    {"gzip-junk-back-detached.nhdr", gzip + "byte skip: -1\ndata file: v.gz\n", {{"v.gz", Gzip("ab") + Gzip(Voxels) + "JUNK"}},
     "in the data file \"v.gz\", the compressed data are damaged: 4 bytes"},
    {"gzip-numbered.nhdr", gzip + "data file: s%d.raw.gz 1 2 1\n", {{"s1.raw.gz", Gzip(a)}, {"s2.raw.gz", Gzip(b)}}},
    {"text-list.nhdr", text + "data file: LIST\na.txt\nb.txt\n", {{"a.txt", "1 2 3 4"}, {"b.txt", "5 6 7 8"}}},
    {"text-numbered.nhdr", text + "data file: v%d.txt 1 2 1\n", {{"v1.txt", "1 2 3 4\n"}, {"v2.txt", "5\t6 7\n8"}}},
    {"text-skip-cr.nrrd", text + "line skip: 1\n\nab\r1 2 3 4 5 6 7 8\n"},
    {"hex-numbered.nhdr", hex + "data file: h%d.txt 1 2 1\n", {{"h1.txt", "01020304"}, {"h2.txt", "05 06 07 08"}}},

    // The toolkit's text reader overflows its word buffer (stack smashing) in any data file.
    {"text-numbered-long-word.nhdr", pair + "data file: v%d.txt 1 1 1\n", {{"v1.txt", longWord}},
     "in the data file \"v1.txt\", value 2 of the text data is longer than 1024 characters"},
    {"text-list-long-word.nhdr", pair + "data file: LIST\nv1.txt\n", {{"v1.txt", longWord}},
     "in the data file \"v1.txt\", value 2 of the text data is longer than 1024 characters"},
    // Data the toolkit fails on, leaking what it allocated.
    {"text-list-letter.nhdr", text + "data file: LIST\na.txt\nb.txt\n", {{"a.txt", "1 2 3 4"}, {"b.txt", "5 x 7 8"}},
     "in the data file \"b.txt\", value 2 of the text data, \"x\", is not a number"},
    {"text-numbered-comma.nhdr", text + "data file: v%d.txt 1 2 1\n", {{"v1.txt", "1 2 3 4"}, {"v2.txt", "5,6 7 8"}},
     "in the data file \"v2.txt\", the text data end after 3 of the 4 values"},
    {"numbered-short.nhdr", raw + "data file: s%d.raw 1 2 1\n", {{"s1.raw", a}, {"s2.raw", b.substr(1)}},
     "in the data file \"s2.raw\", the file is truncated"},
    {"gzip-numbered-damaged.nhdr", gzip + "data file: s%d.raw.gz 1 2 1\n",
     {{"s1.raw.gz", Gzip(a)}, {"s2.raw.gz", Damaged(Gzip(b))}},
     "in the data file \"s2.raw.gz\", the compressed data are damaged"},
    {"gzip-numbered-magic.nhdr", gzip + "data file: s%d.raw.gz 1 2 1\n",
     {{"s1.raw.gz", Gzip(a) + "\x1f\x8b"}, {"s2.raw.gz", Gzip(b)}},
     "in the data file \"s1.raw.gz\", the compressed data are followed by a damaged or cut gzip header"},
    {"text-skip-cr-letters.nrrd", text + "line skip: 1\n\nab\rcd 2 3 4 5 6 7 8\n", {},
     "value 1 of the text data, \"cd\", is not a number"},
    {"hex-skip-cr.nhdr", hex + "line skip: 1\ndata file: h.txt\n", {{"h.txt", "ab\rzz0102030405060708\n"}},
     "digit 1 of the hex data is not a hex digit"},
    {"bzip2.nrrd", head + "encoding: bzip2\n\nBZh9", {}, "bzip2-compressed, which the toolkit cannot read"},
    {"standard-input.nhdr", raw + "data file: -\n", {}, "the data file \"-\" is the standard input"},
    {"list-empty-line.nhdr", raw + "data file: LIST 1\na.raw\n\nb.raw\nc.raw\n",
     {{"a.raw", "\x01\x02"}, {"b.raw", "\x03\x04"}, {"c.raw", "\x05\x06"}},
     "an empty line among the LIST of data files"},
    {"list-last-name.nhdr", raw + "data file: LIST\na.raw\nb.raw", {{"a.raw", a}, {"b.raw", b}},
     "the last listed data file name has no line end"},
    // The toolkit passes over a last comment or key/value line without its end; it cannot
    // read a last field so.
    {"last-comment.nhdr", raw + "data file: v.raw\n# written by hand", {{"v.raw", Voxels}}},
    {"last-key-value.nhdr", raw + "data file: v.raw\nscanner:=unknown", {{"v.raw", Voxels}}},
    {"last-data-file.nhdr", raw + "data file: v.raw", {{"v.raw", Voxels}}, "the header's last line has no line end"},
    // It drops a last field without its end too, or reads it cut when it is longer than its
    // line buffer: the image may lose only a field it does not take.
    {"last-content.nhdr", raw + "data file: v.raw\ncontent: scan", {{"v.raw", Voxels}}},
    {"last-content-cut.nhdr", raw + "data file: v.raw\ncontent: T1-weighted scan of the brain, before the stroke",
     {{"v.raw", Voxels}}},
    {"last-labels.nhdr", raw + "data file: v.raw\nlabels: \"x\" \"y\" \"z\"", {{"v.raw", Voxels}}},
    {"last-spacings.nhdr", raw + "data file: v.raw\nspacings: 3 4 5", {{"v.raw", Voxels}},
     "the header's last line has no line end: the toolkit would drop its \"spacings\"", false, true},
    {"last-directions-cut.nhdr", raw + "data file: v.raw\nspace dimension: 3\nspace directions: (3,0,0) (0,4,0) (0,0,5)",
     {{"v.raw", Voxels}}, "the toolkit would read its \"space directions\" cut"},
    {"last-label-cut.nhdr", raw + "data file: v.raw\nlabels: \"left to right\" \"back to front\" \"up\"", {{"v.raw", Voxels}},
     "the field \"labels\" holds a quoted text without its closing quote"},
    // A field of each axis before the dimension: the toolkit fails on it and leaks.
    {"kinds-first.nhdr", "NRRD0004\nkinds: domain domain domain\ntype: uchar\ndimension: 3\nsizes: 2 2 2\nencoding: raw\n\n" +
                           Voxels,
     {}, "the field \"kinds\" comes before the dimension"},
    {"centers-first.nhdr", "NRRD0004\ntype: uchar\ncenterings: cell cell cell\ndimension: 3\nsizes: 2 2 2\nencoding: raw\n\n" +
                             Voxels,
     {}, "the field \"centerings\" comes before the dimension"},
    // Values it fails on, and leaks.
    {"kinds-size.nhdr", raw + "kinds: RGB-color domain domain\n\n" + Voxels, {},
     "axis 0 is of the kind \"RGB-color\", of 3 samples, but has 2"},
    {"units-quote.nhdr", raw + "units: \"mm\" \"mm\" \"mm\\\"\n\n" + Voxels, {},
     "the field \"units\" holds a quoted text without its closing quote"},
    {"space-units-more.nhdr", raw + "space: RAS\nspace units: \"mm\" \"mm\" \"mm\" \"s\"\n\n" + Voxels, {},
     "the field \"space units\" holds more quoted texts than its 3"},
    {"block-size.nhdr", raw + "block size: 1\n\n" + Voxels, {}, "a block size, which only data of the block type have"},
    // It reads a line up to a NUL byte.
    {"comment-nul.nhdr", raw + std::string("# note\0hidden\n", 14) + "data file: v.raw\n", {{"v.raw", Voxels}}},
    {"labels-nul.nhdr", raw + std::string("labels: \"x\" \"y\" \"\0z\"\n\n", 22) + Voxels, {},
     "the field \"labels\" holds a quoted text without its closing quote"},
    {"nul-line.nhdr", raw + std::string("\0content: x\n\n", 13) + Voxels, {}, "a header line that starts with a NUL byte"},
    // The toolkit prints the name into a buffer ten characters longer than the format.
    {"numbered-wide.nhdr", raw + "data file: s%040d.raw 1 2 1\n", {}, "the numbered-file pattern", true},
  });
}

TEST_F(ImageDataFormsTest, MetaImageHeadersNameTheirDataAsTheToolkitReadsThem)
{
  const std::string head = "ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n";
  const std::string a = Voxels.substr(0, 4);
  const std::string b = Voxels.substr(4);
  const std::string zlib = Deflate(Voxels);
  const std::string size = "CompressedDataSize = " + std::to_string(zlib.size()) + "\n";
  const std::string compressed = head + "CompressedData = True\n";
  // Compressed data in the header's file after HeaderSize bytes (a four-digit number).
  const std::string beforeSize = compressed + size + "HeaderSize = ";
  const std::string afterSize = "\nElementDataFile = LOCAL\njunk\n";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04zu", beforeSize.size() + 4 + afterSize.size());
  const std::string afterHeaderSize = beforeSize + digits + afterSize;
  const std::string secondStream = "CompressedDataSize = " + std::to_string(zlib.size()) +
                                   "\nHeaderSize = " + std::to_string(zlib.size()) + "\n";
  const std::string four = "ObjectType = Image\nNDims = 3\nDimSize = 2 1 4\nElementType = MET_UCHAR\n";
  const std::vector<std::pair<std::string, std::string>> quarters = {{"s-2000000000.raw", "\x01\x02"},
                                                                     {"s-1000000000.raw", "\x03\x04"},
                                                                     {"s0.raw", "\x05\x06"},
                                                                     {"s1000000000.raw", "\x07\x08"}};
  Check({
    {"local.mha", head + "ElementDataFile = LOCAL\n" + Voxels},
    {"local-title.mha", head + "ElementDataFile = Local\n" + Voxels},
    {"local-lower.mha", head + "ElementDataFile = local\n" + Voxels},
    {"detached.mhd", head + "ElementDataFile = v.raw\n", {{"v.raw", Voxels}}},
    {"header-size.mhd", head + "HeaderSize = 4\nElementDataFile = v.raw\n", {{"v.raw", "junk" + Voxels}}},
    {"header-size-end.mhd", head + "HeaderSize = -1\nElementDataFile = v.raw\n", {{"v.raw", "junk" + Voxels}}},
    {"compressed.mha", compressed + size + "ElementDataFile = LOCAL\n" + zlib},
    {"compressed-one.mha", head + "CompressedData = 1\n" + size + "ElementDataFile = LOCAL\n" + zlib},
    {"compressed-header-size.mha", afterHeaderSize + zlib},
    {"compressed-header-size.mhd", compressed + size + "HeaderSize = 4\nElementDataFile = v.zraw\n",
     {{"v.zraw", "junk" + zlib}}},
    {"compressed-whole-file.mhd", compressed + "ElementDataFile = v.zraw\n", {{"v.zraw", zlib}}},
    // A data file that is missing is read from the name with ".gz", as compressed data.
    {"compressed-by-name.mhd", head + "ElementDataFile = v.raw\n", {{"v.raw.gz", Gzip(Voxels)}}},
    {"list.mhd", head + "ElementDataFile = LIST\na.raw\nb.raw\n", {{"a.raw", a}, {"b.raw", b}}},
    {"list-2d.mhd", head + "ElementDataFile = LIST 2D\na.raw\nb.raw\n", {{"a.raw", a}, {"b.raw", b}}},
    {"list-tab.mhd", head + "ElementDataFile = LIST\t2D\na.raw\nb.raw\n", {{"a.raw", a}, {"b.raw", b}}},
    {"list-3d.mhd", "NDims = 4\nDimSize = 2 2 1 2\nElementType = MET_UCHAR\nElementDataFile = LIST 3D\na.raw\nb.raw\n",
     {{"a.raw", a}, {"b.raw", b}}},
    {"list-crlf.mhd", head + "ElementDataFile = LIST\r\na.raw \r\nb.raw\r\n", {{"a.raw", a}, {"b.raw", b}}},
    {"list-compressed.mhd", compressed + "ElementDataFile = LIST\na.zraw\nb.zraw\n",
     {{"a.zraw", Deflate(a)}, {"b.zraw", Gzip(b)}}},
    {"numbered-one-word.mhd", head + "ElementDataFile = s%d.raw\n", {{"s1.raw", a}, {"s2.raw", b}}},
    {"numbered-two-words.mhd", head + "ElementDataFile = s%d.raw 5\n", {{"s5.raw", a}, {"s6.raw", b}}},
    {"numbered-range.mhd", head + "ElementDataFile = s%d.raw 0 2\n", {{"s0.raw", a}, {"s1.raw", b}}},
    {"numbered-step.mhd", head + "ElementDataFile = s%03d.raw 1 3 2\n", {{"s001.raw", a}, {"s003.raw", b}}},
    {"numbered-width.mhd", head + "ElementDataFile = s%3d.raw 1 2 1\n", {{"s  1.raw", a}, {"s  2.raw", b}}},
    {"numbered-compressed.mhd", compressed + "ElementDataFile = s%d.zraw 1 2 1\n",
     {{"s1.zraw", Deflate(a)}, {"s2.zraw", Deflate(b)}}},
    {"text.mha", head + "BinaryData = False\nElementDataFile = LOCAL\n1 2 3 4\n5 6 7 8"},
    // Keys and values parted by ":" as by "=", with or without blanks; the value follows all
    // of them.
    {"colon.mha", "ObjectType: Image\nNDims: 3\nDimSize : 2 2 2\nElementType :MET_UCHAR\nElementDataFile: LOCAL\n" + Voxels},
    {"colon-detached.mhd", "NDims:3\nDimSize=: 2 2 2\nElementType = MET_UCHAR\nElementDataFile := v.raw\n", {{"v.raw", Voxels}}},
    {"colon-first.mhd", head + "ElementDataFile: a=b.raw\n", {{"a=b.raw", Voxels}}},
    // From five words on, the words before the last three numbers are the pattern, whatever
    // they read as numbers.
    {"numbered-number-words.mhd", head + "ElementDataFile = stroke infarct 20240101120000 s%03d.raw 1 2 1\n",
     {{"stroke infarct 20240101120000 s001.raw", a}, {"stroke infarct 20240101120000 s002.raw", b}}},
    // A pattern holding blanks before all three numbers, joined by one blank.
    {"numbered-blank.mhd", head + "ElementDataFile = my scan %03d.raw 1 2 1\n",
     {{"my scan 001.raw", a}, {"my scan 002.raw", b}}},
    {"numbered-blanks.mhd", head + "ElementDataFile = my  scan  no %d.raw 3 4 1\n",
     {{"my scan no 3.raw", a}, {"my scan no 4.raw", b}}},
    // The toolkit takes the header's folder to end at its last "/" or "\\".
    {"back\\slash.mhd", head + "ElementDataFile = v.raw\n", {{"back\\v.raw", Voxels}}},
    {"names-as-they-stand.mhd", head + "ElementDataFile = LIST\nC:a.raw\n\\b.raw\n", {{"C:a.raw", a}, {"\\b.raw", b}}},

    // The toolkit's inflation never ends.
    {"dictionary.mha", compressed + size + "ElementDataFile = LOCAL\n" + WithDictionaryFlag(zlib), {},
     "ask for a preset dictionary"},
    {"dictionary-slice.mhd", compressed + "ElementDataFile = s%d.zraw 1 2 1\n",
     {{"s1.zraw", Deflate(a)}, {"s2.zraw", WithDictionaryFlag(Deflate(b))}},
     "in the data file \"s2.zraw\", the compressed data ask for a preset dictionary"},
    // Wrong voxels without a word.
    {"header-size-damaged.mhd", compressed + secondStream + "ElementDataFile = v.zraw\n",
     {{"v.zraw", zlib + Damaged(zlib)}}, "in the data file \"v.zraw\", the compressed data are damaged"},
    {"compressed-one-damaged.mha", head + "CompressedData = 1\n" + size + "ElementDataFile = LOCAL\n" + Damaged(zlib),
     {}, "the compressed data are damaged"},
    {"list-compressed-cut.mhd", compressed + "ElementDataFile = LIST\na.zraw\nb.zraw\n",
     {{"a.zraw", Deflate(a)}, {"b.zraw", Deflate(b).substr(0, 6)}}, "in the data file \"b.zraw\", the compressed data"},
    {"numbered-compressed-damaged.mhd", compressed + "ElementDataFile = s%d.zraw 1 2 1\n",
     {{"s1.zraw", Damaged(Deflate(a))}, {"s2.zraw", Deflate(b)}}, "in the data file \"s1.zraw\", the compressed data"},
    {"list-missing.mhd", head + "ElementDataFile = LIST\na.raw\nb.raw\n", {{"a.raw", a}},
     "the data file \"b.raw\" does not exist"},
    {"numbered-backwards.mhd", head + "ElementDataFile = s%d.raw 5 1 -2\n", {{"s5.raw", a}, {"s3.raw", b}},
     "gives a step of -2"},
    {"numbered-no-step.mhd", head + "ElementDataFile = s%d.raw 1 2\n", {{"s1.raw", a}, {"s2.raw", b}},
     "gives a step of 0 for 2 slices"},
    {"text-letter.mha", head + "BinaryData = False\nElementDataFile = LOCAL\n1 2 x 4 5 6 7 8", {},
     "value 3 of the text data is not a number"},
    {"text-short.mha", head + "BinaryData = False\nElementDataFile = LOCAL\n1 2 3 4 5 6 7", {},
     "the file is truncated: the text data"},
    {"text-cut.mha", head + "BinaryData = False\nElementDataFile = LOCAL\n1 2 3 4 5 6 7      ", {},
     "the text data end after 7 of the 8 values"},
    {"truncated.mha", head + "ElementDataFile = LOCAL\n" + Voxels.substr(1), {}, "the file is truncated"},
    {"list-volume.mhd", head + "ElementDataFile = LIST 3D\nall.raw\n", {{"all.raw", Voxels}},
     "LIST gives slices of all 3 dimensions"},
    // Names the toolkit reads otherwise: it fails on them and leaks.
    {"local-word.mha", head + "ElementDataFile = LOCAL x\n" + Voxels, {}, "the data file \"LOCAL x\" does not exist"},
    {"return-before-name.mhd", head + "ElementDataFile = \rv.raw\n", {{"v.raw", Voxels}},
     "the data file \"\rv.raw\" does not exist"},
    // The toolkit's int arithmetic wraps: it reads more files than the image has slices, past
    // its buffer, or other files than these.
    {"numbered-wrap.mhd", four + "ElementDataFile = s%d.raw -2000000000 2000000000\n", quarters,
     "ElementDataFile's numbered-file range leaves the toolkit's int range", true},
    {"numbered-wrap-step.mhd", four + "ElementDataFile = s%d.raw -2000000000 2000000000 1000000000\n", quarters,
     "ElementDataFile's numbered-file range leaves the toolkit's int range", true},
    {"numbered-last-int.mhd", head + "ElementDataFile = s%d.raw 2147483646 2147483647 1\n",
     {{"s2147483646.raw", a}, {"s2147483647.raw", b}}, "leaves the toolkit's int range", true},
    // A name for each of 10^8 slices, before a reader is chosen.
    {"numbered-many.mhd", "NDims = 3\nDimSize = 1 1 100000000\nElementType = MET_UCHAR\nElementDataFile = s%d\n", {},
     "ElementDataFile's numbered files would be more than 100000", true},
    // The joined pattern overflows the toolkit's buffer of 80 characters.
    {"numbered-blank-long.mhd", head + "ElementDataFile = " + std::string(45, 'x') + " " + std::string(40, 'y') +
                                    "%d.raw 1 2 1\n",
     {}, "ElementDataFile's pattern is longer than the toolkit's 79 characters", true},
    // The toolkit reads a name that starts with "~" from the working folder.
    {"tilde.mhd", head + "ElementDataFile = ~v.raw\n", {{"~v.raw", Voxels}},
     "the data file \"~v.raw\" starts with \"~\": the toolkit reads it from the working folder"},
    {"tilde-list.mhd", head + "ElementDataFile = LIST\na.raw\n~b.raw\n", {{"a.raw", a}, {"~b.raw", b}},
     "the data file \"~b.raw\" starts with"},
    {"tilde-numbered.mhd", head + "ElementDataFile = ~s%d.raw 1 2 1\n", {{"~s1.raw", a}, {"~s2.raw", b}},
     "the data file \"~s1.raw\" starts with"},
    // The toolkit reads a word it never wrote.
    {"list-spaces.mhd", head + "ElementDataFile = LIST   2\na.raw\nb.raw\n", {{"a.raw", a}, {"b.raw", b}},
     "three spaces in a row", true},
  });
}
