/*
 * Saves the node's data into the working directory as a ".dng" file when it is a DataNodeGroup;
 * any other data is logged and gives an empty string.
 */
#include "DataNodeGroup/mitkDataNodeGroupSerializer.h"

#include <OrvekDataNodeGroup.h>

#include <mitkLog.h>

namespace mitk
{
  std::string DataNodeGroupSerializer::Serialize()
  {
    const auto* group = dynamic_cast<const Orvek::Common::DataNodeGroup*>(GetData());
    if (!group)
    {
      MITK_ERROR << " Object at " << static_cast<const void*>(GetData())
                 << " is not an DataNodeGroup. Cannot serialize as DataNodeGroup.";
      return std::string();
    }
    return SaveInWorkingDirectory(group, "DataNodeGroup", ".dng");
  }
}
