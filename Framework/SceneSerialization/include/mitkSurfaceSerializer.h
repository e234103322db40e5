#pragma once

#include "mitkBaseDataSerializer.h"

namespace mitk
{
  // Stores a surface of a scene as a ".vtp" file through the framework's generic save.
  class SurfaceSerializer : public BaseDataSerializer
  {
  public:
    mitkClassMacro(SurfaceSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);
    std::string Serialize() override;

  protected:
    SurfaceSerializer() = default;
    ~SurfaceSerializer() override = default;
  };
}
