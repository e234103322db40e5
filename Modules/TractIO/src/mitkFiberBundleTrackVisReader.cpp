/*
 * Reads TrackVis .trk files into filtered fiber bundles using TrackVisFiberReader. A result code
 * of zero or below from Read becomes an exception carrying a message for that code. The
 * constructor registers the reader, and DoRead works under the C locale.
 */
#include "mitkFiberBundleTrackVisReader.h"

#include "mitkTractIOMimeTypes.h"
#include "mitkTractIOPaths.h"

#include <TrackVisFiberReader.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <stdexcept>

namespace mitk
{
  namespace
  {
    // Codes 0, -1, -2 and -3 have their own messages; any other code, say -7, gets the message
    // about properties. DoRead calls this only for codes of 0 or below.
    const char* ReadErrorMessage(std::int64_t code)
    {
      switch (code)
      {
        case 0:
          return "There's 0 point in this file. It won't be added to the DataManager because there's nothing to "
                 "be done with this file.";
        case -1:
          return "Axonel error unrelated to the current trk. The TrackVisFiberReader doesn't know the DataStorage.";
        case -2:
          return "The trk file you're trying to load is impossible to read because the header is corrupted.";
        case -3:
          return "Error reading points. Trk file is corrupted.";
        default:
          return "Error reading properties. Trk file is corrupted.";
      }
    }
  }

  FiberBundleTrackVisReader::FiberBundleTrackVisReader()
    : AbstractFileReader(TractIOMimeTypes::FIBERBUNDLE_TRK_MIMETYPE(), "TrackVis Fiber Bundle Reader")
  {
    RegisterService();
  }

  FiberBundleTrackVisReader::FiberBundleTrackVisReader(const FiberBundleTrackVisReader& other)
    : AbstractFileReader(other)
  {
  }

  FiberBundleTrackVisReader::~FiberBundleTrackVisReader() = default;

  FiberBundleTrackVisReader* FiberBundleTrackVisReader::Clone() const { return new FiberBundleTrackVisReader(*this); }

  std::vector<itk::SmartPointer<BaseData>> FiberBundleTrackVisReader::DoRead()
  {
    LocaleSwitch localeSwitch("C");
    const std::string path = GetInputLocation();
    MITK_INFO << "Loading tractogram (TrackVis format): " << FileNamePart(path);

    std::vector<itk::SmartPointer<BaseData>> result;
    // A path whose extension is not .trk, compared in lower case, yields an empty result rather
    // than an error.
    if (LowerCaseExtension(path) == ".trk")
    {
      auto bundle = FilteredFiberBundle::New();
      TrackVisFiberReader reader;
      // Open is called before Read; on its own it reports nothing, and DoRead judges the outcome
      // only by the code from Read.
      reader.Open(path);
      const std::int64_t code = reader.Read(bundle);
      // A positive code counts as success. Zero, meaning no points, is thrown like the corruption
      // codes, so an empty bundle is never returned.
      if (code <= 0)
        throw std::length_error(ReadErrorMessage(code));
      result.push_back(bundle.GetPointer());
    }
    MITK_INFO << "Fiber bundle read";
    return result;
  }
}
