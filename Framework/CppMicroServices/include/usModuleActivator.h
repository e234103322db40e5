#pragma once

namespace us
{
  class ModuleContext;

  // Started and stopped by the framework with the module: Load registers what the module
  // offers, Unload releases it. Services still registered after Unload are withdrawn.
  struct ModuleActivator
  {
    virtual ~ModuleActivator() = default;
    virtual void Load(ModuleContext* context) = 0;
    virtual void Unload(ModuleContext* context) = 0;
  };
}

// Exports the activator of the module ModuleName as the C function
// _us_module_activator_instance_<ModuleName>, which creates one activator on its first call
// and returns it on every call; it lives until the library is unloaded.
#define US_EXPORT_MODULE_ACTIVATOR(ModuleName, ActivatorType)                                 \
  extern "C" __attribute__((visibility("default"))) ::us::ModuleActivator*                    \
    _us_module_activator_instance_##ModuleName()                                               \
  {                                                                                            \
    static ActivatorType activator;                                                            \
    return &activator;                                                                         \
  }
