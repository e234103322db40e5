#pragma once

#include <mitkAbstractFileWriter.h>

namespace mitk
{
  class FiberBundleVtkWriter : public AbstractFileWriter
  {
  public:
    // Registers itself as a writer service of the TractIO module.
    FiberBundleVtkWriter();
    ~FiberBundleVtkWriter() override;

    void Write() override;

  protected:
    FiberBundleVtkWriter(const FiberBundleVtkWriter& other);
    FiberBundleVtkWriter* Clone() const override;
  };
}
