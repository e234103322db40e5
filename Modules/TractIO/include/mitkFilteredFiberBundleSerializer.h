#pragma once

#include <mitkBaseDataSerializer.h>

namespace mitk
{
  // Stores a filtered fiber bundle of a scene as a TrackVis file (".trk"), or, when the TrackVis
  // writer refuses it (no header geometry), as an MRtrix file (".tck") when that holds the whole
  // bundle, else as a VTK fiber file (".fib"). A failure's reason names both refusals.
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
