#pragma once

#include <ctkPluginActivator.h>

#include <QObject>

// Registers the general node descriptors as soon as the framework starts.
class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_orvek_common_eager")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;

  static ctkPluginContext* GetContext() { return m_Context; }

  // Adds the four descriptors to the framework's descriptor manager, in order.
  static void RegisterDescriptors();

private:
  static ctkPluginContext* m_Context;
};
