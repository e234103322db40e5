/*
 * Checks how custom mime types match file names and how the reader and writer registries pick,
 * order and hand out readers and writers. It uses only services the tests register in this
 * binary's own module context. Each test builds mime types with MakeMimeType and registers
 * ConfigurableReader or ConfigurableWriter objects. It then asks FileReaderRegistry,
 * FileWriterRegistry or IOUtil which ones apply, and tells readers apart by the "reader" property
 * they put on their output. Mime types registered by hand are withdrawn by
 * ScopedMimeTypeRegistration when the test's scope ends. The tests expect a destroyed reader to
 * withdraw itself, and with it any mime type it registered.
 */
#include "mitkFileServiceTestHelpers.h"

#include "mitkFileReaderRegistry.h"
#include "mitkFileWriterRegistry.h"
#include "mitkIOMimeTypes.h"
#include "mitkIOUtil.h"
#include "mitkImage.h"
#include "mitkStringProperty.h"
#include "mitkSurface.h"

#include <usGetModuleContext.h>
#include <usModuleInitialization.h>
#include <usServiceConstants.h>

// Gives this test binary its own module context; every GetModuleContext call below returns it, so
// all registrations land there.
US_INITIALIZE_MODULE(MitkCoreFileServiceTests)

using namespace mitk;
using mitk::test::ConfigurableReader;
using mitk::test::FileServiceTest;
using mitk::test::MakeMimeType;

namespace
{
  // Identifies which reader a registry handed out: ConfigurableReader tags its one result with its
  // own name. The reader must already have an input location, which GetReadersForFile sets. at(0)
  // throws if the read returned nothing.
  std::string ReaderName(IFileReader* reader)
  {
    const auto data = reader->Read();
    std::string name;
    data.at(0)->GetPropertyList()->GetStringProperty("reader", name);
    return name;
  }

  // Withdraws the mime type when the test's stack object goes.
  struct ScopedMimeTypeRegistration
  {
    us::ServiceRegistration<CustomMimeType> registration;
    ~ScopedMimeTypeRegistration() { registration.Unregister(); }
  };

  // Registers the caller's object itself, by address, with the given service ranking, so the type
  // must outlive its registration.
  us::ServiceRegistration<CustomMimeType> RegisterMimeType(CustomMimeType& type, int ranking)
  {
    us::ServiceProperties properties;
    properties[us::ServiceConstants::SERVICE_RANKING()] = ranking;
    return us::GetModuleContext()->RegisterService<CustomMimeType>(&type, properties);
  }
}

TEST(CustomMimeType, ExtensionsMatchWithoutCaseIncludingTwoPartExtensions)
{
  CustomMimeType nifti = MakeMimeType("nifti", {"nii", "nii.gz"});
  // Matching ignores case and needs a listed extension to be the whole tail after a dot in the
  // file name. So "brain.nii.bak" and "brainnii" fail, a folder named scan.nii does not count, and
  // a name that is only ".nii" is not matched. On no match the extension is empty and the stem is
  // the whole file name. A wildcard name such as "*.nii.gz" matches with stem "*".
  const struct
  {
    const char* path;
    bool applies;
    const char* extension;
    const char* stem;
  } cases[] = {
    {"/data/brain.nii", true, "nii", "brain"},
    {"/data/brain.NII.GZ", true, "nii.gz", "brain"},
    {"brain.Nii.Gz", true, "nii.gz", "brain"},
    {"/data/brain.gz", false, "", "brain.gz"},
    {"/data/brain.nii.bak", false, "", "brain.nii.bak"},
    {"/data/scan.nii/brain", false, "", "brain"},
    {"/data/.nii", false, "", ".nii"},
    {"/data/brainnii", false, "", "brainnii"},
    {"*.nii.gz", true, "nii.gz", "*"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(nifti.AppliesTo(c.path), c.applies);
    EXPECT_EQ(nifti.GetExtension(c.path), c.extension);
    EXPECT_EQ(nifti.GetFilenameWithoutExtension(c.path), c.stem);
  }
  // The clone must keep the extensions in their order and the comment "Test nifti" set by
  // MakeMimeType.
  std::unique_ptr<CustomMimeType> clone(nifti.Clone());
  EXPECT_EQ(clone->GetExtensions(), (std::vector<std::string>{"nii", "nii.gz"}));
  EXPECT_EQ(clone->GetComment(), "Test nifti");
}

TEST_F(FileServiceTest, ReadersOrderedByConfidenceThenReaderRankingThenMimeTypeRanking)
{
  CustomMimeType low = MakeMimeType("low", {"axsel"});
  CustomMimeType high = MakeMimeType("high", {"AXSEL", "axsel.gz"});
  // Rankings -2 and 4 let high win ties. Its "AXSEL" matches the same files as low's "axsel"
  // because case is ignored.
  ScopedMimeTypeRegistration lowRegistration{RegisterMimeType(low, -2)};
  ScopedMimeTypeRegistration highRegistration{RegisterMimeType(high, 4)};

  // Arguments are mime type, name, confidence and reader ranking.
  ConfigurableReader a(low, "a", IFileIO::Supported, 0);
  ConfigurableReader b(low, "b", IFileIO::PartiallySupported, 100);
  ConfigurableReader c(low, "c", IFileIO::Supported, 5);
  ConfigurableReader d(low, "d", IFileIO::Unsupported, 50);
  ConfigurableReader e(high, "e", IFileIO::Supported, 0);
  ConfigurableReader f(high, "f", IFileIO::PartiallySupported, 0);
  for (auto* reader : {&a, &b, &c, &d, &e, &f})
    reader->RegisterService();

  const std::string path = Path("data.AxSel");
  test::WriteFile(path, "x");
  {
    // The registry lives only in this block, and the reader pointers it returns are used only
    // inside it.
    FileReaderRegistry registry;
    std::vector<std::string> names;
    for (IFileReader* reader : registry.GetReadersForFile(path))
    {
      EXPECT_EQ(reader->GetInputLocation(), path);
      names.push_back(ReaderName(reader));
    }
    // c (Supported, 5); e before a: same confidence and ranking, higher mime-type ranking;
    // then the partially supported ones; d is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "e", "a", "b", "f"}));
    // Both types apply to "data.AxSel", so GetMimeTypes gives 2, and the one with ranking 4 is the
    // best.
    EXPECT_EQ(FileReaderRegistry::GetMimeTypeForFile(path).GetName(), high.GetName());
    EXPECT_EQ(FileReaderRegistry::GetMimeTypes(path).size(), 2u);
  }
  // Two-part extension: only the type that lists it applies.
  const std::string gz = Path("data.axsel.GZ");
  test::WriteFile(gz, "x");
  // Low's "axsel" is not the tail of "data.axsel.GZ", so only high's "axsel.gz" matches.
  EXPECT_EQ(FileReaderRegistry::GetMimeTypeForFile(gz).GetName(), high.GetName());
  EXPECT_EQ(FileReaderRegistry::GetMimeTypes(gz).size(), 1u);

  // The open command uses the first one; a withdrawn reader is no longer offered.
  auto loaded = IOUtil::Load(path);
  ASSERT_EQ(loaded.size(), 1u);
  std::string name;
  loaded[0]->GetPropertyList()->GetStringProperty("reader", name);
  EXPECT_EQ(name, "c");
  // With c gone, e heads the order traced above, so the next load takes it.
  c.UnregisterService();
  loaded = IOUtil::Load(path);
  loaded[0]->GetPropertyList()->GetStringProperty("reader", name);
  EXPECT_EQ(name, "e");
}

TEST_F(FileServiceTest, ReaderRegistersItsMimeTypeOnlyWhenMissing)
{
  CustomMimeType type = MakeMimeType("own", {"axown"});
  // Counts registrations by mime type name, not by object, so a second registration of an equal
  // copy would show as 2.
  const auto count = [&] {
    int n = 0;
    for (const auto& reference : us::GetModuleContext()->GetServiceReferences<CustomMimeType>())
      if (us::GetModuleContext()->GetService(reference)->GetName() == type.GetName())
        ++n;
    return n;
  };
  {
    ConfigurableReader reader(type, "own", IFileIO::Supported, 0);
    reader.RegisterService();
    // No type of this name was registered yet, so registering the reader also registered its mime
    // type.
    EXPECT_EQ(count(), 1);
    ConfigurableReader second(type, "second", IFileIO::Supported, 0);
    second.RegisterService();
    // The name is already present, so the second reader adds no further mime type.
    EXPECT_EQ(count(), 1);
  }
  // Destroying the readers withdrew them and the mime type the first one registered.
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(FileReaderRegistry::GetReferences(FileReaderRegistry::GetMimeTypeForName(type.GetName())).empty());
}

TEST_F(FileServiceTest, ClonesAreHandedOutAndNotRegistered)
{
  CustomMimeType type = MakeMimeType("clone", {"axclone"});
  ConfigurableReader reader(type, "r", IFileIO::Supported, 0);
  reader.RegisterService();
  FileReaderRegistry registry;
  const auto references = FileReaderRegistry::GetReferences(FileReaderRegistry::GetMimeTypeForName(type.GetName()));
  ASSERT_EQ(references.size(), 1u);
  // Each call returns a new clone, distinct from the other and from the registered object, and
  // cloning adds no service reference.
  IFileReader* one = registry.GetReader(references[0]);
  IFileReader* two = registry.GetReader(references[0]);
  EXPECT_NE(one, nullptr);
  EXPECT_NE(one, two);
  EXPECT_NE(one, static_cast<IFileReader*>(&reader));
  EXPECT_EQ(FileReaderRegistry::GetReferences(FileReaderRegistry::GetMimeTypeForName(type.GetName())).size(), 1u);
}

TEST_F(FileServiceTest, WritersFollowTheClassHierarchyAndTheExtension)
{
  CustomMimeType type = MakeMimeType("w", {"axw"});
  // Arguments are data type name, mime type, whether Write fails, and ranking.
  test::ConfigurableWriter general("BaseData", type, false, 10);
  test::ConfigurableWriter image("Image", type, false, 0);
  test::ConfigurableWriter other("Surface", type, false, 50);
  general.RegisterService();
  image.RegisterService();
  other.RegisterService();

  auto data = Image::New();
  FileWriterRegistry registry;
  // The extension matches despite case. Image data takes the "Image" and "BaseData" writers but
  // not the "Surface" one.
  const auto writers = registry.GetWritersForFile(data, Path("x.AXW"));
  ASSERT_EQ(writers.size(), 2u);  // the surface writer is not offered for an image
  writers[0]->SetOutputLocation(Path("first.axw"));
  writers[0]->Write();
  EXPECT_EQ(test::ReadFile(Path("first.axw")), "written by Writer");
  // The Image writer comes first although its ranking 0 is below the BaseData writer's 10, so the
  // closer data type beats ranking.
  EXPECT_EQ(dynamic_cast<AbstractFileWriter*>(writers[0])->GetBaseDataType(), "Image");
  EXPECT_EQ(dynamic_cast<AbstractFileWriter*>(writers[1])->GetBaseDataType(), "BaseData");
  EXPECT_TRUE(registry.GetWritersForFile(data, Path("x.unknownext")).empty());
  EXPECT_EQ(FileWriterRegistry::GetReferences(data, type.GetName()).size(), 2u);
  EXPECT_TRUE(FileWriterRegistry::GetReferences(nullptr).empty());
}

namespace
{
  // Like a DICOM type: the extension alone is not enough to read, the file must carry the
  // marker "DICM" after a 128-byte preamble.
  class MarkedMimeType : public CustomMimeType
  {
  public:
    // Copies the plain type built by MakeMimeType into this subclass, keeping its name and
    // extensions.
    MarkedMimeType() : CustomMimeType(MakeMimeType("marked", {"axdcm"})) {}
    bool AppliesTo(const std::string& path) const override
    {
      if (!CustomMimeType::AppliesTo(path))
        return false;
      const std::string content = test::ReadFile(path);
      // A 128-byte preamble plus the 4-byte marker needs at least 132 bytes; the marker is
      // compared at offset 128.
      return content.size() >= 132 && content.compare(128, 4, "DICM") == 0;
    }
    // Returns the subclass so that a copy keeps the content check instead of only the extension
    // test.
    MarkedMimeType* Clone() const override { return new MarkedMimeType(*this); }
  };
}

TEST_F(FileServiceTest, SavingMatchesTheExtensionWhileReadingStillChecksTheContent)
{
  MarkedMimeType type;
  test::ConfigurableWriter writer("Surface", type, false);
  writer.RegisterService();
  ConfigurableReader reader(type, "marked", IFileIO::Supported, 0);
  reader.RegisterService();

  // The file does not exist yet, so the content check cannot pass: saving goes by extension.
  const std::string path = Path("result.AXDCM");
  auto surface = Surface::New();
  IOUtil::Save(surface, path);
  EXPECT_EQ(test::ReadFile(path), "written by Writer");
  // The lookup by extension reads no content, so a file that does not exist yet still gets the
  // type, while a trailing ".bak" breaks the match.
  EXPECT_EQ(FileReaderRegistry::GetMimeTypesForExtension(Path("new.axdcm")).size(), 1u);
  EXPECT_TRUE(FileReaderRegistry::GetMimeTypesForExtension(Path("new.axdcm.bak")).empty());

  // Reading still needs the marker.
  EXPECT_TRUE(FileReaderRegistry::GetMimeTypes(path).empty());
  EXPECT_THROW(IOUtil::Load(path), Exception);
  // 128 NUL bytes put "DICM" exactly at offset 128, so the content check now passes.
  test::WriteFile(path, std::string(128, '\0') + "DICM rest");
  EXPECT_EQ(FileReaderRegistry::GetMimeTypeForFile(path).GetName(), type.GetName());
  EXPECT_EQ(IOUtil::Load(path).size(), 1u);
}
