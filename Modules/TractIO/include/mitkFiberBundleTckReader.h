#pragma once

#include <mitkAbstractFileReader.h>

namespace mitk
{
  class FiberBundleTckReader : public AbstractFileReader
  {
  public:
    // Registers itself as a reader service of the TractIO module.
    FiberBundleTckReader();
    ~FiberBundleTckReader() override;

    using AbstractFileReader::Read;

  protected:
    // An unregistered copy.
    FiberBundleTckReader(const FiberBundleTckReader& other);
    std::vector<itk::SmartPointer<BaseData>> DoRead() override;
    FiberBundleTckReader* Clone() const override;
  };
}
