#pragma once

#include "mitkBaseDataSerializer.h"

namespace mitk
{
  // Stores an image of a scene as a ".nrrd" file through the framework's generic save.
  class ImageSerializer : public BaseDataSerializer
  {
  public:
    mitkClassMacro(ImageSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);
    std::string Serialize() override;

  protected:
    ImageSerializer() = default;
    ~ImageSerializer() override = default;
  };
}
