/*
 * Eagerly started plug-in that registers data-manager node descriptors for fiber and region data
 * and publishes the default data storage through DataStorageSingleton. start registers and then
 * publishes, while stop withdraws before dropping the context. Descriptors match nodes by category
 * property, by data type, by fiber predicates, or by having a full path.
 */
#include "AxonelEagerActivator.h"

#include <mitkPropertyKeys.h>
#include <DataStorageSingleton.h>
#include <OrvekFiberPredicates.h>
#include <OrvekGroupNodes.h>
#include <QmitkNodeDescriptor.h>
#include <QmitkNodeDescriptorManager.h>
#include <mitkIDataStorageService.h>
#include <mitkNodePredicateDataType.h>
#include <mitkNodePredicateOr.h>
#include <mitkNodePredicateProperty.h>
#include <mitkStringProperty.h>

// Both are static and are set by start and cleared by stop.
ctkPluginContext* PluginActivator::m_Context = nullptr;
mitk::DataStorage::Pointer PluginActivator::m_PublishedStorage;

namespace
{
  // Matches nodes whose category property holds exactly the given string; GetPointer turns the
  // property predicate into a base predicate pointer.
  mitk::NodePredicateBase::Pointer Category(const char* name)
  {
    return mitk::NodePredicateProperty::New(Orvek::Fiber::GroupNodes::CategoryPropertyName,
                                            mitk::StringProperty::New(name))
      .GetPointer();
  }
}

void PluginActivator::start(ctkPluginContext* context)
{
  m_Context = context;
  RegisterDescriptors();
  PublishDataStorage();
}

void PluginActivator::stop(ctkPluginContext*)
{
  WithdrawDataStorage();
  m_Context = nullptr;
}

void PluginActivator::PublishDataStorage()
{
  // The TrackVis reader refuses to read without this pointer; no view publishes it yet.
  m_PublishedStorage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
  DataStorageSingleton::dataStorage = m_PublishedStorage.GetPointer();
}

void PluginActivator::WithdrawDataStorage()
{
  // Clears the singleton only if it still holds what was published here, so a storage set by other
  // code in the meantime is left in place.
  if (DataStorageSingleton::dataStorage == m_PublishedStorage.GetPointer())
    DataStorageSingleton::dataStorage = nullptr;
  // The reference is released after the singleton check, so the comparison still has the published
  // pointer.
  m_PublishedStorage = nullptr;
}

void PluginActivator::RegisterDescriptors()
{
  // Built once and shared by every descriptor that uses the same rule.
  const mitk::NodePredicateBase::Pointer roiCategory = Category("ROIs");
  const mitk::NodePredicateBase::Pointer tractsCategory = Category("Tracts");
  const mitk::NodePredicateBase::Pointer fiberBundle =
    mitk::NodePredicateOr::New(mitk::NodePredicateDataType::New("FiberBundle"),
                               mitk::NodePredicateDataType::New("FilteredFiberBundle"))
      .GetPointer();
  const mitk::NodePredicateBase::Pointer tractsOrBundle =
    mitk::NodePredicateOr::New(tractsCategory, fiberBundle).GetPointer();
  // Matches any node that has a full-path property, whatever its value.
  const mitk::NodePredicateBase::Pointer loadedFromDisk = mitk::NodePredicateProperty::New(mitk::PropertyKeys::FullPath).GetPointer();

  // Several class names share one predicate, such as the two ROI and three fiber bundle names;
  // each entry becomes one descriptor.
  const struct
  {
    const char* className;
    mitk::NodePredicateBase::Pointer predicate;
  } descriptors[] = {
    {"ROICategory1", roiCategory},
    {"ROICategory2", roiCategory},
    {"TractsCategory1", tractsCategory},
    {"PeaksImage", Orvek::Fiber::GetMaximaPredicate(true)},
    {"TractsGroup", Orvek::Fiber::GetTractGroupPredicate()},
    {"SelectionROI", Orvek::Fiber::GetROIPredicate()},
    {"MultiLabelSegmentation", mitk::NodePredicateDataType::New("MultiLabelSegmentation").GetPointer()},
    {"FiberBundle1", fiberBundle},
    {"TractsCategory2", tractsCategory},
    {"TractsCategoryOrTracts", tractsOrBundle},
    {"FiberBundle2", fiberBundle},
    {"FiberBundle3", fiberBundle},
    {"DataLoadedFromDisk", loadedFromDisk},
  };

  QmitkNodeDescriptorManager* manager = QmitkNodeDescriptorManager::GetInstance();
  for (const auto& entry : descriptors)
    manager->AddDescriptor(new QmitkNodeDescriptor(entry.className, QString(), entry.predicate, manager));
}
