#pragma once

#include <mitkAbstractFileReader.h>

namespace mitk
{
  class FiberBundleTrackVisReader : public AbstractFileReader
  {
  public:
    // Registers itself as a reader service of the TractIO module.
    FiberBundleTrackVisReader();
    ~FiberBundleTrackVisReader() override;

    using AbstractFileReader::Read;

  protected:
    // An unregistered copy.
    FiberBundleTrackVisReader(const FiberBundleTrackVisReader& other);
    std::vector<itk::SmartPointer<BaseData>> DoRead() override;
    FiberBundleTrackVisReader* Clone() const override;
  };
}
