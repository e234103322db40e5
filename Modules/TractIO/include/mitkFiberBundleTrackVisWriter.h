#pragma once

#include <mitkAbstractFileWriter.h>

namespace mitk
{
  class FiberBundleTrackVisWriter : public AbstractFileWriter
  {
  public:
    // Registers itself as a writer service of the TractIO module.
    FiberBundleTrackVisWriter();
    ~FiberBundleTrackVisWriter() override;

    void Write() override;

  protected:
    FiberBundleTrackVisWriter(const FiberBundleTrackVisWriter& other);
    FiberBundleTrackVisWriter* Clone() const override;
  };
}
