#pragma once

#include <mitkAbstractFileReader.h>

namespace mitk
{
  class FiberBundleDicomReader : public AbstractFileReader
  {
  public:
    // Registers itself as a reader service of the TractIO module.
    FiberBundleDicomReader();
    ~FiberBundleDicomReader() override;

    using AbstractFileReader::Read;

  protected:
    // An unregistered copy.
    FiberBundleDicomReader(const FiberBundleDicomReader& other);
    std::vector<itk::SmartPointer<BaseData>> DoRead() override;
    FiberBundleDicomReader* Clone() const override;
  };
}
