#include "mitkIOUtil.h"

#include "mitkCoreObjectFactory.h"
#include "mitkFileReaderRegistry.h"
#include "mitkFileReplacement.h"
#include "mitkFileWriterRegistry.h"
#include "mitkLog.h"
#include "mitkPropertyKeys.h"
#include "mitkRuntimeModuleLoader.h"
#include "mitkStringProperty.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <sstream>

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

    // A new, empty folder beside the target (same file system, so the results can be renamed
    // into place), the user's alone, so that no one else reads what the writer writes into it
    // whatever modes its files get; empty path when none can be made.
    fs::path MakeStagingFolder(const fs::path& target)
    {
      fs::path folder = target.parent_path();
      if (folder.empty())
        folder = ".";
      std::error_code error;
      if (!fs::is_directory(folder, error))
        return fs::path();
      std::random_device device;
      for (int attempt = 0; attempt < 20; ++attempt)
      {
        std::ostringstream name;
        name << ".save-" << std::hex << device() << device();
        fs::path candidate = folder / name.str();
        if (::mkdir(candidate.c_str(), 0700) == 0)
          return candidate;
        if (errno != EEXIST)
          return fs::path();
      }
      return fs::path();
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

    // Runs the writer on the staged file; its errors name the user's target instead of the
    // hidden staging folder.
    void WriteStaged(IFileWriter& writer, const fs::path& staged, const fs::path& target)
    {
      const auto toTarget = [&](const std::string& message) {
        return ReplaceAll(ReplaceAll(message, staged.string(), target.string()), staged.parent_path().string(),
                          target.parent_path().string());
      };
      writer.SetOutputLocation(staged.string());
      try
      {
        writer.Write();
      }
      catch (Exception& e)
      {
        e.SetDescription(toTarget(e.GetDescription()));
        throw;
      }
      catch (const std::exception& e)
      {
        Fail(toTarget(e.what()));
      }
      catch (...)
      {
        Fail("Unknown error while writing \"" + target.string() + "\"");
      }
    }

    struct StagingFolder
    {
      fs::path path;
      ~StagingFolder()
      {
        if (!path.empty())
        {
          std::error_code error;
          fs::remove_all(path, error);
        }
      }
    };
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

    const fs::path target(path);
    StagingFolder staging{MakeStagingFolder(target)};
    if (staging.path.empty())
    {
      // No folder to stage in (for instance the target folder does not exist): the writer
      // reports the problem itself.
      writer->SetOutputLocation(path);
      writer->Write();
    }
    else
    {
      WriteStaged(*writer, staging.path / target.filename(), target);
      const fs::path folder = staging.path.parent_path();
      for (const auto& entry : fs::directory_iterator(staging.path))
      {
        const std::error_code error =
          FileReplacement::Replace(entry.path().string(), (folder / entry.path().filename()).string());
        if (error)
          Fail("Could not move the written file to \"" + (folder / entry.path().filename()).string() +
               "\": " + error.message());
      }
    }

    if (setPathProperty)
      const_cast<BaseData*>(data)->SetProperty(PropertyKeys::Path, StringProperty::New(path));
  }
}
