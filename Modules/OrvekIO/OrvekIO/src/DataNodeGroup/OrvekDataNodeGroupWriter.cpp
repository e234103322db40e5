#include "DataNodeGroup/OrvekDataNodeGroupWriter.h"

#include "OrvekIOMimeTypes.h"

#include <mitkException.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <locale>

namespace Orvek
{
  namespace IO
  {
    const char* const DataNodeGroupWriter::PlaceholderText =
      "At least some character because some reader will fail otherwise";

    DataNodeGroupWriter::DataNodeGroupWriter()
      : mitk::AbstractFileWriter("DataNodeGroup", GetDataNodeGroupMimeType(), GetDataNodeGroupDescription())
    {
      RegisterService();
    }

    DataNodeGroupWriter::DataNodeGroupWriter(const DataNodeGroupWriter& other) : mitk::AbstractFileWriter(other) {}
    DataNodeGroupWriter::~DataNodeGroupWriter() = default;
    DataNodeGroupWriter* DataNodeGroupWriter::Clone() const { return new DataNodeGroupWriter(*this); }

    void DataNodeGroupWriter::Write()
    {
      std::ofstream file;
      std::ostream* target = GetOutputStream();
      if (!target)
      {
        file.open(GetOutputLocation(), std::ios::out | std::ios::trunc);
        target = &file;
      }
      if (!target->good())
        mitkThrow() << "Stream not good.";

      mitk::LocaleSwitch localeSwitch("C");
      const std::locale previous = target->imbue(std::locale::classic());
      *target << PlaceholderText;
      // The stream holds the text until it is flushed or closed, where a full disk shows. A
      // file stream that could not write loses its conversion facet when it is given another
      // locale, so the own file is closed as it is.
      if (target == &file)
      {
        errno = 0;
        file.close();
        if (!file)
          mitkThrow() << "Could not write \"" << GetOutputLocation() << "\": "
                      << (errno ? std::strerror(errno) : "the file could not be completed");
      }
      else
      {
        const bool written = static_cast<bool>(target->flush());
        target->imbue(previous);
        if (!written)
          mitkThrow() << "Stream not good.";
      }
      MITK_INFO << "Node group written to " << GetOutputLocation();
    }
  }
}
