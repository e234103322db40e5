#pragma once

#include <mitkBaseDataSerializer.h>

namespace mitk
{
  // Stores a selection object of a scene as a ".bdo" file through the framework's generic
  // save. Offered to the scene writer as "CuboidSerializer", "EllipsoidSerializer",
  // "ConeSerializer" and "CylinderSerializer".
  class BoundingObjectSerializer : public BaseDataSerializer
  {
  public:
    mitkClassMacro(BoundingObjectSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);
    std::string Serialize() override;

  protected:
    BoundingObjectSerializer() = default;
    ~BoundingObjectSerializer() override = default;
  };
}
