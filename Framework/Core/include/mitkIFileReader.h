#pragma once

#include "mitkBaseData.h"
#include "mitkIFileIO.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace mitk
{
  // A reader service: reads one file (or stream) into data objects.
  class IFileReader : public IFileIO
  {
  public:
    ~IFileReader() override;

    virtual void SetInput(const std::string& location) = 0;
    // The stream is read instead of the file; the location names it.
    virtual void SetInput(const std::string& location, std::istream* is) = 0;
    virtual std::string GetInputLocation() const = 0;
    virtual std::istream* GetInputStream() const = 0;

    // The data read; an empty list when the input holds nothing to read. Failures throw.
    virtual std::vector<itk::SmartPointer<BaseData>> Read() = 0;
  };
}
