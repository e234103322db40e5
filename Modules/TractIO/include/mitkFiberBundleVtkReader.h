#pragma once

#include <mitkAbstractFileReader.h>

namespace mitk
{
  class FiberBundleVtkReader : public AbstractFileReader
  {
  public:
    // Registers itself as a reader service of the TractIO module.
    FiberBundleVtkReader();
    ~FiberBundleVtkReader() override;

    using AbstractFileReader::Read;

  protected:
    // An unregistered copy.
    FiberBundleVtkReader(const FiberBundleVtkReader& other);
    std::vector<itk::SmartPointer<BaseData>> DoRead() override;
    FiberBundleVtkReader* Clone() const override;
  };
}
