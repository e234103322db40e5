/*
 * Supplies the base factory's fixed ITK version and description strings, and the helper that turns
 * an extension map into a ';'-separated list.
 */
#include "mitkCoreObjectFactoryBase.h"

#include <itkVersion.h>

#include <set>

namespace mitk
{
  const char* CoreObjectFactoryBase::GetITKSourceVersion() const { return ITK_SOURCE_VERSION; }

  const char* CoreObjectFactoryBase::GetDescription() const { return "Core Object Factory"; }

  // Each key is written once, in map order: keys "nrrd", "nrrd", "vtk" give "nrrd;vtk". The output
  // is cleared first, so an empty map yields an empty string.
  void CoreObjectFactoryBase::CreateFileExtensions(MultimapType fileExtensionsMap, std::string& fileExtensions)
  {
    fileExtensions.clear();
    std::set<std::string> seen;
    for (const auto& entry : fileExtensionsMap)
    {
      if (!seen.insert(entry.first).second)
        continue;
      if (!fileExtensions.empty())
        fileExtensions += ";";
      fileExtensions += entry.first;
    }
  }
}
