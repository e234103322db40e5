// Its own program: once unloaded, the module is not loaded again in the same process.
#include "TractIOTestSupport.h"

#include <mitkCoreObjectFactory.h>
#include <mitkFileReaderRegistry.h>
#include <mitkFileWriterRegistry.h>

#include <itkObjectFactoryBase.h>

using namespace TractIOTest;

namespace
{
  const char* const FiberMimeTypes[] = {".FiberBundle.trk", ".FiberBundle.tck", ".FiberBundle.dcm", ".FiberBundle.vtk",
                                        ".cnf", ".rf", ".pfc"};

  size_t FiberTrackingFactories()
  {
    size_t count = 0;
    for (auto* factory : mitk::CoreObjectFactory::GetInstance()->GetExtraFactories())
      count += std::string(factory->GetNameOfClass()) == "FiberTrackingObjectFactory" ? 1 : 0;
    return count;
  }

  size_t SerializerFactories()
  {
    return itk::ObjectFactoryBase::CreateAllInstance("FiberBundleSerializer").size() +
           itk::ObjectFactoryBase::CreateAllInstance("FilteredFiberBundleSerializer").size();
  }
}

TEST(TractIOUnload, EverythingTheModuleRegisteredIsWithdrawnAtUnload)
{
  LoadTractIO();
  EXPECT_EQ(mitk::RuntimeModuleLoader::GetLoadedModuleNames(), std::vector<std::string>{"TractIO"});
  EXPECT_EQ(FiberTrackingFactories(), 1u);
  EXPECT_EQ(SerializerFactories(), 2u);
  for (const char* suffix : FiberMimeTypes)
    EXPECT_TRUE(mitk::FileReaderRegistry::GetMimeTypeForName(MimeTypeName(suffix)).IsValid()) << suffix;
  auto bundle = MakeBundle(ThreeFibers());
  EXPECT_EQ(mitk::FileWriterRegistry::GetReferences(bundle).size(), 4u);

  mitk::RuntimeModuleLoader::UnloadModules();
  for (const char* suffix : FiberMimeTypes)
    EXPECT_FALSE(mitk::FileReaderRegistry::GetMimeTypeForName(MimeTypeName(suffix)).IsValid()) << suffix;
  EXPECT_TRUE(mitk::FileWriterRegistry::GetReferences(bundle).empty());
  EXPECT_EQ(FiberTrackingFactories(), 0u);
  EXPECT_EQ(SerializerFactories(), 0u);
  auto node = mitk::DataNode::New();
  node->SetData(bundle);
  EXPECT_FALSE(mitk::CoreObjectFactory::GetInstance()->CreateMapper(node, 1));
}

// A node whose mappers the module made can outlive the exit handler (the application's data
// storage is a static made before the module loads): at exit the module's code stays mapped for
// their destructors.
TEST(TractIOUnloadDeathTest, MappersTheModuleMadeAreDestroyedAfterTheExitHandler)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: the storage is made first
  EXPECT_EXIT(
    {
      static const mitk::DataStorage::Pointer storage = mitk::DataStorage::New();
      LoadTractIO();
      auto node = mitk::DataNode::New();
      node->SetData(mitk::FiberBundle::New(TestFibers::Make(ThreeFibers())));
      if (!node->GetMapper(1) || !node->GetMapper(2))
        std::exit(2);
      storage->Add(node);
      node = nullptr; // the storage alone holds it
      std::exit(0);
    },
    testing::ExitedWithCode(0), "");
}
