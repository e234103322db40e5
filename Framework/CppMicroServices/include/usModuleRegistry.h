#pragma once

#include <string>
#include <vector>

namespace us
{
  class Module;

  // All modules of the process by name. Modules register themselves when their library is
  // loaded (US_INITIALIZE_MODULE) and leave when it is unloaded.
  class ModuleRegistry
  {
  public:
    // The module of that name, or null.
    static Module* GetModule(const std::string& name);
    static Module* GetModule(long id);
    static std::vector<Module*> GetModules();
    static std::vector<Module*> GetLoadedModules();

    // Used by US_INITIALIZE_MODULE: registers a module whose library holds the given address.
    // A second registration under a taken name is refused (null).
    static Module* Register(const std::string& name, const void* addressInModule);
    // Used by US_INITIALIZE_MODULE at library unload: withdraws the module's services (the
    // activator is gone by then) and forgets the module.
    static void UnRegister(Module* module);
  };
}
