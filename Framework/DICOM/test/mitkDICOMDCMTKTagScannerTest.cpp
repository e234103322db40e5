/*
 * Writes small DICOM files with DCMTK into a per-test temporary directory and checks the scanner.
 * The cases are frame expansion of a multi-frame file, skipping a non-DICOM file, input order,
 * meta-header tags, invalid findings for absent or unadded tags, conversion to a plain frame list
 * and replacement of the list on a rescan. A separate test checks DICOMTag ordering and hex
 * printing.
 */
#include "mitkDICOMDCMTKTagScanner.h"

#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace mitk;

namespace
{
  const DICOMTag SopClass(0x0008, 0x0016);
  const DICOMTag Modality(0x0008, 0x0060);
  const DICOMTag PatientName(0x0010, 0x0010);
  // This group 0002 tag lives in the meta header, not in the dataset.
  const DICOMTag TransferSyntax(0x0002, 0x0010);

  class TagScannerTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The random seed and the test name make the directory unique per run and per test, and
      // TearDown removes it.
      m_Dir = std::filesystem::temp_directory_path() /
              ("mitk_dicom_scan_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::create_directories(m_Dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_Dir); }

    // A frames value of 0 leaves out Number of Frames, so the scanner makes one entry. Saving as
    // explicit little endian sets the meta header's transfer syntax that is checked later.
    std::string WriteDicom(const std::string& name, const char* sopClass, int frames)
    {
      DcmFileFormat file;
      DcmDataset* dataset = file.getDataset();
      dataset->putAndInsertString(DCM_SOPClassUID, sopClass);
      char uid[100];
      // Each file gets a freshly generated SOP instance UID.
      dataset->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
      dataset->putAndInsertString(DCM_Modality, "MR");
      if (frames > 0)
        dataset->putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());
      const std::string path = (m_Dir / name).string();
      EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
      return path;
    }

    std::filesystem::path m_Dir;
  };
}

TEST_F(TagScannerTest, ScansTheAddedTagsOfEveryFrameInInputOrder)
{
  const std::string single = WriteDicom("single.dcm", UID_MRImageStorage, 0);
  const std::string multi = WriteDicom("multi.dcm", UID_EnhancedMRImageStorage, 3);
  const std::string text = (m_Dir / "text.dcm").string();
  std::ofstream(text) << "not DICOM";

  auto scanner = DICOMDCMTKTagScanner::New();
  scanner->AddTags({SopClass, Modality, PatientName, TransferSyntax});
  // multi gives frames 0–2, text gives nothing and single gives one frame: four entries in input
  // order.
  scanner->SetInputFiles({multi, text, single});
  scanner->Scan();
  const auto& frames = scanner->GetFrameInfoList();
  ASSERT_EQ(frames.size(), 4u);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(frames[i]->GetFilename(), multi);
    EXPECT_EQ(frames[i]->GetFrameInfo()->GetFrameNo(), i);
    EXPECT_EQ(frames[i]->GetTagValueAsString(SopClass).value, UID_EnhancedMRImageStorage);
  }
  EXPECT_EQ(frames[3]->GetFilename(), single);
  EXPECT_EQ(frames[3]->GetTagValueAsString(SopClass).value, UID_MRImageStorage);
  EXPECT_EQ(frames[3]->GetTagValueAsString(Modality).value, "MR");
  // The meta header's tags are read too; a tag the file lacks is not valid.
  EXPECT_EQ(frames[3]->GetTagValueAsString(TransferSyntax).value, UID_LittleEndianExplicitTransferSyntax);
  // PatientName was added to the scanner but never written to the file.
  EXPECT_FALSE(frames[3]->GetTagValueAsString(PatientName).isValid);
  // A tag that was not added is not valid either.
  EXPECT_FALSE(frames[3]->GetTagValueAsString(DICOMTag(0x0020, 0x000D)).isValid);

  const DICOMImageFrameList converted = ConvertToDICOMImageFrameList(frames);
  ASSERT_EQ(converted.size(), 4u);
  // Index 2 is the last frame of the multi-frame file.
  EXPECT_EQ(converted[2]->GetFrameNo(), 2u);
  EXPECT_EQ(converted[3]->GetTagValueAsString(SopClass).value, UID_MRImageStorage);

  // A new scan replaces the list.
  scanner->SetInputFiles({text});
  scanner->Scan();
  // Only the non-DICOM file is scanned, so the earlier entries are dropped and none are added.
  EXPECT_TRUE(scanner->GetFrameInfoList().empty());
  EXPECT_TRUE(ConvertToDICOMImageFrameList(scanner->GetFrameInfoList()).empty());
}

TEST(DICOMTag, OrdersByGroupThenElementAndPrintsInHex)
{
  EXPECT_LT(DICOMTag(0x0008, 0x0060), DICOMTag(0x0010, 0x0010));
  EXPECT_LT(DICOMTag(0x0008, 0x0016), DICOMTag(0x0008, 0x0060));
  // The same numbers written in decimal and hex give equal tags.
  EXPECT_EQ(DICOMTag(0x0008, 0x0016), DICOMTag(8, 0x16));
  // Each part is printed as four upper-case hex digits.
  EXPECT_EQ(DICOMTag(0x7FE0, 0x0010).ToString(), "(7FE0,0010)");
}
