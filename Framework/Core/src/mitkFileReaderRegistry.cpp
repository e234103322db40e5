/*
 * Finds the registered mime types that match a path or its extension, and the readers registered
 * for a mime type. It hands out readers through FileRegistryUtil::GetClone with m_Clones, the same
 * store UngetReader erases from. GetReadersForFile chains these steps: the mime types for the
 * path, then the readers of each type, each given the path and asked for its confidence. Readers
 * that report Unsupported are handed back at once, and the rest are returned in order of
 * preference. Callers pass the readers they receive to UngetReader or UngetReaders when done.
 */
#include "mitkFileReaderRegistry.h"

#include "mitkAbstractFileReader.h"
#include "mitkFileRegistryUtil.h"

#include <algorithm>

namespace mitk
{
  using FileRegistryUtil::ConfidenceOf;
  using FileRegistryUtil::ContextOr;
  using FileRegistryUtil::ServiceStringProperty;

  namespace
  {
    // The registered mime types that match, one per name (the best ranked), best first.
    template <class TMatches>
    std::vector<MimeType> MimeTypesWhere(us::ModuleContext* context, TMatches matches)
    {
      context = ContextOr(context);
      std::vector<MimeType> result;
      // References come best first, so the first of each name is the one to keep.
      for (const auto& reference : context->GetServiceReferences<CustomMimeType>())
      {
        const CustomMimeType* type = context->GetService(reference);
        // Null services and types the predicate rejects are skipped before the name check.
        if (!type || !matches(*type))
          continue;
        const std::string name = type->GetName();
        if (std::any_of(result.begin(), result.end(), [&](const MimeType& m) { return m.GetName() == name; }))
          continue;
        // The ranking and service id of the reference travel with the MimeType, so
        // GetReadersForFile can use the ranking to break ties.
        result.emplace_back(*type, reference.GetRanking(), reference.GetServiceId());
      }
      return result;
    }
  }

  FileReaderRegistry::FileReaderRegistry() = default;
  FileReaderRegistry::~FileReaderRegistry() = default;

  std::vector<MimeType> FileReaderRegistry::GetMimeTypes(const std::string& path, us::ModuleContext* context)
  {
    return MimeTypesWhere(context, [&](const CustomMimeType& type) { return type.AppliesTo(path); });
  }

  std::vector<MimeType> FileReaderRegistry::GetMimeTypesForExtension(const std::string& path,
                                                                     us::ModuleContext* context)
  {
    return MimeTypesWhere(context, [&](const CustomMimeType& type) { return !type.GetExtension(path).empty(); });
  }

  MimeType FileReaderRegistry::GetMimeTypeForFile(const std::string& path, us::ModuleContext* context)
  {
    const auto types = GetMimeTypes(path, context);
    // When nothing matches, this returns a default MimeType, for which GetReferences returns no
    // readers because it checks IsValid first.
    return types.empty() ? MimeType() : types.front();
  }

  MimeType FileReaderRegistry::GetMimeTypeForName(const std::string& name, us::ModuleContext* context)
  {
    context = ContextOr(context);
    // Returns the first reference whose name matches, without gathering every match as
    // MimeTypesWhere does.
    for (const auto& reference : context->GetServiceReferences<CustomMimeType>())
      if (const CustomMimeType* type = context->GetService(reference))
        if (type->GetName() == name)
          return MimeType(*type, reference.GetRanking(), reference.GetServiceId());
    return MimeType();
  }

  std::vector<us::ServiceReference<IFileReader>> FileReaderRegistry::GetReferences(const MimeType& mimeType,
                                                                                   us::ModuleContext* context)
  {
    context = ContextOr(context);
    std::vector<us::ServiceReference<IFileReader>> result;
    if (!mimeType.IsValid())
      return result;
    for (const auto& reference : context->GetServiceReferences<IFileReader>())
      if (ServiceStringProperty(reference, IFileIO::PROP_MIMETYPE()) == mimeType.GetName())
        result.push_back(reference);
    return result;
  }

  IFileReader* FileReaderRegistry::GetReader(const us::ServiceReference<IFileReader>& reference,
                                             us::ModuleContext* context)
  {
    // Clone is open to the registry only.
    const auto cloneOf = [](const AbstractFileReader& prototype) { return prototype.Clone(); };
    return FileRegistryUtil::GetClone<AbstractFileReader>(reference, context, m_Clones, cloneOf);
  }

  std::vector<IFileReader*> FileReaderRegistry::GetReaders(const MimeType& mimeType, us::ModuleContext* context)
  {
    std::vector<IFileReader*> result;
    for (const auto& reference : GetReferences(mimeType, context))
      if (IFileReader* reader = GetReader(reference, context))
        result.push_back(reader);
    return result;
  }

  std::vector<IFileReader*> FileReaderRegistry::GetReadersForFile(const std::string& path, us::ModuleContext* context)
  {
    struct Candidate
    {
      IFileReader* reader;
      IFileIO::ConfidenceLevel confidence;
      int readerRanking;
      int mimeTypeRanking;
    };
    std::vector<Candidate> candidates;
    for (const MimeType& mimeType : GetMimeTypes(path, context))
      for (const auto& reference : GetReferences(mimeType, context))
      {
        IFileReader* reader = GetReader(reference, context);
        if (!reader)
          continue;
        // The input must be set before ConfidenceOf, because the reader judges its confidence
        // against this path.
        reader->SetInput(path);
        const IFileIO::ConfidenceLevel confidence = ConfidenceOf(reader);
        if (confidence == IFileIO::Unsupported)
        {
          // Rejected readers are handed back at once so that only the returned readers remain in
          // m_Clones.
          UngetReader(reader);
          continue;
        }
        candidates.push_back({reader, confidence, reference.GetRanking(), mimeType.GetRanking()});
      }
    // Higher confidence wins, then the higher reader ranking, then the higher mime type ranking.
    // For example, with equal confidence, a reader ranked 10 comes before one ranked 5 whatever
    // their mime types. The stable sort keeps full ties in mime type order and then reference
    // order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.confidence != b.confidence)
        return a.confidence > b.confidence;
      if (a.readerRanking != b.readerRanking)
        return a.readerRanking > b.readerRanking;
      return a.mimeTypeRanking > b.mimeTypeRanking;
    });
    std::vector<IFileReader*> result;
    for (const auto& candidate : candidates)
      result.push_back(candidate.reader);
    return result;
  }

  // Drops the reader's entry from m_Clones, keyed by the same pointer that GetReader returned.
  void FileReaderRegistry::UngetReader(IFileReader* reader) { m_Clones.erase(reader); }

  void FileReaderRegistry::UngetReaders(const std::vector<IFileReader*>& readers)
  {
    for (IFileReader* reader : readers)
      UngetReader(reader);
  }
}
