// TrackVis reading: header checks, property slots, record scan and point conversion.
#include "FuzzInput.h"

#include <DataStorageSingleton.h>
#include <TrackVisFiberReader.h>
#include <mitkFilteredFiberBundle.h>

#include <mitkDataStorage.h>
#include <mitkLog.h>

// Runs once: turns off console logging and publishes a storage that lives for the whole process.
// The TrackVis reader reads only while a storage is published.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  mitk::SetConsoleLogEnabled(false);
  static mitk::DataStorage::Pointer storage = mitk::DataStorage::New();
  DataStorageSingleton::dataStorage = storage;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  const std::string path = FuzzInput::WriteFile(data, size, ".trk");
  auto bundle = mitk::FilteredFiberBundle::New();
  TrackVisFiberReader reader;
  // Nothing is checked between Open and Read, so Read runs whatever Open made of the header.
  reader.Open(path);
  reader.Read(bundle);
  return 0;
}
