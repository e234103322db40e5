#include "mitkFiberBundleSerializer.h"
#include "mitkFilteredFiberBundleSerializer.h"

#include <mitkFilteredFiberBundle.h>

namespace mitk
{
  std::string FiberBundleSerializer::Serialize()
  {
    return SaveInWorkingDirectory(dynamic_cast<const FiberBundle*>(GetData()), "FiberBundle", ".fib");
  }

  std::string FilteredFiberBundleSerializer::Serialize()
  {
    return SaveInWorkingDirectory(dynamic_cast<const FilteredFiberBundle*>(GetData()), "FilteredFiberBundle",
                                  ".trk");
  }
}
