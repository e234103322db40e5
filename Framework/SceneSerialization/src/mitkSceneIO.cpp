#include "mitkSceneIO.h"

#include "mitkBaseDataSerializer.h"
#include "mitkBasePropertySerializer.h"
#include "mitkCoreObjectFactory.h"
#include "mitkException.h"
#include "mitkFilePreflightDataFiles.h"
#include "mitkIOUtil.h"
#include "mitkLocaleSwitch.h"
#include "mitkLog.h"
#include "mitkPropertyKeys.h"
#include "mitkRuntimeModuleLoader.h"
#include "mitkSmartPointerProperty.h"
#include "mitkStringProperty.h"

#include <itkObjectFactoryBase.h>
#include <tinyxml2.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace mitk
{
  namespace
  {
    const char* const IndexName = "index.xml";
    const int FileVersion = 1;

    [[noreturn]] void Fail(const std::string& message) { throw Exception(__FILE__, __LINE__, message); }

    std::string RandomToken()
    {
      static std::mt19937_64 generator{std::random_device{}()};
      std::ostringstream ss;
      ss << std::hex << generator();
      return ss.str();
    }

    struct TemporaryFolder
    {
      fs::path path;
      TemporaryFolder()
      {
        for (int attempt = 0; attempt < 20 && path.empty(); ++attempt)
        {
          fs::path candidate = fs::temp_directory_path() / ("mitk-scene-" + RandomToken());
          std::error_code error;
          if (fs::create_directory(candidate, error))
            path = candidate;
        }
        if (path.empty())
          Fail("Could not create a temporary folder for the scene");
      }
      ~TemporaryFolder()
      {
        std::error_code error;
        fs::remove_all(path, error);
      }
    };

    // The first serializer the object factories create for the class names, tried in order
    // with the suffix "Serializer"; the class name it was found for.
    template <class TSerializer>
    typename TSerializer::Pointer FindSerializer(const std::vector<std::string>& classNames, std::string& foundFor)
    {
      for (const auto& name : classNames)
      {
        // CreateInstance hands out one reference too many (a serializer that is never freed
        // and keeps its data alive); CreateAllInstance hands out plain smart pointers.
        for (const auto& object : itk::ObjectFactoryBase::CreateAllInstance((name + "Serializer").c_str()))
          if (auto* serializer = dynamic_cast<TSerializer*>(object.GetPointer()))
          {
            foundFor = name;
            return serializer;
          }
      }
      return nullptr;
    }

    bool IsPlainName(const std::string& name)
    {
      return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
             name.find('\\') == std::string::npos;
    }

    void WriteProperties(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent, const PropertyList* list,
                         const std::string& nodeName, PropertyList* failed)
    {
      if (!list)
        return;
      for (const auto& entry : *list->GetMap())
      {
        const BaseProperty* property = entry.second;
        // A smart pointer property refers to an object of the running program (a view's cache,
        // say), not to a value: nothing to store, and no failure; its owner makes it again.
        if (!property || dynamic_cast<const SmartPointerProperty*>(property))
          continue;
        std::string type;
        auto serializer = FindSerializer<BasePropertySerializer>(property->GetClassHierarchy(), type);
        tinyxml2::XMLElement* value = nullptr;
        if (serializer)
        {
          serializer->SetProperty(property);
          try
          {
            value = serializer->Serialize(document);
          }
          catch (const std::exception& e)
          {
            MITK_WARN << "Property \"" << entry.first << "\" of node \"" << nodeName << "\" not stored: " << e.what();
          }
        }
        else
          MITK_WARN << "Property \"" << entry.first << "\" of node \"" << nodeName << "\" not stored: no serializer for "
                    << property->GetNameOfClass();
        if (!value)
        {
          failed->SetProperty(nodeName + "/" + entry.first, const_cast<BaseProperty*>(property));
          continue;
        }
        auto* element = document.NewElement("property");
        element->SetAttribute("key", entry.first.c_str());
        element->SetAttribute("type", type.c_str());
        element->InsertEndChild(value);
        parent->InsertEndChild(element);
      }
    }

    void ReadProperties(const tinyxml2::XMLElement* parent, PropertyList* list, const std::string& nodeName,
                        PropertyList* failed)
    {
      if (!parent)
        return;
      for (const auto* element = parent->FirstChildElement("property"); element;
           element = element->NextSiblingElement("property"))
      {
        const char* key = element->Attribute("key");
        const char* type = element->Attribute("type");
        if (!key || !type)
          continue;
        std::string foundFor;
        auto serializer = FindSerializer<BasePropertySerializer>({type}, foundFor);
        BaseProperty::Pointer property;
        if (serializer)
        {
          try
          {
            property = serializer->Deserialize(element->FirstChildElement());
          }
          catch (const std::exception& e)
          {
            MITK_WARN << "Property \"" << key << "\" of node \"" << nodeName << "\" not restored: " << e.what();
          }
        }
        if (!property)
        {
          MITK_WARN << "Property \"" << key << "\" (" << type << ") of node \"" << nodeName << "\" not restored";
          failed->SetProperty(nodeName + "/" + key, StringProperty::New(type));
          continue;
        }
        list->SetProperty(key, property);
      }
    }

    void AddFileToArchive(zip_t* archive, const fs::path& file, const std::string& name)
    {
      zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
      if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0)
      {
        if (source)
          zip_source_free(source);
        Fail("Could not add \"" + name + "\" to the scene: " + zip_strerror(archive));
      }
    }

    struct ArchiveEntry
    {
      zip_uint64_t index;
      std::string name;
      zip_uint64_t size; // as the archive declares it
    };

    // Refuses entries that would not fit in the folder's free space less a margin: 5% of the
    // disk, but no more than 256 MiB, so that a small disk keeps a twentieth free and a
    // large one is not held to gigabytes, and no more than a quarter of the free space, so
    // that a nearly full disk still opens what fits.
    void CheckFreeSpace(const std::vector<ArchiveEntry>& entries, const std::string& filename, const fs::path& folder,
                        const fs::space_info& space, const std::error_code& error)
    {
      constexpr zip_uint64_t most = std::numeric_limits<zip_uint64_t>::max();
      zip_uint64_t total = 0;
      for (const auto& entry : entries)
        total = entry.size > most - total ? most : total + entry.size;
      if (error)
        Fail("\"" + filename + "\" cannot be unpacked: the free space in \"" + folder.string() + "\" is unknown (" +
             error.message() + ")");
      const std::uintmax_t margin =
        std::min({space.capacity / 20, std::uintmax_t(256) << 20, space.available / 4});
      if (total > space.available - margin)
        Fail("\"" + filename + "\" cannot be unpacked: its files take " + std::to_string(total) + " bytes, more than the " +
             std::to_string(space.available) + " bytes free in \"" + folder.parent_path().string() + "\" less the " +
             std::to_string(margin) + " bytes kept free");
    }

    // Writes the entry into the folder; refuses one that gives more bytes than it declares.
    void UnpackEntry(zip_t* archive, const std::string& filename, const ArchiveEntry& entry, const fs::path& folder,
                     std::vector<char>& buffer)
    {
      zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
      if (!file)
        Fail("\"" + filename + "\" is damaged: cannot read \"" + entry.name + "\": " + zip_strerror(archive));
      std::ofstream out(folder / entry.name, std::ios::binary);
      zip_uint64_t written = 0;
      zip_int64_t got = 0;
      while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0)
      {
        if (static_cast<zip_uint64_t>(got) > entry.size - written)
        {
          zip_fclose(file);
          Fail("\"" + filename + "\" is damaged: \"" + entry.name + "\" holds more than the " +
               std::to_string(entry.size) + " bytes it declares");
        }
        out.write(buffer.data(), got);
        written += static_cast<zip_uint64_t>(got);
      }
      const std::string entryError = got < 0 ? zip_file_strerror(file) : "";
      zip_fclose(file);
      if (got < 0)
        Fail("\"" + filename + "\" is damaged: cannot read \"" + entry.name + "\": " + entryError);
      if (!out)
        Fail("Could not unpack \"" + entry.name + "\" of the scene \"" + filename + "\"");
    }

    using SpaceQuery = std::function<fs::space_info(std::error_code&)>;

    // A scene archive, open for reading, that unpacks the entries asked for by name.
    class SceneArchive
    {
    public:
      explicit SceneArchive(const std::string& filename) : m_Filename(filename)
      {
        int errorCode = 0;
        m_Archive = zip_open(filename.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
        if (!m_Archive)
        {
          zip_error_t error;
          zip_error_init_with_code(&error, errorCode);
          const std::string text = zip_error_strerror(&error);
          zip_error_fini(&error);
          Fail("\"" + filename + "\" is not a scene file or is damaged: " + text);
        }
        const zip_int64_t count = zip_get_num_entries(m_Archive, 0);
        for (zip_int64_t i = 0; i < count; ++i)
        {
          const char* name = zip_get_name(m_Archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
          m_Packed.emplace(name ? name : "", static_cast<zip_uint64_t>(i));
        }
      }
      ~SceneArchive() { zip_discard(m_Archive); }
      SceneArchive(const SceneArchive&) = delete;
      SceneArchive& operator=(const SceneArchive&) = delete;

      // Unpacks the entries of these names that are still packed, once they are known to fit
      // in the folder's free space; names the archive does not hold are passed over.
      void Unpack(const std::set<std::string>& names, const fs::path& folder, const SpaceQuery& space)
      {
        std::vector<ArchiveEntry> entries;
        for (const auto& name : names)
        {
          const auto packed = m_Packed.find(name);
          if (packed != m_Packed.end())
            entries.push_back({packed->second, name, DeclaredSize(packed->second, name)});
        }
        if (entries.empty())
          return;
        std::error_code error;
        const fs::space_info available = space(error);
        CheckFreeSpace(entries, m_Filename, folder, available, error);
        std::vector<char> buffer(1 << 16);
        for (const auto& entry : entries)
        {
          UnpackEntry(m_Archive, m_Filename, entry, folder, buffer);
          m_Packed.erase(entry.name);
        }
      }

      // The entries never unpacked, by name.
      const std::map<std::string, zip_uint64_t>& Packed() const { return m_Packed; }

    private:
      zip_uint64_t DeclaredSize(zip_uint64_t index, const std::string& name)
      {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_Archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
          Fail("\"" + m_Filename + "\" is damaged: the size of \"" + name + "\" is unknown");
        return stat.size;
      }

      std::string m_Filename;
      zip_t* m_Archive = nullptr;
      std::map<std::string, zip_uint64_t> m_Packed;
    };

    // The data files the index names by plain names (a name with a path is never a file of
    // the scene).
    std::set<std::string> IndexedDataFiles(const tinyxml2::XMLElement* root)
    {
      std::set<std::string> files;
      for (const auto* node = root->FirstChildElement("node"); node; node = node->NextSiblingElement("node"))
        if (const auto* data = node->FirstChildElement("data"))
          if (const char* file = data->Attribute("file"); file && IsPlainName(file))
            files.insert(file);
      return files;
    }

    // What the image headers among a scene's data files name: the data files by plain names,
    // and, by header, why a header naming a file by a path (which would be read from outside
    // the scene) is not read.
    struct DetachedData
    {
      std::set<std::string> files;
      std::map<std::string, std::string> refused;
    };

    DetachedData DetachedDataOf(const std::set<std::string>& files, const fs::path& folder)
    {
      DetachedData detached;
      for (const auto& file : files)
      {
        std::error_code error;
        if (!fs::is_regular_file(folder / file, error))
          continue;
        std::vector<std::string> named;
        try
        {
          named = FilePreflight::DetachedDataFiles((folder / file).string());
        }
        catch (const Exception&)
        {
          continue; // the reader refuses the header with the same reason
        }
        for (const auto& name : named)
          if (IsPlainName(name))
            detached.files.insert(name);
          else if (!detached.refused.count(file))
            detached.refused[file] = "\"" + file + "\" names the data file \"" + name + "\", which is not a file of the scene";
      }
      return detached;
    }
  }

  namespace
  {
    // Stores the data by its serializer as a file of the folder and returns the file's name, or
    // "" with the reason and a log line.
    std::string StoreData(const BaseData* data, const std::string& nodeName, const fs::path& folder, std::string& reason)
    {
      std::string foundFor;
      auto serializer = FindSerializer<BaseDataSerializer>(data->GetClassHierarchy(), foundFor);
      if (!serializer)
      {
        MITK_WARN << "No serializer for " << data->GetNameOfClass() << " data: node \"" << nodeName
                  << "\" is stored without its data";
        reason = "no serializer for " + std::string(data->GetNameOfClass()) + " data";
        return std::string();
      }
      serializer->SetData(data);
      serializer->SetFilenameHint(BaseDataSerializer::SafeFilenameHint(nodeName));
      serializer->SetWorkingDirectory(folder.string());
      std::string file;
      try
      {
        file = serializer->Serialize();
      }
      catch (const std::exception& e)
      {
        MITK_ERROR << "Data of node \"" << nodeName << "\" not stored: " << e.what();
        reason = e.what();
        return std::string();
      }
      std::error_code error;
      if (file.empty())
        reason = serializer->GetFailureReason().empty() ? "the " + foundFor + " data could not be stored"
                                                        : serializer->GetFailureReason();
      else if (!IsPlainName(file) || !fs::is_regular_file(folder / file, error))
      {
        MITK_ERROR << "Data of node \"" << nodeName << "\": the serializer named no file of the scene (\"" << file << "\")";
        reason = "the serializer named no file of the scene (\"" + file + "\")";
        file.clear();
      }
      return file;
    }
  }

  SceneIO::SceneIO() : m_FailedNodes(FailedBaseDataListType::New()), m_FailedProperties(PropertyList::New()) {}
  SceneIO::~SceneIO() = default;

  fs::space_info SceneIO::FolderSpace(const fs::path& folder, std::error_code& error) const
  {
    return fs::space(folder, error);
  }

  bool SceneIO::SaveScene(DataStorage::SetOfObjects::ConstPointer sceneNodes, const DataStorage* storage,
                          const std::string& filename)
  {
    RuntimeModuleLoader::LoadFileServiceModules();
    m_FailedNodes = FailedBaseDataListType::New();
    m_NodeFailures.clear();
    m_FailedProperties = PropertyList::New();
    if (filename.empty())
      Fail("Cannot save a scene without a file name");
    if (!sceneNodes && storage)
      sceneNodes = storage->GetAll();
    if (!sceneNodes)
      Fail("Cannot save a scene: no nodes and no storage given");

    LocaleSwitch localeSwitch("C");
    TemporaryFolder workingFolder;

    std::map<const DataNode*, std::string> ids;
    int counter = 0;
    for (const auto& node : *sceneNodes)
      if (node && !ids.count(node))
        ids[node] = "node_" + std::to_string(counter++);

    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    auto* root = document.NewElement("Scene");
    root->SetAttribute("FileVersion", FileVersion);
    root->SetAttribute("Writer", "SceneIO");
    document.InsertEndChild(root);

    std::set<const DataNode*> written;
    for (const auto& nodePointer : *sceneNodes)
    {
      const DataNode* node = nodePointer;
      if (!node || !written.insert(node).second)
        continue;
      const std::string nodeName = node->GetName();
      auto* element = document.NewElement("node");
      element->SetAttribute("UID", ids[node].c_str());
      const auto sources = storage ? storage->GetSources(node) : DataStorage::SetOfObjects::ConstPointer();
      if (sources)
        for (const auto& source : *sources)
          if (ids.count(source))
          {
            auto* sourceElement = document.NewElement("source");
            sourceElement->SetAttribute("UID", ids[source].c_str());
            element->InsertEndChild(sourceElement);
          }

      if (BaseData* data = node->GetData())
      {
        auto* dataElement = document.NewElement("data");
        dataElement->SetAttribute("type", data->GetNameOfClass());
        std::string reason;
        const std::string file = StoreData(data, nodeName, workingFolder.path, reason);
        if (!file.empty())
          dataElement->SetAttribute("file", file.c_str());
        else
        {
          m_FailedNodes->push_back(const_cast<DataNode*>(node));
          m_NodeFailures.push_back({nodeName, reason});
        }
        element->InsertEndChild(dataElement);

        auto* dataProperties = document.NewElement("dataProperties");
        WriteProperties(document, dataProperties, data->GetPropertyList(), nodeName, m_FailedProperties);
        element->InsertEndChild(dataProperties);
      }

      auto* properties = document.NewElement("properties");
      WriteProperties(document, properties, node->GetPropertyList(), nodeName, m_FailedProperties);
      element->InsertEndChild(properties);
      root->InsertEndChild(element);
    }

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    {
      std::ofstream index(workingFolder.path / IndexName, std::ios::binary);
      index.write(printer.CStr(), printer.CStrSize() - 1);
      if (!index)
        Fail("Could not write the scene index");
    }

    // Pack everything beside the target, then put it in place.
    const fs::path target(filename);
    fs::path folder = target.parent_path();
    if (folder.empty())
      folder = ".";
    std::error_code error;
    if (!fs::is_directory(folder, error))
      Fail("Cannot save the scene \"" + filename + "\": the folder does not exist");
    const fs::path partial = folder / (".scene-" + RandomToken() + ".partial");
    int errorCode = 0;
    zip_t* archive = zip_open(partial.c_str(), ZIP_CREATE | ZIP_EXCL, &errorCode);
    if (!archive)
      Fail("Cannot save the scene \"" + filename + "\": the file cannot be created");
    try
    {
      AddFileToArchive(archive, workingFolder.path / IndexName, IndexName);
      for (const auto& entry : fs::directory_iterator(workingFolder.path))
        if (entry.is_regular_file() && entry.path().filename() != IndexName)
          AddFileToArchive(archive, entry.path(), entry.path().filename().string());
    }
    catch (...)
    {
      zip_discard(archive);
      fs::remove(partial, error);
      throw;
    }
    if (zip_close(archive) != 0)
    {
      const std::string text = zip_strerror(archive);
      zip_discard(archive);
      fs::remove(partial, error);
      Fail("Cannot save the scene \"" + filename + "\": " + text);
    }
    fs::rename(partial, target, error);
    if (error)
    {
      fs::remove(partial, error);
      Fail("Cannot save the scene \"" + filename + "\": the file cannot be replaced");
    }
    return m_FailedNodes->empty() && m_FailedProperties->IsEmpty();
  }

  DataStorage::Pointer SceneIO::LoadScene(const std::string& filename, DataStorage* storage, bool clearStorageFirst)
  {
    RuntimeModuleLoader::LoadFileServiceModules();
    m_FailedNodes = FailedBaseDataListType::New();
    m_NodeFailures.clear();
    m_FailedProperties = PropertyList::New();
    std::error_code error;
    if (filename.empty() || !fs::is_regular_file(filename, error))
      Fail("Scene file does not exist: \"" + filename + "\"");

    LocaleSwitch localeSwitch("C");
    TemporaryFolder folder;
    // Only what the index and the image headers name is unpacked.
    SceneArchive archive(filename);
    const SpaceQuery space = [this, &folder](std::error_code& spaceError) {
      return FolderSpace(folder.path, spaceError);
    };
    archive.Unpack({IndexName}, folder.path, space);
    if (!fs::is_regular_file(folder.path / IndexName, error))
      Fail("\"" + filename + "\" is not a scene file: it has no " + IndexName);

    tinyxml2::XMLDocument document;
    if (document.LoadFile((folder.path / IndexName).c_str()) != tinyxml2::XML_SUCCESS)
      Fail("\"" + filename + "\" is damaged: its index cannot be read (" + std::string(document.ErrorStr()) + ")");
    const tinyxml2::XMLElement* root = document.FirstChildElement("Scene");
    if (!root)
      Fail("\"" + filename + "\" is not a scene file: unknown index");
    const std::set<std::string> dataFiles = IndexedDataFiles(root);
    archive.Unpack(dataFiles, folder.path, space);
    const DetachedData detached = DetachedDataOf(dataFiles, folder.path);
    archive.Unpack(detached.files, folder.path, space);
    if (!archive.Packed().empty())
      MITK_WARN << "Scene \"" << filename << "\": " << archive.Packed().size()
                << " entries that no node names are left packed, such as \"" << archive.Packed().begin()->first << "\"";

    struct Prepared
    {
      std::string id;
      DataNode::Pointer node;
      std::vector<std::string> sources;
    };
    std::vector<Prepared> prepared;
    std::set<std::string> seen;
    for (const auto* element = root->FirstChildElement("node"); element; element = element->NextSiblingElement("node"))
    {
      Prepared entry;
      const char* id = element->Attribute("UID");
      entry.id = id ? id : "";
      if (!entry.id.empty() && !seen.insert(entry.id).second)
        Fail("\"" + filename + "\" is damaged: the node id \"" + entry.id + "\" is used twice");
      for (const auto* source = element->FirstChildElement("source"); source;
           source = source->NextSiblingElement("source"))
        if (const char* sourceId = source->Attribute("UID"))
          entry.sources.emplace_back(sourceId);
      entry.node = DataNode::New();

      auto nodeProperties = PropertyList::New();
      ReadProperties(element->FirstChildElement("properties"), nodeProperties, entry.id, m_FailedProperties);
      std::string nodeName;
      nodeProperties->GetStringProperty(PropertyKeys::Name, nodeName);

      if (const auto* dataElement = element->FirstChildElement("data"))
      {
        const char* file = dataElement->Attribute("file");
        BaseData::Pointer data;
        const auto refused = file ? detached.refused.find(file) : detached.refused.end();
        if (refused != detached.refused.end())
          MITK_ERROR << "Scene \"" << filename << "\": the data of node \"" << nodeName
                     << "\" cannot be read: " << refused->second;
        else if (file && IsPlainName(file) && fs::is_regular_file(folder.path / file, error))
        {
          try
          {
            const auto loaded = IOUtil::Load((folder.path / file).string());
            if (!loaded.empty())
              data = loaded.front();
          }
          catch (const std::exception& e)
          {
            MITK_ERROR << "Scene \"" << filename << "\": the data of node \"" << nodeName << "\" cannot be read: " << e.what();
          }
        }
        else
        {
          const char* type = dataElement->Attribute("type");
          MITK_WARN << "Scene \"" << filename << "\": node \"" << nodeName << "\" has no stored "
                    << (type ? type : "") << " data";
        }
        if (data)
        {
          ReadProperties(dataElement->NextSiblingElement("dataProperties"), data->GetPropertyList(), nodeName,
                         m_FailedProperties);
          entry.node->SetData(data);
        }
        else
          m_FailedNodes->push_back(entry.node);
      }
      // The defaults only fill in what the scene did not store, and see what it did (a binary
      // image, for instance).
      for (const auto& property : *nodeProperties->GetMap())
        entry.node->GetPropertyList()->ReplaceProperty(property.first, property.second);
      CoreObjectFactory::GetInstance()->SetDefaultProperties(entry.node);
      prepared.push_back(entry);
    }

    // Everything is read: now change the storage.
    DataStorage::Pointer result = storage ? DataStorage::Pointer(storage) : DataStorage::New();
    if (clearStorageFirst)
      result->Remove(result->GetAll());

    std::map<std::string, DataNode*> added;
    std::vector<bool> done(prepared.size(), false);
    auto addNode = [&](std::size_t i) {
      auto sources = DataStorage::SetOfObjects::New();
      for (const auto& sourceId : prepared[i].sources)
      {
        const auto it = added.find(sourceId);
        if (it != added.end())
          sources->push_back(it->second);
      }
      result->Add(prepared[i].node, sources);
      added[prepared[i].id] = prepared[i].node;
      done[i] = true;
    };
    for (bool progress = true; progress;)
    {
      progress = false;
      for (std::size_t i = 0; i < prepared.size(); ++i)
      {
        if (done[i])
          continue;
        bool ready = true;
        for (const auto& sourceId : prepared[i].sources)
          ready = ready && (added.count(sourceId) || !seen.count(sourceId));
        if (ready)
        {
          addNode(i);
          progress = true;
        }
      }
    }
    // Links that form a cycle cannot all be kept.
    for (std::size_t i = 0; i < prepared.size(); ++i)
      if (!done[i])
        addNode(i);
    return result;
  }
}
