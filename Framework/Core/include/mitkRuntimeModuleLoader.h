#pragma once

#include <string>
#include <vector>

namespace mitk
{
  // Loads the file-service modules that nothing links from the folder that holds the
  // framework's own library, before the first open, save or scene command: lib<Name>.so is
  // opened with dlopen (which runs its static initialisers), then the modules it registered
  // are started (their activators' Load). The framework knows no module by name: the list
  // starts empty and the application (or a test) names its modules through SetModuleNames or
  // AddModuleName before its first file command. A missing or broken module is logged, not
  // fatal. At exit the modules are stopped; their libraries stay mapped until the process ends,
  // as objects they made may be destroyed after that.
  class RuntimeModuleLoader
  {
  public:
    // Starts the framework's own file services and loads every listed module not tried yet.
    // Cheap after the first call.
    static void LoadFileServiceModules();

    // The names of the modules to load (the library of module N is libN.so); empty until the
    // application sets them. Names added after a file command are loaded by the next one.
    static std::vector<std::string> GetModuleNames();
    static void SetModuleNames(const std::vector<std::string>& names);
    static void AddModuleName(const std::string& name);

    // The folder of the framework's library, where the modules are looked for.
    static std::string GetLibraryDirectory();
    // Names of the modules whose library was loaded.
    static std::vector<std::string> GetLoadedModuleNames();

    // Stops the loaded modules and closes their libraries, last loaded first.
    static void UnloadModules();

    RuntimeModuleLoader() = delete;
  };
}
