#pragma once

#include <mitkAbstractFileWriter.h>

namespace mitk
{
  class FiberBundleTckWriter : public AbstractFileWriter
  {
  public:
    // Registers itself as a writer service of the TractIO module.
    FiberBundleTckWriter();
    ~FiberBundleTckWriter() override;

    void Write() override;

  protected:
    FiberBundleTckWriter(const FiberBundleTckWriter& other);
    FiberBundleTckWriter* Clone() const override;
  };
}
