/*
 * Writes a fiber bundle as an MRtrix .tck file through a FiberOutputFile. The data goes to its
 * temporary path first, and Commit runs only after WriteTck reports success. Any failure throws,
 * naming the final path and the system's error text.
 */
#include "mitkFiberBundleTckWriter.h"

#include "mitkFiberOutputFile.h"
#include "mitkTractIOMimeTypes.h"

#include <MRtrixTck.h>
#include <mitkException.h>
#include <mitkFiberBundle.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <cerrno>
#include <cstring>

namespace mitk
{
  FiberBundleTckWriter::FiberBundleTckWriter()
    : AbstractFileWriter("FilteredFiberBundle", TractIOMimeTypes::FIBERBUNDLE_TCK_MIMETYPE(),
                         "MRtrix Fiber Bundle Writer (tck)")
  {
    RegisterService();
  }

  FiberBundleTckWriter::FiberBundleTckWriter(const FiberBundleTckWriter& other) : AbstractFileWriter(other) {}

  FiberBundleTckWriter::~FiberBundleTckWriter() = default;

  FiberBundleTckWriter* FiberBundleTckWriter::Clone() const { return new FiberBundleTckWriter(*this); }

  void FiberBundleTckWriter::Write()
  {
    // The two texts name the target format and the reason given when the input is not a fiber
    // bundle.
    const auto* bundle = InputAs<FiberBundle>(*this, "an MRtrix file", "it is not a fiber bundle.");
    FiberOutputFile output(*this, ".tck");
    LocaleSwitch localeSwitch("C");
    MITK_INFO << "Writing fiber bundle as Tck";
    // errno stays as the failed write left it (IOUtil::Save tells a full disk by it).
    if (!WriteTck(output.GetTemporaryPath(), bundle->GetFiberPolyData()))
      mitkThrow() << "Cannot write \"" << output.GetPath() << "\": " << std::strerror(errno);
    // Reached only after a successful write; a failed write throws before Commit.
    output.Commit();
    MITK_INFO << "Fiber bundle written";
  }
}
