/*
 * Tests the runtime loader that pulls extra file-service modules from the library folder. Module
 * names are set before the first IO command, and that first IOUtil::Load loads them. A loaded
 * module adds a MIME type, a reader and a core object factory, and unloading withdraws all three.
 * A module name with no library behind it produces a warning but does not fail the load.
 */
#include "mitkFileServiceTestHelpers.h"

#include "mitkCoreObjectFactory.h"
#include "mitkFileReaderRegistry.h"
#include "mitkIOUtil.h"
#include "mitkLog.h"
#include "mitkStringProperty.h"

#include <usModule.h>
#include <usModuleRegistry.h>

using namespace mitk;
using mitk::test::FileServiceTest;

// First in this file: the tests below fill the list.
TEST(RuntimeModuleLoader, TheListStartsEmptyAndTheApplicationFillsIt)
{
  EXPECT_TRUE(RuntimeModuleLoader::GetModuleNames().empty());
  RuntimeModuleLoader::AddModuleName("First");
  RuntimeModuleLoader::AddModuleName("Second");
  // The repeated "First" is dropped and the order of first addition is kept, as the next check
  // shows.
  RuntimeModuleLoader::AddModuleName("First");
  EXPECT_EQ(RuntimeModuleLoader::GetModuleNames(), (std::vector<std::string>{"First", "Second"}));
  // Clearing the list leaves later tests starting from no names.
  RuntimeModuleLoader::SetModuleNames({});
}

TEST_F(FileServiceTest, ModulesAreLoadedFromTheLibraryFolderBeforeTheFirstCommandAndWithdrawnAtUnload)
{
  // The loader reports the canonical form of the configured library folder.
  EXPECT_EQ(RuntimeModuleLoader::GetLibraryDirectory(),
            std::filesystem::canonical(AXONEL_LIBRARY_DIR).string());
  RuntimeModuleLoader::SetModuleNames({"MitkCoreTestModule"});
  // Setting a name does not load the module; that waits for the first IO command.
  EXPECT_EQ(us::ModuleRegistry::GetModule("MitkCoreTestModule"), nullptr);
  // This count is compared after loading, one more, and after unloading, back to this value.
  const auto factoriesBefore = CoreObjectFactory::GetInstance()->GetExtraFactories().size();

  const std::string path = Path("note.AXMOD");
  test::WriteFile(path, "hello module\nsecond line");
  auto data = IOUtil::Load(path);  // the first command loads the module
  ASSERT_EQ(data.size(), 1u);
  std::string content;
  data[0]->GetPropertyList()->GetStringProperty("content", content);
  // The reader keeps only the first line of the file in the "content" property.
  EXPECT_EQ(content, "hello module");

  us::Module* module = us::ModuleRegistry::GetModule("MitkCoreTestModule");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->IsLoaded());
  EXPECT_EQ(RuntimeModuleLoader::GetLoadedModuleNames(), (std::vector<std::string>{"MitkCoreTestModule"}));
  const MimeType type = FileReaderRegistry::GetMimeTypeForFile(path);
  // The module's MIME type is registered with ranking 3 and exactly one reader.
  EXPECT_EQ(type.GetRanking(), 3);
  EXPECT_EQ(FileReaderRegistry::GetReferences(type).size(), 1u);
  // The static object of the library registered its core object factory at load.
  EXPECT_EQ(CoreObjectFactory::GetInstance()->GetExtraFactories().size(), factoriesBefore + 1);
  auto node = DataNode::New();
  node->SetData(data[0]);
  CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
  std::string flag;
  // This property is set only by the default-property hook of the module's factory.
  EXPECT_TRUE(node->GetStringProperty("test module default", flag));

  // Loading again does nothing new.
  RuntimeModuleLoader::LoadFileServiceModules();
  EXPECT_EQ(RuntimeModuleLoader::GetLoadedModuleNames().size(), 1u);

  RuntimeModuleLoader::UnloadModules();
  // Unloading removes the module from the registry and withdraws its MIME type and its factory.
  EXPECT_EQ(us::ModuleRegistry::GetModule("MitkCoreTestModule"), nullptr);
  EXPECT_FALSE(FileReaderRegistry::GetMimeTypeForFile(path).IsValid());
  EXPECT_EQ(CoreObjectFactory::GetInstance()->GetExtraFactories().size(), factoriesBefore);
  try
  {
    IOUtil::Load(path);
    FAIL() << "a withdrawn reader was used";
  }
  catch (const Exception& e)
  {
    // The load must fail with "No reader available", which shows the reader did not stay
    // registered.
    EXPECT_NE(std::string(e.what()).find("No reader available"), std::string::npos) << e.what();
  }
}

TEST_F(FileServiceTest, AMissingModuleIsLoggedNotFatal)
{
  ScopedLogCapture log;
  RuntimeModuleLoader::SetModuleNames({"NoSuchFileModule"});
  const std::string path = Path("image.raw");
  test::WriteFile(path, std::string(2, '\0'));
  // Naming a module that cannot be found must not stop the load itself from running.
  EXPECT_NO_THROW(IOUtil::Load(path));
  bool warned = false;
  // A warning naming the missing module is expected among the captured Warn lines.
  for (const auto& line : log.Lines(LogLevel::Warn))
    warned = warned || line.find("NoSuchFileModule") != std::string::npos;
  EXPECT_TRUE(warned);
  EXPECT_TRUE(RuntimeModuleLoader::GetLoadedModuleNames().empty());
}
