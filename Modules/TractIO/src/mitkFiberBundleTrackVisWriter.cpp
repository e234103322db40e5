/*
 * Writes a filtered fiber bundle as a TrackVis .trk file. The header and fibers are written to a
 * temporary path with TrackVisFiberReader's Create, WriteHdr and Append, then committed. The
 * writer object lives in an inner scope, so the file is closed before any write error is thrown.
 * Create failures are told apart: a bundle loaded without a transform gets a message asking for a
 * reference anatomy.
 */
#include "mitkFiberBundleTrackVisWriter.h"

#include "mitkFiberOutputFile.h"
#include "mitkTractIOMimeTypes.h"

#include <TrackVisFiberReader.h>
#include <mitkException.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <cerrno>
#include <cstring>

namespace mitk
{
  FiberBundleTrackVisWriter::FiberBundleTrackVisWriter()
    : AbstractFileWriter("FiberBundle", TractIOMimeTypes::FIBERBUNDLE_TRK_MIMETYPE(), "TrackVis Fiber Bundle Writer")
  {
    RegisterService();
  }

  FiberBundleTrackVisWriter::FiberBundleTrackVisWriter(const FiberBundleTrackVisWriter& other)
    : AbstractFileWriter(other)
  {
  }

  FiberBundleTrackVisWriter::~FiberBundleTrackVisWriter() = default;

  FiberBundleTrackVisWriter* FiberBundleTrackVisWriter::Clone() const { return new FiberBundleTrackVisWriter(*this); }

  void FiberBundleTrackVisWriter::Write()
  {
    // Only FilteredFiberBundle inputs are accepted, and the texts are used when the input is
    // something else.
    const auto* bundle =
      InputAs<FilteredFiberBundle>(*this, "a TrackVis file", "only filtered fiber bundles can be written as .trk.");
    FiberOutputFile output(*this, ".trk");
    LocaleSwitch localeSwitch("C");
    MITK_INFO << "Writing fiber bundle as TRK";
    // The system's reason when the file could not be written whole, thrown once it is closed
    // with errno left so (IOUtil::Save tells a full disk by it).
    int error = 0;
    {
      TrackVisFiberReader trk;
      if (!trk.Create(output.GetTemporaryPath(), bundle))
      {
        // Create failed. Without a transform from loading, such as a bundle read from .tck with no
        // reference anatomy, the user is told to load one or save as .tck; otherwise a generic
        // message follows.
        if (!trk.GetTransformUsedWhenLoading(bundle))
          mitkThrow() << "\nCan't write a .trk file from a .tck file without loading a reference anatomy."
                      << "\nPlease load one if you want to save to .trk, or save to .tck.";
        mitkThrow() << "Cannot write \"" << output.GetPath() << "\": the file could not be created.";
      }
      // The header is written before the fibers, and Append is skipped if the header fails. A
      // negative Append result counts as a failure, and errno is captured right away.
      if (!trk.WriteHdr() || trk.Append(bundle) < 0)
        error = errno;
    }
    if (error)
    {
      // errno is restored because closing the file at the end of the scope may have changed it.
      errno = error;
      mitkThrow() << "Cannot write \"" << output.GetPath() << "\": " << std::strerror(error);
    }
    // Reached only when both header and fibers were written.
    output.Commit();
    MITK_INFO << "TrackVis Fiber bundle written to " << output.GetPath();
  }
}
