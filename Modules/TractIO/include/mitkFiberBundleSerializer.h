#pragma once

#include <mitkBaseDataSerializer.h>

namespace mitk
{
  // Stores a fiber bundle of a scene as a VTK fiber file (".fib").
  class FiberBundleSerializer : public BaseDataSerializer
  {
  public:
    mitkClassMacro(FiberBundleSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);
    std::string Serialize() override;

  protected:
    FiberBundleSerializer() = default;
    ~FiberBundleSerializer() override = default;
  };
}
