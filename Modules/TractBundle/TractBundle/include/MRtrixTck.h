#pragma once
// MRtrix ".tck" tractograms: a text header, then float triplets per point, a NaN triplet after
// every fiber and an infinite triplet at the end. x and y change sign between the file's RAS and
// the world's LPS coordinates.

#include <cstdint>
#include <string>

class vtkPolyData;

namespace mitk
{
  class FilteredFiberBundle;
}

// The header that WriteTck writes for the poly data.
std::string GetHeader(vtkPolyData* polyData);
// Writes the fibers of the poly data; false (and an error in the log, errno set to the system's
// reason, EIO where it gave none) when the file could not be written completely.
bool WriteTck(const std::string& path, vtkPolyData* polyData);
// Whether the file WriteTck writes of the bundle reads back as the same fibers with nothing lost
// that a TrackVis file keeps: it has points, all float (the file holds float32), each with a
// finite x (a NaN x ends a fiber, an infinite one the data), its colours are the orientation
// colours (computed again from the points) and its poly data carries no other arrays (per-fiber
// properties, say).
bool TckHoldsWhole(const mitk::FilteredFiberBundle& bundle);
// Outcome of reading a ".tck" file.
struct TckReadResult
{
  enum Status
  {
    Read,    // fibers were read into the bundle
    Empty,   // a valid file without fibers: the bundle now holds none
    Refused  // not a readable tractogram: the bundle is left as it was; `reason` says why
  };
  Status status = Refused;
  std::uint64_t points = 0;
  std::uint64_t fibers = 0;
  std::string reason;
};

// Reads the file into the bundle (through its ReplaceFibers). A refused file changes nothing and
// is also logged at error level with the path and the reason.
TckReadResult ReadTckFile(const std::string& path, mitk::FilteredFiberBundle* bundle);
// The same; returns the number of points read (saturated to 32 bits), 0 when nothing was read.
unsigned int ReadTck(const std::string& path, mitk::FilteredFiberBundle* bundle);
