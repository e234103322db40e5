#pragma once

#include "mitkBaseData.h"
#include "mitkDataStorage.h"
#include "mitkException.h"

#include <string>
#include <vector>

namespace mitk
{
  // The framework's generic open and save commands. Both load the file-service modules first
  // (RuntimeModuleLoader) and pick the reader or writer through the registries.
  class IOUtil
  {
  public:
    // Reads the file with the best reader for it (FileReaderRegistry::GetReadersForFile).
    // A missing file, a file no reader supports, or a reader's failure throws mitk::Exception
    // (with the reader's message); an empty result is not an error.
    static std::vector<BaseData::Pointer> Load(const std::string& path);

    // Reads each file and adds one top-level node per data object: named after the file
    // (without its extension), with the string "full_path" and the CoreObjectFactory's
    // default properties. A file that fails adds nothing; after trying every file, the
    // failures are thrown together as one mitk::Exception. Returns the added nodes.
    static DataStorage::SetOfObjects::Pointer Load(const std::string& path, DataStorage& storage);
    static DataStorage::SetOfObjects::Pointer Load(const std::vector<std::string>& paths, DataStorage& storage);

    // The first data object of type T that the file gives; throws when there is none.
    template <typename T>
    static typename T::Pointer Load(const std::string& path)
    {
      for (const auto& data : Load(path))
        if (auto* typed = dynamic_cast<T*>(data.GetPointer()))
          return typed;
      mitkThrow() << "\"" << path << "\" holds no " << T::GetStaticNameOfClass();
    }

    // Writes the data with the best writer for the path's extension and the data's type (for
    // a file name without extension, the best writer for the data type; it may add its own
    // extension). The data goes first to a temporary folder beside the target, the user's
    // alone, and replaces the target only when the writer succeeded (FileReplacement), so a
    // failed save leaves an existing file intact and a replaced file keeps its group and
    // permissions. Writer exceptions propagate; no writer throws mitk::Exception. A writer
    // that fails on a full disk (errno, which writers leave as their failed write set it, is
    // ENOSPC or EDQUOT) is refused as "Could not save \"<path>\": the disk is full (<the
    // system's words>)" (FullDisk). With setPathProperty, the data's string property "path"
    // becomes the path.
    static void Save(const BaseData* data, const std::string& path, bool setPathProperty = false);

    IOUtil() = delete;
  };
}
