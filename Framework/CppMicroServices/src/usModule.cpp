/*
 * Starts and stops a module through an activator that the module's library, or the program itself,
 * exports under a symbol built from the module name. Start calls the activator's Load with the
 * module's context. Stop calls Unload and then withdraws every service still registered for this
 * module. m_Loaded makes a repeated Start or Stop return at once. A Load that throws leaves the
 * module not loaded, with its services withdrawn, and the exception reaches the caller.
 */
#include "usModule.h"

#include "usModuleActivator.h"
#include "usModuleContext.h"
#include "usServiceRegistry.h"

#include <dlfcn.h>

#include <iostream>

namespace us
{
  namespace
  {
    using ActivatorFunction = ModuleActivator* (*)();

    // RTLD_NOLOAD returns a handle only for a library that is already loaded, so this lookup never
    // loads one, and dlclose drops the reference that dlopen added. For example, the name
    // "UsTestModule" gives the symbol "_us_module_activator_instance_UsTestModule". A missing
    // symbol returns null.
    ActivatorFunction FindActivator(const std::string& location, const std::string& name)
    {
      const std::string symbol = "_us_module_activator_instance_" + name;
      void* handle = location.empty() ? nullptr : dlopen(location.c_str(), RTLD_NOW | RTLD_NOLOAD);
      void* address = nullptr;
      if (handle)
      {
        address = dlsym(handle, symbol.c_str());
        dlclose(handle);
      }
      else
      {
        // The module is the program itself (or its location is unknown).
        void* self = dlopen(nullptr, RTLD_NOW);
        // An empty location or a library that is not loaded falls back to the program's global
        // symbols.
        if (self)
        {
          address = dlsym(self, symbol.c_str());
          dlclose(self);
        }
      }
      return reinterpret_cast<ActivatorFunction>(address);
    }
  }

  Module::Module(long id, std::string name, std::string location)
    : m_Id(id), m_Name(std::move(name)), m_Location(std::move(location)), m_Context(new ModuleContext(this))
  {
  }

  Module::~Module() = default;

  void Module::Start()
  {
    if (m_Loaded)
      return;
    // The flag is set before Load runs, so a Start re-entered from Load returns at once.
    m_Loaded = true;
    // A module with no activator symbol still counts as loaded and registers nothing.
    if (ActivatorFunction function = FindActivator(m_Location, m_Name))
    {
      m_Activator = function();
      try
      {
        if (m_Activator)
          m_Activator->Load(m_Context.get());
      }
      catch (...)
      {
        // Services the activator registered before throwing are withdrawn, so a failed Start
        // leaves nothing behind.
        m_Activator = nullptr;
        WithdrawServices();
        m_Loaded = false;
        throw;
      }
    }
  }

  void Module::Stop()
  {
    if (!m_Loaded)
      return;
    if (m_Activator)
    {
      // Unload errors are only logged, so the withdrawal and state reset below always happen.
      try
      {
        m_Activator->Unload(m_Context.get());
      }
      catch (const std::exception& e)
      {
        std::cerr << "Module " << m_Name << ": Unload failed: " << e.what() << std::endl;
      }
      catch (...)
      {
        std::cerr << "Module " << m_Name << ": Unload failed" << std::endl;
      }
    }
    m_Activator = nullptr;
    // This runs after Unload, so services the activator left registered are withdrawn too.
    WithdrawServices();
    m_Loaded = false;
  }

  void Module::WithdrawServices() { detail::ServiceRegistry::Instance().UnregisterAll(this); }
}
