/*
 * Loads the module as the framework does and checks, through the service registry, which mime
 * types, readers and writers it registers and with which rankings, how a .nii.gz path is matched,
 * and that stopping the module withdraws all of it until it is started again. Services are picked
 * out by the name of the module that registered them, so the framework's own readers and types
 * stay out of the counts.
 */
#include "OrvekIOTestSupport.h"

#include <mitkCustomMimeType.h>
#include <mitkIFileReader.h>
#include <mitkIFileWriter.h>

#include <usModule.h>
#include <usModuleContext.h>
#include <usModuleRegistry.h>
#include <usServiceConstants.h>

#include <algorithm>

using namespace OrvekIOTest;

namespace
{
  // The lookups go through MitkCore's module context; the filter in ModuleServices decides which
  // of the returned services count.
  us::ModuleContext* CoreContext() { return us::ModuleRegistry::GetModule("MitkCore")->GetModuleContext(); }

  // Services of the interface registered by the module "OrvekIO".
  template <class S>
  std::vector<us::ServiceReference<S>> ModuleServices()
  {
    std::vector<us::ServiceReference<S>> result;
    // A reference with no module is skipped rather than dereferenced.
    for (const auto& reference : CoreContext()->GetServiceReferences<S>())
      if (reference.GetModule() && reference.GetModule()->GetName() == "OrvekIO")
        result.push_back(reference);
    return result;
  }

  std::vector<std::string> Descriptions(const std::vector<us::ServiceReference<mitk::IFileReader>>& readers)
  {
    std::vector<std::string> result;
    for (const auto& reference : readers)
      result.push_back(us::any_cast<std::string>(reference.GetProperty(mitk::IFileIO::PROP_DESCRIPTION())));
    // Sorted so the comparison does not depend on the order of registration.
    std::sort(result.begin(), result.end());
    return result;
  }

  int RankingOf(const us::ServiceReferenceU& reference)
  {
    const us::Any ranking = reference.GetProperty(us::ServiceConstants::SERVICE_RANKING());
    // The pointer form of any_cast yields null instead of throwing when the property is missing or
    // not an int, so an unset ranking counts as 0.
    const int* value = us::any_cast<int>(&ranking);
    return value ? *value : 0;
  }
}

class OrvekIOModule : public ModuleTest
{
};

TEST_F(OrvekIOModule, RegistersFiveMimeTypesFiveReadersAndThreeWriters)
{
  ASSERT_NE(us::ModuleRegistry::GetModule("OrvekIO"), nullptr);
  EXPECT_TRUE(us::ModuleRegistry::GetModule("OrvekIO")->IsLoaded());

  struct Expected
  {
    const char* suffix;
    const char* category;
    const char* comment;
    std::vector<std::string> extensions;
    int ranking;
  };
  // Each row is looked up by its full name, so a type registered under another suffix fails the
  // validity check before any field is compared.
  const Expected table[] = {
    {".orvek.boundingobject", "Surfaces", "Orvek Bounding Object", {"bdo"}, 1},
    {".orvek.datanodegroup", "Surfaces", "Orvek Data Node Group", {"dng"}, 1},
    {".image.fdf", "Images", "FDF Image", {"fdf"}, 1},
    {".image.vff", "Images", "VFF Image", {"vff"}, 1},
    {".image.nifti.rgb", "Images", "RGB NIfTI Image", {"nii", "nii.gz"}, 1},
    // Only the DICOM writer declares this one (no ranking of its own).
    {".image.dicom", "Images", "Dicom Image", {"dcm"}, 0},
  };
  const auto mimeServices = ModuleServices<mitk::CustomMimeType>();
  // The count takes in the DICOM type next to the five types that come with readers.
  EXPECT_EQ(mimeServices.size(), 6u);
  for (const auto& expected : table)
  {
    SCOPED_TRACE(expected.suffix);
    const mitk::MimeType type = mitk::FileReaderRegistry::GetMimeTypeForName(MimeName(expected.suffix));
    ASSERT_TRUE(type.IsValid());
    EXPECT_EQ(type.GetCategory(), expected.category);
    EXPECT_EQ(type.GetComment(), expected.comment);
    EXPECT_EQ(type.GetExtensions(), expected.extensions);
    EXPECT_EQ(type.GetRanking(), expected.ranking);
  }

  const auto readers = ModuleServices<mitk::IFileReader>();
  EXPECT_EQ(Descriptions(readers), (std::vector<std::string>{"4D NIfTI as RGB image", "Bounding Objects",
                                                             "Datanode Groups", "FDF Images", "VFF Images"}));
  // Only the RGB NIfTI reader carries ranking 1000; every other reader of the module has none and
  // reads as 0 through RankingOf.
  for (const auto& reader : readers)
    EXPECT_EQ(RankingOf(reader),
              us::any_cast<std::string>(reader.GetProperty(mitk::IFileIO::PROP_DESCRIPTION())) == "4D NIfTI as RGB image"
                ? 1000
                : 0);
  // Three writers: none is registered for the FDF, VFF or RGB NIfTI types.
  std::vector<std::string> writers;
  for (const auto& reference : ModuleServices<mitk::IFileWriter>())
    writers.push_back(us::any_cast<std::string>(reference.GetProperty(mitk::IFileIO::PROP_DESCRIPTION())));
  std::sort(writers.begin(), writers.end());
  EXPECT_EQ(writers, (std::vector<std::string>{"Bounding Objects", "Datanode Groups", "Dicom Images"}));
}

TEST_F(OrvekIOModule, AFileEndingInNiiGzMatchesTheRgbNiftiType)
{
  std::vector<std::string> names;
  // GetMimeTypes returns every type that applies to the path, so the RGB type only has to be among
  // them, next to any others that match.
  for (const auto& type : mitk::FileReaderRegistry::GetMimeTypes("/data/brain.nii.gz"))
    names.push_back(type.GetName());
  EXPECT_NE(std::find(names.begin(), names.end(), MimeName(".image.nifti.rgb")), names.end());
}

// The module is stopped and started again in place, so the tests after this one, in the same
// process, find its readers.
TEST_F(OrvekIOModule, StoppingTheModuleWithdrawsItsReadersWritersAndMimeTypes)
{
  // Five readers must be present before the stop, so the empty lists after it show withdrawal and
  // not a module that never registered.
  ASSERT_EQ(ModuleServices<mitk::IFileReader>().size(), 5u);
  us::Module* module = us::ModuleRegistry::GetModule("OrvekIO");
  ASSERT_NE(module, nullptr);
  module->Stop();
  EXPECT_FALSE(module->IsLoaded());
  EXPECT_TRUE(ModuleServices<mitk::IFileReader>().empty());
  EXPECT_TRUE(ModuleServices<mitk::IFileWriter>().empty());
  EXPECT_TRUE(ModuleServices<mitk::CustomMimeType>().empty());
  // Looked up by name, the module's FDF type is gone from the registry once the module is stopped.
  EXPECT_FALSE(mitk::FileReaderRegistry::GetMimeTypeForName(MimeName(".image.fdf")).IsValid());
  // The framework's own NIfTI reader still opens .nii files.
  EXPECT_TRUE(mitk::FileReaderRegistry::GetMimeTypeForFile("/data/brain.nii").IsValid());

  // Starting again registers the same five readers and the FDF type anew.
  module->Start();
  EXPECT_EQ(ModuleServices<mitk::IFileReader>().size(), 5u);
  EXPECT_TRUE(mitk::FileReaderRegistry::GetMimeTypeForName(MimeName(".image.fdf")).IsValid());
}
