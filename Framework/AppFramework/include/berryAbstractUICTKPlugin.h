#pragma once

#include <ctkPluginActivator.h>

#include <QObject>

namespace berry
{
  // Activator base of plug-ins that contribute to the workbench; keeps its context.
  class AbstractUICTKPlugin : public QObject, public ctkPluginActivator
  {
    Q_OBJECT
    Q_INTERFACES(ctkPluginActivator)

  public:
    void start(ctkPluginContext* context) override;
    void stop(ctkPluginContext* context) override;
    // Null while the plug-in is not started.
    ctkPluginContext* GetPluginContext() const { return m_Context; }

  private:
    ctkPluginContext* m_Context = nullptr;
  };
}
