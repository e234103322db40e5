#pragma once

#include "usGetModuleContext.h"
#include "usModule.h"
#include "usModuleRegistry.h"

// Registers the library as the module ModuleName while it is loaded. Use once per library,
// in one source file, at global scope.
#define US_INITIALIZE_MODULE(ModuleName)                                                       \
  namespace                                                                                    \
  {                                                                                            \
    struct UsModuleInitializer_##ModuleName                                                    \
    {                                                                                          \
      UsModuleInitializer_##ModuleName()                                                       \
      {                                                                                        \
        module = ::us::ModuleRegistry::Register(#ModuleName, reinterpret_cast<const void*>(&Anchor)); \
      }                                                                                        \
      ~UsModuleInitializer_##ModuleName()                                                      \
      {                                                                                        \
        ::us::ModuleRegistry::UnRegister(module);                                              \
        module = nullptr;                                                                      \
      }                                                                                        \
      static void Anchor() {}                                                                  \
      ::us::Module* module = nullptr;                                                          \
    } usModuleInitializer_##ModuleName;                                                        \
  }                                                                                            \
  extern "C" __attribute__((visibility("hidden"))) ::us::ModuleContext* _us_get_module_context_instance_() \
  {                                                                                            \
    return usModuleInitializer_##ModuleName.module                                             \
             ? usModuleInitializer_##ModuleName.module->GetModuleContext()                     \
             : nullptr;                                                                        \
  }
