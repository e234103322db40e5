#pragma once

#include <mitkBaseDataSerializer.h>

namespace mitk
{
  // Stores the data of a grouping node of a scene as a ".dng" placeholder file; the node's
  // properties travel in the scene file itself.
  class DataNodeGroupSerializer : public BaseDataSerializer
  {
  public:
    mitkClassMacro(DataNodeGroupSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);
    std::string Serialize() override;

  protected:
    DataNodeGroupSerializer() = default;
    ~DataNodeGroupSerializer() override = default;
  };
}
