/*
 * Reads MRtrix .tck tractograms into filtered fiber bundles for the file reader service. The
 * constructor registers the reader. DoRead reads under the C locale, builds the bundle with
 * ReadTckFile and throws when the file is refused or holds no points. The number in that check is
 * the point count reported by ReadTckFile.
 */
#include "mitkFiberBundleTckReader.h"

#include "mitkTractIOMimeTypes.h"
#include "mitkTractIOPaths.h"

#include <MRtrixTck.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <stdexcept>

namespace mitk
{
  FiberBundleTckReader::FiberBundleTckReader()
    : AbstractFileReader(TractIOMimeTypes::FIBERBUNDLE_TCK_MIMETYPE(), "tck Fiber Bundle Reader (MRtrix format)")
  {
    RegisterService();
  }

  FiberBundleTckReader::FiberBundleTckReader(const FiberBundleTckReader& other) : AbstractFileReader(other) {}

  FiberBundleTckReader::~FiberBundleTckReader() = default;

  FiberBundleTckReader* FiberBundleTckReader::Clone() const { return new FiberBundleTckReader(*this); }

  // A path whose extension is not .tck, compared in lower case, yields an empty result rather than
  // an error.
  std::vector<itk::SmartPointer<BaseData>> FiberBundleTckReader::DoRead()
  {
    // For the whole of DoRead, numbers are parsed and printed with "." as the decimal separator,
    // whatever the user's locale.
    LocaleSwitch localeSwitch("C");
    const std::string path = GetInputLocation();
    std::vector<itk::SmartPointer<BaseData>> result;
    if (LowerCaseExtension(path) == ".tck")
    {
      MITK_INFO << "Loading tractogram (MRtrix format): " << FileNamePart(path);
      auto bundle = FilteredFiberBundle::New();
      const TckReadResult read = ReadTckFile(path, bundle);
      if (read.status == TckReadResult::Refused)
        throw std::length_error("Cannot read \"" + path + "\": " + read.reason);
      // An empty tractogram is rejected, so no bundle without points is returned.
      if (read.points == 0)
        throw std::length_error("There's 0 point in this file. It won't be added to the DataManager because "
                                "there's nothing to be done with this file.");
      result.push_back(bundle.GetPointer());
    }
    MITK_INFO << "Fiber bundle read";
    return result;
  }
}
