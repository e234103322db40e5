#pragma once
// MRtrix ".tck" tractograms: a text header, then float triplets per point, a NaN triplet after
// every fiber and an infinite triplet at the end. x and y change sign between the file's RAS and
// the world's LPS coordinates.

#include <string>

class vtkPolyData;

namespace mitk
{
  class FilteredFiberBundle;
}

// The header that WriteTck writes for the poly data.
std::string GetHeader(vtkPolyData* polyData);
// Writes the fibers of the poly data; false (and an error in the log) when the file could not
// be written completely.
bool WriteTck(const std::string& path, vtkPolyData* polyData);
// Reads the file into the bundle; returns the number of points read, 0 when nothing was read
// (the bundle is left as it was when the file is not a readable tractogram).
unsigned int ReadTck(const std::string& path, mitk::FilteredFiberBundle* bundle);
