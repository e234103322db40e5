#pragma once

#include <mitkAbstractFileWriter.h>

namespace mitk
{
  class FiberBundleDicomWriter : public AbstractFileWriter
  {
  public:
    // Registers itself as a writer service of the TractIO module.
    FiberBundleDicomWriter();
    ~FiberBundleDicomWriter() override;

    void Write() override;

  protected:
    FiberBundleDicomWriter(const FiberBundleDicomWriter& other);
    FiberBundleDicomWriter* Clone() const override;
  };
}
