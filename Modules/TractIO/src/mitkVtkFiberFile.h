#pragma once

#include <mitkFilteredFiberBundle.h>

#include <string>

namespace mitk
{
  // Reads a VTK fiber file: legacy polydata, XML polydata or the older XML fiber layout, tried
  // in this order whatever the extension. Throws mitk::Exception when none reads the file.
  // The caller sets the locale.
  FilteredFiberBundle::Pointer ReadVtkFiberFile(const std::string& path);
}
