// Feeds the input to the TrackVis reader through its public entry points.
#include "FuzzInput.h"

#include <DataStorageSingleton.h>
#include <TrackVisFiberReader.h>

#include <mitkDataStorage.h>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.trk");
  static mitk::DataStorage::Pointer storage = mitk::DataStorage::New();
  DataStorageSingleton::dataStorage = storage;
  const std::string& path = input.Write(data, size);
  try
  {
    TrackVisFiberReader reader;
    auto bundle = mitk::FilteredFiberBundle::New();
    if (reader.Open(path))
      reader.Read(bundle);
  }
  catch (const std::exception&)
  {
  }
  return 0;
}
