#include "mitkSceneIO.h"

#include "mitkBaseDataSerializer.h"
#include "mitkBasePropertySerializer.h"
#include "mitkCoreObjectFactory.h"
#include "mitkException.h"
#include "mitkFilePreflightDataFiles.h"
#include "mitkFileReplacement.h"
#include "mitkFullDisk.h"
#include "mitkIOUtil.h"
#include "mitkLocaleSwitch.h"
#include "mitkLog.h"
#include "mitkPropertyKeys.h"
#include "mitkRuntimeModuleLoader.h"
#include "mitkSceneSaveFiles.h"
#include "mitkSceneWorkingFolder.h"
#include "mitkSmartPointerProperty.h"
#include "mitkStringProperty.h"

#include <itkObjectFactoryBase.h>
#include <tinyxml2.h>
#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>

namespace fs = std::filesystem;

namespace mitk
{
  namespace
  {
    const char* const IndexName = "index.xml";
    const int FileVersion = 1;

    // Bounds of the index, so that a small project cannot make the parser take gigabytes. A
    // node the program saves with 15 properties takes about 2 KB, 32 elements and 48
    // attributes; an image with its defaults (a 256-entry lookup table) 16.6 KB, 276 elements
    // and 1,062 attributes. A project of 2,400 such nodes and 100 images takes a tenth of each
    // bound. Parsing up to the bounds takes at most about 0.7 GB and a few seconds (an element
    // costs the parser about 230 bytes with the text beside it, an attribute 80).
    constexpr zip_uint64_t MaxIndexBytes = zip_uint64_t(64) << 20;
    constexpr std::size_t MaxIndexElements = std::size_t(1) << 20;
    constexpr std::size_t MaxIndexAttributes = std::size_t(4) << 20;
    // The parser compares each attribute's name with the earlier ones of its element; a stored
    // value takes at most nine (a 3 x 3 matrix).
    constexpr std::size_t MaxElementAttributes = 64;
    // Each node is built with its default properties and added to the storage.
    constexpr std::size_t MaxSceneNodes = 50000;

    [[noreturn]] void Fail(const std::string& message) { throw Exception(__FILE__, __LINE__, message); }

    // The folder of a scene file.
    fs::path FolderOf(const std::string& filename)
    {
      const fs::path folder = fs::path(filename).parent_path();
      return folder.empty() ? fs::path(".") : folder;
    }

    // Refuses a working folder too long for the data files of a save, which are written two
    // names below it (into a writer's staging folder, IOUtil::Save): it must leave room in a
    // path for two names of the longest length its file system takes, or it would fail on
    // data that a shorter one holds.
    void CheckRoomForDataFiles(const fs::path& folder, const std::string& filename)
    {
      const long longestName = pathconf(folder.c_str(), _PC_NAME_MAX);
      const std::size_t room = 2 * (1 + static_cast<std::size_t>(longestName > 0 ? longestName : NAME_MAX));
      const std::size_t longestPath = PATH_MAX - 1;
      const std::size_t length = folder.string().size();
      if (length + room <= longestPath)
        return;
      const std::size_t temporary = folder.parent_path().string().size();
      const std::size_t allowed = longestPath - room - std::min(longestPath - room, length - temporary);
      Fail("Cannot save the scene \"" + filename + "\": the temporary folder is " + std::to_string(temporary) +
           " characters long, which leaves too little room for the project's files; set TMPDIR to a folder of at most " +
           std::to_string(allowed) + " characters");
    }

    // Removes the files that killed saves left in the folder when it ends, however it ends.
    struct SaveLeftoversSweep
    {
      fs::path folder;
      ~SaveLeftoversSweep() { RemoveAbandonedSaveFiles(folder); }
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

    // The system's error number of a libzip error, 0 when it holds none.
    int SystemError(zip_error_t* error)
    {
      return zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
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

    struct CloseEntry
    {
      void operator()(zip_file_t* file) const { zip_fclose(file); }
    };

    // Hands the entry's bytes to the sink piece by piece; refuses one that gives more bytes
    // than it declares before taking them.
    void ReadEntry(zip_t* archive, const std::string& filename, const ArchiveEntry& entry, std::vector<char>& buffer,
                   const std::function<void(const char*, std::size_t)>& sink)
    {
      const std::unique_ptr<zip_file_t, CloseEntry> file(zip_fopen_index(archive, entry.index, 0));
      if (!file)
        Fail("\"" + filename + "\" is damaged: cannot read \"" + entry.name + "\": " + zip_strerror(archive));
      zip_uint64_t read = 0;
      zip_int64_t got = 0;
      while ((got = zip_fread(file.get(), buffer.data(), buffer.size())) > 0)
      {
        if (static_cast<zip_uint64_t>(got) > entry.size - read)
          Fail("\"" + filename + "\" is damaged: \"" + entry.name + "\" holds more than the " +
               std::to_string(entry.size) + " bytes it declares");
        sink(buffer.data(), static_cast<std::size_t>(got));
        read += static_cast<zip_uint64_t>(got);
      }
      if (got < 0)
        Fail("\"" + filename + "\" is damaged: cannot read \"" + entry.name + "\": " + zip_file_strerror(file.get()));
    }

    // Writes the entry into the folder.
    void UnpackEntry(zip_t* archive, const std::string& filename, const ArchiveEntry& entry, const fs::path& folder,
                     std::vector<char>& buffer)
    {
      std::ofstream out(folder / entry.name, std::ios::binary);
      ReadEntry(archive, filename, entry, buffer, [&out](const char* bytes, std::size_t size) {
        out.write(bytes, static_cast<std::streamsize>(size));
      });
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

      // The entry of this name that is still packed, if any.
      std::optional<ArchiveEntry> Find(const std::string& name)
      {
        const auto packed = m_Packed.find(name);
        if (packed == m_Packed.end())
          return std::nullopt;
        return ArchiveEntry{packed->second, name, DeclaredSize(packed->second, name)};
      }

      // The entry's bytes, at most as many as it declares (which the caller bounds).
      std::string Read(const ArchiveEntry& entry)
      {
        std::string bytes;
        bytes.reserve(entry.size);
        std::vector<char> buffer(1 << 16);
        ReadEntry(m_Archive, m_Filename, entry, buffer,
                  [&bytes](const char* piece, std::size_t size) { bytes.append(piece, size); });
        m_Packed.erase(entry.name);
        return bytes;
      }

      // Unpacks the entries of these names that are still packed, once they are known to fit
      // in the folder's free space; names the archive does not hold are passed over.
      void Unpack(const std::set<std::string>& names, const fs::path& folder, const SpaceQuery& space)
      {
        std::vector<ArchiveEntry> entries;
        for (const auto& name : names)
          if (auto entry = Find(name))
            entries.push_back(*entry);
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

    // What the XML parser builds from a text, counted as it reads: elements and other markup
    // (comments, declarations, sections), attributes, and the most attributes of one tag.
    struct Markup
    {
      std::size_t elements = 0;
      std::size_t attributes = 0;
      std::size_t mostAttributes = 0;
    };

    Markup CountMarkup(std::string_view text)
    {
      // Markup read as text up to its end mark, by its start.
      static const std::pair<std::string_view, std::string_view> Sections[] = {
        {"<?", "?>"}, {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<!", ">"}};
      Markup markup;
      std::size_t at = text.find('<');
      while (at != std::string_view::npos)
      {
        const std::string_view rest = text.substr(at);
        const auto section = std::find_if(std::begin(Sections), std::end(Sections),
                                          [rest](const auto& marks) { return rest.substr(0, marks.first.size()) == marks.first; });
        if (section != std::end(Sections))
        {
          ++markup.elements;
          at = text.find(section->second, at + section->first.size());
          if (at != std::string_view::npos)
            at = text.find('<', at + section->second.size());
          continue;
        }
        // A tag, up to the first '>' outside quotes; a closing tag's attributes are parsed too.
        if (rest.substr(0, 2) != "</")
          ++markup.elements;
        std::size_t attributes = 0;
        char quote = 0;
        for (++at; at < text.size() && (quote || text[at] != '>'); ++at)
        {
          const char c = text[at];
          if (quote)
            quote = c == quote ? 0 : quote;
          else if (c == '"' || c == '\'')
            quote = c;
          else if (c == '=')
            ++attributes;
        }
        markup.attributes += attributes;
        markup.mostAttributes = std::max(markup.mostAttributes, attributes);
        at = text.find('<', at);
      }
      return markup;
    }

    // Refuses an index that holds more markup than the bounds allow.
    void CheckIndexMarkup(std::string_view index, const std::string& filename)
    {
      const Markup markup = CountMarkup(index);
      const std::string refused = "\"" + filename + "\" cannot be opened: its index ";
      if (markup.elements > MaxIndexElements)
        Fail(refused + "holds more than " + std::to_string(MaxIndexElements) + " elements");
      if (markup.attributes > MaxIndexAttributes)
        Fail(refused + "holds more than " + std::to_string(MaxIndexAttributes) + " attributes");
      if (markup.mostAttributes > MaxElementAttributes)
        Fail(refused + "has an element with more than " + std::to_string(MaxElementAttributes) + " attributes");
    }

    // The index, read into memory; refused when it declares more than the bound or gives more
    // than it declares.
    std::string ReadIndex(SceneArchive& archive, const std::string& filename)
    {
      const auto entry = archive.Find(IndexName);
      if (!entry)
        Fail("\"" + filename + "\" is not a scene file: it has no " + IndexName);
      if (entry->size > MaxIndexBytes)
        Fail("\"" + filename + "\" cannot be opened: its index takes " + std::to_string(entry->size) +
             " bytes, more than the " + std::to_string(MaxIndexBytes) + " bytes an index may take");
      return archive.Read(*entry);
    }

    void CheckNodeCount(const tinyxml2::XMLElement* root, const std::string& filename)
    {
      std::size_t count = 0;
      for (const auto* node = root->FirstChildElement("node"); node; node = node->NextSiblingElement("node"))
        if (++count > MaxSceneNodes)
          Fail("\"" + filename + "\" cannot be opened: its index holds more than " + std::to_string(MaxSceneNodes) +
               " nodes");
    }

    // A node read from the index, before it is added.
    struct PreparedNode
    {
      std::string id;
      DataNode::Pointer node;
      std::vector<std::string> sources;
    };

    // The order in which the nodes are added, each after the sources of the scene it names:
    // pass after pass in index order, each adding the nodes whose sources are all in, then the
    // nodes in or after a cycle in index order. A node's pass is the latest of its sources',
    // one later for a source that comes after it, so the passes are found in one sweep over
    // the links.
    std::vector<std::size_t> AdditionOrder(const std::vector<PreparedNode>& nodes)
    {
      std::map<std::string, std::size_t> byId;
      for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i].id.empty())
          byId.emplace(nodes[i].id, i);
      std::vector<std::vector<std::size_t>> derived(nodes.size());
      std::vector<std::size_t> waiting(nodes.size(), 0);
      for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const auto& sourceId : nodes[i].sources)
          if (const auto source = byId.find(sourceId); source != byId.end())
          {
            derived[source->second].push_back(i);
            ++waiting[i];
          }
      // The nodes whose sources are all placed, in the order they become so.
      std::vector<std::size_t> placed;
      for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!waiting[i])
          placed.push_back(i);
      std::vector<std::size_t> pass(nodes.size(), 0);
      for (std::size_t k = 0; k < placed.size(); ++k)
      {
        const std::size_t source = placed[k];
        for (const std::size_t i : derived[source])
        {
          pass[i] = std::max(pass[i], pass[source] + (source > i ? 1 : 0));
          if (--waiting[i] == 0)
            placed.push_back(i);
        }
      }
      std::sort(placed.begin(), placed.end(),
                [&pass](std::size_t a, std::size_t b) { return std::tie(pass[a], a) < std::tie(pass[b], b); });
      for (std::size_t i = 0; i < nodes.size(); ++i)
        if (waiting[i])
          placed.push_back(i);
      return placed;
    }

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

    // The file the project replaces (where its links lead), refused at once when its folder
    // is not there or takes no file; the archive is packed beside it.
    std::string refusal;
    const std::string target = FileReplacement::ResolveTarget(filename, refusal);
    if (target.empty())
      Fail("Cannot save the scene \"" + filename + "\": " + refusal);
    const fs::path folder = FolderOf(target);
    std::error_code error;
    if (!fs::is_directory(folder, error))
      Fail("Cannot save the scene \"" + filename + "\": the folder \"" + folder.string() + "\" does not exist");
    RemoveAbandonedSaveFiles(folder);
    const PartialArchive partial(folder, target, filename);

    LocaleSwitch localeSwitch("C");
    SceneWorkingFolder workingFolder;
    CheckRoomForDataFiles(workingFolder.Path(), filename);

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
        const std::string file = StoreData(data, nodeName, workingFolder.Path(), reason);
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
      errno = 0;
      std::ofstream index(workingFolder.Path() / IndexName, std::ios::binary);
      index.write(printer.CStr(), printer.CStrSize() - 1);
      index.close();
      if (const int error = errno; !index && FullDisk::Is(error))
        Fail("Could not save \"" + filename + "\": its index cannot be written into the temporary folder \"" +
             workingFolder.Path().string() + "\": " + FullDisk::Reason(error));
      if (!index)
        Fail("Could not write the scene index");
    }

    // Pack everything beside the file the project replaces, then put it in place.
    int errorCode = 0;
    zip_t* archive = zip_open(partial.path.c_str(), ZIP_TRUNCATE, &errorCode);
    if (!archive)
      Fail("Cannot save the scene \"" + filename + "\": the file cannot be created");
    try
    {
      AddFileToArchive(archive, workingFolder.Path() / IndexName, IndexName);
      for (const auto& entry : fs::directory_iterator(workingFolder.Path()))
        if (entry.is_regular_file() && entry.path().filename() != IndexName)
          AddFileToArchive(archive, entry.path(), entry.path().filename().string());
    }
    catch (...)
    {
      zip_discard(archive);
      throw;
    }
    if (zip_close(archive) != 0)
    {
      const std::string text = zip_strerror(archive);
      const int error = SystemError(zip_get_error(archive));
      zip_discard(archive);
      if (FullDisk::Is(error))
        Fail("Could not save \"" + filename + "\": " + FullDisk::Reason(error));
      Fail("Cannot save the scene \"" + filename + "\": " + text);
    }
    if (const std::string reason = FileReplacement::Replace(partial.path.string(), target); !reason.empty())
      Fail("Cannot save the scene \"" + filename + "\": " + reason);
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

    // The folder its saves write into: where its links lead.
    std::string refusal;
    const std::string saved = FileReplacement::ResolveTarget(filename, refusal);
    const SaveLeftoversSweep sweep{FolderOf(saved.empty() ? filename : saved)};
    LocaleSwitch localeSwitch("C");
    SceneArchive archive(filename);
    tinyxml2::XMLDocument document;
    {
      const std::string index = ReadIndex(archive, filename);
      CheckIndexMarkup(index, filename);
      if (document.Parse(index.data(), index.size()) != tinyxml2::XML_SUCCESS)
        Fail("\"" + filename + "\" is damaged: its index cannot be read (" + std::string(document.ErrorStr()) + ")");
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("Scene");
    if (!root)
      Fail("\"" + filename + "\" is not a scene file: unknown index");
    CheckNodeCount(root, filename);

    // Only what the index and the image headers name is unpacked.
    SceneWorkingFolder folder;
    const SpaceQuery space = [this, &folder](std::error_code& spaceError) {
      return FolderSpace(folder.Path(), spaceError);
    };
    const std::set<std::string> dataFiles = IndexedDataFiles(root);
    archive.Unpack(dataFiles, folder.Path(), space);
    const DetachedData detached = DetachedDataOf(dataFiles, folder.Path());
    archive.Unpack(detached.files, folder.Path(), space);
    if (!archive.Packed().empty())
      MITK_WARN << "Scene \"" << filename << "\": " << archive.Packed().size()
                << " entries that no node names are left packed, such as \"" << archive.Packed().begin()->first << "\"";

    std::vector<PreparedNode> prepared;
    std::set<std::string> seen;
    for (const auto* element = root->FirstChildElement("node"); element; element = element->NextSiblingElement("node"))
    {
      PreparedNode entry;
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
        else if (file && IsPlainName(file) && fs::is_regular_file(folder.Path() / file, error))
        {
          try
          {
            const auto loaded = IOUtil::Load((folder.Path() / file).string());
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
    for (const std::size_t i : AdditionOrder(prepared))
    {
      auto sources = DataStorage::SetOfObjects::New();
      for (const auto& sourceId : prepared[i].sources)
      {
        const auto it = added.find(sourceId);
        if (it != added.end())
          sources->push_back(it->second);
      }
      result->Add(prepared[i].node, sources);
      added[prepared[i].id] = prepared[i].node;
    }
    return result;
  }
}
