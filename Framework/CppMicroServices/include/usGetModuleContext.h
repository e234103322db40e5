#pragma once

#include "usModuleContext.h"

// Defined by US_INITIALIZE_MODULE in each module, hidden so that every library finds its own.
extern "C" __attribute__((visibility("hidden"))) us::ModuleContext* _us_get_module_context_instance_();

namespace us
{
  // The context of the module this code belongs to (the library that used
  // US_INITIALIZE_MODULE); null before that module registered itself.
  static inline ModuleContext* GetModuleContext() { return _us_get_module_context_instance_(); }
}
