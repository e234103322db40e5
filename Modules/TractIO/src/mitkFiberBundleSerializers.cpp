#include "mitkFiberBundleSerializer.h"
#include "mitkFilteredFiberBundleSerializer.h"

#include <mitkFilteredFiberBundle.h>
#include <mitkIOUtil.h>
#include <mitkLog.h>

#include <itksys/SystemTools.hxx>

#include <cctype>

namespace mitk
{
  namespace
  {
    // The hint with every character outside [A-Za-z0-9_] replaced by '_', so that it can
    // neither leave the working directory nor break the file name.
    std::string SafeHint(const std::string& hint)
    {
      std::string safe = hint;
      for (char& c : safe)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
          c = '_';
      return safe;
    }

    template <class Serializer>
    std::string SaveFiberFile(Serializer& serializer, const BaseData* data, const std::string& filename)
    {
      const std::string fullname =
        serializer.GetWorkingDirectory() + "/" + itksys::SystemTools::ConvertToOutputPath(filename);
      try
      {
        IOUtil::Save(data, fullname, false);
      }
      catch (const std::exception& e)
      {
        MITK_ERROR << " Error serializing object at " << static_cast<const void*>(data) << " to " << fullname
                   << ": " << e.what();
        return std::string();
      }
      return filename;
    }
  }

  std::string FiberBundleSerializer::Serialize()
  {
    const auto* bundle = dynamic_cast<const FiberBundle*>(GetData());
    if (!bundle)
    {
      MITK_ERROR << " Object at " << static_cast<const void*>(GetData())
                 << " is not an mitk::FiberBundle. Cannot serialize as FiberBundle.";
      return std::string();
    }
    return SaveFiberFile(*this, bundle,
                         GetUniqueFilenameInWorkingDirectory() + "_" + SafeHint(GetFilenameHint()) + ".fib");
  }

  std::string FilteredFiberBundleSerializer::Serialize()
  {
    const auto* bundle = dynamic_cast<const FilteredFiberBundle*>(GetData());
    if (!bundle)
    {
      MITK_ERROR << " Object at " << static_cast<const void*>(GetData())
                 << " is not an mitk::FilteredFiberBundle. Cannot serialize as FilteredFiberBundle.";
      return std::string();
    }
    return SaveFiberFile(*this, bundle,
                         GetUniqueFilenameInWorkingDirectory() + "_" + SafeHint(GetFilenameHint()) + ".trk");
  }
}
