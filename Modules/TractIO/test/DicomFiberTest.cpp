/*
 * Tests the DICOM fiber round trip through the registered writer and the generic loader. A first
 * write gets placeholder identifiers and fresh UIDs. A rewrite keeps identifiers and codes but
 * gets a new SOP instance that references the old one. Detection goes by content through the DICOM
 * mime type's AppliesTo, and a write into a missing folder fails with a message naming it. An
 * external dcmdump run checks the written structure independently of the module's reader.
 */
#include "TractIOTestSupport.h"

#include <mitkException.h>
#include <mitkFileReaderRegistry.h>
#include <mitkFileWriterRegistry.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cstdio>
#include <memory>

using namespace TractIOTest;
using TestFibers::Bytes;
using TestFibers::WriteBytes;

namespace
{
  // The tractography SOP class UID, expected on loaded bundles.
  const char* const TractographySopClass = "1.2.840.10008.5.1.4.1.1.66.6";

  // Exactly one writer must serve the DICOM mime type; a failed ASSERT here ends only this helper,
  // not the calling test.
  void WriteDicom(const mitk::BaseData* data, const std::string& path)
  {
    mitk::FileWriterRegistry registry;
    auto writers = registry.GetWriters(data, MimeTypeName(".FiberBundle.dcm"));
    ASSERT_EQ(writers.size(), 1u);
    writers.front()->SetInput(data);
    writers.front()->SetOutputLocation(path);
    writers.front()->Write();
  }

  std::string Property(const mitk::BaseData* data, const char* name)
  {
    std::string value;
    // A missing property leaves the value "", which the tests compare against.
    data->GetPropertyList()->GetStringProperty(name, value);
    return value;
  }

  // dcmdump's text of the file ("" when it fails).
  std::string Dump(const std::string& path)
  {
    // The pclose deleter closes the pipe; stderr is merged into the text, and the path is quoted
    // for the shell.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("dcmdump -q '" + path + "' 2>&1").c_str(), "r"), pclose);
    std::string text;
    char buffer[4096];
    size_t n;
    // If popen fails, the pipe is null and the text stays "".
    while (pipe && (n = fread(buffer, 1, sizeof(buffer), pipe.get())) > 0)
      text.append(buffer, n);
    return text;
  }

  bool IsDicomFiberFile(const std::string& path)
  {
    // Calls the DICOM type's content check directly, whatever the file's extension.
    return mitk::FileReaderRegistry::GetMimeTypeForName(MimeTypeName(".FiberBundle.dcm")).AppliesTo(path);
  }
}

TEST_F(TractIOTest, DicomRoundTripKeepsPointsAndWritesFreshUidsWhereTheBundleHasNone)
{
  const auto fibers = ThreeFibers();
  WriteDicom(MakeBundle(fibers), Path("out.dcm"));

  auto data = mitk::IOUtil::Load(Path("out.dcm"));
  ASSERT_EQ(data.size(), 1u);
  EXPECT_STREQ(data.front()->GetNameOfClass(), "FiberBundle");
  EXPECT_TRUE(SameFibers(FibersOf(data.front()), fibers, 1e-6));
  // "-" stands in for a patient id the bundle lacks.
  EXPECT_EQ(Property(data.front(), "DICOM.patient_id"), "-");
  EXPECT_EQ(Property(data.front(), "DICOM.sop_class_uid"), TractographySopClass);
  for (const char* uid : {"DICOM.study_instance_uid", "DICOM.series_instance_uid", "DICOM.sop_instance_uid",
                          "DICOM.frame_of_reference_uid"})
  {
    // Each UID must be newly generated, neither the placeholder nor empty.
    EXPECT_NE(Property(data.front(), uid), "-") << uid;
    EXPECT_FALSE(Property(data.front(), uid).empty()) << uid;
  }

  // Another tool reads the structure: the SOP class, one track set with the family code.
  const std::string dump = Dump(Path("out.dcm"));
  EXPECT_NE(dump.find("TractographyResultsStorage"), std::string::npos) << dump.substr(0, 400);
  EXPECT_NE(dump.find("113211"), std::string::npos);
  EXPECT_NE(dump.find("TRACTOGRAM"), std::string::npos);
  EXPECT_NE(dump.find("Tractogram processed with Axonel"), std::string::npos);
}

TEST_F(TractIOTest, DicomRoundTripKeepsIdentifiersAndCodesWithANewInstance)
{
  WriteDicom(MakeBundle(ThreeFibers()), Path("first.dcm"));
  auto first = mitk::IOUtil::Load(Path("first.dcm")).front();
  // Properties are set on the loaded bundle so the second write has to carry them through.
  first->GetPropertyList()->SetStringProperty("DICOM.patient_id", "P-17");
  first->GetPropertyList()->SetStringProperty("DICOM.patient_name", "Doe^Jane");
  first->GetPropertyList()->SetStringProperty("DICOM.anatomy.value", "T-A0095");
  first->GetPropertyList()->SetStringProperty("DICOM.anatomy.meaning", "White matter of brain");
  first->GetPropertyList()->SetStringProperty("DICOM.model_code.value", "113231");
  first->GetPropertyList()->SetStringProperty("DICOM.model_code.meaning", "Single Tensor");
  first->GetPropertyList()->SetStringProperty("DICOM.algo_code.value", "113211");
  first->GetPropertyList()->SetStringProperty("DICOM.algo_code.meaning", "Deterministic");
  WriteDicom(first, Path("second.dcm"));

  auto second = mitk::IOUtil::Load(Path("second.dcm")).front();
  for (const char* name : {"DICOM.patient_id", "DICOM.patient_name", "DICOM.study_instance_uid",
                           "DICOM.series_instance_uid", "DICOM.frame_of_reference_uid", "DICOM.anatomy.value",
                           "DICOM.anatomy.meaning", "DICOM.model_code.value", "DICOM.model_code.meaning",
                           "DICOM.algo_code.value", "DICOM.algo_code.meaning"})
    EXPECT_EQ(Property(second, name), Property(first, name)) << name;
  // Study, series and frame of reference stay the same, while each write gets its own SOP instance
  // UID.
  EXPECT_NE(Property(second, "DICOM.sop_instance_uid"), Property(first, "DICOM.sop_instance_uid"));
  // The instance the bundle came from stays referenced.
  EXPECT_NE(Dump(Path("second.dcm")).find(Property(first, "DICOM.sop_instance_uid")), std::string::npos);
}

TEST_F(TractIOTest, DicomFilesAreRecognisedByContentNotByName)
{
  WriteDicom(MakeBundle(ThreeFibers()), Path("tracts.dcm"));
  // ".bin" is not among the DICOM extensions, so recognition must come from content.
  std::filesystem::copy_file(Path("tracts.dcm"), Path("tracts.bin"));
  EXPECT_TRUE(IsDicomFiberFile(Path("tracts.bin")));
  EXPECT_EQ(mitk::IOUtil::Load(Path("tracts.bin")).size(), 1u);

  // A preamble of non-zero bytes does not matter, the marker and the SOP class do.
  std::string bytes = Bytes(Path("tracts.dcm"));
  // Only the 128-byte preamble is overwritten; the marker at offset 128 stays intact.
  std::fill(bytes.begin(), bytes.begin() + 128, 'x');
  WriteBytes(Path("preamble.dcm"), bytes);
  EXPECT_TRUE(IsDicomFiberFile(Path("preamble.dcm")));

  // A valid DICOM file of another SOP class, to be refused by the SOP class test.
  DcmFileFormat image;
  image.getDataset()->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  char uid[100];
  image.getDataset()->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ASSERT_TRUE(image.saveFile(Path("image.dcm").c_str(), EXS_LittleEndianExplicit).good());

  // Cases: 131 bytes fail the 132-byte read; empty fails it too; a marker followed by junk passes
  // the marker test and must fail at the scan.
  const std::pair<const char*, std::string> refused[] = {
    {"short.dcm", bytes.substr(0, 131)},
    {"empty.dcm", ""},
    {"marker.dcm", std::string(128, '\0') + "DICM" + "garbage that is no DICOM element"},
  };
  for (const auto& [name, content] : refused)
  {
    WriteBytes(Path(name), content);
    EXPECT_FALSE(IsDicomFiberFile(Path(name))) << name;
  }
  EXPECT_FALSE(IsDicomFiberFile(Path("image.dcm")));
  // A missing file fails the read and is refused without an exception escaping.
  EXPECT_FALSE(IsDicomFiberFile(Path("missing.dcm")));
}

TEST_F(TractIOTest, DicomWriterNamesTheFolderItCannotWriteInto)
{
  mitk::FileWriterRegistry registry;
  auto bundle = MakeBundle(ThreeFibers());
  auto writer = registry.GetWriters(bundle, MimeTypeName(".FiberBundle.dcm")).front();
  writer->SetInput(bundle);
  // The parent folders do not exist, and the thrown message must contain that part of the path.
  writer->SetOutputLocation(Path("no/such/folder/out.dcm"));
  try
  {
    writer->Write();
    // Reached only if Write returns instead of throwing.
    FAIL() << "wrote into a missing folder";
  }
  catch (const mitk::Exception& e)
  {
    EXPECT_NE(std::string(e.what()).find("no/such/folder"), std::string::npos) << e.what();
  }
}
