/*
 * Tests FilePreflight::DetachedDataFiles, which reads an NRRD or MetaImage header and returns the
 * names of the data files it points at. Each case writes its header with test::WriteFile at the
 * fixture's Path and calls the function on that file. The first test compares the returned name
 * list in order. The second expects an mitk::Exception whose message holds both the full path and
 * a reason.
 */
#include "mitkFileServiceTestHelpers.h"

#include "mitkException.h"
#include "mitkFilePreflightDataFiles.h"

using namespace mitk;
using mitk::test::FileServiceTest;

using DetachedDataFilesTest = FileServiceTest;

// Only the header is read: none of the named files exists.
TEST_F(DetachedDataFilesTest, HeadersNameTheirDataFilesAsWritten)
{
  // The NRRD lines before encoding and data file; each case appends its own lines.
  const std::string nrrd = "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 2 3\n";
  // DimSize 2 2 3 gives three slices, so the one-word pattern s%d.raw numbers s1 to s3.
  const std::string meta = "ObjectType = Image\nNDims = 3\nDimSize = 2 2 3\nElementType = MET_SHORT\n";
  // The range words give first, last and step: 1 5 2 yields 01, 03 and 05, and 3 1 -1 counts down.
  // "%s" is no numbered pattern, so the whole value, words included, is one name. LOCAL in any
  // letter case names no file. A path leading out of the folder is returned as written.
  const struct
  {
    const char* name;
    std::string header;
    std::vector<std::string> files;
  } cases[] = {
    {"attached.nrrd", nrrd + "encoding: raw\n\n" + std::string(24, '\0'), {}},
    {"raw.nhdr", nrrd + "encoding: raw\ndata file: T1.raw\n", {"T1.raw"}},
    {"gzip.NHDR", nrrd + "encoding: gzip\ndatafile: T1.raw.gz\n", {"T1.raw.gz"}},
    {"blank.nhdr", nrrd + "encoding: raw\ndata file: my data.raw\n", {"my data.raw"}},
    {"outside.nhdr", nrrd + "encoding: raw\ndata file: ../../secret.raw\n", {"../../secret.raw"}},
    {"pattern.nhdr", nrrd + "encoding: raw\ndata file: s%02d.raw 1 5 2 2\n", {"s01.raw", "s03.raw", "s05.raw"}},
    {"down.nhdr", nrrd + "encoding: raw\ndata file: s%d.raw 3 1 -1\n", {"s3.raw", "s2.raw", "s1.raw"}},
    // LIST names are taken as they stand, to the line end.
    {"list.nhdr", nrrd + "encoding: raw\ndata file: LIST 2\na.raw\n/tmp/b.raw \r\nc.raw\n", {"a.raw", "/tmp/b.raw ", "c.raw"}},
    {"literal.nhdr", nrrd + "encoding: raw\ndata file: s%s.raw 1 2 1\n", {"s%s.raw 1 2 1"}},
    // A missing MetaImage data file is read from the name with ".gz" or ".Z".
    {"raw.mhd", meta + "ElementDataFile = T2.raw\n", {"T2.raw", "T2.raw.gz", "T2.raw.Z"}},
    {"local.mha", meta + "ElementDataFile = LOCAL\n" + std::string(24, '\0'), {}},
    {"pattern.mhd", meta + "ElementDataFile = s%03d.raw 0 2 1\n", {"s000.raw", "s001.raw", "s002.raw"}},
    {"one-word.mhd", meta + "ElementDataFile = s%d.raw\n", {"s1.raw", "s2.raw", "s3.raw"}},
    {"local-title.mha", meta + "ElementDataFile = Local\n" + std::string(24, '\0'), {}},
    {"list.mhd", meta + "ElementDataFile = LIST\nx.raw\ny.raw\nz.raw\n", {"x.raw", "y.raw", "z.raw"}},
    {"surface.vtk", "# vtk DataFile Version 3.0\n", {}},
  };
  // The name list is compared in order, so an expansion must keep its counting direction.
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    test::WriteFile(Path(c.name), c.header);
    EXPECT_EQ(FilePreflight::DetachedDataFiles(Path(c.name)), c.files);
  }
}

TEST_F(DetachedDataFilesTest, UnreadableHeadersAreRefusedAsTheChecksRefuseThem)
{
  // range.mhd counts up by 1 from 3 to 1 over its 2 slices and so names none. many.mhd's one-word
  // pattern would number 100000000 files, one per slice of its last axis.
  const struct
  {
    const char* name;
    std::string header;
    const char* reason;
  } cases[] = {
    {"magic.nhdr", "NRRD\ndata file: a.raw\n", "no NRRD000x magic"},
    {"sizes.nhdr", "NRRD0004\nsizes: 2\ndata file: a.raw\n", "sizes come before the dimension"},
    {"last-name.nhdr", "NRRD0004\ntype: short\ndimension: 2\nsizes: 2 2\nencoding: raw\ndata file: LIST\na.raw\nb.raw",
     "has no line end"},
    {"range.mhd", "NDims = 3\nDimSize = 2 2 2\nElementType = MET_SHORT\nElementDataFile = s%d.raw 3 1 1\n",
     "give 0 of the 2"},
    {"none.mhd", "NDims = 1\nDimSize = 2\nElementType = MET_SHORT\n", "no ElementDataFile line"},
    // Refused from the numbers alone, before a name is made.
    {"many.mhd", "NDims = 3\nDimSize = 1 1 100000000\nElementType = MET_UCHAR\nElementDataFile = s%d\n",
     "numbered files would be more than 100000"},
    {"tilde.mhd", "NDims = 1\nDimSize = 2\nElementType = MET_SHORT\nElementDataFile = ~v.raw\n",
     "reads it from the working folder"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    test::WriteFile(Path(c.name), c.header);
    try
    {
      FilePreflight::DetachedDataFiles(Path(c.name));
      // ADD_FAILURE is used rather than a fatal assertion, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    }
    catch (const Exception& e)
    {
      const std::string message = e.what();
      // The message must include the full path, not only the file name.
      EXPECT_NE(message.find(Path(c.name)), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}
