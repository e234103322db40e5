#pragma once

#include <memory>
#include <string>

namespace us
{
  class ModuleContext;
  struct ModuleActivator;

  // A library (or program) that registered itself under a name. A module is started once its
  // library is loaded: its activator's Load runs; stopping runs Unload and withdraws every
  // service the module still has registered.
  class Module
  {
  public:
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    long GetModuleId() const { return m_Id; }
    const std::string& GetName() const { return m_Name; }
    // Path of the library (or program) that holds the module.
    const std::string& GetLocation() const { return m_Location; }
    ModuleContext* GetModuleContext() const { return m_Context.get(); }
    // True between Start and Stop.
    bool IsLoaded() const { return m_Loaded; }

    // Looks up the exported activator of the module's library and runs its Load. Exceptions
    // of Load propagate after the services registered so far were withdrawn.
    void Start();
    // Runs the activator's Unload (its exceptions are reported on standard error) and
    // withdraws the module's services.
    void Stop();

  private:
    friend class ModuleRegistry;
    Module(long id, std::string name, std::string location);
    void WithdrawServices();

    long m_Id;
    std::string m_Name;
    std::string m_Location;
    std::unique_ptr<ModuleContext> m_Context;
    ModuleActivator* m_Activator = nullptr;
    bool m_Loaded = false;
  };
}
