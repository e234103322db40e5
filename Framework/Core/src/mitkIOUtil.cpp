#include "mitkIOUtil.h"

#include "mitkCoreObjectFactory.h"
#include "mitkFileReaderRegistry.h"
#include "mitkFileReplacement.h"
#include "mitkFileWriterRegistry.h"
#include "mitkFullDisk.h"
#include "mitkLockedFolder.h"
#include "mitkLog.h"
#include "mitkPropertyKeys.h"
#include "mitkRuntimeModuleLoader.h"
#include "mitkStringProperty.h"

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace mitk
{
  namespace
  {
    [[noreturn]] void Fail(const std::string& message) { throw Exception(__FILE__, __LINE__, message); }

    // The file name without the extension of the best mime type that names one, else without
    // its last extension.
    std::string NodeNameFor(const std::string& path)
    {
      std::string best;
      for (const MimeType& type : FileReaderRegistry::GetMimeTypes(path))
      {
        const std::string name = type.GetFilenameWithoutExtension(path);
        if (best.empty() || name.size() < best.size())
          best = name;
      }
      if (!best.empty())
        return best;
      return fs::path(path).stem().string();
    }

    // A save's staging folder beside its target, ".save-<token>" under its marked lock (a
    // LockedFolder), on the target's file system so that its files can be renamed into place.
    const std::string StagingPrefix = ".save-";
    const std::string StagingMark = "mitk save folder";

    // Makes the staging folder in the target's folder, after removing those killed saves
    // left there; refuses a folder that is not there or where the user may make no file.
    // The user's alone, so that no one else reads what the writer writes into it whatever
    // modes its files get, unless the file system makes its folders wider and refuses to
    // narrow them: it then gives its files its own modes too, and the replacement refuses a
    // file wider than the one it replaces.
    void MakeStagingFolder(LockedFolder& staging, const fs::path& target, const std::string& path)
    {
      const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
      std::error_code error;
      const fs::file_status status = fs::status(folder, error);
      if (!fs::exists(status))
        Fail("Could not save \"" + path + "\": the folder \"" + folder.string() + "\" does not exist");
      if (!fs::is_directory(status))
        Fail("Could not save \"" + path + "\": \"" + folder.string() + "\" is not a folder");
      LockedFolder::RemoveAbandoned(folder, StagingPrefix, StagingMark);
      error = staging.Create(folder, StagingPrefix, StagingMark, LockedFolder::Privacy::AsTheFileSystemAllows);
      if (error && error.category() == std::generic_category() && FullDisk::Is(error.value()))
        Fail("Could not save \"" + path + "\": " + FullDisk::Reason(error.value()));
      if (error)
        Fail("Could not save \"" + path + "\": no file can be made in the folder \"" + folder.string() + "\" (" +
             error.message() + ")");
    }

    // The text with every occurrence of from replaced by to.
    std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
    {
      if (from.empty())
        return text;
      for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
      return text;
    }

    // Runs the writer on the staged file; its errors name the user's path instead of the
    // hidden staging folder. Throws when the writer reported success without writing its file.
    // Where the system said that the disk is full (errno, which the writers leave as their
    // failed write set it), that is the reason given, in place of the writer's words.
    void WriteStaged(IFileWriter& writer, const fs::path& staged, const fs::path& target, const std::string& path)
    {
      const auto toTarget = [&](const std::string& message) {
        return ReplaceAll(ReplaceAll(message, staged.string(), path), staged.parent_path().string(),
                          target.parent_path().string());
      };
      const auto failIfDiskFull = [&](int error) {
        if (FullDisk::Is(error))
          Fail("Could not save \"" + path + "\": " + FullDisk::Reason(error));
      };
      writer.SetOutputLocation(staged.string());
      errno = 0;
      try
      {
        writer.Write();
      }
      catch (Exception& e)
      {
        failIfDiskFull(errno);
        e.SetDescription(toTarget(e.GetDescription()));
        throw;
      }
      catch (const std::exception& e)
      {
        failIfDiskFull(errno);
        Fail(toTarget(e.what()));
      }
      catch (...)
      {
        failIfDiskFull(errno);
        Fail("Unknown error while writing \"" + path + "\"");
      }
      const int error = errno;
      // The writer may have given the name the extension of its format.
      std::error_code missing;
      if (!fs::is_regular_file(writer.GetOutputLocation(), missing))
      {
        failIfDiskFull(error);
        Fail("Could not save \"" + path + "\": the writer wrote no file, and said nothing");
      }
    }
  }

  std::vector<BaseData::Pointer> IOUtil::Load(const std::string& path)
  {
    RuntimeModuleLoader::LoadFileServiceModules();
    std::error_code error;
    if (path.empty())
      Fail("Cannot open a file without a name");
    if (!fs::exists(path, error))
      Fail("File does not exist: \"" + path + "\"");
    if (fs::is_directory(path, error))
      Fail("\"" + path + "\" is a folder, not a file");

    FileReaderRegistry registry;
    const auto readers = registry.GetReadersForFile(path);
    if (readers.empty())
      Fail("No reader available for \"" + path + "\"");
    IFileReader* reader = readers.front();

    std::vector<BaseData::Pointer> result;
    try
    {
      for (const auto& data : reader->Read())
        if (data)
          result.push_back(data);
    }
    catch (const Exception&)
    {
      throw;
    }
    catch (const std::exception& e)
    {
      Fail(e.what());
    }
    catch (const char* message)
    {
      Fail(message ? message : "Unknown error while reading \"" + path + "\"");
    }
    catch (const std::string& message)
    {
      Fail(message);
    }
    catch (...)
    {
      Fail("Unknown error while reading \"" + path + "\"");
    }
    return result;
  }

  DataStorage::SetOfObjects::Pointer IOUtil::Load(const std::string& path, DataStorage& storage)
  {
    return Load(std::vector<std::string>{path}, storage);
  }

  DataStorage::SetOfObjects::Pointer IOUtil::Load(const std::vector<std::string>& paths, DataStorage& storage)
  {
    auto added = DataStorage::SetOfObjects::New();
    std::string failures;
    for (const auto& path : paths)
    {
      std::vector<DataNode::Pointer> nodes;
      try
      {
        const auto data = Load(path);
        const std::string name = data.empty() ? std::string() : NodeNameFor(path);
        for (const auto& object : data)
        {
          auto node = DataNode::New();
          node->SetData(object);
          node->SetName(name);
          node->SetProperty(PropertyKeys::FullPath, StringProperty::New(path));
          CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
          nodes.push_back(node);
        }
      }
      catch (const std::exception& e)
      {
        MITK_ERROR << "Could not open \"" << path << "\": " << e.what();
        if (!failures.empty())
          failures += "\n";
        failures += e.what();
        continue;
      }
      for (const auto& node : nodes)
      {
        storage.Add(node);
        added->push_back(node);
      }
    }
    if (!failures.empty())
      Fail(failures);
    return added;
  }

  void IOUtil::Save(const BaseData* data, const std::string& path, bool setPathProperty)
  {
    RuntimeModuleLoader::LoadFileServiceModules();
    if (!data)
      Fail("Cannot save: there is no data");
    if (path.empty())
      Fail("Cannot save " + std::string(data->GetNameOfClass()) + " data without a file name");

    FileWriterRegistry registry;
    const auto writers = registry.GetWritersForFile(data, path);
    if (writers.empty())
      Fail("No writer available for " + std::string(data->GetNameOfClass()) + " data to \"" + path + "\"");
    IFileWriter* writer = writers.front();
    writer->SetInput(data);

    std::string refusal;
    const fs::path target(FileReplacement::ResolveTarget(path, refusal));
    if (target.empty())
      Fail("Could not save \"" + path + "\": " + refusal);
    LockedFolder staging;
    MakeStagingFolder(staging, target, path);
    WriteStaged(*writer, staging.Path() / target.filename(), target, path);
    const fs::path folder = staging.Path().parent_path();
    for (const auto& entry : fs::directory_iterator(staging.Path()))
    {
      const fs::path placed = folder / entry.path().filename();
      const std::string reason = FileReplacement::Replace(entry.path().string(), placed.string());
      const std::string named = entry.path().filename() == target.filename() ? path : placed.string();
      if (!reason.empty())
        Fail("Could not save \"" + named + "\": " + reason);
    }

    if (setPathProperty)
      const_cast<BaseData*>(data)->SetProperty(PropertyKeys::Path, StringProperty::New(path));
  }
}
