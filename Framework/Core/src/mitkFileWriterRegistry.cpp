/*
 * Finds the writers for a piece of data and hands them out. GetReferences keeps the writer
 * services whose base data type is a class in the data's hierarchy, nearest class first.
 * GetWritersForFile narrows these to the mime types of the path's extension, gives each writer the
 * data, drops those that cannot write it and sorts the rest. A writer service that is an
 * AbstractFileWriter is handed out as a clone owned by m_Clones, which lasts until UngetWriter or
 * the registry's end; other services are handed out as they are.
 */
#include "mitkFileWriterRegistry.h"

#include "mitkAbstractFileWriter.h"
#include "mitkFileReaderRegistry.h"
#include "mitkFileRegistryUtil.h"

#include <algorithm>
#include <filesystem>

namespace mitk
{
  using FileRegistryUtil::ConfidenceOf;
  using FileRegistryUtil::ContextOr;
  using FileRegistryUtil::ServiceStringProperty;

  namespace
  {
    // Position of the class in the hierarchy (0 = the data's own class), or -1.
    int Distance(const std::vector<std::string>& hierarchy, const std::string& className)
    {
      // For a hierarchy {"A", "B", "C"}, "B" gives 1 and "D" gives -1.
      const auto it = std::find(hierarchy.begin(), hierarchy.end(), className);
      return it == hierarchy.end() ? -1 : static_cast<int>(it - hierarchy.begin());
    }
  }

  FileWriterRegistry::FileWriterRegistry() = default;
  FileWriterRegistry::~FileWriterRegistry() = default;

  std::vector<us::ServiceReference<IFileWriter>> FileWriterRegistry::GetReferences(const BaseData* data,
                                                                                   const std::string& mimeType,
                                                                                   us::ModuleContext* context)
  {
    // The file-service modules are loaded even when data is null and the result is empty.
    context = ContextOr(context);
    std::vector<us::ServiceReference<IFileWriter>> result;
    if (!data)
      return result;
    const auto hierarchy = data->GetClassHierarchy();
    std::vector<std::pair<int, us::ServiceReference<IFileWriter>>> found;
    for (const auto& reference : context->GetServiceReferences<IFileWriter>())
    {
      const int distance = Distance(hierarchy, ServiceStringProperty(reference, IFileWriter::PROP_BASEDATA_TYPE()));
      if (distance < 0)
        continue;
      // An empty mimeType lets writers of every mime type through.
      if (!mimeType.empty() && ServiceStringProperty(reference, IFileIO::PROP_MIMETYPE()) != mimeType)
        continue;
      found.emplace_back(distance, reference);
    }
    // Stable, so writers for the same class keep the order the context gave them.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : found)
      result.push_back(entry.second);
    return result;
  }

  IFileWriter* FileWriterRegistry::GetWriter(const us::ServiceReference<IFileWriter>& reference,
                                             us::ModuleContext* context)
  {
    // Clone is open to the registry only.
    const auto cloneOf = [](const AbstractFileWriter& prototype) { return prototype.Clone(); };
    // Each call on a prototype makes a new clone, so asking twice for one reference gives two
    // writers, each to be ungotten.
    return FileRegistryUtil::GetClone<AbstractFileWriter>(reference, context, m_Clones, cloneOf);
  }

  std::vector<IFileWriter*> FileWriterRegistry::GetWriters(const BaseData* data, const std::string& mimeType,
                                                           us::ModuleContext* context)
  {
    std::vector<IFileWriter*> result;
    for (const auto& reference : GetReferences(data, mimeType, context))
      if (IFileWriter* writer = GetWriter(reference, context))
        result.push_back(writer);
    return result;
  }

  std::vector<IFileWriter*> FileWriterRegistry::GetWritersForFile(const BaseData* data, const std::string& path,
                                                                  us::ModuleContext* context)
  {
    std::vector<IFileWriter*> result;
    if (!data)
      return result;
    // By extension only: a type recognised by its content never applies to a new file.
    const auto mimeTypes = FileReaderRegistry::GetMimeTypesForExtension(path, context);
    // A path with no extension, such as "scan", lets every writer in, each ranked by its own mime
    // type; one with an extension no mime type claims, such as "scan.xyz", lets none in.
    const bool anyType = mimeTypes.empty() && !std::filesystem::path(path).has_extension();
    const auto hierarchy = data->GetClassHierarchy();

    struct Candidate
    {
      IFileWriter* writer;
      IFileIO::ConfidenceLevel confidence;
      int distance;
      int writerRanking;
      int mimeTypeRanking;
    };
    std::vector<Candidate> candidates;
    for (const auto& reference : GetReferences(data, std::string(), context))
    {
      const std::string typeName = ServiceStringProperty(reference, IFileIO::PROP_MIMETYPE());
      int mimeTypeRanking = 0;
      if (!anyType)
      {
        const auto it = std::find_if(mimeTypes.begin(), mimeTypes.end(),
                                     [&](const MimeType& m) { return m.GetName() == typeName; });
        if (it == mimeTypes.end())
          continue;
        mimeTypeRanking = it->GetRanking();
      }
      else
        mimeTypeRanking = FileReaderRegistry::GetMimeTypeForName(typeName, context).GetRanking();
      IFileWriter* writer = GetWriter(reference, context);
      if (!writer)
        continue;
      // The input goes in first, as the confidence is asked for this data.
      writer->SetInput(data);
      const IFileIO::ConfidenceLevel confidence = ConfidenceOf(writer);
      if (confidence == IFileIO::Unsupported)
      {
        // Frees the clone of a writer that cannot write the data.
        UngetWriter(writer);
        continue;
      }
      candidates.push_back({writer, confidence,
                            Distance(hierarchy, ServiceStringProperty(reference, IFileWriter::PROP_BASEDATA_TYPE())),
                            reference.GetRanking(), mimeTypeRanking});
    }
    // Highest confidence first, then the nearest class, then the writer's service ranking, then
    // its mime type's; e.g. of two equally confident writers, one for the data's own class
    // (distance 0) wins over one for a base class (distance 2) whatever their rankings.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.confidence != b.confidence)
        return a.confidence > b.confidence;
      if (a.distance != b.distance)
        return a.distance < b.distance;
      if (a.writerRanking != b.writerRanking)
        return a.writerRanking > b.writerRanking;
      return a.mimeTypeRanking > b.mimeTypeRanking;
    });
    for (const auto& candidate : candidates)
      result.push_back(candidate.writer);
    return result;
  }

  // A writer that is a service, not a clone, is not in the map, and nothing happens.
  void FileWriterRegistry::UngetWriter(IFileWriter* writer) { m_Clones.erase(writer); }

  void FileWriterRegistry::UngetWriters(const std::vector<IFileWriter*>& writers)
  {
    for (IFileWriter* writer : writers)
      UngetWriter(writer);
  }
}
