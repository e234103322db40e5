#pragma once

#include <ctkPluginActivator.h>
#include <mitkDataStorage.h>

#include <QObject>

// Registers the product's node descriptors and publishes the workbench's data storage as soon
// as the framework starts.
class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_orvek_axonel_eager")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;

  static ctkPluginContext* GetContext() { return m_Context; }

  // Adds the thirteen descriptors to the framework's descriptor manager, in order.
  static void RegisterDescriptors();

  // Sets DataStorageSingleton::dataStorage to the workbench's storage; Withdraw clears it
  // when it still points there.
  static void PublishDataStorage();
  static void WithdrawDataStorage();

private:
  static ctkPluginContext* m_Context;
  // Keeps the published storage alive while the raw pointer names it.
  static mitk::DataStorage::Pointer m_PublishedStorage;
};
