#pragma once

#include "mitkIFileReader.h"
#include "mitkMimeType.h"

#include <usModuleContext.h>
#include <usServiceReference.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mitk
{
  // Finds mime types and reader services. Readers are handed out as clones that the registry
  // owns until UngetReader or its own destruction. A null context means the framework's.
  class FileReaderRegistry
  {
  public:
    FileReaderRegistry();
    ~FileReaderRegistry();
    FileReaderRegistry(const FileReaderRegistry&) = delete;
    FileReaderRegistry& operator=(const FileReaderRegistry&) = delete;

    // Every registered mime type that applies to the path (one per name, the best ranked),
    // best first.
    static std::vector<MimeType> GetMimeTypes(const std::string& path, us::ModuleContext* context = nullptr);
    // Every registered mime type one of whose extensions the path ends with, content not
    // looked at (for saving: the file need not exist), best first.
    static std::vector<MimeType> GetMimeTypesForExtension(const std::string& path,
                                                          us::ModuleContext* context = nullptr);
    // The best of them, or an invalid mime type.
    static MimeType GetMimeTypeForFile(const std::string& path, us::ModuleContext* context = nullptr);
    // The registered mime type of that name, or an invalid one.
    static MimeType GetMimeTypeForName(const std::string& name, us::ModuleContext* context = nullptr);
    // The reader services of the mime type, best ranked first.
    static std::vector<us::ServiceReference<IFileReader>> GetReferences(const MimeType& mimeType,
                                                                        us::ModuleContext* context = nullptr);

    // A clone of the referenced reader (null for an empty or withdrawn reference).
    IFileReader* GetReader(const us::ServiceReference<IFileReader>& reference, us::ModuleContext* context = nullptr);
    std::vector<IFileReader*> GetReaders(const MimeType& mimeType, us::ModuleContext* context = nullptr);
    // The readers for the file, input set, in the order to use them: every reader of every
    // mime type that applies to the path, highest confidence first, then highest reader
    // ranking, then highest mime-type ranking. Readers that do not support the file are
    // left out.
    std::vector<IFileReader*> GetReadersForFile(const std::string& path, us::ModuleContext* context = nullptr);

    void UngetReader(IFileReader* reader);
    void UngetReaders(const std::vector<IFileReader*>& readers);

  private:
    std::map<IFileReader*, std::unique_ptr<IFileReader>> m_Clones;
  };
}
