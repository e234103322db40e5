// A module library loaded by the tests at run time (linked by nothing).
#include "usTestService.h"

#include <usModuleActivator.h>
#include <usModuleContext.h>
#include <usModuleInitialization.h>
#include <usServiceConstants.h>

#include <memory>

US_INITIALIZE_MODULE(UsTestModule)

namespace
{
  // Set by a static initialiser; the activator reports whether it ran before Load.
  bool g_StaticInitialised = false;
  struct StaticInit
  {
    StaticInit() { g_StaticInitialised = true; }
  } g_StaticInit;

  struct NamedService : UsTestService
  {
    explicit NamedService(std::string n) : name(std::move(n)) {}
    std::string Name() const override { return name; }
    std::string name;
  };

  class Activator : public us::ModuleActivator
  {
  public:
    void Load(us::ModuleContext* context) override
    {
      m_Low = std::make_unique<NamedService>(g_StaticInitialised ? "low:static-first" : "low:static-late");
      m_High = std::make_unique<NamedService>("high");
      us::ServiceProperties low;
      low[us::ServiceConstants::SERVICE_RANKING()] = -5;
      context->RegisterService<UsTestService>(m_Low.get(), low);
      us::ServiceProperties high;
      high[us::ServiceConstants::SERVICE_RANKING()] = 7;
      high["flavour"] = "strong";
      context->RegisterService<UsTestService>(m_High.get(), high);
      // Kept registered on purpose: stopping the module must withdraw it.
      m_Leftover = std::make_unique<NamedService>("leftover");
      context->RegisterService<UsTestService>(m_Leftover.get());
    }
    void Unload(us::ModuleContext*) override
    {
      // The services still point at these objects until the framework withdraws them after
      // Unload; they are released when the library goes.
    }

  private:
    std::unique_ptr<NamedService> m_Low, m_High, m_Leftover;
  };
}

US_EXPORT_MODULE_ACTIVATOR(UsTestModule, Activator)
