#pragma once

// Runs one framework reader on the input: an exception is a refusal the open command
// reports; a crash, a hang or an oversized allocation is a fault.

#include "FuzzInput.h"

#include <mitkException.h>
#include <mitkIFileReader.h>

#include <exception>

namespace fuzz
{
  // Writes the input to the file, asks the reader for its confidence, then reads.
  inline void ReadWith(mitk::IFileReader& reader, InputFile& file, const std::uint8_t* data, std::size_t size)
  {
    try
    {
      reader.SetInput(file.Write(data, size));
      reader.GetConfidenceLevel();
      reader.Read();
    }
    catch (const std::exception&)
    {
      // mitk::Exception, or a toolkit's exception that the open command turns into one.
    }
  }
}
