/*
 * Loads named file-service libraries at run time with dlopen, from the directory of the library
 * that contains this code. It finds the modules each library registers by comparing the module
 * registry before and after, then starts them. All state sits in one never-destroyed object
 * guarded by a recursive mutex, and each name is tried at most once. The first load also starts
 * the core module and installs an exit handler that stops loaded modules, newest first, but keeps
 * libraries mapped; UnloadModules also closes them.
 */
#include "mitkRuntimeModuleLoader.h"

#include "mitkCoreObjectFactory.h"
#include "mitkLog.h"

#include <usModule.h>
#include <usModuleRegistry.h>

#include <itkObjectFactoryBase.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace mitk
{
  namespace
  {
    struct LoadedLibrary
    {
      std::string name;
      void* handle;
      std::vector<long> moduleIds;
    };

    struct LoaderState
    {
      // Recursive, so code running under the lock on the same thread, such as a re-entrant
      // LoadFileServiceModules, can take it again.
      std::recursive_mutex mutex;
      std::vector<std::string> names;
      // Holds every name attempted, whether or not it loaded, so no name is tried twice.
      std::set<std::string> tried;
      std::vector<LoadedLibrary> loaded;
      bool coreStarted = false;
      bool exitHandlerInstalled = false;
      bool loading = false;
    };

    // Never destroyed: the exit handler still needs it.
    LoaderState& State()
    {
      static LoaderState* state = new LoaderState();
      return *state;
    }

    // Stops the loaded modules, last loaded first; with closeLibraries also closes their
    // libraries.
    void StopModules(bool closeLibraries)
    {
      auto& state = State();
      std::lock_guard<std::recursive_mutex> lock(state.mutex);
      while (!state.loaded.empty())
      {
        LoadedLibrary library = state.loaded.back();
        state.loaded.pop_back();
        // The modules of one library stop in reverse of their registration order.
        for (auto it = library.moduleIds.rbegin(); it != library.moduleIds.rend(); ++it)
          if (us::Module* module = us::ModuleRegistry::GetModule(*it))
            module->Stop();
        if (closeLibraries)
          dlclose(library.handle);
      }
    }

    // The libraries stay mapped: objects they made (a node's mappers, say) may still be
    // destroyed by statics that outlive this handler, and their code must be there then.
    void UnloadAtExit() { StopModules(false); }

    void LoadOne(LoaderState& state, const std::string& name)
    {
      const std::filesystem::path path =
        std::filesystem::path(RuntimeModuleLoader::GetLibraryDirectory()) / ("lib" + name + ".so");
      std::error_code error;
      // A missing file only warns; the name stays tried and is not looked for again.
      if (!std::filesystem::is_regular_file(path, error))
      {
        MITK_WARN << "File-service module " << name << " not found (" << path.string()
                  << "); its file types are not available";
        return;
      }
      // The modules present before dlopen are compared with those after it, to find the ones this
      // library registered.
      const auto before = us::ModuleRegistry::GetModules();
      // RTLD_NOW resolves every symbol at open, so unresolved symbols fail here; RTLD_LOCAL keeps
      // this library's symbols from libraries loaded later.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle)
      {
        const char* message = dlerror();
        MITK_ERROR << "File-service module " << name << " could not be loaded: " << (message ? message : "");
        return;
      }
      LoadedLibrary library{name, handle, {}};
      for (us::Module* module : us::ModuleRegistry::GetModules())
        if (std::find(before.begin(), before.end(), module) == before.end())
          library.moduleIds.push_back(module->GetModuleId());
      // Recorded before starting, so modules whose Start throws are still stopped at unload.
      state.loaded.push_back(library);
      for (long id : library.moduleIds)
      {
        us::Module* module = us::ModuleRegistry::GetModule(id);
        if (!module)
          continue;
        try
        {
          module->Start();
          MITK_INFO << "Loaded file-service module " << module->GetName() << " from " << path.string();
        }
        catch (const std::exception& e)
        {
          MITK_ERROR << "File-service module " << module->GetName() << " failed to start: " << e.what();
        }
        catch (...)
        {
          MITK_ERROR << "File-service module " << module->GetName() << " failed to start";
        }
      }
    }
  }

  void RuntimeModuleLoader::LoadFileServiceModules()
  {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // A load started while another runs on this thread returns at once.
    if (state.loading)
      return;
    state.loading = true;
    // Clears the flag on every exit, exceptions included.
    struct Reset
    {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{state.loading};

    if (!state.exitHandlerInstalled)
    {
      // Everything the modules' libraries touch when they go must outlive the exit handler.
      CoreObjectFactory::GetInstance();
      itk::ObjectFactoryBase::GetRegisteredFactories();
      std::atexit(UnloadAtExit);
      state.exitHandlerInstalled = true;
    }
    if (!state.coreStarted)
    {
      state.coreStarted = true;
      if (us::Module* core = us::ModuleRegistry::GetModule("MitkCore"))
        core->Start();
    }
    for (const auto& name : state.names)
      if (state.tried.insert(name).second)
        LoadOne(state, name);
  }

  std::vector<std::string> RuntimeModuleLoader::GetModuleNames()
  {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    return state.names;
  }

  void RuntimeModuleLoader::SetModuleNames(const std::vector<std::string>& names)
  {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    state.names = names;
  }

  void RuntimeModuleLoader::AddModuleName(const std::string& name)
  {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // Duplicates are ignored; names added later are loaded by the next LoadFileServiceModules
    // call.
    if (std::find(state.names.begin(), state.names.end(), name) == state.names.end())
      state.names.push_back(name);
  }

  std::string RuntimeModuleLoader::GetLibraryDirectory()
  {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&RuntimeModuleLoader::GetLibraryDirectory), &info) && info.dli_fname)
    {
      std::error_code error;
      auto path = std::filesystem::canonical(info.dli_fname, error);
      // Falls back to the unresolved path when canonicalising fails.
      if (error)
        path = info.dli_fname;
      return path.parent_path().string();
    }
    // An empty directory makes LoadOne look for the bare file name relative to the working
    // directory.
    return std::string();
  }

  std::vector<std::string> RuntimeModuleLoader::GetLoadedModuleNames()
  {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    std::vector<std::string> names;
    for (const auto& library : state.loaded)
      names.push_back(library.name);
    return names;
  }

  void RuntimeModuleLoader::UnloadModules() { StopModules(true); }
}
