#include "mitkSceneIO.h"

#include "mitkBaseDataSerializer.h"
#include "mitkClippingProperty.h"
#include "mitkColorProperty.h"
#include "mitkCoreObjectFactory.h"
#include "mitkException.h"
#include "mitkGenericProperty.h"
#include "mitkGenericPropertySerializer.h"
#include "mitkIOUtil.h"
#include "mitkImage.h"
#include "mitkLevelWindowProperty.h"
#include "mitkLog.h"
#include "mitkLookupTableProperty.h"
#include "mitkProperties.h"
#include "mitkRuntimeModuleLoader.h"
#include "mitkSerializerMacros.h"
#include "mitkSmartPointerProperty.h"
#include "mitkStringProperty.h"
#include "mitkSurface.h"
#include "mitkTestingByteRangeLocks.h"
#include "mitkTestingChildProcess.h"
#include "mitkTestingDeflate.h"
#include "mitkTestingFileAccess.h"
#include "mitkTestingFullDisk.h"
#include "mitkTestingOpenWatch.h"
#include "mitkTestingSystemCalls.h"
#include "mitkVtkResliceInterpolationProperty.h"

#include <gtest/gtest.h>

#include <vtkLookupTable.h>
#include <vtkSphereSource.h>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace mitk
{
  mitkDeclareGenericProperty(CountedTestProperty, int);

  // Counts the serializers alive, to see that the scene code frees each one it creates.
  class CountedTestPropertySerializer : public GenericPropertySerializer<CountedTestProperty>
  {
  public:
    mitkClassMacro(CountedTestPropertySerializer, GenericPropertySerializer<CountedTestProperty>);
    itkFactorylessNewMacro(Self);
    static int s_Alive;

  protected:
    CountedTestPropertySerializer() { ++s_Alive; }
    ~CountedTestPropertySerializer() override { --s_Alive; }
  };
  int CountedTestPropertySerializer::s_Alive = 0;
}
MITK_REGISTER_SERIALIZER(CountedTestPropertySerializer)

namespace mitk
{
  // Data whose serializer fails in the way the data asks for.
  class RefusedTestData : public BaseData
  {
  public:
    enum Failure
    {
      WithReason,
      Throwing,
      NamingNoFileOfTheScene
    };
    mitkClassMacro(RefusedTestData, BaseData);
    itkFactorylessNewMacro(Self);
    Failure failure = WithReason;

  protected:
    RefusedTestData() = default;
  };

  class RefusedTestDataSerializer : public BaseDataSerializer
  {
  public:
    mitkClassMacro(RefusedTestDataSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);
    std::string Serialize() override
    {
      switch (static_cast<const RefusedTestData*>(GetData())->failure)
      {
        case RefusedTestData::WithReason: SetFailureReason("the disk is full"); return std::string();
        case RefusedTestData::Throwing: throw std::runtime_error("the writer broke");
        default: return "../outside.bin";
      }
    }

  protected:
    RefusedTestDataSerializer() = default;
  };
}
MITK_REGISTER_SERIALIZER(RefusedTestDataSerializer)

namespace mitk
{
  // Data stored as one file of the name it gives, holding its text; it keeps the working
  // folder it was last stored in.
  class FileTestData : public BaseData
  {
  public:
    mitkClassMacro(FileTestData, BaseData);
    itkFactorylessNewMacro(Self);
    std::string file;
    std::string text;
    mutable std::string storedIn;

  protected:
    FileTestData() = default;
  };

  class FileTestDataSerializer : public BaseDataSerializer
  {
  public:
    mitkClassMacro(FileTestDataSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);
    std::string Serialize() override
    {
      const auto* data = static_cast<const FileTestData*>(GetData());
      data->storedIn = GetWorkingDirectory();
      std::ofstream(GetWorkingDirectory() + "/" + data->file, std::ios::binary) << data->text;
      return data->file;
    }

  protected:
    FileTestDataSerializer() = default;
  };
}
MITK_REGISTER_SERIALIZER(FileTestDataSerializer)

using namespace mitk;
namespace fs = std::filesystem;
using test::ChildProcess;
using test::OpenWatch;

namespace
{
  // Data with no serializer.
  class UnstorableData : public BaseData
  {
  public:
    mitkClassMacro(UnstorableData, BaseData);
    itkFactorylessNewMacro(Self);

  protected:
    UnstorableData() = default;
  };

  // A property type no serializer knows.
  class UnstorableProperty : public BaseProperty
  {
  public:
    mitkClassMacro(UnstorableProperty, BaseProperty);
    itkFactorylessNewMacro(Self);

  protected:
    UnstorableProperty() = default;
    bool IsEqual(const BaseProperty& property) const override { return dynamic_cast<const Self*>(&property); }
    bool Assign(const BaseProperty& property) override { return dynamic_cast<const Self*>(&property); }
  };

  class SceneIOTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      RuntimeModuleLoader::SetModuleNames({});
      std::random_device device;
      m_Dir = fs::temp_directory_path() / ("mitk-scene-test-" + std::to_string(device()) + std::to_string(device()));
      fs::create_directories(m_Dir);
    }
    void TearDown() override
    {
      std::error_code error;
      fs::remove_all(m_Dir, error);
    }
    std::string Path(const std::string& name) const { return (m_Dir / name).string(); }

    // A new folder of the plain user's.
    fs::path PlainUsersFolder(const std::string& name) const
    {
      const fs::path folder = m_Dir / name;
      fs::create_directory(folder);
      EXPECT_EQ(chown(folder.c_str(), test::PlainUser::Id, test::PlainUser::OwnGroup), 0);
      return folder;
    }

    // brain (image) <- skull (surface) <- group (data without serializer); empty (no data).
    DataStorage::Pointer MakeStorage()
    {
      auto storage = DataStorage::New();
      const unsigned int dims[3] = {5, 4, 3};
      auto image = Image::New();
      image->Initialize(MakeScalarPixelType<short>(), 3, dims);
      auto* voxels = static_cast<short*>(image->GetData());
      for (int i = 0; i < 60; ++i)
        voxels[i] = static_cast<short>(i * 13 - 300);
      Vector3D spacing;
      FillVector3D(spacing, 0.5, 1.5, 2.5);
      image->GetGeometry()->SetSpacing(spacing);
      brain = DataNode::New();
      brain->SetName("My brain (T1)!");
      brain->SetData(image);
      brain->SetBoolProperty("Anat", true);
      brain->SetIntProperty("NbActiveROIs", -3);
      brain->SetUIntProperty("count", 4000000000u);
      brain->SetFloatProperty("opacity", 0.3f);
      brain->SetDoubleProperty("precise", 0.1 + 0.2);
      brain->SetStringProperty("UUID", "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
      brain->SetColor(0.25f, 0.5f, 0.75f);
      LevelWindow levelWindow;
      levelWindow.SetRangeMinMax(-300, 500);
      levelWindow.SetLevelWindow(12.5, 99);
      brain->SetProperty("levelwindow", LevelWindowProperty::New(levelWindow));
      brain->SetProperty("reslice interpolation",
                         VtkResliceInterpolationProperty::New(VtkResliceInterpolationProperty::IdType(3)));
      Point3D clipOrigin;
      FillVector3D(clipOrigin, 1.25, -0.1, 1e-7);
      Vector3D clipNormal;
      FillVector3D(clipNormal, 0.0, 0.6, -0.8);
      auto clipping = ClippingProperty::New(clipOrigin, clipNormal);
      clipping->SetClippingEnabled(false);
      brain->SetProperty("3DClipping", clipping);
      auto jet = LookupTable::New();
      jet->SetType(LookupTable::JET);
      jet->GetVtkLookupTable()->SetTableValue(7, 0.2, 0.4, 0.6, 0.8);  // an entry of the user's own
      jet->SetTableRange(-5.5, 7.25);
      brain->SetProperty("LookupTable", LookupTableProperty::New(jet));
      brain->SetProperty("unstorable", UnstorableProperty::New());  // no serializer
      brain->SetProperty("cached view", SmartPointerProperty::New(Image::New()));  // not a value
      storage->Add(brain);

      auto sphere = vtkSmartPointer<vtkSphereSource>::New();
      sphere->Update();
      auto surface = Surface::New();
      surface->SetVtkPolyData(sphere->GetOutput());
      surface->GetPropertyList()->SetStringProperty("DICOM.patient_id", "P-17");
      skull = DataNode::New();
      skull->SetName("skull");
      skull->SetData(surface);
      storage->Add(skull, brain);

      group = DataNode::New();
      group->SetName("group");
      group->SetData(UnstorableData::New());
      group->SetStringProperty("group_name", "GroupOfThree");
      storage->Add(group, skull);

      empty = DataNode::New();
      empty->SetName("empty");
      storage->Add(empty);
      return storage;
    }

    std::vector<std::string> Entries(const std::string& path)
    {
      std::vector<std::string> names;
      zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
      if (!archive)
        return names;
      for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.emplace_back(zip_get_name(archive, i, 0));
      zip_discard(archive);
      return names;
    }

    fs::path m_Dir;
    DataNode::Pointer brain, skull, group, empty;
  };

  DataNode* Named(const DataStorage* storage, const std::string& name)
  {
    return storage->GetNamedNode(name);
  }

  template <typename T>
  void Put(std::string& out, T value)
  {
    for (std::size_t i = 0; i < sizeof(T); ++i)
      out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff));
  }

  // An index with one node whose data are in the file.
  std::string IndexNaming(const std::string& file)
  {
    return "<?xml version=\"1.0\"?>\n<Scene FileVersion=\"1\">\n  <node UID=\"node_0\">\n    <data type=\"Image\" file=\"" +
           file + "\"/>\n  </node>\n</Scene>\n";
  }

  // Opens scenes as if the unpacking folder's disk had the given size and free space.
  class SceneIOOnDisk : public SceneIO
  {
  public:
    mitkClassMacro(SceneIOOnDisk, SceneIO);
    itkFactorylessNewMacro(Self);
    std::uintmax_t capacity = 0;
    std::uintmax_t available = 0;

  protected:
    fs::space_info FolderSpace(const fs::path&, std::error_code&) const override
    {
      return {capacity, available, available};
    }
  };

  struct ZipEntry
  {
    std::string name;
    std::string content;
    zip_int32_t method = ZIP_CM_DEFLATE;
  };

  // An archive written by libzip, each entry compressed as given.
  void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries)
  {
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries)
    {
      zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
      ASSERT_GE(index, 0) << entry.name;
      ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, 1), 0);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
  }

  std::vector<ZipEntry> ReadZip(const std::string& path)
  {
    std::vector<ZipEntry> entries;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive, 0); ++i)
    {
      zip_stat_t stat;
      zip_stat_index(archive, i, 0, &stat);
      ZipEntry entry{stat.name, std::string(stat.size, '\0')};
      zip_file_t* file = zip_fopen_index(archive, i, 0);
      zip_fread(file, &entry.content[0], entry.content.size());
      zip_fclose(file);
      entries.push_back(entry);
    }
    if (archive)
      zip_discard(archive);
    return entries;
  }

  // Makes the entry state another uncompressed size, in its local header and in the central
  // directory.
  void DeclareSize(const std::string& path, const std::string& name, std::uint32_t size)
  {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto field = [&](std::size_t at) { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
    int patched = 0;
    // local header: size at 22, name length at 26, name at 30; central: 24, 28, 46
    for (const auto& [signature, sizeAt, lengthAt, nameAt] :
         {std::make_tuple(std::string("PK\3\4"), 22, 26, 30), std::make_tuple(std::string("PK\1\2"), 24, 28, 46)})
      for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
        if (at + nameAt + name.size() <= bytes.size() && field(at + lengthAt) == name.size() &&
            bytes.compare(at + nameAt, name.size(), name) == 0)
        {
          for (int i = 0; i < 4; ++i)
            bytes[at + sizeAt + i] = static_cast<char>(size >> (8 * i));
          ++patched;
        }
    ASSERT_EQ(patched, 2) << name;
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // 3 x 3 x 2 short voxels, as a file of a detached header holds them.
  std::string Voxels()
  {
    std::string bytes;
    for (int i = 0; i < 18; ++i)
      Put<std::int16_t>(bytes, static_cast<std::int16_t>(i * 7 - 20));
    return bytes;
  }

  const std::string NrrdHead = "NRRD0004\ntype: short\ndimension: 3\nsizes: 3 3 2\nendian: little\n";
  const std::string MetaHead = "ObjectType = Image\nNDims = 3\nDimSize = 3 3 2\nElementType = MET_SHORT\n"
                               "ElementByteOrderMSB = False\n";

  // The data of the first node that has some.
  const Image* LoadedImage(const DataStorage* storage)
  {
    const auto nodes = storage->GetAll();
    for (const auto& node : *nodes)
      if (auto* image = dynamic_cast<const Image*>(node->GetData()))
        return image;
    return nullptr;
  }

  struct DeclaredEntry
  {
    std::string name;
    std::string content;
    std::uint64_t declared; // the uncompressed size the archive states
  };

  // A zip archive written by hand, so that an entry can state another size than its data
  // give; every entry is deflated and keeps its sizes in ZIP64 fields.
  std::string ArchiveDeclaring(const std::vector<DeclaredEntry>& entries)
  {
    std::string out;
    std::string directory;
    for (const auto& entry : entries)
    {
      const std::string data = mitk::test::Deflate(entry.content, -MAX_WBITS);
      const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size())));
      std::string extra;
      Put<std::uint16_t>(extra, 1);
      Put<std::uint16_t>(extra, 16);
      Put<std::uint64_t>(extra, entry.declared);
      Put<std::uint64_t>(extra, data.size());
      // version, flags, method, time, date, CRC, both sizes (in the extra field), name and extra lengths
      std::string fields;
      for (std::uint16_t value : {45, 0, 8, 0, 0x21})
        Put(fields, value);
      Put(fields, crc);
      Put<std::uint64_t>(fields, ~std::uint64_t(0));
      Put(fields, static_cast<std::uint16_t>(entry.name.size()));
      Put(fields, static_cast<std::uint16_t>(extra.size()));
      const auto offset = static_cast<std::uint32_t>(out.size());
      Put<std::uint32_t>(out, 0x04034b50);
      out += fields + entry.name + extra + data;
      Put<std::uint32_t>(directory, 0x02014b50);
      Put<std::uint16_t>(directory, 45);
      directory += fields;
      Put<std::uint64_t>(directory, 0); // comment length, disk, attributes
      Put<std::uint16_t>(directory, 0);
      Put(directory, offset);
      directory += entry.name + extra;
    }
    const auto start = static_cast<std::uint32_t>(out.size());
    out += directory;
    Put<std::uint32_t>(out, 0x06054b50);
    Put<std::uint32_t>(out, 0);
    Put(out, static_cast<std::uint16_t>(entries.size()));
    Put(out, static_cast<std::uint16_t>(entries.size()));
    Put(out, static_cast<std::uint32_t>(directory.size()));
    Put(out, start);
    Put<std::uint16_t>(out, 0);
    return out;
  }

  // Points the system's temporary folder at a folder of the test while it lives.
  class ScopedTemporaryFolder
  {
  public:
    explicit ScopedTemporaryFolder(const fs::path& folder) : path(folder)
    {
      if (const char* old = std::getenv("TMPDIR"))
        m_Old = old;
      fs::create_directories(folder);
      setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTemporaryFolder()
    {
      if (m_Old.empty())
        unsetenv("TMPDIR");
      else
        setenv("TMPDIR", m_Old.c_str(), 1);
    }
    std::vector<std::string> Names() const
    {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(path))
        names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    }
    const fs::path path;

  private:
    std::string m_Old;
  };

  // A text of `count` repeated pieces between a head and a tail, made as libzip reads it, so
  // that an archive holding a large index is written without holding the index.
  struct RepeatedText
  {
    std::string head, piece, tail;
    std::uint64_t count = 0;
    std::uint64_t offset = 0;

    std::uint64_t Size() const { return head.size() + piece.size() * count + tail.size(); }
    char At(std::uint64_t at) const
    {
      if (at < head.size())
        return head[at];
      at -= head.size();
      if (at < piece.size() * count)
        return piece[at % piece.size()];
      return tail[at - piece.size() * count];
    }

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
      auto& text = *static_cast<RepeatedText*>(state);
      switch (command)
      {
        case ZIP_SOURCE_OPEN:
          text.offset = 0;
          return 0;
        case ZIP_SOURCE_READ:
        {
          const std::uint64_t size = std::min<std::uint64_t>(length, text.Size() - text.offset);
          auto* out = static_cast<char*>(data);
          for (std::uint64_t i = 0; i < size; ++i)
            out[i] = text.At(text.offset + i);
          text.offset += size;
          return static_cast<zip_int64_t>(size);
        }
        case ZIP_SOURCE_STAT:
        {
          auto* stat = static_cast<zip_stat_t*>(data);
          zip_stat_init(stat);
          stat->size = text.Size();
          stat->valid |= ZIP_STAT_SIZE;
          return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_SUPPORTS:
          return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
          return 0;
        default:
          return -1;
      }
    }
  };

  // An archive whose only entry, index.xml, is the text, deflated.
  void WriteIndexArchive(const std::string& path, RepeatedText& text)
  {
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(archive, nullptr);
    zip_source_t* source = zip_source_function(archive, &RepeatedText::Callback, &text);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(archive, "index.xml", source, 0);
    ASSERT_GE(index, 0) << zip_strerror(archive);
    ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9), 0);
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
  }

  std::string Repeated(const std::string& piece, std::size_t count)
  {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
      text += piece;
    return text;
  }

  // One element with that many attributes, each after the text given.
  std::string ElementWithAttributes(std::size_t count, const std::string& value)
  {
    std::string element = "<a";
    for (std::size_t i = 0; i < count; ++i)
      element += " b" + std::to_string(i) + "=\"" + value + "\"";
    return element + "/>";
  }

  // Starts a child that holds a lock on the file or folder, as a running open or save does,
  // until it is killed.
  void HoldLockInChild(const fs::path& path, ChildProcess& child)
  {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0)
    {
      const int lock = open(path.c_str(), O_RDONLY);
      if (lock < 0 || flock(lock, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1)
        _exit(1);
      for (;;)
        pause();
    }
    close(ready[1]);
    char got = 0;
    const auto told = read(ready[0], &got, 1);
    close(ready[0]);
    ASSERT_EQ(told, 1) << "the child holds no lock on " << path;
  }

  // The names in the folder of files a save keeps beside its target (".scene-..."), sorted.
  std::vector<std::string> SaveFileNames(const fs::path& folder)
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().rfind(".scene-", 0) == 0)
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // What a save writes into its lock.
  std::string LockMark(const std::string& token)
  {
    return "mitk scene save lock " + token + "\n";
  }

  // What a working folder's lock holds.
  std::string WorkingFolderMark(const std::string& token)
  {
    return "mitk scene working folder " + token + "\n";
  }

  // The name of a file or folder of ours with its token written "<token>" and the letters of
  // libzip's temporary "<temporary>"; other names as they are.
  std::string WithTokenWritten(const std::string& name)
  {
    static const std::regex token(R"(^(\.scene-|mitk-scene-)[0-9a-f]{16})");
    static const std::regex temporary(R"(\.partial\.[0-9A-Za-z]{6}$)");
    return std::regex_replace(std::regex_replace(name, token, "$1<token>"), temporary, ".partial.<temporary>");
  }

  // Watches the opens of what stands in the folders, where this process may; why not, when it
  // may not. Each open gives a line "<what> opened in <the folder's name>" (what: "a file" or
  // "a folder" and its name, WithTokenWritten, or "an unnamed file", as a lock is before it is
  // named), and a line "<name> opened readable by <who>" when it lets more users read than
  // `limit` does, or "<name> opened with an access ACL" when it has one.
  std::string WatchOpens(OpenWatch& watch, const std::vector<fs::path>& folders, const test::Access& limit)
  {
    // As the watch names what is opened.
    std::vector<fs::path> watched;
    for (const auto& folder : folders)
      watched.push_back(fs::canonical(folder));
    return watch.Start(watched, [watched, limit](const fs::path& path, int file) {
      struct stat status;
      if (std::find(watched.begin(), watched.end(), path.parent_path()) == watched.end() || fstat(file, &status) != 0)
        return std::string();
      const std::string name = path.filename().string();
      std::string lines = (name[0] == '#'                 ? std::string("an unnamed file")
                           : S_ISDIR(status.st_mode)      ? "a folder " + WithTokenWritten(name)
                                                          : "a file " + WithTokenWritten(name)) +
                          " opened in " + path.parent_path().filename().string() + "\n";
      if (const std::string who = test::ReadableByMore(test::AccessOf(status), limit); !who.empty())
        lines += name + " opened readable by " + who + "\n";
      if (fgetxattr(file, "system.posix_acl_access", nullptr, 0) > 0)
        lines += name + " opened with an access ACL\n";
      return lines;
    });
  }

  // Saves the storage as the project in a child process that plays the plain user, after
  // `prepare` (which sets it up: its umask, a file system that refuses permission changes;
  // "" or why it could not) and before `then` (which may open the project, say): "" or the
  // message, and how the child ended.
  test::ChildRun SaveAsPlainUser(const DataStorage* storage, const std::string& project,
                                 const std::function<std::string()>& prepare = {},
                                 const std::function<std::string()>& then = {}, int seconds = 30)
  {
    return test::RunInChild(
      [&] {
        if (!test::PlainUser::Become())
          return std::string("could not become another user");
        if (const std::string unprepared = prepare ? prepare() : std::string(); !unprepared.empty())
          return unprepared;
        try
        {
          SceneIO::New()->SaveScene(nullptr, storage, project);
        }
        catch (const std::exception& e)
        {
          return std::string(e.what());
        }
        return then ? then() : std::string();
      },
      seconds);
  }

  // Plays a file system that refuses permission changes under the umask; "" or why not.
  std::string RefusingPermissionsUnder(mode_t mask)
  {
    umask(mask);
    return test::RefusePermissionChanges() ? std::string() : std::string("permission changes are not refused");
  }

  using test::Colleague;

  // "whole" when the project opens as one node holding the image voxel for voxel; else what
  // it holds instead, or why it does not open.
  std::string OpensWith(const std::string& project, const Image* expected)
  {
    try
    {
      const auto loaded = SceneIO::New()->LoadScene(project);
      const Image* image = LoadedImage(loaded);
      if (loaded->GetAll()->Size() != 1 || !image)
        return std::to_string(loaded->GetAll()->Size()) + " nodes" + (image ? "" : " without an image");
      return image->GetBufferSizeInBytes() == expected->GetBufferSizeInBytes() &&
                 std::memcmp(image->GetData(), expected->GetData(), expected->GetBufferSizeInBytes()) == 0
               ? "whole"
               : "other voxels";
    }
    catch (const std::exception& e)
    {
      return e.what();
    }
  }

  // Permissions and a group as "<mode in octal> group <id>".
  std::string ModeAndGroup(mode_t mode, gid_t group)
  {
    std::ostringstream text;
    text << std::oct << mode << std::dec << " group " << group;
    return text.str();
  }

  // The permissions and group of the regular file at the path (links not followed) as
  // ModeAndGroup writes them; "no file" where none stands.
  std::string ModeAndGroupOf(const fs::path& path)
  {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
             ? ModeAndGroup(status.st_mode & 07777, status.st_gid)
             : std::string("no file");
  }

  // How a child process meets a system that cannot make unnamed files: a file system without
  // O_TMPFILE, a kernel without it, or no /proc to name such a file through.
  enum class UnnamedFiles
  {
    Made,
    NotOnThisFileSystem,
    NotInThisKernel,
    NotNamedWithoutProc
  };

  // Makes this process meet such a system (openat with O_TMPFILE, or linkat, failing with the
  // error that system gives); false when it cannot.
  bool MeetSystemWithout(UnnamedFiles kind)
  {
    if (kind == UnnamedFiles::Made)
      return true;
    const bool naming = kind == UnnamedFiles::NotNamedWithoutProc;
    const int error = kind == UnnamedFiles::NotOnThisFileSystem ? EOPNOTSUPP : naming ? ENOENT : EISDIR;
    // O_TMPFILE less O_DIRECTORY, which fits in the low word of openat's flags.
    const test::FailingCall call = naming ? test::FailingCall{SYS_linkat, error}
                                          : test::FailingCall{SYS_openat, error, 2, O_TMPFILE & ~O_DIRECTORY};
    if (!test::FailSystemCalls({call}))
      return false;
    // The filter bites.
    const int file = naming ? linkat(AT_FDCWD, "/", AT_FDCWD, "/", 0) : open("/tmp", O_TMPFILE | O_RDWR, 0600);
    return file < 0 && errno == error;
  }

  std::string Contents(const fs::path& path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Makes the file look untouched for an hour.
  void MakeStale(const fs::path& path)
  {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(61));
  }

  // Makes the files of a killed save with that token: its lock, its archive and libzip's
  // temporary beside it; their names, sorted.
  std::vector<std::string> KilledSaveFiles(const fs::path& folder, const std::string& token)
  {
    const std::vector<std::string> names = {".scene-" + token + ".lock", ".scene-" + token + ".partial",
                                            ".scene-" + token + ".partial.AbC123"};
    std::ofstream(folder / names[0]) << LockMark(token);
    std::ofstream(folder / names[1]) << "a packed archive";
    std::ofstream(folder / names[2]) << "half an archive";
    return names;
  }

  // Makes in the temporary folder what an open or a save killed while its working folder held
  // data leaves: the folder's marked lock, and the folder with a data file.
  void KilledWorkingFolder(const fs::path& temporary, const std::string& token)
  {
    const fs::path folder = temporary / ("mitk-scene-" + token);
    std::ofstream(temporary / ("mitk-scene-" + token + ".lock")) << WorkingFolderMark(token);
    fs::create_directory(folder);
    std::ofstream(folder / "T1.nrrd") << "unpacked";
  }

  // The folder, made, holding a saved project; the project's path.
  std::string FolderWithProject(const fs::path& folder, const DataStorage* storage)
  {
    fs::create_directories(folder);
    const std::string project = (folder / "project.mitk").string();
    SceneIO::New()->SaveScene(nullptr, storage, project);
    return project;
  }

  // What sweeps the folder of a project: a save of another project into it, or an open.
  void SaveOrOpenBeside(const std::string& project, bool save, const DataStorage* storage)
  {
    if (save)
      SceneIO::New()->SaveScene(nullptr, storage, (fs::path(project).parent_path() / "other.mitk").string());
    else
      SceneIO::New()->LoadScene(project);
  }

  // One node, "noise": 256 x 256 x `slices` shorts of noise (128 KiB a slice), which deflate
  // cannot shrink.
  DataStorage::Pointer NoiseStorage(unsigned int slices)
  {
    const unsigned int dims[3] = {256, 256, slices};
    auto image = Image::New();
    image->Initialize(MakeScalarPixelType<short>(), 3, dims);
    std::mt19937_64 noise(17);
    auto* words = static_cast<std::uint64_t*>(image->GetData());
    for (std::size_t i = 0; i < image->GetBufferSizeInBytes() / sizeof(std::uint64_t); ++i)
      words[i] = noise();
    auto node = DataNode::New();
    node->SetName("noise");
    node->SetData(image);
    auto storage = DataStorage::New();
    storage->Add(node);
    return storage;
  }

  double SecondsSince(std::chrono::steady_clock::time_point start)
  {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  long PeakMemoryKiB()
  {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  }
}

TEST_F(SceneIOTest, RoundTripOfATreeWithTypedPropertiesAndANodeWithoutSerializer)
{
  auto storage = MakeStorage();
  auto scene = SceneIO::New();
  const std::string path = Path("session.mitk");
  // Stored, but not completely: the group's data and the unstorable property have no serializer.
  EXPECT_FALSE(scene->SaveScene(nullptr, storage, path));
  ASSERT_EQ(scene->GetFailedNodes()->Size(), 1u);
  EXPECT_EQ(scene->GetFailedNodes()->ElementAt(0), group);
  EXPECT_NE(scene->GetFailedProperties()->GetProperty("My brain (T1)!/unstorable"), nullptr);
  EXPECT_EQ(scene->GetFailedProperties()->GetMap()->size(), 1u) << "a reference to a running object is no failure";

  // The data files are named by a unique part, "_" and the reduced node name.
  bool foundImage = false;
  for (const auto& name : Entries(path))
    if (name.size() > 11 && name.substr(10) == "_My_brain__T1__.nrrd")
      foundImage = true;
  EXPECT_TRUE(foundImage);

  auto loaded = SceneIO::New()->LoadScene(path);
  ASSERT_EQ(loaded->GetAll()->Size(), 4u);
  DataNode* b = Named(loaded, "My brain (T1)!");
  DataNode* s = Named(loaded, "skull");
  DataNode* g = Named(loaded, "group");
  DataNode* e = Named(loaded, "empty");
  ASSERT_TRUE(b && s && g && e);

  // The tree.
  EXPECT_EQ(loaded->GetSources(b)->Size(), 0u);
  ASSERT_EQ(loaded->GetSources(s)->Size(), 1u);
  EXPECT_EQ(loaded->GetSources(s)->ElementAt(0), b);
  ASSERT_EQ(loaded->GetSources(g)->Size(), 1u);
  EXPECT_EQ(loaded->GetSources(g)->ElementAt(0), s);

  // Data.
  auto* image = dynamic_cast<Image*>(b->GetData());
  ASSERT_NE(image, nullptr);
  const auto* original = dynamic_cast<Image*>(brain->GetData());
  ASSERT_EQ(image->GetBufferSizeInBytes(), original->GetBufferSizeInBytes());
  EXPECT_EQ(std::memcmp(image->GetData(), original->GetData(), original->GetBufferSizeInBytes()), 0);
  EXPECT_NEAR(image->GetGeometry()->GetSpacing()[2], 2.5, 1e-9);
  auto* surface = dynamic_cast<Surface*>(s->GetData());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->GetVtkPolyData()->GetNumberOfPoints(),
            dynamic_cast<Surface*>(skull->GetData())->GetVtkPolyData()->GetNumberOfPoints());
  std::string patient;
  EXPECT_TRUE(surface->GetPropertyList()->GetStringProperty("DICOM.patient_id", patient));
  EXPECT_EQ(patient, "P-17");
  EXPECT_EQ(g->GetData(), nullptr);
  std::string groupName;
  EXPECT_TRUE(g->GetStringProperty("group_name", groupName));
  EXPECT_EQ(groupName, "GroupOfThree");
  EXPECT_EQ(e->GetData(), nullptr);

  // Typed properties keep type and value.
  bool anat = false;
  EXPECT_TRUE(b->GetBoolProperty("Anat", anat));
  EXPECT_TRUE(anat);
  int active = 0;
  EXPECT_TRUE(b->GetIntProperty("NbActiveROIs", active));
  EXPECT_EQ(active, -3);
  unsigned int count = 0;
  EXPECT_TRUE(b->GetUIntProperty("count", count));
  EXPECT_EQ(count, 4000000000u);
  float opacity = 0;
  EXPECT_TRUE(b->GetFloatProperty("opacity", opacity));
  EXPECT_EQ(opacity, 0.3f);
  double precise = 0;
  EXPECT_TRUE(b->GetDoubleProperty("precise", precise));
  EXPECT_EQ(precise, 0.1 + 0.2);
  std::string uuid;
  EXPECT_TRUE(b->GetStringProperty("UUID", uuid));
  EXPECT_EQ(uuid, "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  float color[3];
  EXPECT_TRUE(b->GetColor(color));
  EXPECT_EQ(color[2], 0.75f);
  auto* levelWindow = dynamic_cast<LevelWindowProperty*>(b->GetProperty("levelwindow"));
  ASSERT_NE(levelWindow, nullptr);
  EXPECT_DOUBLE_EQ(levelWindow->GetLevelWindow().GetLevel(), 12.5);
  EXPECT_DOUBLE_EQ(levelWindow->GetLevelWindow().GetWindow(), 99);
  EXPECT_DOUBLE_EQ(levelWindow->GetLevelWindow().GetRangeMin(), -300);
  auto* interpolation = dynamic_cast<VtkResliceInterpolationProperty*>(b->GetProperty("reslice interpolation"));
  ASSERT_NE(interpolation, nullptr);
  EXPECT_EQ(interpolation->GetInterpolation(), 3);
  // The lookup table with its type, range and every entry, the changed one too.
  auto* lut = dynamic_cast<LookupTableProperty*>(b->GetProperty("LookupTable"));
  ASSERT_NE(lut, nullptr);
  auto* stored = dynamic_cast<LookupTableProperty*>(brain->GetProperty("LookupTable"));
  EXPECT_EQ(lut->GetLookupTable()->GetActiveType(), LookupTable::JET);
  EXPECT_TRUE(*lut->GetLookupTable() == *stored->GetLookupTable());
  EXPECT_DOUBLE_EQ(lut->GetLookupTable()->GetVtkLookupTable()->GetTableRange()[0], -5.5);
  EXPECT_EQ(lut->GetLookupTable()->GetVtkLookupTable()->GetPointer(7)[1], 102);
  EXPECT_EQ(b->GetProperty("cached view"), nullptr);
  auto* clipping = dynamic_cast<ClippingProperty*>(b->GetProperty("3DClipping"));
  ASSERT_NE(clipping, nullptr);
  EXPECT_TRUE(*clipping == *brain->GetProperty("3DClipping")) << clipping->GetValueAsString();
}

// The caller learns, node by node, why data was not stored.
TEST_F(SceneIOTest, EachNodeStoredWithoutItsDataComesWithItsNameAndTheReason)
{
  auto storage = MakeStorage(); // its "group" has data without a serializer
  const struct
  {
    const char* node;
    RefusedTestData::Failure failure;
  } cases[] = {{"refused", RefusedTestData::WithReason},
               {"throwing", RefusedTestData::Throwing},
               {"misnamed", RefusedTestData::NamingNoFileOfTheScene}};
  for (const auto& c : cases)
  {
    auto data = RefusedTestData::New();
    data->failure = c.failure;
    auto node = DataNode::New();
    node->SetName(c.node);
    node->SetData(data);
    storage->Add(node);
  }
  auto scene = SceneIO::New();
  const std::string path = Path("refused.mitk");
  EXPECT_FALSE(scene->SaveScene(nullptr, storage, path));

  const std::vector<std::pair<std::string, std::string>> expected = {
    {"group", "no serializer for UnstorableData data"},
    {"refused", "the disk is full"},
    {"throwing", "the writer broke"},
    {"misnamed", "the serializer named no file of the scene (\"../outside.bin\")"}};
  const auto& failures = scene->GetNodeFailures();
  ASSERT_EQ(failures.size(), expected.size());
  ASSERT_EQ(scene->GetFailedNodes()->Size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
  {
    EXPECT_EQ(failures[i].nodeName, expected[i].first);
    EXPECT_EQ(failures[i].reason, expected[i].second);
    EXPECT_EQ(scene->GetFailedNodes()->ElementAt(i)->GetName(), expected[i].first);
  }

  // The stored nodes are all there; a load starts a new account.
  scene->LoadScene(path);
  EXPECT_TRUE(scene->GetNodeFailures().empty());
  EXPECT_EQ(scene->GetFailedNodes()->Size(), expected.size());
}

TEST_F(SceneIOTest, LoadedImagesGetTheDefaultsOfWhatTheSceneStored)
{
  // Stored without a lookup table: a grey image and a binary mask.
  auto storage = DataStorage::New();
  const unsigned int dims[3] = {3, 3, 3};
  for (const bool binary : {false, true})
  {
    auto image = Image::New();
    image->Initialize(MakeScalarPixelType<unsigned char>(), 3, dims);
    auto node = DataNode::New();
    node->SetName(binary ? "mask" : "grey");
    node->SetData(image);
    node->SetBoolProperty("binary", binary);
    storage->Add(node);
  }
  const std::string path = Path("defaults.mitk");
  EXPECT_TRUE(SceneIO::New()->SaveScene(nullptr, storage, path));

  auto loaded = SceneIO::New()->LoadScene(path);
  DataNode* grey = Named(loaded, "grey");
  DataNode* mask = Named(loaded, "mask");
  ASSERT_TRUE(grey && mask);
  auto* lut = dynamic_cast<LookupTableProperty*>(grey->GetProperty("LookupTable"));
  ASSERT_NE(lut, nullptr) << "a grey image gets the default grey table";
  EXPECT_EQ(lut->GetLookupTable()->GetActiveType(), LookupTable::GRAYSCALE);
  EXPECT_EQ(mask->GetProperty("LookupTable"), nullptr) << "a binary image is drawn in its colour";
  bool binary = false;
  EXPECT_TRUE(mask->GetBoolProperty("binary", binary));
  EXPECT_TRUE(binary);
}

TEST_F(SceneIOTest, LoadsIntoAnExistingStorageAndCanClearItFirst)
{
  auto storage = MakeStorage();
  const std::string path = Path("two.mitk");
  SceneIO::New()->SaveScene(storage->GetAll(), storage, path);
  auto target = DataStorage::New();
  auto keep = DataNode::New();
  keep->SetName("already here");
  target->Add(keep);
  SceneIO::New()->LoadScene(path, target);
  EXPECT_EQ(target->GetAll()->Size(), 5u);
  SceneIO::New()->LoadScene(path, target, true);
  EXPECT_EQ(target->GetAll()->Size(), 4u);
  EXPECT_EQ(Named(target, "already here"), nullptr);

  // A subset: links to nodes outside it are dropped.
  auto subset = DataStorage::SetOfObjects::New();
  subset->push_back(skull);
  SceneIO::New()->SaveScene(subset, storage, Path("subset.mitk"));
  auto loaded = SceneIO::New()->LoadScene(Path("subset.mitk"));
  ASSERT_EQ(loaded->GetAll()->Size(), 1u);
  EXPECT_EQ(loaded->GetSources(loaded->GetAll()->ElementAt(0))->Size(), 0u);
}

TEST_F(SceneIOTest, BadSceneFilesGiveAClearErrorAndChangeNothing)
{
  auto storage = MakeStorage();
  const std::string good = Path("good.mitk");
  SceneIO::New()->SaveScene(nullptr, storage, good);
  std::ifstream in(good, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string bytes = buffer.str();

  // A zip archive without index.
  const std::string noIndex = Path("noindex.mitk");
  {
    zip_t* archive = zip_open(noIndex.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    static const char text[] = "hello";
    zip_file_add(archive, "readme.txt", zip_source_buffer(archive, text, 5, 0), 0);
    zip_close(archive);
  }
  std::string corrupted = bytes;
  corrupted[corrupted.size() / 3] ^= 0x5a;  // inside the data of an entry
  // Archives that would fill the disk: an entry the index names stating more than any disk
  // holds, and one whose data give a thousand times what it states.
  const std::string namingZeros = IndexNaming("zeros.raw");
  const DeclaredEntry index{"index.xml", namingZeros, namingZeros.size()};
  const std::string zeros(1 << 20, '\0');
  const struct
  {
    const char* name;
    std::string content;
    bool write;
    const char* reason; // part of the message
  } cases[] = {
    {"missing.mitk", "", false, "does not exist"},
    {"truncated.mitk", bytes.substr(0, bytes.size() / 2), true, "is not a scene file or is damaged"},
    {"empty.mitk", "", true, "is not a scene file or is damaged"},
    {"image.mitk", "\x5c\x01\x00\x00 not a zip archive at all", true, "is not a scene file or is damaged"},
    {"corrupted.mitk", corrupted, true, "is damaged"},
    {"noindex.mitk", "", false, "has no index.xml"},
    {"huge.mitk",
     ArchiveDeclaring({index, {"zeros.raw", zeros.substr(0, 1000), std::uint64_t(1) << 62}}),
     true, "cannot be unpacked: its files take 4611686018427387"},
    {"bomb.mitk", ArchiveDeclaring({index, {"zeros.raw", zeros, 1000}}), true,
     "is damaged: \"zeros.raw\" holds more than the 1000 bytes it declares"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    if (c.write)
      std::ofstream(Path(c.name), std::ios::binary) << c.content;
    auto target = DataStorage::New();
    auto keep = DataNode::New();
    target->Add(keep);
    try
    {
      SceneIO::New()->LoadScene(Path(c.name), target, true);
      ADD_FAILURE() << "no error";
    }
    catch (const Exception& e)
    {
      const std::string message = e.what();
      EXPECT_NE(message.find(Path(c.name)), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    ASSERT_EQ(target->GetAll()->Size(), 1u);
    EXPECT_EQ(target->GetAll()->ElementAt(0), keep);
  }
}

// What the refusals above rest on: the same archive stating its true sizes opens.
TEST_F(SceneIOTest, HandMadeArchivesStatingTheirSizesOpen)
{
  const std::string zeros(1 << 20, '\0');
  const std::string index = IndexNaming("zeros.raw");
  std::ofstream(Path("honest.mitk"), std::ios::binary)
    << ArchiveDeclaring({{"index.xml", index, index.size()}, {"zeros.raw", zeros, zeros.size()}});
  ScopedLogCapture log; // zeros are no image
  EXPECT_EQ(SceneIO::New()->LoadScene(Path("honest.mitk"))->GetAll()->Size(), 1u);
}

// The margin kept free is 5 % of the disk, at most 256 MiB, and at most a quarter of what is free;
// a refusal states the free space.
TEST_F(SceneIOTest, ProjectsThatFitInTheFreeSpaceOpenOnANearlyFullDisk)
{
  constexpr std::uintmax_t MiB = std::uintmax_t(1) << 20;
  constexpr std::uintmax_t GiB = std::uintmax_t(1) << 30;
  const std::string saved = Path("saved.mitk");
  auto storage = MakeStorage();
  SceneIO::New()->SaveScene(nullptr, storage, saved);
  const struct
  {
    const char* name;
    std::uintmax_t capacity;
    std::uintmax_t available;
    std::uint64_t declared; // by the one data file; 0: the saved project
    bool opens;
  } cases[] = {
    {"saved, 200 MiB free of 10 GiB", 10 * GiB, 200 * MiB, 0, true},
    {"140 MiB, 200 MiB free of 10 GiB", 10 * GiB, 200 * MiB, 140 * MiB, true},
    {"190 MiB, 200 MiB free of 10 GiB", 10 * GiB, 200 * MiB, 190 * MiB, false},
    {"100 GiB less 300 MiB, 100 GiB free of 1 TiB", 1024 * GiB, 100 * GiB, 100 * GiB - 300 * MiB, true},
    {"100 GiB less 200 MiB, 100 GiB free of 1 TiB", 1024 * GiB, 100 * GiB, 100 * GiB - 200 * MiB, false},
    {"44 MiB, 50 MiB free of 100 MiB", 100 * MiB, 50 * MiB, 44 * MiB, true},
    {"46 MiB, 50 MiB free of 100 MiB", 100 * MiB, 50 * MiB, 46 * MiB, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::string path = saved;
    if (c.declared)
    {
      path = Path("declared.mitk");
      const std::string index = IndexNaming("data.bin");
      std::ofstream(path, std::ios::binary) << ArchiveDeclaring(
        {{"index.xml", index, index.size()}, {"data.bin", std::string(1000, '\0'), c.declared}});
    }
    auto scene = SceneIOOnDisk::New();
    scene->capacity = c.capacity;
    scene->available = c.available;
    try
    {
      ScopedLogCapture log; // the data file is no image
      const auto loaded = scene->LoadScene(path);
      EXPECT_TRUE(c.opens) << "opened";
      EXPECT_EQ(loaded->GetAll()->Size(), c.declared ? 1u : 4u);
    }
    catch (const Exception& e)
    {
      const std::string message = e.what();
      EXPECT_FALSE(c.opens) << message;
      EXPECT_NE(message.find("\"" + path + "\" cannot be unpacked: its files take "), std::string::npos) << message;
      EXPECT_NE(message.find(" " + std::to_string(c.available) + " bytes free in "), std::string::npos) << message;
    }
  }
}

// Entries that neither the index nor an image header of the project names are not unpacked:
// here one declaring 3 GiB of zeros (more than the free space) and one giving more than it
// declares, both compressed with bzip2.
TEST_F(SceneIOTest, EntriesNamedByNothingAreLeftPacked)
{
  ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 1));
  auto storage = MakeStorage();
  SceneIO::New()->SaveScene(nullptr, storage, Path("saved.mitk"));
  const auto* brainImage = dynamic_cast<const Image*>(brain->GetData());
  const std::string brainVoxels(static_cast<const char*>(brainImage->GetData()), brainImage->GetBufferSizeInBytes());
  const std::string voxels = Voxels();
  const struct
  {
    const char* name;
    std::vector<ZipEntry> entries;
    const std::string& expected; // the voxels of the loaded image
  } cases[] = {
    {"saved", ReadZip(Path("saved.mitk")), brainVoxels},
    {"nhdr with raw data",
     {{"index.xml", IndexNaming("T1.nhdr")}, {"T1.nhdr", NrrdHead + "encoding: raw\ndata file: T1.raw\n"},
      {"T1.raw", voxels}},
     voxels},
    {"nhdr with gzip data",
     {{"index.xml", IndexNaming("T1.nhdr")}, {"T1.nhdr", NrrdHead + "encoding: gzip\ndata file: T1.raw.gz\n"},
      {"T1.raw.gz", mitk::test::Deflate(voxels, 16 + MAX_WBITS), ZIP_CM_STORE}},
     voxels},
    {"mhd with raw data",
     {{"index.xml", IndexNaming("T2.mhd")}, {"T2.mhd", MetaHead + "ElementDataFile = T2.raw\n"}, {"T2.raw", voxels}},
     voxels},
    {"mhd with a list of slices",
     {{"index.xml", IndexNaming("T2.mhd")},
      {"T2.mhd", MetaHead + "ElementDataFile = LIST\nT2_0.raw\nT2_1.raw\n"},
      {"T2_0.raw", voxels.substr(0, 18)},
      {"T2_1.raw", voxels.substr(18)}},
     voxels},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto entries = c.entries;
    entries.push_back({"zeros.raw", std::string(4 << 20, '\0'), ZIP_CM_BZIP2});
    entries.push_back({"more.raw", std::string(1 << 20, '\0'), ZIP_CM_BZIP2});
    const std::string path = Path("extra.mitk");
    WriteZip(path, entries);
    DeclareSize(path, "zeros.raw", 3u << 30);
    DeclareSize(path, "more.raw", 1000);
    auto scene = SceneIOOnDisk::New();
    scene->capacity = std::uintmax_t(100) << 30;
    scene->available = std::uintmax_t(1) << 30;
    try
    {
      const auto loaded = scene->LoadScene(path);
      const Image* image = LoadedImage(loaded);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(std::string(static_cast<const char*>(image->GetData()), image->GetBufferSizeInBytes()), c.expected);
    }
    catch (const Exception& e)
    {
      ADD_FAILURE() << e.what();
    }
  }
}

// An image header may name only files of the project, by plain names: one naming a file
// outside leaves its node without data, though the file is there.
TEST_F(SceneIOTest, ImageHeadersNamingFilesOutsideTheProjectAreNotRead)
{
  std::ofstream(Path("outside.raw"), std::ios::binary) << Voxels();
  const std::string above = "../" + m_Dir.filename().string() + "/outside.raw";
  const struct
  {
    const char* name;
    std::string header; // file name and content
    std::string content;
  } cases[] = {
    {"absolute", "T1.nhdr", NrrdHead + "encoding: raw\ndata file: " + Path("outside.raw") + "\n"},
    {"relative", "T1.nhdr", NrrdHead + "encoding: raw\ndata file: " + above + "\n"},
    {"metaimage", "T2.mhd", MetaHead + "ElementDataFile = " + above + "\n"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Path("outside.mitk");
    WriteZip(path, {{"index.xml", IndexNaming(c.header)}, {c.header, c.content}});
    ScopedLogCapture log;
    auto scene = SceneIO::New();
    const auto loaded = scene->LoadScene(path);
    ASSERT_EQ(loaded->GetAll()->Size(), 1u);
    EXPECT_EQ(loaded->GetAll()->ElementAt(0)->GetData(), nullptr);
    EXPECT_EQ(scene->GetFailedNodes()->Size(), 1u);
    bool logged = false;
    for (const auto& line : log.Lines(LogLevel::Error))
      logged = logged || (line.find(path) != std::string::npos && line.find("outside.raw") != std::string::npos &&
                          line.find("not a file of the scene") != std::string::npos);
    EXPECT_TRUE(logged);
  }
}

// The toolkit's reader fails on a gzip checksum only after the declared bytes, and on a cut
// gzip header after them (and leaks): the image is refused before, and its node comes without
// data.
TEST_F(SceneIOTest, AnImageWithDamagedGzipDataLeavesItsNodeWithoutData)
{
  const struct
  {
    const char* name;
    void (*damage)(std::string& nrrd);
    const char* logged;
  } cases[] = {
    // The last eight bytes of the gzip data are its checksum and length.
    {"checksum", [](std::string& nrrd) { nrrd[nrrd.size() - 8] ^= 0x55; },
     "compressed data are damaged (incorrect data check)"},
    {"cut member", [](std::string& nrrd) { nrrd += "\x1f\x8b"; }, "followed by a damaged or cut gzip header"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto storage = DataStorage::New();
    const unsigned int dims[2] = {1, 1};
    auto image = Image::New();
    image->Initialize(MakeScalarPixelType<unsigned char>(), 2, dims);
    auto pixel = DataNode::New();
    pixel->SetName("pixel");
    pixel->SetData(image);
    storage->Add(pixel);
    const std::string path = Path("pixel.mitk");
    ASSERT_TRUE(SceneIO::New()->SaveScene(nullptr, storage, path));

    zip_t* archive = zip_open(path.c_str(), 0, nullptr);
    ASSERT_NE(archive, nullptr);
    const zip_int64_t entry = zip_name_locate(archive, Entries(path).back().c_str(), 0);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, entry, 0, &stat), 0);
    std::string nrrd(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, entry, 0);
    ASSERT_EQ(zip_fread(file, &nrrd[0], nrrd.size()), static_cast<zip_int64_t>(nrrd.size()));
    zip_fclose(file);
    c.damage(nrrd);
    zip_file_replace(archive, entry, zip_source_buffer(archive, nrrd.data(), nrrd.size(), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);

    ScopedLogCapture log;
    auto scene = SceneIO::New();
    auto loaded = scene->LoadScene(path);
    DataNode* node = Named(loaded, "pixel");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetData(), nullptr);
    ASSERT_EQ(scene->GetFailedNodes()->Size(), 1u);
    EXPECT_EQ(scene->GetFailedNodes()->ElementAt(0), node);
    bool logged = false;
    for (const auto& line : log.Lines(LogLevel::Error))
      logged = logged || line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

TEST_F(SceneIOTest, SavingReplacesAFileOnlyWhenComplete)
{
  auto storage = MakeStorage();
  const std::string path = Path("scene.mitk");
  std::ofstream(path) << "older scene";
  SceneIO::New()->SaveScene(nullptr, storage, path);
  EXPECT_EQ(SceneIO::New()->LoadScene(path)->GetAll()->Size(), 4u);

  // Failures throw and leave what is there.
  EXPECT_THROW(SceneIO::New()->SaveScene(nullptr, storage, Path("nowhere/scene.mitk")), Exception);
  fs::create_directories(Path("taken.mitk"));
  EXPECT_THROW(SceneIO::New()->SaveScene(nullptr, storage, Path("taken.mitk")), Exception);
  EXPECT_TRUE(fs::is_directory(Path("taken.mitk")));
  EXPECT_THROW(SceneIO::New()->SaveScene(nullptr, nullptr, path), Exception);
  EXPECT_EQ(SceneIO::New()->LoadScene(path)->GetAll()->Size(), 4u);
  // No temporary files stay beside the scene.
  for (const auto& entry : fs::directory_iterator(m_Dir))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// Onto a real full disk (a small file system, mounted in a child process) a project is refused
// saying so in the system's words and naming the user's file, which stays, and nothing is left
// beside it: when the disk fills while the archive is written, when it has room for the save's
// lock alone and when it is full to its last block.
TEST_F(SceneIOTest, ASaveOntoAFullDiskSaysSoNamingTheProject)
{
  // 1 MiB of noise, which no compression shrinks.
  const auto storage = NoiseStorage(8);
  const fs::path disk = m_Dir / "disk";
  fs::create_directories(disk);
  for (const std::optional<std::size_t> left :
       {std::optional<std::size_t>(), std::optional<std::size_t>(4096), std::optional<std::size_t>(0)})
  {
    SCOPED_TRACE(left ? "full but " + std::to_string(*left) + " bytes" : "fills while written");
    const test::FullDiskSave save =
      test::SaveOntoFullDisk(disk, "project.mitk", 256 * 1024, left,
                             [&](const std::string& path) { SceneIO::New()->SaveScene(nullptr, storage, path); });
    if (!save.skipped.empty())
      GTEST_SKIP() << save.skipped;
    ASSERT_EQ(save.ended, "");
    EXPECT_EQ(save.message, "Could not save \"" + (disk / "folder" / "project.mitk").string() +
                              "\": the disk is full (No space left on device)");
    EXPECT_EQ(save.replaced, "precious");
    EXPECT_EQ(save.names, std::vector<std::string>{"project.mitk"});
  }
}

TEST_F(SceneIOTest, SerializersAreFreedAndLetGoOfTheSavedData)
{
  auto storage = MakeStorage();
  brain->SetProperty("counted", CountedTestProperty::New(7));
  BaseData* image = brain->GetData();
  BaseData* surface = skull->GetData();
  BaseProperty* counted = brain->GetProperty("counted");
  const int imageReferences = image->GetReferenceCount();
  const int surfaceReferences = surface->GetReferenceCount();
  const int propertyReferences = counted->GetReferenceCount();

  const std::string path = Path("counted.mitk");
  SceneIO::New()->SaveScene(nullptr, storage, path);
  EXPECT_EQ(CountedTestPropertySerializer::s_Alive, 0);
  EXPECT_EQ(image->GetReferenceCount(), imageReferences);
  EXPECT_EQ(surface->GetReferenceCount(), surfaceReferences);
  EXPECT_EQ(counted->GetReferenceCount(), propertyReferences);

  auto loaded = SceneIO::New()->LoadScene(path);
  EXPECT_EQ(CountedTestPropertySerializer::s_Alive, 0);
  auto* restored = dynamic_cast<CountedTestProperty*>(Named(loaded, "My brain (T1)!")->GetProperty("counted"));
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetValue(), 7);
}

// 163 KB on disk, 160 MiB of empty elements once inflated: refused on the size the index
// states, before a byte of it is inflated; nothing is written and nothing stays behind.
TEST_F(SceneIOTest, AnIndexInflatingTo160MiBIsRefusedBeforeItIsRead)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  RepeatedText bomb{"<?xml version=\"1.0\"?>\n<Scene FileVersion=\"1\">", "<a/>", "</Scene>\n"};
  bomb.count = ((std::uint64_t(160) << 20) - bomb.head.size() - bomb.tail.size()) / bomb.piece.size();
  const std::string path = Path("bomb.mitk");
  WriteIndexArchive(path, bomb);
  ASSERT_LT(fs::file_size(path), 1u << 20);

  auto target = DataStorage::New();
  auto keep = DataNode::New();
  target->Add(keep);
  const long memoryBefore = PeakMemoryKiB();
  const auto start = std::chrono::steady_clock::now();
  try
  {
    SceneIO::New()->LoadScene(path, target, true);
    ADD_FAILURE() << "opened";
  }
  catch (const Exception& e)
  {
    EXPECT_NE(std::string(e.what()).find("\"" + path + "\" cannot be opened: its index takes " +
                                         std::to_string(bomb.Size()) +
                                         " bytes, more than the 67108864 bytes an index may take"),
              std::string::npos)
      << e.what();
  }
  EXPECT_LT(SecondsSince(start), 2.0);
  EXPECT_LT(PeakMemoryKiB() - memoryBefore, 32 * 1024);
  ASSERT_EQ(target->GetAll()->Size(), 1u);
  EXPECT_EQ(target->GetAll()->ElementAt(0), keep);
  EXPECT_TRUE(temporary.Names().empty());
}

// Indexes within the size bound holding what would make the parser take too long or too much,
// or stating less than they give; the markup is counted as the parser reads it, so quotes and
// comments cannot hide attributes. Each is refused with the reason and changes nothing.
TEST_F(SceneIOTest, IndexesBeyondTheirBoundsAreRefusedAndLeaveNothing)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  const std::string head = "<?xml version=\"1.0\"?>\n<Scene FileVersion=\"1\">\n";
  const std::string tail = "</Scene>\n";
  const std::string manyElements = head + Repeated("<a/>", (1 << 20) + 1) + tail;
  const auto indexArchive = [](const std::string& index) {
    return ArchiveDeclaring({{"index.xml", index, index.size()}});
  };
  const struct
  {
    const char* name;
    std::string archive;
    std::string reason;
  } cases[] = {
    {"states more than the bound", ArchiveDeclaring({{"index.xml", head + tail, std::uint64_t(1) << 40}}),
     "cannot be opened: its index takes 1099511627776 bytes, more than the 67108864 bytes an index may take"},
    {"gives more than it states", ArchiveDeclaring({{"index.xml", manyElements, 1000}}),
     "is damaged: \"index.xml\" holds more than the 1000 bytes it declares"},
    {"empty elements", indexArchive(manyElements),
     "cannot be opened: its index holds more than 1048576 elements"},
    {"comments", indexArchive(head + Repeated("<!---->", (1 << 20) + 1) + tail),
     "cannot be opened: its index holds more than 1048576 elements"},
    {"attributes", indexArchive(head + Repeated(ElementWithAttributes(32, ""), (1 << 17) + 1) + tail),
     "cannot be opened: its index holds more than 4194304 attributes"},
    {"attributes of one element", indexArchive(head + ElementWithAttributes(20000, "") + tail),
     "cannot be opened: its index has an element with more than 64 attributes"},
    {"attributes after quoted marks",
     indexArchive(head + ElementWithAttributes(20000, "/>'<a") + tail),
     "cannot be opened: its index has an element with more than 64 attributes"},
    {"attributes after a comment with a quote",
     indexArchive(head + "<!-- \" -->" + ElementWithAttributes(20000, "") + tail),
     "cannot be opened: its index has an element with more than 64 attributes"},
    {"attributes of a closing tag",
     indexArchive(head + "<a></a" + ElementWithAttributes(20000, "").substr(2) + tail),
     "cannot be opened: its index has an element with more than 64 attributes"},
    {"nodes", indexArchive(head + Repeated("<node/>", 50001) + tail),
     "cannot be opened: its index holds more than 50000 nodes"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Path("bounds.mitk");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.archive;
    auto target = DataStorage::New();
    auto keep = DataNode::New();
    target->Add(keep);
    const auto start = std::chrono::steady_clock::now();
    try
    {
      SceneIO::New()->LoadScene(path, target, true);
      ADD_FAILURE() << "opened";
    }
    catch (const Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find("\"" + path + "\" " + c.reason), std::string::npos) << e.what();
    }
    EXPECT_LT(SecondsSince(start), 5.0);
    ASSERT_EQ(target->GetAll()->Size(), 1u);
    EXPECT_EQ(target->GetAll()->ElementAt(0), keep);
    EXPECT_TRUE(temporary.Names().empty());
  }
}

// A large project as the program saves it: 2,400 nodes with the properties the product keeps,
// under 120 parents, and 100 grey images with their defaults (each with a 256-entry lookup
// table), all within the bounds of the index.
TEST_F(SceneIOTest, AProjectOfThousandsOfNodesOpensAgain)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  auto storage = DataStorage::New();
  const unsigned int dims[3] = {2, 2, 2};
  std::vector<DataNode::Pointer> parents;
  for (int i = 0; i < 100; ++i)
  {
    auto image = Image::New();
    image->Initialize(MakeScalarPixelType<short>(), 3, dims);
    static_cast<short*>(image->GetData())[0] = static_cast<short>(i);
    auto node = DataNode::New();
    node->SetName("image " + std::to_string(i));
    node->SetData(image);
    CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
    storage->Add(node);
  }
  for (int i = 0; i < 2400; ++i)
  {
    auto node = DataNode::New();
    node->SetName("region " + std::to_string(i));
    node->SetStringProperty("UUID", ("1b4e28ba-2fa1-11d2-883f-" + std::to_string(100000000000 + i)).c_str());
    node->SetStringProperty("group_name", ("group " + std::to_string(i / 20)).c_str());
    node->SetStringProperty("ROI_UUID", ("2c5f39cb-3ab2-22e3-994a-" + std::to_string(200000000000 + i)).c_str());
    node->SetBoolProperty("visible", i % 3 != 0);
    node->SetBoolProperty("SelectionROI", true);
    node->SetBoolProperty("NOT", i % 2 == 0);
    node->SetBoolProperty("includeInBoundingBox", false);
    node->SetBoolProperty("fixedLayer", true);
    node->SetIntProperty("layer", 899);
    node->SetUIntProperty("NbActiveROIs", static_cast<unsigned int>(i % 7));
    node->SetFloatProperty("opacity", 0.5f);
    node->SetFloatProperty("line width", 7.0f);
    node->SetDoubleProperty("radius", 2.5 + i);
    node->SetColor(0.1f * (i % 10), 0.5f, 0.25f);
    if (i % 20 == 0)
    {
      storage->Add(node);
      parents.push_back(node);
    }
    else
      storage->Add(node, parents.back());
  }
  const std::string path = Path("large.mitk");
  ASSERT_TRUE(SceneIO::New()->SaveScene(nullptr, storage, path));

  auto scene = SceneIO::New();
  DataStorage::Pointer loaded;
  try
  {
    loaded = scene->LoadScene(path);
  }
  catch (const Exception& e)
  {
    FAIL() << e.what();
  }
  ASSERT_EQ(loaded->GetAll()->Size(), 2500u);
  EXPECT_EQ(scene->GetFailedNodes()->Size(), 0u);
  EXPECT_TRUE(scene->GetFailedProperties()->IsEmpty());
  for (const int i : {0, 1, 1999, 2399})
  {
    SCOPED_TRACE(i);
    const DataNode* node = Named(loaded, "region " + std::to_string(i));
    ASSERT_NE(node, nullptr);
    std::string group;
    EXPECT_TRUE(node->GetStringProperty("group_name", group));
    EXPECT_EQ(group, "group " + std::to_string(i / 20));
    double radius = 0;
    EXPECT_TRUE(node->GetDoubleProperty("radius", radius));
    EXPECT_EQ(radius, 2.5 + i);
    const auto sources = loaded->GetSources(node);
    if (i % 20 == 0)
      EXPECT_EQ(sources->Size(), 0u);
    else
    {
      ASSERT_EQ(sources->Size(), 1u);
      EXPECT_EQ(sources->ElementAt(0)->GetName(), "region " + std::to_string(i / 20 * 20));
    }
  }
  const DataNode* image = Named(loaded, "image 99");
  ASSERT_NE(image, nullptr);
  ASSERT_NE(dynamic_cast<const Image*>(image->GetData()), nullptr);
  EXPECT_EQ(static_cast<const short*>(dynamic_cast<const Image*>(image->GetData())->GetData())[0], 99);
  EXPECT_NE(dynamic_cast<LookupTableProperty*>(image->GetProperty("LookupTable")), nullptr);
  EXPECT_TRUE(temporary.Names().empty());
}

// Nodes come in after their sources, pass after pass in index order, whatever order the index
// lists them in; nodes linked in a cycle come last, in index order, keeping the links to nodes
// already in. A long chain listed backwards opens as fast as one listed forwards.
TEST_F(SceneIOTest, NodesAreAddedAfterTheirSourcesInAnyIndexOrder)
{
  const auto node = [](const std::string& id, const std::vector<std::string>& sources) {
    std::string element = "<node UID=\"" + id + "\">";
    for (const auto& source : sources)
      element += "<source UID=\"" + source + "\"/>";
    return element + "<properties><property key=\"name\" type=\"StringProperty\"><string value=\"" + id +
           "\"/></property></properties></node>";
  };
  const std::string head = "<?xml version=\"1.0\"?>\n<Scene FileVersion=\"1\">";
  {
    const std::string index = head + node("A", {"C"}) + node("B", {"D"}) + node("C", {}) + node("D", {"outside"}) +
                              node("E", {"B", "A", "A"}) + node("X", {"Y"}) + node("Y", {"X", "C"}) + node("Z", {"Z"}) +
                              "</Scene>";
    WriteZip(Path("order.mitk"), {{"index.xml", index}});
    const auto loaded = SceneIO::New()->LoadScene(Path("order.mitk"));
    std::vector<std::string> order;
    const auto all = loaded->GetAll();
    for (const auto& added : *all)
      order.push_back(added->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"C", "D", "A", "B", "E", "X", "Y", "Z"}));
    const auto sourcesOf = [&loaded](const std::string& name) {
      std::vector<std::string> names;
      const auto sources = loaded->GetSources(Named(loaded, name));
      for (const auto& source : *sources)
        names.push_back(source->GetName());
      return names;
    };
    EXPECT_EQ(sourcesOf("A"), (std::vector<std::string>{"C"}));
    EXPECT_EQ(sourcesOf("D"), (std::vector<std::string>{}));
    EXPECT_EQ(sourcesOf("E"), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(sourcesOf("X"), (std::vector<std::string>{}));
    EXPECT_EQ(sourcesOf("Y"), (std::vector<std::string>{"X", "C"}));
    EXPECT_EQ(sourcesOf("Z"), (std::vector<std::string>{}));
  }
  {
    constexpr int count = 20000;
    std::string index = head;
    for (int i = count - 1; i >= 0; --i)
      index += node("n" + std::to_string(i), i ? std::vector<std::string>{"n" + std::to_string(i - 1)}
                                               : std::vector<std::string>{});
    WriteZip(Path("chain.mitk"), {{"index.xml", index + "</Scene>"}});
    const auto start = std::chrono::steady_clock::now();
    const auto loaded = SceneIO::New()->LoadScene(Path("chain.mitk"));
    EXPECT_LT(SecondsSince(start), 10.0);
    ASSERT_EQ(loaded->GetAll()->Size(), std::size_t(count));
    EXPECT_EQ(loaded->GetAll()->ElementAt(0)->GetName(), "n0");
    EXPECT_EQ(loaded->GetAll()->ElementAt(count - 1)->GetName(), "n" + std::to_string(count - 1));
    const auto sources = loaded->GetSources(Named(loaded, "n" + std::to_string(count - 1)));
    ASSERT_EQ(sources->Size(), 1u);
    EXPECT_EQ(sources->ElementAt(0)->GetName(), "n" + std::to_string(count - 2));
  }
}

// Earlier versions kept the mark of a working folder inside it and locked only the folder.
// The folder such a version's killed process left (known by its mark) is removed by the next
// open; a folder of a process still running, folders of other names and folders so named
// without their mark (a user's) are left alone.
TEST_F(SceneIOTest, AKilledOpenLeavesNoFolderBehindForLong)
{
  auto storage = MakeStorage();
  const std::string path = Path("project.mitk");
  SceneIO::New()->SaveScene(nullptr, storage, path);
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  // A folder holding a file, and the mark of a working folder when one is given.
  const auto make = [&temporary](const std::string& name, const std::string& mark = std::string()) {
    fs::create_directories(temporary.path / name);
    // As earlier versions made it under the usual umask.
    fs::permissions(temporary.path / name, fs::perms(0755));
    std::ofstream(temporary.path / name / "T1.nrrd") << "unpacked";
    if (!mark.empty())
      std::ofstream(temporary.path / name / ".mitk-scene-folder") << mark;
  };
  make("mitk-scene-0123456789abcdef", WorkingFolderMark("0123456789abcdef")); // left by a killed process
  make("mitk-scene-00000000000000001", WorkingFolderMark("00000000000000001")); // other names
  make("mitk-scene-test-0123456789ab");
  std::ofstream(temporary.path / "mitk-scene-fedcba9876543210") << "a file";
  // Named so, but not marked as a working folder: the user's.
  make("mitk-scene-aaaaaaaaaaaaaaaa");
  make("mitk-scene-bbbbbbbbbbbbbbbb", WorkingFolderMark("aaaaaaaaaaaaaaaa"));
  make("mitk-scene-cccccccccccccccc", WorkingFolderMark("cccccccccccccccc") + "more");
  make("mitk-scene-dddddddddddddddd");
  fs::create_directory(temporary.path / "mitk-scene-dddddddddddddddd" / ".mitk-scene-folder");
  const std::vector<std::string> users = {"mitk-scene-aaaaaaaaaaaaaaaa", "mitk-scene-bbbbbbbbbbbbbbbb",
                                          "mitk-scene-cccccccccccccccc", "mitk-scene-dddddddddddddddd"};

  // A process working in its folder, as an open does while it runs.
  const std::string running = "mitk-scene-00112233445566ff";
  make(running, WorkingFolderMark("00112233445566ff"));
  ChildProcess child;
  ASSERT_NO_FATAL_FAILURE(HoldLockInChild(temporary.path / running, child));

  std::vector<std::string> kept = {"mitk-scene-00000000000000001", running, "mitk-scene-fedcba9876543210",
                                   "mitk-scene-test-0123456789ab"};
  kept.insert(kept.end(), users.begin(), users.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(SceneIO::New()->LoadScene(path)->GetAll()->Size(), 4u);
  EXPECT_EQ(temporary.Names(), kept);

  child.Kill();
  kept.erase(std::find(kept.begin(), kept.end(), running));
  EXPECT_EQ(SceneIO::New()->LoadScene(path)->GetAll()->Size(), 4u);
  EXPECT_EQ(temporary.Names(), kept);
  SceneIO::New()->SaveScene(nullptr, storage, Path("again.mitk"));
  EXPECT_EQ(temporary.Names(), kept) << "a save's folder";
  for (const auto& user : users)
    EXPECT_TRUE(fs::is_regular_file(temporary.path / user / "T1.nrrd")) << user;
}

// What a killed open or save leaves in the temporary folder, whenever it is killed: the lock
// of its working folder alone (killed before the folder was made, or once it was removed), or
// beside its folder, empty, holding data or what is left of them, or holding a data file named
// as the mark of earlier versions. The next save and the next open remove it all. A lock
// beside what is no folder of this user loses only the lock. Folders and locks so named that
// are not ours stay as they are, and so do those of a process still running until it ends.
TEST_F(SceneIOTest, TheNextSaveOrOpenRemovesTheWorkingFolderOfAKilledOne)
{
  enum Lock
  {
    NoLock,
    LockFile,
    LockLink,
    OthersLock,
    LockFolder
  };
  enum Folder
  {
    NoFolder,
    EmptyFolder,
    DataFolder,
    FolderLink,
    OthersFolder,
    FileNotFolder
  };
  const auto mark = WorkingFolderMark;
  const struct
  {
    std::string token;
    Lock lock;
    std::string content; // of the lock, or of the file its link names
    Folder folder;
    std::optional<std::string> innerMark; // a data file named as earlier versions' mark
    bool lockRemoved;
    bool folderRemoved;
  } cases[] = {
    {"1000000000000001", LockFile, mark("1000000000000001"), NoFolder, std::nullopt, true, true},
    {"1000000000000002", LockFile, mark("1000000000000002"), EmptyFolder, std::nullopt, true, true},
    {"1000000000000003", LockFile, mark("1000000000000003"), DataFolder, std::nullopt, true, true},
    {"1000000000000004", LockFile, mark("1000000000000004"), DataFolder, "voxels", true, true},
    {"1000000000000005", LockFile, mark("1000000000000005"), DataFolder, mark("1000000000000005"), true, true},
    {"1000000000000006", LockFile, mark("1000000000000006"), FolderLink, std::nullopt, true, false},
    {"1000000000000007", LockFile, mark("1000000000000007"), OthersFolder, std::nullopt, true, false},
    {"1000000000000008", LockFile, mark("1000000000000008"), FileNotFolder, std::nullopt, true, false},
    {"2000000000000001", NoLock, "", DataFolder, std::nullopt, false, false},
    {"2000000000000002", LockFile, mark("2000000000000003"), DataFolder, std::nullopt, false, false},
    {"2000000000000003", LockFile, mark("2000000000000003") + "more", DataFolder, std::nullopt, false, false},
    {"2000000000000004", LockFile, "", DataFolder, std::nullopt, false, false},
    {"2000000000000005", LockLink, mark("2000000000000005"), DataFolder, std::nullopt, false, false},
    {"2000000000000006", OthersLock, mark("2000000000000006"), DataFolder, std::nullopt, false, false},
    {"2000000000000007", LockFolder, "", DataFolder, std::nullopt, false, false},
  };
  const std::string running = "3000000000000001";
  auto storage = MakeStorage();
  const std::string project = Path("project.mitk");
  SceneIO::New()->SaveScene(nullptr, storage, project);
  const fs::path elsewhere = m_Dir / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "T1.nrrd") << "the user's";
  const auto exists = [](const fs::path& path) { return fs::exists(fs::symlink_status(path)); };
  const auto given = [](const fs::path& path) {
    return chown(path.c_str(), 65534, 65534) == 0 || (fs::remove_all(path), false);
  };

  bool othersLeftOut = false;
  for (const bool save : {true, false})
  {
    SCOPED_TRACE(save ? "save" : "open");
    ScopedTemporaryFolder temporary(m_Dir / (save ? "tmp-save" : "tmp-open"));
    const auto lockOf = [&temporary](const std::string& token) {
      return temporary.path / ("mitk-scene-" + token + ".lock");
    };
    const auto folderOf = [&temporary](const std::string& token) { return temporary.path / ("mitk-scene-" + token); };
    std::vector<bool> made;
    for (const auto& c : cases)
    {
      const fs::path lock = lockOf(c.token), folder = folderOf(c.token);
      switch (c.lock)
      {
        case NoLock: break;
        case LockFile:
        case OthersLock: std::ofstream(lock) << c.content; break;
        case LockLink:
          std::ofstream(elsewhere / (c.token + ".lock")) << c.content;
          fs::create_symlink(elsewhere / (c.token + ".lock"), lock);
          break;
        case LockFolder: fs::create_directory(lock); break;
      }
      switch (c.folder)
      {
        case NoFolder: break;
        case EmptyFolder:
        case DataFolder:
        case OthersFolder: fs::create_directory(folder); break;
        case FolderLink: fs::create_directory_symlink(elsewhere, folder); break;
        case FileNotFolder: std::ofstream(folder) << "a file"; break;
      }
      if (c.folder == DataFolder || c.folder == OthersFolder)
        std::ofstream(folder / "T1.nrrd") << "unpacked";
      if (c.innerMark)
        std::ofstream(folder / ".mitk-scene-folder") << *c.innerMark;
      made.push_back((c.lock != OthersLock || given(lock)) && (c.folder != OthersFolder || given(folder)));
      othersLeftOut = othersLeftOut || !made.back();
    }
    std::ofstream(lockOf(running)) << mark(running);
    fs::create_directory(folderOf(running));
    std::ofstream(folderOf(running) / "T1.nrrd") << "unpacked";
    ChildProcess child;
    ASSERT_NO_FATAL_FAILURE(HoldLockInChild(lockOf(running), child));

    const auto check = [&] {
      for (std::size_t i = 0; i < std::size(cases); ++i)
      {
        const auto& c = cases[i];
        SCOPED_TRACE(c.token);
        if (!made[i])
          continue;
        const fs::path lock = lockOf(c.token), folder = folderOf(c.token);
        EXPECT_EQ(exists(lock), c.lock != NoLock && !c.lockRemoved);
        EXPECT_EQ(exists(folder), c.folder != NoFolder && !c.folderRemoved);
        if (c.lock != NoLock && c.lock != LockFolder && !c.lockRemoved)
        {
          EXPECT_EQ(Contents(lock), c.content);
        }
        if (c.folder == DataFolder && !c.folderRemoved)
        {
          EXPECT_EQ(Contents(folder / "T1.nrrd"), "unpacked");
        }
      }
      EXPECT_EQ(Contents(elsewhere / "T1.nrrd"), "the user's");
    };
    SaveOrOpenBeside(project, save, storage);
    check();
    EXPECT_TRUE(exists(lockOf(running)));
    EXPECT_EQ(Contents(folderOf(running) / "T1.nrrd"), "unpacked");

    child.Kill();
    SaveOrOpenBeside(project, save, storage);
    check();
    EXPECT_FALSE(exists(lockOf(running)));
    EXPECT_FALSE(exists(folderOf(running)));
  }
  if (othersLeftOut)
    GTEST_SKIP() << "the cases of another user's files were left out: only the superuser may give a file away";
}

// The name a save or an open draws for its working folder may be taken by the user's folder,
// or that of the folder's lock by the user's file: it draws another, and leaves theirs as they
// are through the next sweep too. (A child forked now draws the tokens this process draws
// next, and shows the name to take.)
TEST_F(SceneIOTest, WorkingFolderNamesTakenByTheUsersFilesAreLeftToThem)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  auto storage = DataStorage::New();
  auto node = DataNode::New();
  auto data = FileTestData::New();
  data->file = "data.txt";
  node->SetData(data);
  storage->Add(node);
  const auto save = [&]() -> std::string {
    SceneIO::New()->SaveScene(nullptr, storage, Path("project.mitk"));
    return fs::path(data->storedIn).filename().string();
  };
  for (const bool folder : {true, false})
  {
    SCOPED_TRACE(folder ? "the folder's name" : "its lock's name");
    int shown[2];
    ASSERT_EQ(pipe(shown), 0);
    ChildProcess child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0)
    {
      const std::string name = save();
      _exit(write(shown[1], name.data(), name.size()) == static_cast<ssize_t>(name.size()) ? 0 : 1);
    }
    close(shown[1]);
    char buffer[64] = {};
    const ssize_t size = read(shown[0], buffer, sizeof(buffer));
    close(shown[0]);
    const std::string next(buffer, static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
    ASSERT_TRUE(std::regex_match(next, std::regex("mitk-scene-[0-9a-f]{16}"))) << next;
    const fs::path taken = temporary.path / (folder ? next : next + ".lock");
    if (folder)
    {
      fs::create_directory(taken);
      std::ofstream(taken / "T1.nrrd") << "the user's";
    }
    else
      std::ofstream(taken) << WorkingFolderMark(next.substr(std::strlen("mitk-scene-"))) << "and more";
    const std::string bytes = Contents(folder ? taken / "T1.nrrd" : taken);

    EXPECT_NE(save(), next);
    save(); // and its sweep
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{taken.filename().string()});
    EXPECT_EQ(Contents(folder ? taken / "T1.nrrd" : taken), bytes);
    fs::remove_all(taken);
  }
}

// A save packs the index and the files its serializers wrote, whatever their names, and an
// open unpacks and reads what the index and the image headers name: here a file named as the
// mark earlier versions kept inside the working folder, which is data like any other.
TEST_F(SceneIOTest, DataFilesNamedAsTheMarkOfEarlierWorkingFoldersArePackedAndRead)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  auto storage = DataStorage::New();
  auto node = DataNode::New();
  node->SetName("stored as a mark");
  auto data = FileTestData::New();
  data->file = ".mitk-scene-folder";
  data->text = "mitk scene working folder 0123456789abcdef\n";
  node->SetData(data);
  storage->Add(node);
  SceneIO::New()->SaveScene(nullptr, storage, Path("saved.mitk"));
  const auto entries = ReadZip(Path("saved.mitk"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "index.xml");
  EXPECT_NE(entries[0].content.find("file=\".mitk-scene-folder\""), std::string::npos);
  EXPECT_EQ(entries[1].name, ".mitk-scene-folder");
  EXPECT_EQ(entries[1].content, data->text);

  WriteZip(Path("detached.mitk"), {{"index.xml", IndexNaming("T1.nhdr")},
                                   {"T1.nhdr", NrrdHead + "encoding: raw\ndata file: .mitk-scene-folder\n"},
                                   {".mitk-scene-folder", Voxels()}});
  const auto loaded = SceneIO::New()->LoadScene(Path("detached.mitk"));
  const Image* image = LoadedImage(loaded);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(image->GetData()), image->GetBufferSizeInBytes()), Voxels());
  EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
}

// The files a killed save left beside its target (its lock, the archive, libzip's temporary)
// are removed by the next save into the folder, and by the next open of a project in it.
TEST_F(SceneIOTest, TheNextSaveOrOpenInTheFolderRemovesTheFilesOfAKilledSave)
{
  auto storage = MakeStorage();
  for (const bool save : {true, false})
  {
    SCOPED_TRACE(save ? "save" : "open");
    const fs::path folder = m_Dir / (save ? "save" : "open");
    const std::string project = FolderWithProject(folder, storage);
    KilledSaveFiles(folder, "0123456789abcdef");
    // killed once its archive was in place
    std::ofstream(folder / ".scene-fedcba9876543210.lock") << LockMark("fedcba9876543210");
    ASSERT_EQ(SaveFileNames(folder).size(), 4u);

    SaveOrOpenBeside(project, save, storage);
    EXPECT_EQ(SaveFileNames(folder), std::vector<std::string>{});
    EXPECT_EQ(fs::exists(folder / "other.mitk"), save);
    const auto loaded = SceneIO::New()->LoadScene(project);
    ASSERT_EQ(loaded->GetAll()->Size(), 4u);
    const Image* image = LoadedImage(loaded);
    ASSERT_NE(image, nullptr);
    const auto* original = dynamic_cast<const Image*>(brain->GetData());
    ASSERT_EQ(image->GetBufferSizeInBytes(), original->GetBufferSizeInBytes());
    EXPECT_EQ(std::memcmp(image->GetData(), original->GetData(), original->GetBufferSizeInBytes()), 0);
  }
}

// A save whose lock is held, by another process or by another descriptor of this one (as a
// second save of this process holds it), keeps its files through saves and opens in the
// folder; once the lock is let go, the next save removes them.
TEST_F(SceneIOTest, TheFilesOfASaveStillRunningAreLeftAlone)
{
  auto storage = MakeStorage();
  for (const bool otherProcess : {true, false})
  {
    SCOPED_TRACE(otherProcess ? "another process" : "another descriptor");
    const fs::path folder = m_Dir / (otherProcess ? "process" : "descriptor");
    const std::string project = FolderWithProject(folder, storage);
    const std::vector<std::string> running = KilledSaveFiles(folder, "00112233445566ff");
    const fs::path lock = folder / running[0];

    ChildProcess child;
    int descriptor = -1;
    if (otherProcess)
    {
      ASSERT_NO_FATAL_FAILURE(HoldLockInChild(lock, child));
    }
    else
    {
      descriptor = open(lock.c_str(), O_RDONLY);
      ASSERT_EQ(flock(descriptor, LOCK_EX), 0);
    }

    SceneIO::New()->SaveScene(nullptr, storage, (folder / "other.mitk").string());
    EXPECT_EQ(SaveFileNames(folder), running);
    EXPECT_EQ(SceneIO::New()->LoadScene(project)->GetAll()->Size(), 4u);
    EXPECT_EQ(SaveFileNames(folder), running);
    EXPECT_EQ(Contents(folder / running[1]), "a packed archive");

    child.Kill();
    if (descriptor >= 0)
      close(descriptor);
    SceneIO::New()->SaveScene(nullptr, storage, (folder / "other.mitk").string());
    EXPECT_EQ(SaveFileNames(folder), std::vector<std::string>{});
  }
}

// Earlier versions saved without a lock file, and the last one with a lock it left empty. Of
// their files, an archive left unfinished goes once untouched for an hour (a save writes its
// archive on and on); a whole archive, other content and the lock itself stay, and so do the
// files of such a lock that someone holds.
TEST_F(SceneIOTest, UnfinishedArchivesOfSavesWithoutAMarkedLockAreRemovedOnceStale)
{
  auto storage = MakeStorage();
  for (const bool save : {true, false})
  {
    SCOPED_TRACE(save ? "save" : "open");
    const fs::path folder = m_Dir / (save ? "save" : "open");
    const std::string project = FolderWithProject(folder, storage);
    // What libzip has written of an archive before its central directory.
    const std::string whole = Contents(project);
    const std::string unfinished = whole.substr(0, whole.find("PK\1\2"));
    ASSERT_LT(unfinished.size(), whole.size());
    ASSERT_EQ(unfinished.find(std::string("PK\5\6", 4)), std::string::npos);
    const struct
    {
      std::string name;
      std::string content;
      bool stale;
      bool removed;
    } cases[] = {
      {".scene-0123456789abcdef.partial", unfinished, true, true},
      {".scene-0123456789abcdef.partial.AbC123", unfinished, true, true},
      {".scene-00000000000000aa.partial.q1W2e3", unfinished, true, true},
      {".scene-fedcba9876543210.partial.XyZ789", unfinished, false, false},
      {".scene-1111111111111111.partial", whole, true, false},
      {".scene-1111111111111111.partial.AbC123", "half an archive", true, false},
      {".scene-1111111111111111.partial.XyZ789", "", true, false},
      // Beside a lock of the last version, empty and free.
      {".scene-2222222222222222.lock", "", true, false},
      {".scene-2222222222222222.partial", unfinished, true, true},
      {".scene-2222222222222222.partial.AbC123", unfinished, false, false},
      {".scene-2222222222222222.partial.XyZ789", whole, true, false},
      {".scene-3333333333333333.lock", "", true, false},
      {".scene-3333333333333333.partial", "half an archive", true, false},
      {".scene-3333333333333333.partial.AbC123", "", true, false},
      // Beside such a lock held by its save, still running.
      {".scene-4444444444444444.lock", "", true, false},
      {".scene-4444444444444444.partial.AbC123", unfinished, true, false},
    };
    for (const auto& c : cases)
    {
      std::ofstream(folder / c.name, std::ios::binary) << c.content;
      if (c.stale)
        MakeStale(folder / c.name);
    }
    const fs::path held = folder / ".scene-4444444444444444.lock";
    const int holder = open(held.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    SaveOrOpenBeside(project, save, storage);
    close(holder);
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(fs::exists(folder / c.name), !c.removed);
      EXPECT_EQ(Contents(folder / c.name), c.removed ? "" : c.content);
    }
    EXPECT_EQ(SceneIO::New()->LoadScene(project)->GetAll()->Size(), 4u);
    EXPECT_FALSE(fs::exists(folder / ".scene-4444444444444444.partial.AbC123")) << "its lock let go";
    EXPECT_TRUE(fs::exists(held));
  }
}

// A project of the user's named as a save names its files (a lock, an archive, libzip's
// temporary) is no save's: however old or large, it stays as it is through a save into its
// folder and an open of it, and opens.
TEST_F(SceneIOTest, AProjectNamedAsASavesFileStays)
{
  auto storage = MakeStorage();
  const auto large = NoiseStorage(32); // 4 MiB
  const struct
  {
    std::string name;
    const DataStorage* storage;
    std::string node;
  } projects[] = {
    {".scene-0123456789abcdef.lock", storage, "My brain (T1)!"},
    {".scene-0123456789abcdef.partial", storage, "My brain (T1)!"},
    {".scene-0123456789abcdef.partial.AbC123", storage, "My brain (T1)!"},
    {".scene-fedcba9876543210.lock", large, "noise"},
  };
  for (const auto& p : projects)
    for (const bool save : {true, false})
    {
      SCOPED_TRACE(p.name + (save ? ", a save beside it" : ", its open"));
      const fs::path folder = m_Dir / (save ? "save" : "open");
      const fs::path project = folder / p.name;
      fs::rename(FolderWithProject(folder, p.storage), project);
      MakeStale(project);
      const std::string bytes = Contents(project);

      SaveOrOpenBeside(project.string(), save, storage);
      EXPECT_EQ(Contents(project), bytes);
      const auto loaded = SceneIO::New()->LoadScene(project.string());
      EXPECT_EQ(loaded->GetAll()->Size(), p.storage->GetAll()->Size());
      EXPECT_NE(Named(loaded, p.node), nullptr);
      EXPECT_EQ(Contents(project), bytes);
      fs::remove_all(folder);
    }
}

// Only regular files of this user named exactly as a save names its files are removed, and
// only by a lock that is such a file holding the mark of its token; the rest is left as it
// is, and a link's target too.
TEST_F(SceneIOTest, FilesThatOnlyLookLikeASavesAreLeftAlone)
{
  enum Kind
  {
    File,
    Folder,
    Pipe,
    Link,
    OthersFile
  };
  const std::string token = "0123456789abcdef"; // a killed save's, its lock free
  const struct
  {
    std::string name;
    Kind kind;
    bool removed;
    std::optional<std::string> content = std::nullopt; // of a file; its name when none
  } cases[] = {
    {".scene-" + token + ".lock", File, true, LockMark(token)},
    {".scene-" + token + ".partial", File, true},
    {".scene-" + token + ".partial.AbC123", File, true},
    {".scene-" + token + ".partial.AbC12", File, false},
    {".scene-" + token + ".partial.AbC1234", File, false},
    {".scene-" + token + ".partial.AbC-12", File, false},
    {".scene-" + token + ".partial.", File, false},
    {".scene-" + token + ".partial~", File, false},
    {".scene-" + token + ".partialAbC123", File, false},
    {".scene-" + token + ".lock.partial", File, false},
    {"scene-" + token + ".partial", File, false},
    {".scene-" + token + "0.partial", File, false},
    {".scene-0123456789ABCDEF.lock", File, false},
    {".scene-0123456789ABCDEF.partial", File, false},
    {".scene-0123456789abcde.lock", File, false},
    {".scene-0123456789abcde.partial", File, false},
    {".scene-0123456789abcdeg.lock", File, false},
    {".scene-0123456789abcdeg.partial", File, false},
    // Not regular files, beside a free lock.
    {".scene-1111111111111111.lock", File, true, LockMark("1111111111111111")},
    {".scene-1111111111111111.partial", Folder, false},
    {".scene-1111111111111111.partial.AbC123", Pipe, false},
    {".scene-1111111111111111.partial.XyZ789", Link, false},
    // Locks that are no regular files.
    {".scene-2222222222222222.lock", Link, false},
    {".scene-2222222222222222.partial", File, false},
    {".scene-3333333333333333.lock", Pipe, false},
    {".scene-3333333333333333.partial", File, false},
    {".scene-4444444444444444.lock", Folder, false},
    {".scene-4444444444444444.partial", File, false},
    // Files of another user (made only when this test may give files away).
    {".scene-5555555555555555.lock", OthersFile, false, LockMark("5555555555555555")},
    {".scene-5555555555555555.partial", File, false},
    {".scene-6666666666666666.lock", File, true, LockMark("6666666666666666")},
    {".scene-6666666666666666.partial", OthersFile, false},
    // Locks without the mark of their token: the user's files, whatever they hold.
    {".scene-7777777777777777.lock", File, false, LockMark("8888888888888888")},
    {".scene-7777777777777777.partial", File, false},
    {".scene-8888888888888888.lock", File, false, LockMark("8888888888888888") + "more"},
    {".scene-8888888888888888.partial.AbC123", File, false},
    {".scene-9999999999999999.lock", File, false, "mitk scene save lock 9999999999999999"},
    {".scene-9999999999999999.partial", File, false},
    {".scene-aaaaaaaaaaaaaaaa.lock", File, false, ""},
    {".scene-aaaaaaaaaaaaaaaa.partial", File, false},
  };
  auto storage = MakeStorage();
  const fs::path elsewhere = m_Dir / "elsewhere.mitk";
  bool othersLeftOut = false;
  for (const bool save : {true, false})
  {
    SCOPED_TRACE(save ? "save" : "open");
    const fs::path folder = m_Dir / (save ? "save" : "open");
    const std::string project = FolderWithProject(folder, storage);
    std::ofstream(elsewhere) << "a project elsewhere";
    for (const auto& c : cases)
    {
      const fs::path path = folder / c.name;
      switch (c.kind)
      {
        case File: std::ofstream(path) << c.content.value_or(c.name); break;
        case Folder: fs::create_directory(path); std::ofstream(path / "inside") << "inside"; break;
        case Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case Link: fs::create_symlink(elsewhere, path); break;
        case OthersFile:
          std::ofstream(path) << c.content.value_or(c.name);
          if (chown(path.c_str(), 65534, 65534) != 0)
          {
            fs::remove(path);
            othersLeftOut = true;
          }
          break;
      }
    }

    SaveOrOpenBeside(project, save, storage);
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      const fs::path path = folder / c.name;
      if (c.kind == OthersFile && !fs::exists(fs::symlink_status(path)))
        continue; // not made
      EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed);
      if (c.removed)
        continue;
      switch (c.kind)
      {
        case File:
        case OthersFile: EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))); break;
        case Folder: EXPECT_TRUE(fs::is_regular_file(path / "inside")); break;
        case Pipe: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path))); break;
        case Link: EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path))); break;
      }
    }
    EXPECT_EQ(Contents(elsewhere), "a project elsewhere");
  }
  if (othersLeftOut)
    GTEST_SKIP() << "the cases of another user's files were left out: only the superuser may give a file away";
}

// A save that makes its archive after a sweep listed the folder and is killed before the sweep
// takes its lock leaves nothing either: once the sweep holds the lock, it looks for the files
// of its token again. (The archive is put in place as the sweep opens the lock.)
TEST_F(SceneIOTest, TheSweepRemovesAnArchiveMadeAfterItListedTheFolder)
{
  auto storage = MakeStorage();
  const std::string token = "0123456789abcdef";
  const std::string lockName = ".scene-" + token + ".lock";
  for (const bool save : {true, false})
  {
    SCOPED_TRACE(save ? "save" : "open");
    const fs::path folder = m_Dir / (save ? "save" : "open");
    const std::string project = FolderWithProject(folder, storage);
    std::ofstream(folder / lockName) << LockMark(token);
    const fs::path archive = m_Dir / "archive";
    std::ofstream(archive) << "a packed archive";
    OpenWatch watch;
    const std::string unwatched = watch.Start({folder}, [&](const fs::path& opened, int) {
      // Renamed into place: an open in the folder would wait for this watch.
      return opened.filename() == lockName && fs::exists(archive) &&
                 rename(archive.c_str(), (folder / (".scene-" + token + ".partial")).c_str()) == 0
               ? "made the archive"
               : "";
    });
    if (!unwatched.empty())
      GTEST_SKIP() << unwatched;

    SaveOrOpenBeside(project, save, storage);
    EXPECT_EQ(watch.Stop(), "made the archive\n");
    EXPECT_EQ(SaveFileNames(folder), std::vector<std::string>{});
  }
}

// The lock of a save and that of a working folder hold their mark from the moment they have
// their names until their files are gone: whenever a save's archive, a working folder or a
// lock is opened, while a save and an open run and sweep what killed ones left, the lock
// there holds its mark. So a process killed at any moment leaves no unmarked lock of ours,
// and nothing of its files without their lock.
TEST_F(SceneIOTest, LocksHoldTheirMarkWhileTheirFilesExist)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  auto storage = MakeStorage();
  const fs::path folder = m_Dir / "projects";
  const std::string project = FolderWithProject(folder, storage);
  KilledSaveFiles(folder, "0123456789abcdef");
  KilledWorkingFolder(temporary.path, "fedcba9876543210");

  const std::regex archive(R"(\.scene-([0-9a-f]{16})\.partial(\.[0-9A-Za-z]{6})?)");
  const std::regex workingFolder(R"(mitk-scene-([0-9a-f]{16}))");
  const std::regex lock(R"((\.scene-|mitk-scene-)([0-9a-f]{16})\.lock)");
  // Looked at by its size: an open of it would wait for the watch.
  const auto besideItsLock = [](const std::string& what, const fs::path& lockPath, const std::string& mark) {
    struct stat status;
    const bool marked =
      lstat(lockPath.c_str(), &status) == 0 && S_ISREG(status.st_mode) && std::size_t(status.st_size) == mark.size();
    return what + (marked ? " beside its marked lock" : " without its marked lock");
  };
  OpenWatch watch;
  const std::string unwatched = watch.Start({folder, temporary.path}, [&](const fs::path& opened, int file) {
    const std::string name = opened.filename().string();
    std::smatch match;
    if (std::regex_match(name, match, archive))
      return besideItsLock("a save's archive", opened.parent_path() / (".scene-" + match[1].str() + ".lock"),
                           LockMark(match[1]));
    if (std::regex_match(name, match, workingFolder))
      return besideItsLock("a working folder", opened.parent_path() / (name + ".lock"), WorkingFolderMark(match[1]));
    if (!std::regex_match(name, match, lock))
      return std::string();
    const bool ofSave = match[1] == ".scene-";
    const std::string mark = ofSave ? LockMark(match[2]) : WorkingFolderMark(match[2]);
    std::string content(mark.size() + 1, '\0');
    content.resize(static_cast<std::size_t>(std::max<ssize_t>(pread(file, &content[0], content.size(), 0), 0)));
    return std::string(ofSave ? "a save's lock" : "a working folder's lock") +
           (content == mark ? " holding its mark" : " without its mark");
  });
  if (!unwatched.empty())
    GTEST_SKIP() << unwatched;

  SceneIO::New()->SaveScene(nullptr, storage, (folder / "other.mitk").string());
  EXPECT_EQ(SceneIO::New()->LoadScene(project)->GetAll()->Size(), 4u);
  EXPECT_EQ(watch.Stop(), "a save's archive beside its marked lock\n"
                          "a save's lock holding its mark\n"
                          "a working folder beside its marked lock\n"
                          "a working folder's lock holding its mark\n");
  EXPECT_EQ(SaveFileNames(folder), std::vector<std::string>{});
  EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
}

// A save in another process holds its lock while libzip writes its archive, and an open in
// the folder meanwhile leaves its files; its working folder stands beside the folder's lock,
// which it holds too. Killed with SIGKILL, it leaves them and the earlier project whole; the
// next save in the folder removes them. So too where no unnamed file can be made, and the
// locks are made by their names.
TEST_F(SceneIOTest, AKilledSaveLeavesNothingBehindTheNextSave)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  auto storage = MakeStorage();
  const std::string project = Path("project.mitk");
  SceneIO::New()->SaveScene(nullptr, storage, project);

  // 16 MiB of noise, which takes libzip a quarter of a second or more to deflate.
  const auto large = NoiseStorage(128);
  const struct
  {
    const char* name;
    UnnamedFiles unnamed;
  } systems[] = {
    {"unnamed files", UnnamedFiles::Made},
    {"a file system without them", UnnamedFiles::NotOnThisFileSystem},
    {"a kernel without them", UnnamedFiles::NotInThisKernel},
    {"no /proc to name them", UnnamedFiles::NotNamedWithoutProc},
  };
  const auto heldByTheSave = [](const fs::path& path) {
    const int lock = open(path.c_str(), O_RDONLY);
    const bool held = lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) != 0;
    close(lock);
    return held;
  };
  for (const auto& system : systems)
  {
    SCOPED_TRACE(system.name);
    ChildProcess child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0)
    {
      try
      {
        if (!MeetSystemWithout(system.unnamed))
          _exit(2);
        SceneIO::New()->SaveScene(nullptr, large, project);
      }
      catch (...)
      {
        _exit(1);
      }
      _exit(0);
    }
    // libzip writes its temporary beside the archive.
    const auto started = [this] {
      for (const auto& name : SaveFileNames(m_Dir))
        if (name.find(".partial.") != std::string::npos)
          return true;
      return false;
    };
    const auto start = std::chrono::steady_clock::now();
    bool ended = false;
    while (!started() && !ended && SecondsSince(start) < 120)
    {
      ended = waitpid(child.pid, nullptr, WNOHANG) == child.pid;
      usleep(1000);
    }
    if (ended)
      child.pid = -1;
    ASSERT_FALSE(ended) << "the save ended before it could be killed";
    const std::vector<std::string> writing = SaveFileNames(m_Dir);
    ASSERT_EQ(writing.size(), 3u);
    ASSERT_NE(writing[0].find(".lock"), std::string::npos) << writing[0];
    const std::string token = writing[0].substr(std::strlen(".scene-"), 16);
    EXPECT_EQ(writing[1], ".scene-" + token + ".partial");
    EXPECT_TRUE(std::regex_match(writing[2], std::regex(R"(\.scene-[0-9a-f]{16}\.partial\.[0-9A-Za-z]{6})")))
      << writing[2];
    EXPECT_TRUE(heldByTheSave(m_Dir / writing[0])) << "the running save holds its lock";
    EXPECT_EQ(Contents(m_Dir / writing[0]), LockMark(token)) << "the running save's lock holds its mark";
    const std::vector<std::string> working = temporary.Names();
    ASSERT_EQ(working.size(), 2u);
    ASSERT_EQ(working[0] + ".lock", working[1]);
    EXPECT_TRUE(fs::is_directory(temporary.path / working[0]));
    EXPECT_TRUE(heldByTheSave(temporary.path / working[1])) << "the running save holds its folder's lock";
    EXPECT_EQ(Contents(temporary.path / working[1]), WorkingFolderMark(working[0].substr(std::strlen("mitk-scene-"))));
    EXPECT_EQ(SceneIO::New()->LoadScene(project)->GetAll()->Size(), 4u);
    EXPECT_EQ(SaveFileNames(m_Dir), writing);
    child.Kill();
    EXPECT_EQ(SaveFileNames(m_Dir), writing) << "the killed save left its lock and its archive";

    SceneIO::New()->SaveScene(nullptr, storage, Path("other.mitk"));
    EXPECT_EQ(SaveFileNames(m_Dir), std::vector<std::string>{});
    EXPECT_TRUE(temporary.Names().empty()) << "the killed save's working folder";
    const auto loaded = SceneIO::New()->LoadScene(project);
    EXPECT_EQ(loaded->GetAll()->Size(), 4u);
    EXPECT_NE(Named(loaded, "My brain (T1)!"), nullptr);
  }
}

// Saves and opens killed at any moment of their run, one or two at a time, leave nothing of
// theirs for good: after each round, a save or an open in the folder leaves none of their
// files beside the projects and none in the temporary folder, and every project opens whole.
TEST_F(SceneIOTest, SavesAndOpensKilledAtAnyMomentLeaveNothingBehind)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  // 2 MiB of noise: a save takes some tens of milliseconds, an open some.
  const auto noise = NoiseStorage(16);
  const auto* original = dynamic_cast<const Image*>(noise->GetAll()->ElementAt(0)->GetData());
  const std::string voxels(static_cast<const char*>(original->GetData()), original->GetBufferSizeInBytes());
  const std::string projects[] = {Path("a.mitk"), Path("b.mitk")};
  for (const auto& project : projects)
    SceneIO::New()->SaveScene(nullptr, noise, project);
  auto small = MakeStorage();

  // A save into the project or an open of it, in a child.
  const auto start = [&noise](bool save, const std::string& project) {
    const pid_t pid = fork();
    if (pid == 0)
    {
      try
      {
        if (save)
          SceneIO::New()->SaveScene(nullptr, noise, project);
        else
          SceneIO::New()->LoadScene(project);
      }
      catch (...)
      {
        _exit(1);
      }
      _exit(0);
    }
    return pid;
  };
  // How long an open (0) and a save (1) run, from the start of the child to its end, at best.
  double lengths[2] = {1e9, 1e9};
  for (const bool save : {false, true})
    for (int i = 0; i < 3; ++i)
    {
      const auto begin = std::chrono::steady_clock::now();
      int status = 0;
      ASSERT_EQ(waitpid(start(save, projects[0]), &status, 0) > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
      lengths[save] = std::min(lengths[save], SecondsSince(begin));
    }

  const unsigned int seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Every third round runs two children at once. The moments of the kills, as parts of the
  // run, spread over all of it: two at its start, the others one in each of equal steps.
  const int rounds = 48;
  const int children = rounds + rounds / 3;
  std::vector<double> moments = {0, 0};
  for (int i = 0; i < children - 2; ++i)
    moments.push_back((i + std::uniform_real_distribution<double>(0, 1)(random)) / (children - 2));
  std::shuffle(moments.begin(), moments.end(), random);

  int killed = 0, finished = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    ChildProcess processes[2];
    std::vector<std::pair<double, ChildProcess*>> runs; // killed after the delay
    for (int i = 0; i < (round % 3 == 2 ? 2 : 1); ++i)
    {
      const bool save = random() % 2;
      runs.emplace_back(moments.back() * lengths[save], &processes[i]);
      moments.pop_back();
      processes[i].pid = start(save, projects[random() % 2]);
      ASSERT_GT(processes[i].pid, 0);
    }
    const auto started = std::chrono::steady_clock::now();
    std::sort(runs.begin(), runs.end());
    for (const auto& [delay, child] : runs)
    {
      std::this_thread::sleep_until(started + std::chrono::duration<double>(delay));
      kill(child->pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(child->pid, &status, 0), child->pid);
      child->pid = -1;
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        ++killed;
      else
      {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run that was not killed failed";
        ++finished;
      }
    }

    SaveOrOpenBeside(projects[round % 2], round % 2 == 0, small);
    ASSERT_EQ(SaveFileNames(m_Dir), std::vector<std::string>{});
    ASSERT_EQ(temporary.Names(), std::vector<std::string>{});
    for (const auto& project : projects)
    {
      const auto loaded = SceneIO::New()->LoadScene(project);
      const Image* image = LoadedImage(loaded);
      ASSERT_NE(image, nullptr) << project;
      ASSERT_EQ(std::string(static_cast<const char*>(image->GetData()), image->GetBufferSizeInBytes()), voxels)
        << project;
    }
  }
  std::cout << children << " runs (an open " << lengths[0] << " s, a save " << lengths[1] << " s): " << killed
            << " killed, " << finished << " ended; " << SecondsSince(begin) << " s" << std::endl;
  EXPECT_GE(killed, children / 2);
}

// Saved over by a user who is not the superuser, a project keeps its permissions, and its group
// where the user belongs to it; of a group the user does not belong to, it takes the user's
// group, which may not read it. Meanwhile no file beside it may be read by anyone who may not
// read the project: not the save's lock, its archive nor libzip's temporary, from the moment
// each is made (seen as it is opened) until the archive takes the project's place (seen by a
// thread listing the folder). The project opens whole. Where this process may not watch opens,
// the test is skipped once the rest is checked.
TEST_F(SceneIOTest, ASaveOverAProjectKeepsWhoMayReadIt)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "playing a user of several groups takes the superuser";
  using test::PlainUser;
  const fs::path folder = PlainUsersFolder("user");
  const std::string project = (folder / "project.mitk").string();
  // 4 MiB of noise, which libzip takes a while to deflate.
  const auto large = NoiseStorage(32);
  const auto* noise = static_cast<const Image*>(large->GetNamedNode("noise")->GetData());
  std::string unwatched;
  for (const auto& c : test::ReplacedAccesses)
  {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " group " << c.group);
    SceneIO::New()->SaveScene(nullptr, MakeStorage(), project);
    ASSERT_EQ(chown(project.c_str(), PlainUser::Id, c.group), 0);
    ASSERT_EQ(chmod(project.c_str(), c.mode), 0);
    const test::Access limit{S_IFREG | c.mode, c.group};
    OpenWatch opens;
    unwatched = WatchOpens(opens, {folder}, limit);
    test::AccessWatch listed(folder.string());
    const test::ChildRun run = SaveAsPlainUser(large, project, {}, {}, 120);
    const std::string seen = opens.Stop();
    listed.Stop();
    ASSERT_EQ(run.ended, "");
    ASSERT_EQ(run.output, "");
    EXPECT_EQ(test::LinesWith(seen, " readable by "), "");
    if (unwatched.empty())
    {
      for (const char* made : {"a file .scene-<token>.partial opened in user\n",
                               "a file .scene-<token>.partial.<temporary> opened in user\n"})
        EXPECT_NE(seen.find(made), std::string::npos) << "never seen: " << made << seen;
    }
    EXPECT_EQ(listed.ReadableByMoreThan(limit, {"project.mitk"}), "");
    EXPECT_EQ(SaveFileNames(folder), std::vector<std::string>{});

    struct stat status;
    ASSERT_EQ(stat(project.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.kept) << std::oct << (status.st_mode & 07777);
    EXPECT_EQ(status.st_gid, c.keptGroup);
    EXPECT_EQ(status.st_uid, PlainUser::Id);
    const auto loaded = SceneIO::New()->LoadScene(project);
    const DataNode* node = Named(loaded, "noise");
    ASSERT_NE(node, nullptr);
    const auto* image = dynamic_cast<const Image*>(node->GetData());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetBufferSizeInBytes(), noise->GetBufferSizeInBytes());
    EXPECT_EQ(std::memcmp(image->GetData(), noise->GetData(), noise->GetBufferSizeInBytes()), 0);
  }
  if (!unwatched.empty())
    GTEST_SKIP() << "the save's files were not seen as they were opened: " << unwatched;
}

// The working folder of a save or an open is the user's alone from the moment it is made until
// it goes, whatever the umask: seen as it is opened, and by a thread listing the temporary
// folder. A new project is made as any new file, 0666 less the umask. Where this process may
// not watch opens, the test is skipped once the rest is checked.
TEST_F(SceneIOTest, WorkingFoldersAreTheUsersAloneWhateverTheUmask)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  // 2 MiB of noise, which take a while to write, pack and unpack.
  const auto large = NoiseStorage(16);
  const test::Access alone{S_IFDIR | 0700, getegid()};
  const mode_t mask = umask(0);
  std::string unwatched;
  for (const mode_t each : {0022, 0077, 0000})
    for (const bool save : {true, false})
    {
      SCOPED_TRACE(testing::Message() << (save ? "save" : "open") << " under umask " << std::oct << each);
      const std::string project = Path("project-" + std::to_string(each) + ".mitk");
      umask(each);
      OpenWatch opens;
      unwatched = WatchOpens(opens, {temporary.path}, alone);
      test::AccessWatch listed(temporary.path.string());
      if (save)
        SceneIO::New()->SaveScene(nullptr, large, project);
      else
        EXPECT_EQ(SceneIO::New()->LoadScene(project)->GetAll()->Size(), 1u);
      const std::string seen = opens.Stop();
      listed.Stop();
      umask(0);
      EXPECT_EQ(test::LinesWith(seen, " readable by "), "");
      if (unwatched.empty())
      {
        EXPECT_NE(seen.find("a folder mitk-scene-<token> opened in tmp\n"), std::string::npos)
          << "the working folder was never seen:\n"
          << seen;
      }
      EXPECT_EQ(listed.ReadableByMoreThan(alone), "");
      EXPECT_TRUE(temporary.Names().empty());
      struct stat status;
      EXPECT_EQ(stat(project.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0666u & ~each) << std::oct << (status.st_mode & 07777);
    }
  umask(mask);
  if (!unwatched.empty())
    GTEST_SKIP() << "the working folders were not seen as they were opened: " << unwatched;
}

// A save writes its data files two names below its working folder, in the temporary folder:
// one too long for them is refused with a message before anything is written, leaving the
// earlier project whole and nothing behind; up to that length, a project saves and opens whole.
// Each save runs in a child process: a toolkit that failed to make a file under such a path
// would end it.
TEST_F(SceneIOTest, ATemporaryFolderTooLongForTheDataFilesIsRefused)
{
  const std::string project = Path("project.mitk");
  SceneIO::New()->SaveScene(nullptr, MakeStorage(), project);
  const auto large = NoiseStorage(2);
  const auto* noise = static_cast<const Image*>(large->GetNamedNode("noise")->GetData());
  // Room for a folder and a file of the longest names, in the longest path.
  const long longestName = pathconf(m_Dir.c_str(), _PC_NAME_MAX);
  const std::size_t longest = PATH_MAX - 1 - 2 * (longestName + 1) - std::strlen("/mitk-scene-0123456789abcdef");
  for (const std::size_t length : {std::size_t(1000), longest, longest + 1, std::size_t(4000)})
  {
    SCOPED_TRACE(length);
    ScopedTemporaryFolder temporary(test::LongFolder(m_Dir / "t", length));
    const std::string earlier = Contents(project);
    const test::ChildRun saved = test::RunInChild(
      [&] {
        try
        {
          SceneIO::New()->SaveScene(nullptr, large, project);
        }
        catch (const std::exception& e)
        {
          return std::string(e.what());
        }
        return std::string("saved");
      },
      120);
    ASSERT_EQ(saved.ended, "");
    EXPECT_TRUE(temporary.Names().empty());
    EXPECT_EQ(SaveFileNames(m_Dir), std::vector<std::string>{});
    if (length > longest)
    {
      EXPECT_EQ(saved.output, "Cannot save the scene \"" + project + "\": the temporary folder is " +
                                std::to_string(length) +
                                " characters long, which leaves too little room for the project's files; set TMPDIR "
                                "to a folder of at most " +
                                std::to_string(longest) + " characters");
      EXPECT_TRUE(Contents(project) == earlier) << "the earlier project changed";
      continue;
    }
    ASSERT_EQ(saved.output, "saved");
    const test::ChildRun opened = test::RunInChild([&] {
      const auto loaded = SceneIO::New()->LoadScene(project);
      const DataNode* node = Named(loaded, "noise");
      const auto* image = node ? dynamic_cast<const Image*>(node->GetData()) : nullptr;
      return image && image->GetBufferSizeInBytes() == noise->GetBufferSizeInBytes() &&
                 std::memcmp(image->GetData(), noise->GetData(), noise->GetBufferSizeInBytes()) == 0
               ? "whole"
               : "not whole";
    });
    EXPECT_EQ(opened.ended, "");
    EXPECT_EQ(opened.output, "whole");
    EXPECT_TRUE(temporary.Names().empty());
  }
}

// A project of the user's shared through an access ACL keeps it, byte for byte, and its
// permission bits when the user saves over it: the colleague it names may still read it, the
// user it shuts out still may not, the group it names may still write it. No file opened beside
// it while it is saved has an ACL, nor lets more users read than `limit`: the widest
// permission bits a file without an ACL may have and let in no one the project shuts out, with
// group and others only where every user among them may read the project (a colleague shut out
// may be among them). The project opens whole.
TEST_F(SceneIOTest, ASaveOverAProjectSharedThroughAnAclKeepsIt)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "playing a user of several groups takes the superuser";
  using test::PlainUser;
  const fs::path folder = PlainUsersFolder("shared");
  const std::string project = (folder / "project.mitk").string();
  const auto large = NoiseStorage(8);
  const auto* noise = static_cast<const Image*>(large->GetNamedNode("noise")->GetData());
  const struct
  {
    const char* what;
    std::string acl;
    mode_t mode; // its permission bits: the mask as the group's
    mode_t limit;
  } cases[] = {
    {"shared with a colleague", test::SharedWithColleague(),
     0640, 0600},
    {"closed to a colleague", test::ClosedToColleague(),
     0644, 0600},
    {"shared with a group",
     test::AclBytes({{test::AclUserObj, 6},
               {test::AclGroupObj, 4},
               {test::AclGroup, 6, PlainUser::ForeignGroup},
               {test::AclMask, 6},
               {test::AclOther, 0}}),
     0660, 0640},
  };
  std::string unwatched;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    SceneIO::New()->SaveScene(nullptr, MakeStorage(), project);
    ASSERT_EQ(chown(project.c_str(), PlainUser::Id, PlainUser::OtherGroup), 0);
    ASSERT_EQ(chmod(project.c_str(), 0600), 0);
    ASSERT_EQ(lsetxattr(project.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0), 0);
    ASSERT_EQ(test::AttributeOf(project), c.acl);
    ASSERT_EQ(ModeAndGroupOf(project), ModeAndGroup(c.mode, PlainUser::OtherGroup));
    const test::Access limit{S_IFREG | c.limit, PlainUser::OtherGroup};
    OpenWatch opens;
    unwatched = WatchOpens(opens, {folder}, limit);
    test::AccessWatch listed(folder.string());
    const test::ChildRun run = SaveAsPlainUser(large, project, {}, {}, 120);
    const std::string seen = opens.Stop();
    listed.Stop();
    ASSERT_EQ(run.ended, "");
    ASSERT_EQ(run.output, "");
    EXPECT_EQ(test::LinesWith(seen, " readable by ") + test::LinesWith(seen, " with an access ACL"), "");
    if (unwatched.empty())
    {
      EXPECT_NE(seen.find("a file .scene-<token>.partial opened in shared\n"), std::string::npos)
        << "the save's archive was never seen:\n"
        << seen;
    }
    // A listing sees the permission bits alone: those of the archive once it took the ACL.
    EXPECT_EQ(listed.ReadableByMoreThan({S_IFREG | c.mode, PlainUser::OtherGroup}, {"project.mitk"}), "");
    EXPECT_EQ(SaveFileNames(folder), std::vector<std::string>{});

    EXPECT_EQ(test::AttributeOf(project), c.acl);
    EXPECT_EQ(ModeAndGroupOf(project), ModeAndGroup(c.mode, PlainUser::OtherGroup));
    EXPECT_EQ(OpensWith(project, noise), "whole");
  }
  if (!unwatched.empty())
    GTEST_SKIP() << "the save's files were not seen as they were opened: " << unwatched;
}

// A folder's default ACL gives new files its entries; a project without an ACL saved over by
// the user takes none of them: the colleague the folder names may not read it, as before, and
// it keeps its permission bits.
TEST_F(SceneIOTest, AProjectWithoutAnAclTakesNoneFromItsFolder)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "playing another user takes the superuser";
  using test::PlainUser;
  const fs::path folder = PlainUsersFolder("defaults");
  const std::string defaults =
    test::AclBytes({{test::AclUserObj, 7}, {test::AclUser, 5, Colleague}, {test::AclGroupObj, 5}, {test::AclMask, 5},
                    {test::AclOther, 5}});
  ASSERT_EQ(lsetxattr(folder.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0), 0);
  const std::string project = (folder / "project.mitk").string();
  const auto small = NoiseStorage(2);
  const auto* noise = static_cast<const Image*>(small->GetNamedNode("noise")->GetData());
  for (const mode_t mode : {0600, 0640})
  {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    SceneIO::New()->SaveScene(nullptr, MakeStorage(), project);
    // Made here, it took the folder's entries too.
    ASSERT_EQ(lremovexattr(project.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(chown(project.c_str(), PlainUser::Id, PlainUser::OtherGroup), 0);
    ASSERT_EQ(chmod(project.c_str(), mode), 0);
    const test::ChildRun run = SaveAsPlainUser(small, project);
    ASSERT_EQ(run.ended, "");
    ASSERT_EQ(run.output, "");
    EXPECT_EQ(test::AttributeOf(project), "");
    EXPECT_EQ(ModeAndGroupOf(project), ModeAndGroup(mode, PlainUser::OtherGroup));
    EXPECT_EQ(OpensWith(project, noise), "whole");
  }
}

// A save through a symbolic link (absolute, relative, or to another link) writes the project
// the link leads to, in a folder of the user's alone, which keeps its permissions and group (one
// the user may give, other than that of new files); the links stay. The save's lock, archive and
// libzip's temporary are made beside that project (seen as they are opened there) and nothing is
// opened beside the link; neither folder keeps any of them. Where this process may not watch
// opens, or the user has no group to give but that of new files, the test is skipped once the
// rest is checked.
TEST_F(SceneIOTest, ASaveThroughALinkWritesTheLinkedProject)
{
  const fs::path data = m_Dir / "data" / "private";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all);
  const fs::path home = m_Dir / "home";
  const std::string project = (data / "project.mitk").string();
  const auto large = NoiseStorage(4);
  const auto* noise = static_cast<const Image*>(large->GetNamedNode("noise")->GetData());
  const gid_t group = test::GroupToGive();
  const struct
  {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links; // name in home, what it holds; the first is saved to
  } cases[] = {
    {"an absolute link", {{"current.mitk", project}}},
    {"a relative link", {{"current.mitk", "../data/private/project.mitk"}}},
    {"a link to a link", {{"current.mitk", "middle.mitk"}, {"middle.mitk", project}}},
  };
  std::string unwatched;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    fs::create_directories(home);
    SceneIO::New()->SaveScene(nullptr, MakeStorage(), project);
    ASSERT_EQ(chown(project.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(chmod(project.c_str(), 0640), 0);
    std::vector<std::string> links;
    for (const auto& [name, destination] : c.links)
    {
      fs::create_symlink(destination, home / name);
      links.push_back(name);
    }
    std::sort(links.begin(), links.end());
    const std::string link = (home / c.links.front().first).string();

    OpenWatch opens;
    unwatched = WatchOpens(opens, {home, data}, {S_IFREG | 0640, group});
    SceneIO::New()->SaveScene(nullptr, large, link);
    const std::string seen = opens.Stop();
    EXPECT_EQ(test::LinesWith(seen, " readable by ") + test::LinesWith(seen, " in home\n"), "");
    if (unwatched.empty())
    {
      for (const char* made : {"a file .scene-<token>.partial opened in private\n",
                               "a file .scene-<token>.partial.<temporary> opened in private\n"})
        EXPECT_NE(seen.find(made), std::string::npos) << "never seen: " << made << seen;
    }

    for (const auto& [name, destination] : c.links)
    {
      EXPECT_TRUE(fs::is_symlink(home / name)) << name;
      EXPECT_EQ(fs::read_symlink(home / name).string(), destination);
    }
    EXPECT_EQ(test::Names(home), links);
    EXPECT_EQ(test::Names(data), std::vector<std::string>{"project.mitk"});
    EXPECT_EQ(ModeAndGroupOf(project), ModeAndGroup(0640, group));
    EXPECT_EQ(OpensWith(project, noise), "whole");
    fs::remove_all(home);
  }
  std::string unshown;
  if (!unwatched.empty())
    unshown = "the save's files were not seen as they were opened: " + unwatched;
  if (group == getegid())
    unshown += std::string(unshown.empty() ? "" : "; ") +
               "the user belongs to no group but the one any new file gets: that the project keeps its group is "
               "not shown";
  if (!unshown.empty())
    GTEST_SKIP() << unshown;
}

// A link to no project: the save makes the project the link names where its folder is there,
// and the link stays; a link into a folder that is not there, and links that lead in a circle,
// are refused naming the link, changing nothing and leaving no working folder.
TEST_F(SceneIOTest, ALinkToNoProjectGetsItOrARefusalNamingIt)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  const auto storage = MakeStorage();
  fs::create_directories(m_Dir / "data");
  const std::string dangling = Path("dangling.mitk");
  fs::create_symlink("data/made.mitk", dangling);
  SceneIO::New()->SaveScene(nullptr, storage, dangling);
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(test::Names(m_Dir / "data"), std::vector<std::string>{"made.mitk"});
  EXPECT_EQ(SceneIO::New()->LoadScene(dangling)->GetAll()->Size(), 4u);

  const auto refused = test::MakeLinksToNowhere(m_Dir, ".mitk");
  const std::vector<std::string> before = test::Names(m_Dir);
  const std::string made = Contents(m_Dir / "data" / "made.mitk");
  for (const auto& c : refused)
  {
    SCOPED_TRACE(c.link);
    try
    {
      SceneIO::New()->SaveScene(nullptr, storage, c.link);
      ADD_FAILURE() << "saved through " << c.link;
    }
    catch (const Exception& e)
    {
      EXPECT_EQ(std::string(e.what()), "Cannot save the scene \"" + c.link + "\": " + c.reason);
    }
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(test::Names(m_Dir), before);
    EXPECT_EQ(test::Names(m_Dir / "data"), std::vector<std::string>{"made.mitk"});
    EXPECT_TRUE(Contents(m_Dir / "data" / "made.mitk") == made) << "the made project changed";
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
  }
}

// Save Project into a folder that is not there, or where the user may make no file, is
// refused at once naming the folder: no node is stored and nothing is written anywhere.
TEST_F(SceneIOTest, ASaveIntoAFolderThatTakesNoFileIsRefusedBeforeAnythingIsWritten)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  // As the superuser, who may write anywhere, the save runs as a plain user.
  const bool asPlainUser = geteuid() == 0;
  const fs::path closed = m_Dir / "closed";
  fs::create_directories(closed);
  ASSERT_EQ(chmod(closed.c_str(), asPlainUser ? 0755 : 0555), 0);
  ASSERT_EQ(chmod(m_Dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(temporary.path.c_str(), 01777), 0);
  const struct
  {
    fs::path folder;
    std::string reason;
  } cases[] = {
    {m_Dir / "missing", "the folder \"" + (m_Dir / "missing").string() + "\" does not exist"},
    {closed, "no file can be made in the folder \"" + closed.string() + "\" (Permission denied)"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.folder.filename().string());
    const std::string project = (c.folder / "project.mitk").string();
    const test::ChildRun run = test::RunInChild([&] {
      if (asPlainUser && !test::PlainUser::Become())
        return std::string("could not become a plain user");
      auto data = FileTestData::New();
      data->file = "data.txt";
      data->text = "the user's";
      auto storage = DataStorage::New();
      auto node = DataNode::New();
      node->SetData(data);
      storage->Add(node);
      try
      {
        SceneIO::New()->SaveScene(nullptr, storage, project);
      }
      catch (const std::exception& e)
      {
        return std::string(e.what()) + (data->storedIn.empty() ? "" : " (stored in " + data->storedIn + ")");
      }
      return std::string("saved");
    });
    ASSERT_EQ(run.ended, "");
    EXPECT_EQ(run.output, "Cannot save the scene \"" + project + "\": " + c.reason);
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
  }
  EXPECT_FALSE(fs::exists(m_Dir / "missing"));
  EXPECT_EQ(test::Names(closed), std::vector<std::string>{});
}

// In a folder that is sticky and that others may write (as /tmp), Save Project does not follow
// another user's link, to the user's project or to a name not there yet: it is refused naming
// the link, and nothing it names changes. The user's own link there is followed.
TEST_F(SceneIOTest, ASaveFollowsNoLinkOfAnotherUserInAFolderOthersMayWrite)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "links of other users are made by the superuser";
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  const auto storage = MakeStorage();
  const fs::path home = m_Dir / "home";
  const std::string project = FolderWithProject(home, storage);
  const std::string earlier = Contents(project);
  const fs::path shared = m_Dir / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const auto link = [&](const fs::path& to, const std::string& name, uid_t owner) {
    fs::create_symlink(to, shared / name);
    EXPECT_EQ(lchown((shared / name).c_str(), owner, owner), 0);
    return (shared / name).string();
  };
  for (const std::string& path : {link(project, "result.mitk", test::Colleague),
                                  link(home / "new.mitk", "new.mitk", test::Colleague)})
  {
    SCOPED_TRACE(path);
    try
    {
      SceneIO::New()->SaveScene(nullptr, storage, path);
      ADD_FAILURE() << "saved through " << path;
    }
    catch (const Exception& e)
    {
      EXPECT_EQ(std::string(e.what()),
                "Cannot save the scene \"" + path +
                  "\": it is a link of another user's in a folder others may write, which a save does not follow");
    }
    EXPECT_TRUE(Contents(project) == earlier) << "the project changed";
    EXPECT_EQ(test::Names(home), std::vector<std::string>{"project.mitk"});
    EXPECT_EQ(test::Names(shared), (std::vector<std::string>{"new.mitk", "result.mitk"}));
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
  }
  SceneIO::New()->SaveScene(nullptr, storage, link(project, "mine.mitk", 0));
  EXPECT_TRUE(fs::is_symlink(shared / "mine.mitk"));
  EXPECT_EQ(test::Names(home), std::vector<std::string>{"project.mitk"});
  EXPECT_EQ(SceneIO::New()->LoadScene(project)->GetAll()->Size(), storage->GetAll()->Size());
}

// Where an exclusive lock needs the file open for writing (NFS), the next save still removes
// what a killed save left beside its project and the working folder it left in the temporary
// folder.
TEST_F(SceneIOTest, WhereLocksNeedWriteAccessTheNextSaveRemovesWhatAKilledSaveLeft)
{
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  auto storage = MakeStorage();
  const fs::path folder = m_Dir / "nfs";
  const std::string project = FolderWithProject(folder, storage);
  KilledSaveFiles(folder, "0123456789abcdef");
  KilledWorkingFolder(temporary.path, "fedcba9876543210");
  ASSERT_EQ(SaveFileNames(folder).size(), 3u);

  const test::ChildRun run = test::RunInChild([&] {
    if (!test::PlayByteRangeLocks())
      return std::string("the play of NFS locks does not bite");
    try
    {
      SaveOrOpenBeside(project, true, storage);
    }
    catch (const std::exception& e)
    {
      return std::string(e.what());
    }
    return std::string("saved");
  });
  ASSERT_EQ(run.ended, "");
  EXPECT_EQ(run.output, "saved");
  EXPECT_EQ(SaveFileNames(folder), std::vector<std::string>{});
  EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
}

// The files a killed save left beside a project are removed by an open or a save through a
// link to it, and the project opens whole.
TEST_F(SceneIOTest, AnOpenOrASaveThroughALinkRemovesTheFilesOfAKilledSaveBesideTheLinkedProject)
{
  auto storage = MakeStorage();
  for (const bool save : {true, false})
  {
    SCOPED_TRACE(save ? "save" : "open");
    const fs::path data = m_Dir / (save ? "save" : "open") / "data";
    const std::string project = FolderWithProject(data, storage);
    const fs::path link = data.parent_path() / "current.mitk";
    fs::create_symlink("data/project.mitk", link);
    KilledSaveFiles(data, "0123456789abcdef");
    ASSERT_EQ(SaveFileNames(data).size(), 3u);

    if (save)
      SceneIO::New()->SaveScene(nullptr, storage, link.string());
    else
      EXPECT_EQ(SceneIO::New()->LoadScene(link.string())->GetAll()->Size(), 4u);
    EXPECT_EQ(test::Names(data), std::vector<std::string>{"project.mitk"});
    EXPECT_TRUE(fs::is_symlink(link));
    const auto loaded = SceneIO::New()->LoadScene(project);
    ASSERT_EQ(loaded->GetAll()->Size(), 4u);
    EXPECT_NE(LoadedImage(loaded), nullptr);
  }
}

// On a file system that refuses to change owners, permissions and ACLs, a save by the user over
// a project goes on, as the new archive is the user's alone (0600 whatever the umask) and lets
// in no one the project shut out: the project is then 0600, without an ACL, of the user's
// group, and opens whole.
TEST_F(SceneIOTest, WhereTheFileSystemRefusesPermissionsASavedProjectIsTheUsersAlone)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "playing another user takes the superuser";
  using test::PlainUser;
  const fs::path folder = PlainUsersFolder("refusing");
  const std::string project = (folder / "project.mitk").string();
  const auto small = NoiseStorage(2);
  const auto* noise = static_cast<const Image*>(small->GetNamedNode("noise")->GetData());
  const std::string colleague = test::SharedWithColleague();
  const struct
  {
    const char* what;
    mode_t mode;
    std::string acl;
    mode_t umask;
  } cases[] = {
    {"a readable project under umask 077", 0644, "", 077},
    {"a readable project under umask 022", 0644, "", 022},
    {"a private project under umask 022", 0600, "", 022},
    {"a project shared through an ACL under umask 077", 0600, colleague, 077},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    SceneIO::New()->SaveScene(nullptr, MakeStorage(), project);
    ASSERT_EQ(chown(project.c_str(), PlainUser::Id, PlainUser::OtherGroup), 0);
    ASSERT_EQ(chmod(project.c_str(), c.mode), 0);
    if (!c.acl.empty())
    {
      ASSERT_EQ(lsetxattr(project.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0), 0);
    }
    const test::ChildRun run = SaveAsPlainUser(small, project, [&] { return RefusingPermissionsUnder(c.umask); });
    ASSERT_EQ(run.ended, "");
    ASSERT_EQ(run.output, "");
    EXPECT_EQ(ModeAndGroupOf(project), ModeAndGroup(0600, PlainUser::OwnGroup));
    EXPECT_EQ(test::AttributeOf(project), "");
    EXPECT_EQ(test::Names(folder), std::vector<std::string>{"project.mitk"});
    EXPECT_EQ(OpensWith(project, noise), "whole");
  }
}

// A project that another program puts in place while a save packs a new one (for which no
// project stood there, so the archive was made as any new file) on a file system that refuses
// permissions: the save goes on only when the archive lets in no one that project shut out.
// Under umask 022 it would let others read a private project: the save is refused, leaving that
// project as it is and nothing beside it. Under umask 077 it is saved. The project is put in
// place as the archive is made, by the watch of the opens in its folder.
TEST_F(SceneIOTest, WhereTheFileSystemRefusesPermissionsASaveWiderThanTheProjectIsRefused)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "playing another user takes the superuser";
  using test::PlainUser;
  const fs::path folder = PlainUsersFolder("refusing");
  const std::string project = (folder / "project.mitk").string();
  const std::string other = Path("other.mitk");
  const auto small = NoiseStorage(2);
  const auto* noise = static_cast<const Image*>(small->GetNamedNode("noise")->GetData());
  const struct
  {
    mode_t umask;
    bool refused;
  } cases[] = {{022, true}, {077, false}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask);
    fs::remove(project);
    SceneIO::New()->SaveScene(nullptr, MakeStorage(), other);
    ASSERT_EQ(chown(other.c_str(), PlainUser::Id, PlainUser::OwnGroup), 0);
    ASSERT_EQ(chmod(other.c_str(), 0600), 0);
    const std::string earlier = Contents(other);

    // Renamed, as no open in the folder may wait for the watch itself.
    OpenWatch opens;
    const std::string unwatched = opens.Start({fs::canonical(folder)}, [&](const fs::path& path, int) {
      if (std::regex_match(path.filename().string(), std::regex(R"(\.scene-[0-9a-f]{16}\.partial)")) &&
          rename(other.c_str(), project.c_str()) == 0)
        return std::string("the project was put in place\n");
      return std::string();
    });
    if (!unwatched.empty())
      GTEST_SKIP() << unwatched;
    const test::ChildRun run = SaveAsPlainUser(small, project, [&] { return RefusingPermissionsUnder(c.umask); });
    ASSERT_EQ(opens.Stop(), "the project was put in place\n");
    ASSERT_EQ(run.ended, "");
    EXPECT_EQ(test::Names(folder), std::vector<std::string>{"project.mitk"});
    EXPECT_EQ(ModeAndGroupOf(project), ModeAndGroup(0600, PlainUser::OwnGroup));
    if (c.refused)
    {
      EXPECT_EQ(run.output, "Cannot save the scene \"" + project +
                              "\": the new file cannot be given the permissions of the file it replaces (Operation "
                              "not permitted) and would be readable by more users");
      EXPECT_TRUE(Contents(project) == earlier) << "the project changed";
    }
    else
    {
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(OpensWith(project, noise), "whole");
    }
  }
}

// Where the file system refuses to set modes, a save and an open as the user work with the
// temporary folder on a folder of the user's, whose new folders are the user's alone under
// umask 022 or 077, and leave nothing there; a new project is made as any new file.
TEST_F(SceneIOTest, WhereTheFileSystemRefusesPermissionsProjectsSaveAndOpen)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "playing another user takes the superuser";
  using test::PlainUser;
  ScopedTemporaryFolder temporary(m_Dir / "tmp");
  const fs::path folder = m_Dir / "projects";
  fs::create_directory(folder);
  for (const fs::path& owned : {temporary.path, folder})
    ASSERT_EQ(chown(owned.c_str(), PlainUser::Id, PlainUser::OwnGroup), 0);
  const auto small = NoiseStorage(2);
  const auto* noise = static_cast<const Image*>(small->GetNamedNode("noise")->GetData());
  for (const mode_t each : {0022, 0077})
  {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << each);
    const std::string project = (folder / ("project-" + std::to_string(each) + ".mitk")).string();
    const test::ChildRun run = SaveAsPlainUser(
      small, project, [&] { return RefusingPermissionsUnder(each); }, [&] { return OpensWith(project, noise); });
    EXPECT_EQ(run.ended, "");
    EXPECT_EQ(run.output, "whole");
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{});
    EXPECT_EQ(ModeAndGroupOf(project), ModeAndGroup(0666 & ~each, PlainUser::OwnGroup));
  }
}
