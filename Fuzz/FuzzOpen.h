#pragma once

// Opens a fuzz input as File > Open does: the file-service modules the application names are
// loaded at run time, the registry picks the reader from every reader's confidence, and what
// is read goes into a storage that is emptied again. An exception is a refusal the open
// command reports; a crash, a hang or an oversized allocation is a fault.

#include "FuzzInput.h"

#include <DataStorageSingleton.h>
#include <mitkDataStorage.h>
#include <mitkIOUtil.h>
#include <mitkRuntimeModuleLoader.h>

#include <exception>

namespace fuzz
{
  inline mitk::DataStorage& OpenStorage()
  {
    static mitk::DataStorage::Pointer storage = [] {
      mitk::RuntimeModuleLoader::SetModuleNames({"TractIO", "OrvekIO"});
      mitk::RuntimeModuleLoader::LoadFileServiceModules();
      auto created = mitk::DataStorage::New();
      // The TrackVis reader reads only while a storage is published, as in the application.
      DataStorageSingleton::dataStorage = created;
      return created;
    }();
    return *storage;
  }

  inline void OpenPath(const std::string& path)
  {
    mitk::DataStorage& storage = OpenStorage();
    try
    {
      mitk::IOUtil::Load(path, storage);
    }
    catch (const std::exception&)
    {
    }
    storage.Remove(storage.GetAll());
  }

  inline void Open(InputFile& file, const std::uint8_t* data, std::size_t size)
  {
    OpenPath(file.Write(data, size));
  }
}
