#include "DataNodeGroup/OrvekDataNodeGroupWriter.h"

#include "OrvekIOMimeTypes.h"

#include <mitkException.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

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
      target->imbue(previous);
      MITK_INFO << "Node group written to " << GetOutputLocation();
    }
  }
}
