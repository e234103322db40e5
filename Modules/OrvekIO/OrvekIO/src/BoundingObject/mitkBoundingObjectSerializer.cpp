/*
 * Saves the node's bounding object into the working directory as a ".bdo" file, returning
 * SaveInWorkingDirectory's result.
 */
#include "BoundingObject/mitkBoundingObjectSerializer.h"

#include <mitkBoundingObject.h>

namespace mitk
{
  std::string BoundingObjectSerializer::Serialize()
  {
    return SaveInWorkingDirectory(dynamic_cast<const BoundingObject*>(GetData()), "BoundingObject", ".bdo");
  }
}
