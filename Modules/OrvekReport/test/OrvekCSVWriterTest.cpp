/*
 * Checks CSVWriter byte for byte by saving it into a temporary folder and reading the file back. A
 * parameterized suite runs each operation alone, or a short sequence, against its exact expected
 * text. Other tests cover the extension and filter strings, dispatch of paragraphs and table
 * titles through an overridden WriteText, repeated saves that truncate, and saves that must fail.
 */
#include "OrvekCSVWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <sstream>

using Orvek::Report::CSVWriter;

namespace
{
  std::string ReadFile(const std::string& path)
  {
    // Binary reading keeps every byte, so line feeds compare exactly.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  class CSVWriterTest : public ::testing::Test
  {
  protected:
    // What the writer holds, through Save (the only way out of it).
    std::string Saved(const CSVWriter& writer)
    {
      // Every call writes the same file, so each check sees only the latest save.
      const std::string path = dir.filePath("out.csv").toStdString();
      EXPECT_TRUE(writer.Save(path));
      return ReadFile(path);
    }

    // QTemporaryDir removes its folder when the fixture is destroyed.
    QTemporaryDir dir;
  };

  struct TextCase
  {
    const char* name;
    char separator;
    std::function<void(CSVWriter&)> write;
    std::string expected;
  };

  // Lets gtest print a case by its name rather than its raw bytes.
  void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

  class CSVWriterText : public CSVWriterTest, public ::testing::WithParamInterface<TextCase>
  {
  };
}

TEST_P(CSVWriterText, AppendsExactText)
{
  CSVWriter writer(GetParam().separator);
  GetParam().write(writer);
  EXPECT_EQ(Saved(writer), GetParam().expected);
}

// Cases check separators, no quoting, page and line breaks, UTF-8, full and unfinished table rows,
// zero counts, and calls that must write nothing.
INSTANTIATE_TEST_SUITE_P(
  Operations, CSVWriterText,
  ::testing::Values(
    TextCase{"HeaderOfEmptyList", ';', [](CSVWriter& w) { w.WriteHeader({}); }, "\n"},
    TextCase{"HeaderJoinsWithoutTrailingSeparator", ',',
             [](CSVWriter& w) { w.WriteHeader({"File Name", "Number of Fibers"}); },
             "File Name,Number of Fibers\n"},
    TextCase{"HeaderWithOtherSeparator", ';', [](CSVWriter& w) { w.WriteHeader({"a", "b", "c"}); }, "a;b;c\n"},
    TextCase{"ValueWithSeparatorIsNotQuoted", ',',
             [](CSVWriter& w) { w.WriteHeader({"left,right", "\"q\"", "x"}); }, "left,right,\"q\",x\n"},
    TextCase{"NewPage", ',', [](CSVWriter& w) { w.AddNewPage(); }, "\n\n\n"},
    TextCase{"EmptyLine", ',', [](CSVWriter& w) { w.WriteEmptyLine(); }, "\n"},
    TextCase{"TextAlone", ',', [](CSVWriter& w) { w.WriteText("abc"); }, "abc"},
    TextCase{"CenteredEmptyText", ',', [](CSVWriter& w) { w.WriteCenteredText(""); },
             std::string(20, ' ') + "\n\n"},
    TextCase{"CenteredText", ',', [](CSVWriter& w) { w.WriteCenteredText("T"); }, std::string(20, ' ') + "T\n\n"},
    TextCase{"ParagraphOfOneLetter", ',', [](CSVWriter& w) { w.WriteParagraph("p"); }, "p\n\n"},
    TextCase{"Utf8Text", ',', [](CSVWriter& w) { w.WriteText(QString::fromUtf8("\xc3\xa9t\xc3\xa9")); },
             "\xc3\xa9t\xc3\xa9"},
    TextCase{"TableOfFullRows", ',',
             [](CSVWriter& w) { w.InsertTable("Stats", 2, {"a", "b", "c", "d"}); }, "Title: Stats\na,b,\nc,d,\n\n"},
    TextCase{"TableWithUnfinishedRow", ',', [](CSVWriter& w) { w.InsertTable("Stats", 2, {"a", "b", "c"}); },
             "Title: Stats\na,b,\nc,\n"},
    TextCase{"TableWithoutCells", ',', [](CSVWriter& w) { w.InsertTable("T", 3, {}); }, "Title: T\n\n"},
    TextCase{"TableWithZeroColumnsDoesNotCrash", ',', [](CSVWriter& w) { w.InsertTable("T", 0, {"a", "b"}); },
             "Title: T\na,b,\n"},
    TextCase{"NumberTableUsesLabelsOnly", ',',
             [](CSVWriter& w) {
               const float x[3] = {1, 2, 3};
               // Six labels over n = 3 give two columns; the x and y values never appear in the
               // output.
               w.InsertTable("N", x, x, 3, {"a", "b", "c", "d", "e", "f"});
             },
             "Title: N\na,b,\nc,d,\ne,f,\n\n"},
    TextCase{"NumberTableWithZeroCountDoesNotCrash", ',',
             [](CSVWriter& w) { w.InsertTable("N", nullptr, nullptr, 0, {"a"}); }, "Title: N\na,\n"},
    TextCase{"ImagesFontsAndHeadersWriteNothing", ',',
             [](CSVWriter& w) {
               // Each of these calls must leave the text empty, even with a path that does not
               // exist.
               const unsigned char pixel[3] = {1, 2, 3};
               w.AddCompanyHeader();
               w.SetFont("Arial", 12);
               w.InsertImageFromFile("/nonexistent.png", 1);
               w.InsertImageFromBuffer(pixel, 1, 1, Orvek::Report::IMAGE_RGB, 1);
               w.InsertQtImage(QPixmap(), 1);
             },
             ""},
    TextCase{"SequenceAppends", ',',
             [](CSVWriter& w) {
               // Output from successive calls is appended in order, with nothing between them.
               w.WriteHeader({"h1", "h2"});
               w.WriteHeader({"v1", "v2"});
               w.WriteParagraph("end");
             },
             "h1,h2\nv1,v2\nend\n\n"}),
  [](const auto& info) { return std::string(info.param.name); });

TEST_F(CSVWriterTest, ExtensionAndFilter)
{
  CSVWriter writer(',');
  // Calling through the base reference checks the virtual overrides as well as the static members.
  const Orvek::Report::Document& document = writer;
  EXPECT_STREQ(document.GetExtension(), ".csv");
  EXPECT_STREQ(document.GetFilter(), "Coma Separated Value file (*.csv)");
  EXPECT_STREQ(CSVWriter::EXTENSION, ".csv");
  EXPECT_STREQ(CSVWriter::FILTER, "Coma Separated Value file (*.csv)");
}

TEST_F(CSVWriterTest, ParagraphGoesThroughWriteTextOfSubclass)
{
  // Records each text that reaches WriteText, then passes it on.
  struct Counting : CSVWriter
  {
    Counting() : CSVWriter(',') {}
    void WriteText(const QString& text) override
    {
      texts << text;
      CSVWriter::WriteText(text);
    }
    QList<QString> texts;
  } writer;
  writer.WriteParagraph("x");
  writer.InsertTable("T", 1, {"c"});
  // Only the paragraph and the table title reach WriteText; the cells go straight to the stream.
  EXPECT_EQ(writer.texts, (QList<QString>{"x\n\n", "Title: T\n"}));
}

TEST_F(CSVWriterTest, SavingTwiceKeepsOneCopyAndTruncates)
{
  const std::string path = dir.filePath("twice.csv").toStdString();
  {
    // Longer old content proves that Save truncates the file instead of overwriting only its
    // start.
    std::ofstream old(path);
    old << "a much longer text that was in the file before\n";
  }
  CSVWriter writer(',');
  writer.WriteHeader({"a", "b"});
  EXPECT_TRUE(writer.Save(path));
  // A second save writes the same text again rather than adding a copy.
  EXPECT_TRUE(writer.Save(path));
  EXPECT_EQ(ReadFile(path), "a,b\n");

  // The text stays in memory: a later save writes everything.
  writer.WriteHeader({"c", "d"});
  EXPECT_TRUE(writer.Save(path));
  EXPECT_EQ(ReadFile(path), "a,b\nc,d\n");
}

TEST_F(CSVWriterTest, SaveThatCannotWriteReportsFailure)
{
  CSVWriter writer(',');
  writer.WriteHeader({"a"});
  // An empty path is refused before any file is opened.
  EXPECT_FALSE(writer.Save(""));
  EXPECT_FALSE(writer.Save(dir.filePath("missing/folder/out.csv").toStdString()));
  // A folder cannot be opened as a file, so Save returns false.
  EXPECT_FALSE(writer.Save(dir.path().toStdString())); // a folder
  // A failed save must not create the missing folders.
  EXPECT_FALSE(QDir(dir.path()).exists("missing"));
}
