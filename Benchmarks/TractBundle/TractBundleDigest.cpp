// Prints digests of what the heavy fiber loops produce on the benchmark tractogram, so that two
// builds can be compared byte for byte: TractBundleDigest [fibers] [file.trk] [file.tck].

#include "BundleDigest.h"
#include "SyntheticTractogram.h"

#include <MRtrixTck.h>
#include <TrackVisFiberReader.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace BundleDigest;

// Fiber count comes from the first argument; optional .trk and .tck paths follow it.
int main(int argc, char** argv)
{
  mitk::SetConsoleLogEnabled(false);
  // std::atoll yields 0 for a non-numeric argument, giving an empty tractogram.
  const long long fibers = argc > 1 ? std::atoll(argv[1]) : 1000000;
  auto bundle = mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(fibers));
  // Digests the colours the bundle holds straight after construction.
  std::printf("orientation colours %016llx\n", static_cast<unsigned long long>(Colors(bundle)));
  // Normalised curvature colours come first, then unnormalised colours on the same bundle, so each
  // digest covers one pass.
  bundle->ColorFibersByCurvature(true);
  std::printf("curvature colours (normalised) %016llx\n", static_cast<unsigned long long>(Colors(bundle)));
  bundle->ColorFibersByCurvature(false);
  std::printf("curvature colours %016llx\n", static_cast<unsigned long long>(Colors(bundle)));
  // Resamples the bundle that the colour passes already used, so this digest depends on the state
  // those passes left.
  bundle->ResampleLinear(1.0);
  std::printf("linear resampling %016llx colours %016llx lengths and geometry %016llx\n",
              static_cast<unsigned long long>(Fibers(bundle)), static_cast<unsigned long long>(Colors(bundle)),
              static_cast<unsigned long long>(Lengths(bundle)));
  // A second tractogram is generated because the first was resampled; Make is deterministic, so
  // spline resampling sees the same input the linear pass did.
  auto smoothed = mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(fibers));
  smoothed->ResampleSpline(1.0f);
  std::printf("spline resampling %016llx colours %016llx lengths and geometry %016llx\n",
              static_cast<unsigned long long>(Fibers(smoothed)), static_cast<unsigned long long>(Colors(smoothed)),
              static_cast<unsigned long long>(Lengths(smoothed)));
  if (argc > 2)
  {
    // The TrackVis reader needs the reference anatomy in the data storage.
    SyntheticTractogram::PublishReferenceAnatomy();
    auto read = mitk::FilteredFiberBundle::New();
    TrackVisFiberReader reader;
    reader.Open(argv[2]);
    const int points = reader.Read(read);
    std::printf("TrackVis read %d %016llx colours %016llx lengths and geometry %016llx\n", points,
                static_cast<unsigned long long>(Fibers(read)), static_cast<unsigned long long>(Colors(read)),
                static_cast<unsigned long long>(Lengths(read)));
    // Recomputing after the read lets the file's stored lengths be compared with freshly computed
    // ones.
    read->UpdateFiberGeometry();
    std::printf("  recomputed lengths and geometry %016llx\n", static_cast<unsigned long long>(Lengths(read)));
  }
  if (argc > 3)
  {
    auto read = mitk::FilteredFiberBundle::New();
    // No anatomy is published here; it is only needed on the TrackVis branch.
    const auto points = ReadTck(argv[3], read);
    std::printf("MRtrix read %lld %016llx colours %016llx lengths and geometry %016llx\n",
                static_cast<long long>(points), static_cast<unsigned long long>(Fibers(read)),
                static_cast<unsigned long long>(Colors(read)), static_cast<unsigned long long>(Lengths(read)));
    read->UpdateFiberGeometry();
    std::printf("  recomputed lengths and geometry %016llx\n", static_cast<unsigned long long>(Lengths(read)));
  }
  return 0;
}
