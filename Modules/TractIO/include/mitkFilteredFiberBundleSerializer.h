#pragma once

#include <mitkBaseDataSerializer.h>

namespace mitk
{
  // Stores a filtered fiber bundle of a scene as a TrackVis file (".trk").
  class FilteredFiberBundleSerializer : public BaseDataSerializer
  {
  public:
    mitkClassMacro(FilteredFiberBundleSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);
    std::string Serialize() override;

  protected:
    FilteredFiberBundleSerializer() = default;
    ~FilteredFiberBundleSerializer() override = default;
  };
}
