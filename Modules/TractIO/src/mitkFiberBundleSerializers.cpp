#include "mitkFiberBundleSerializer.h"
#include "mitkFilteredFiberBundleSerializer.h"

#include <MRtrixTck.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLog.h>

namespace mitk
{
  std::string FiberBundleSerializer::Serialize()
  {
    return SaveInWorkingDirectory(dynamic_cast<const FiberBundle*>(GetData()), "FiberBundle", ".fib");
  }

  std::string FilteredFiberBundleSerializer::Serialize()
  {
    const auto* bundle = dynamic_cast<const FilteredFiberBundle*>(GetData());
    if (!bundle)
      return SaveInWorkingDirectory(nullptr, "FilteredFiberBundle", ".trk");
    SetFailureReason(std::string());
    const std::string trk = NewFilename(".trk");
    const std::string trkError = SaveAs(bundle, trk);
    if (trkError.empty())
      return trk;

    // The TrackVis writer refused it (no header geometry without a reference anatomy, say): an
    // MRtrix file when that holds the whole bundle, else a VTK fiber file, which keeps its colours
    // and arrays too. Both are read back as filtered fiber bundles.
    const std::string other =
      SaveInWorkingDirectory(bundle, "FilteredFiberBundle", TckHoldsWhole(*bundle) ? ".tck" : ".fib");
    if (other.empty())
      SetFailureReason(trkError + "\n" + GetFailureReason());
    else
      MITK_INFO << "Fiber bundle stored as " << other << ", not as a TrackVis file: " << trkError;
    return other;
  }
}
