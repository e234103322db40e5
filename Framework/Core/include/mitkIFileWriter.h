#pragma once

#include "mitkBaseData.h"
#include "mitkIFileIO.h"

#include <iosfwd>
#include <string>

namespace mitk
{
  // A writer service: writes one data object to a file (or stream).
  class IFileWriter : public IFileIO
  {
  public:
    ~IFileWriter() override;

    virtual void SetInput(const BaseData* data) = 0;
    virtual const BaseData* GetInput() const = 0;
    virtual void SetOutputLocation(const std::string& location) = 0;
    virtual std::string GetOutputLocation() const = 0;
    // The stream is written instead of the file; the location names it.
    virtual void SetOutputStream(const std::string& location, std::ostream* os) = 0;
    // Null when writing to the output location.
    virtual std::ostream* GetOutputStream() const = 0;

    // Failures throw.
    virtual void Write() = 0;

    // Service property key: the class name of the data the writer handles (it is offered for
    // every data object whose class hierarchy contains that name).
    static std::string PROP_BASEDATA_TYPE();
  };
}
