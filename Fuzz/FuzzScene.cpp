// Opens the input as a project file (.mitk) as File > Open Project... does: the file-service
// modules the application names are loaded at run time, and SceneIO loads the scene into a
// storage published as the application's is, with the property serializers of the framework
// and the modules and the ordinary readers of the data files. A refusal is the documented
// mitk::Exception, after which the storage holds what it held; any other exception, a crash,
// a hang or an oversized allocation is a fault.
//
// A zip archive ("PK\3\4") is opened as it is. Any other input is a scene unpacked, packed here
// into an archive first: the archive's checksums would refuse almost every change to the index
// and the data files, so the fuzzer reaches them in this form:
//
//   <index.xml>
//   @@file <entry name>
//   <entry content>        (up to the next "\n@@file " line or the end; any number of entries)
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include <DataStorageSingleton.h>
#include <mitkDataStorage.h>
#include <mitkException.h>
#include <mitkRuntimeModuleLoader.h>
#include <mitkSceneIO.h>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
  // The entries stored uncompressed in a new archive at the path; false when libzip refuses
  // a name.
  bool Pack(const std::vector<fuzz::Entry>& entries, const std::string& path)
  {
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (!archive)
      std::abort();
    for (const fuzz::Entry& entry : entries)
    {
      zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      const zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_OVERWRITE) : -1;
      if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0)
      {
        if (source && index < 0)
          zip_source_free(source);
        zip_discard(archive);
        return false;
      }
    }
    if (zip_close(archive) != 0)
    {
      zip_discard(archive);
      return false;
    }
    return true;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.mitk");
  static const std::string path = [] {
    mitk::RuntimeModuleLoader::SetModuleNames({"TractIO", "OrvekIO"});
    mitk::RuntimeModuleLoader::LoadFileServiceModules();
    return input.Write(nullptr, 0);
  }();

  if (size >= 4 && std::memcmp(data, "PK\3\4", 4) == 0)
    input.Write(data, size);
  else if (!Pack(fuzz::Entries({reinterpret_cast<const char*>(data), size}, "index.xml"), path))
    return 0;

  auto storage = mitk::DataStorage::New();
  auto present = mitk::DataNode::New();
  present->SetName("present before");
  storage->Add(present);
  // The TrackVis reader reads only while a storage is published, as in the application.
  DataStorageSingleton::dataStorage = storage;
  try
  {
    mitk::SceneIO::New()->LoadScene(path, storage, false);
  }
  catch (const mitk::Exception&)
  {
    // A refused scene changes nothing.
    if (storage->GetAll()->Size() != 1 || storage->GetAll()->ElementAt(0) != present)
      std::abort();
  }
  DataStorageSingleton::dataStorage = nullptr;
  storage->Remove(storage->GetAll());
  return 0;
}
