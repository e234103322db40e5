#pragma once

// What the reader and the writer registry share: the context to search, service properties,
// the clones they hand out and a confidence that a throwing reader or writer cannot break.

#include "mitkIFileIO.h"
#include "mitkRuntimeModuleLoader.h"

#include <usGetModuleContext.h>
#include <usModuleContext.h>
#include <usServiceReference.h>

#include <map>
#include <memory>
#include <string>

namespace mitk::FileRegistryUtil
{
  // The given context, or the framework's; either way with the file-service modules loaded.
  inline us::ModuleContext* ContextOr(us::ModuleContext* context)
  {
    RuntimeModuleLoader::LoadFileServiceModules();
    return context ? context : us::GetModuleContext();
  }

  inline std::string ServiceStringProperty(const us::ServiceReferenceU& reference, const std::string& key)
  {
    const us::Any value = reference.GetProperty(key);
    const auto* text = us::any_cast<std::string>(&value);
    return text ? *text : std::string();
  }

  // The referenced service, or, when it is a TPrototype, the copy that cloneOf makes of it,
  // which the map then owns.
  template <class TPrototype, class TService, class TCloneOf>
  TService* GetClone(const us::ServiceReference<TService>& reference, us::ModuleContext* context,
                     std::map<TService*, std::unique_ptr<TService>>& clones, TCloneOf cloneOf)
  {
    context = ContextOr(context);
    TService* service = context->GetService(reference);
    if (!service)
      return nullptr;
    auto* prototype = dynamic_cast<TPrototype*>(service);
    if (!prototype)
      return service;
    std::unique_ptr<TService> clone(cloneOf(*prototype));
    TService* result = clone.get();
    if (result)
      clones[result] = std::move(clone);
    return result;
  }

  // The confidence of the reader or writer for its input; one that throws is unsupported.
  inline IFileIO::ConfidenceLevel ConfidenceOf(const IFileIO* io)
  {
    try
    {
      return io->GetConfidenceLevel();
    }
    catch (...)
    {
      return IFileIO::Unsupported;
    }
  }
}
