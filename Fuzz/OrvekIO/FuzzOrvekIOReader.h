#pragma once

// Runs one reader of the imaging file services on a fuzz input written to a file. The reader
// registers itself in the context of this program's module "FuzzOrvekIO"; the framework's own
// file services (the raw image reader among them) are started first.

#include "FuzzInput.h"

#include <mitkIFileReader.h>
#include <mitkRuntimeModuleLoader.h>

#include <exception>

namespace fuzz
{
  template <typename TReader>
  void ReadWithModuleReader(const char* fileName, const std::uint8_t* data, std::size_t size)
  {
    static InputFile input(fileName);
    static TReader* reader = [] {
      mitk::RuntimeModuleLoader::SetModuleNames({});
      mitk::RuntimeModuleLoader::LoadFileServiceModules();
      return new TReader();
    }();
    const std::string& path = input.Write(data, size);
    try
    {
      reader->SetInput(path);
      reader->Read();
    }
    catch (const std::exception&)
    {
      // A refusal that the open command reports.
    }
  }
}
