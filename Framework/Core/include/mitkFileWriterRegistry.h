#pragma once

#include "mitkBaseData.h"
#include "mitkIFileWriter.h"

#include <usModuleContext.h>
#include <usServiceReference.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mitk
{
  // Finds writer services. Writers are handed out as clones that the registry owns until
  // UngetWriter or its own destruction. A null context means the framework's.
  class FileWriterRegistry
  {
  public:
    FileWriterRegistry();
    ~FileWriterRegistry();
    FileWriterRegistry(const FileWriterRegistry&) = delete;
    FileWriterRegistry& operator=(const FileWriterRegistry&) = delete;

    // The writer services whose base data type is in the data's class hierarchy (and, when
    // given, whose mime type has that name): the closest class first, then best ranked.
    static std::vector<us::ServiceReference<IFileWriter>> GetReferences(const BaseData* data,
                                                                        const std::string& mimeType = std::string(),
                                                                        us::ModuleContext* context = nullptr);

    IFileWriter* GetWriter(const us::ServiceReference<IFileWriter>& reference, us::ModuleContext* context = nullptr);
    std::vector<IFileWriter*> GetWriters(const BaseData* data, const std::string& mimeType = std::string(),
                                         us::ModuleContext* context = nullptr);
    // The writers for saving the data at the path, input set, best first: writers of the mime
    // types whose extensions the path ends with, whatever the types' content checks say (of
    // every mime type when the file name has no extension),
    // highest confidence first, then the closest base data type, then highest writer ranking,
    // then highest mime-type ranking. Unsupported writers are left out.
    std::vector<IFileWriter*> GetWritersForFile(const BaseData* data, const std::string& path,
                                                us::ModuleContext* context = nullptr);

    void UngetWriter(IFileWriter* writer);
    void UngetWriters(const std::vector<IFileWriter*>& writers);

  private:
    std::map<IFileWriter*, std::unique_ptr<IFileWriter>> m_Clones;
  };
}
