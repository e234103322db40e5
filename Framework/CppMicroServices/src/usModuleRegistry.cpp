/*
 * Keeps the process's modules by id in one map guarded by one mutex. A library registers under a
 * name, and its file path comes from dladdr on an address inside it. UnRegister withdraws the
 * module's services and deletes the Module. Ids start at 1 and are never reused. Name lookups scan
 * the map linearly. A taken name is refused with a message on stderr and a null result.
 */
#include "usModuleRegistry.h"

#include "usModule.h"

#include <dlfcn.h>

#include <iostream>

#include <map>
#include <memory>
#include <mutex>

namespace us
{
  namespace
  {
    struct Registry
    {
      std::mutex mutex;
      long nextId = 1;
      // Owns each Module; erasing an entry deletes it.
      std::map<long, std::unique_ptr<Module>> modules;
    };

    // Never destroyed: libraries may unregister late at exit.
    Registry& TheRegistry()
    {
      // A function-local static gives a thread-safe first initialisation.
      static Registry* registry = new Registry();
      return *registry;
    }

    std::string LocationOf(const void* address)
    {
      Dl_info info{};
      // A null address, a failed dladdr or a missing file name yields an empty location, which
      // makes FindActivator search the program itself.
      if (address && dladdr(address, &info) && info.dli_fname)
        return info.dli_fname;
      return std::string();
    }
  }

  Module* ModuleRegistry::GetModule(const std::string& name)
  {
    auto& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& entry : r.modules)
      if (entry.second->GetName() == name)
        return entry.second.get();
    return nullptr;
  }

  Module* ModuleRegistry::GetModule(long id)
  {
    auto& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.modules.find(id);
    return it == r.modules.end() ? nullptr : it->second.get();
  }

  std::vector<Module*> ModuleRegistry::GetModules()
  {
    auto& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<Module*> result;
    for (const auto& entry : r.modules)
      result.push_back(entry.second.get());
    return result;
  }

  std::vector<Module*> ModuleRegistry::GetLoadedModules()
  {
    std::vector<Module*> result;
    // GetModules copies the list under the lock; IsLoaded is then checked on the copy.
    for (Module* module : GetModules())
      if (module->IsLoaded())
        result.push_back(module);
    return result;
  }

  Module* ModuleRegistry::Register(const std::string& name, const void* addressInModule)
  {
    const std::string location = LocationOf(addressInModule);
    // GetModule takes the mutex itself, so it is called before this function locks the
    // non-recursive mutex.
    if (GetModule(name))
    {
      std::cerr << "Module name " << name << " is taken; the library " << location << " is not registered" << std::endl;
      return nullptr;
    }
    auto& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Ids only grow, so an id freed by UnRegister is not handed out again.
    const long id = r.nextId++;
    auto* module = new Module(id, name, location);
    r.modules[id].reset(module);
    return module;
  }

  void ModuleRegistry::UnRegister(Module* module)
  {
    if (!module)
      return;
    // This reset matches Stop, except that the activator's Unload is not called.
    module->m_Activator = nullptr;
    module->WithdrawServices();
    module->m_Loaded = false;
    auto& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Erasing deletes the Module, so the caller's pointer is invalid afterwards.
    r.modules.erase(module->GetModuleId());
  }
}
