#pragma once

#include <usAny.h>

#include <map>
#include <string>

namespace mitk
{
  // What readers and writers share: how well they handle a given input, and their options.
  class IFileIO
  {
  public:
    enum ConfidenceLevel
    {
      Unsupported = 0,
      PartiallySupported = 8,
      Supported = 16
    };

    using Options = std::map<std::string, us::Any>;

    virtual ~IFileIO();

    virtual ConfidenceLevel GetConfidenceLevel() const = 0;
    virtual Options GetOptions() const = 0;
    virtual us::Any GetOption(const std::string& name) const = 0;
    // Sets the given options; options not named keep their value.
    virtual void SetOptions(const Options& options) = 0;
    virtual void SetOption(const std::string& name, const us::Any& value) = 0;

    // Service property keys: the name of the handled mime type and the description.
    static std::string PROP_DESCRIPTION();
    static std::string PROP_MIMETYPE();
  };
}
