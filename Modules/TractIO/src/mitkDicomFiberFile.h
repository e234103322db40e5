#pragma once

#include <mitkFiberBundle.h>

#include <string>
#include <vector>

namespace mitk
{
  // Reads a DICOM Tractography Results file: one bundle per track set, in order, with the
  // identifiers and codes as "DICOM." string properties. Throws mitk::Exception when the file
  // cannot be decoded, std::out_of_range for a track set without algorithm identification.
  // The caller sets the locale.
  std::vector<FiberBundle::Pointer> ReadDicomFiberFile(const std::string& path);
}
