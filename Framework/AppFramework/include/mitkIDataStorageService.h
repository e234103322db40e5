#pragma once

#include <mitkDataStorage.h>

namespace mitk
{
  // The data storage of the workbench, shared by its views and editors.
  class IDataStorageService
  {
  public:
    static IDataStorageService* GetInstance();

    // Created on first use.
    DataStorage::Pointer GetDefaultDataStorage();
    // Replaces the storage (null makes the next call create a new one).
    void SetDefaultDataStorage(DataStorage* storage);

  private:
    IDataStorageService() = default;
    DataStorage::Pointer m_Storage;
  };
}
