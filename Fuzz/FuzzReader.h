#pragma once

// Runs one framework reader on the input: an exception is a refusal the open command
// reports; a crash, a hang or an oversized allocation is a fault.

#include "FuzzInput.h"

#include <mitkException.h>
#include <mitkIFileReader.h>

#include <exception>

namespace fuzz
{
  inline void ReadWith(mitk::IFileReader& reader, const std::string& path)
  {
    try
    {
      reader.SetInput(path);
      reader.Read();
    }
    catch (const std::exception&)
    {
      // mitk::Exception, or a toolkit's exception that the open command turns into one.
    }
  }
}
