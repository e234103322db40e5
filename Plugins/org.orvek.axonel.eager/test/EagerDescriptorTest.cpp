/*
 * Tests the eager plugin's descriptor table and its publishing of the workbench storage. The
 * descriptor suite calls RegisterDescriptors once before its tests run. One test checks the order
 * in which the descriptors were added. Another builds nodes with a category, a fiber bundle or a
 * "full_path" property and checks which descriptors accept each. The storage test publishes and
 * withdraws the storage, including the case where a different storage has replaced it.
 */
#include "AxonelEagerActivator.h"

#include <DataStorageSingleton.h>
#include <OrvekFiberTestBundles.h>
#include <OrvekGroupNodes.h>
#include <QmitkNodeDescriptor.h>
#include <QmitkNodeDescriptorManager.h>
#include <mitkDataNode.h>
#include <mitkIDataStorageService.h>
#include <mitkProperties.h>
#include <mitkStringProperty.h>

#include <QApplication>

#include <gtest/gtest.h>

namespace
{
  // Lists, in the manager's order, every descriptor except "Unknown" that accepts the node; the
  // tests compare whole lists, so order counts as much as membership.
  QStringList ProductMatches(const mitk::DataNode* node)
  {
    QStringList names;
    for (QmitkNodeDescriptor* descriptor : QmitkNodeDescriptorManager::GetInstance()->GetAllDescriptors())
      if (descriptor->GetNameOfClass() != "Unknown" && descriptor->CheckNode(node))
        names.push_back(descriptor->GetNameOfClass());
    return names;
  }

  class EagerDescriptors : public ::testing::Test
  {
  protected:
    // Runs once before the suite's first test, so each descriptor is added to the manager a single
    // time for both tests.
    static void SetUpTestSuite() { PluginActivator::RegisterDescriptors(); }
  };
}

TEST_F(EagerDescriptors, RegisteredInTableOrder)
{
  QStringList names;
  for (QmitkNodeDescriptor* descriptor : QmitkNodeDescriptorManager::GetInstance()->GetAllDescriptors())
    names.push_back(descriptor->GetNameOfClass());
  const QStringList expected{"ROICategory1",  "ROICategory2",          "TractsCategory1",
                             "PeaksImage",    "TractsGroup",           "SelectionROI",
                             "MultiLabelSegmentation", "FiberBundle1", "TractsCategory2",
                             "TractsCategoryOrTracts", "FiberBundle2", "FiberBundle3",
                             "DataLoadedFromDisk"};
  // Only the tail is compared, since descriptors already in the manager come first; with 15 names,
  // mid(2) yields the last 13.
  ASSERT_GE(names.size(), expected.size());
  EXPECT_EQ(names.mid(names.size() - expected.size()), expected);
}

TEST_F(EagerDescriptors, MatchTable)
{
  auto category = [](const char* value) {
    auto node = mitk::DataNode::New();
    node->SetProperty(Orvek::Fiber::GroupNodes::CategoryPropertyName, mitk::StringProperty::New(value));
    return node;
  };
  EXPECT_EQ(ProductMatches(category("ROIs")), (QStringList{"ROICategory1", "ROICategory2"}));
  EXPECT_EQ(ProductMatches(category("Tracts")),
            (QStringList{"TractsCategory1", "TractsCategory2", "TractsCategoryOrTracts"}));
  // A category value outside the table matches no descriptor.
  EXPECT_TRUE(ProductMatches(category("Other")).isEmpty());

  auto bundle = mitk::DataNode::New();
  bundle->SetData(OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 0, 0}, {10, 0, 0}, 5)}));
  EXPECT_EQ(ProductMatches(bundle),
            (QStringList{"FiberBundle1", "TractsCategoryOrTracts", "FiberBundle2", "FiberBundle3"}));

  // The same single match is expected for a string path and for an integer property under
  // "full_path".
  for (mitk::BaseProperty::Pointer value :
       {mitk::BaseProperty::Pointer(mitk::StringProperty::New("/data/a.trk")),
        mitk::BaseProperty::Pointer(mitk::IntProperty::New(0))})
  {
    auto loaded = mitk::DataNode::New();
    loaded->SetProperty("full_path", value);
    EXPECT_EQ(ProductMatches(loaded), (QStringList{"DataLoadedFromDisk"}));
  }
  // A node with no data and no properties matches nothing.
  EXPECT_TRUE(ProductMatches(mitk::DataNode::New()).isEmpty());
}

TEST(EagerDataStorage, PublishesTheWorkbenchStorageAndWithdrawsOnlyItsOwn)
{
  mitk::DataStorage::Pointer workbench = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
  PluginActivator::PublishDataStorage();
  EXPECT_EQ(DataStorageSingleton::dataStorage, workbench.GetPointer());
  PluginActivator::WithdrawDataStorage();
  EXPECT_EQ(DataStorageSingleton::dataStorage, nullptr);

  // A storage published by someone else after us stays.
  PluginActivator::PublishDataStorage();
  auto other = mitk::DataStorage::New();
  DataStorageSingleton::dataStorage = other;
  PluginActivator::WithdrawDataStorage();
  EXPECT_EQ(DataStorageSingleton::dataStorage, other.GetPointer());
  // Reset so no later test sees a published storage.
  DataStorageSingleton::dataStorage = nullptr;
}

int main(int argc, char** argv)
{
  // Built first so it exists for the whole of RUN_ALL_TESTS.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
