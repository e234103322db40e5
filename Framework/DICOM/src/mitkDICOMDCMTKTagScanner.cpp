/*
 * Loads each input file with DCMTK and skips any it cannot load. It reads each added tag once per
 * file and emits one entry per declared frame, each with its own copy of those values. Tags in
 * group 0002 come from the file meta information and all others from the dataset. Entries follow
 * the input order, and within a file they follow frame order.
 */
#include "mitkDICOMDCMTKTagScanner.h"

#include <mitkLog.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include <algorithm>

namespace mitk
{
  namespace
  {
    // Values longer than this stay in the file and are not read.
    constexpr Uint32 MaxReadLength = 4096;
    // A lying "Number of Frames" must not make millions of entries.
    constexpr long MaxFrames = 65536;

    // findAndGetOFStringArray joins all values of a multi-valued element with '\'. A null item or
    // a missing tag returns false, so no value is stored and the finding stays invalid.
    bool ReadValue(DcmItem* item, const DICOMTag& tag, std::string& value)
    {
      OFString text;
      if (!item || item->findAndGetOFStringArray(DcmTagKey(tag.GetGroup(), tag.GetElement()), text).bad())
        return false;
      value = text.c_str();
      return true;
    }
  }

  void DICOMDCMTKTagScanner::Scan()
  {
    m_Frames.clear();
    for (const std::string& path : m_InputFiles)
    {
      DcmFileFormat file;
      const OFCondition status = file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, MaxReadLength);
      if (status.bad())
      {
        MITK_DEBUG << "Not scanned as DICOM: " << path << ": " << status.text();
        continue;
      }
      DcmDataset* dataset = file.getDataset();
      // A missing, unreadable or ≤1 Number of Frames gives one entry. Larger values are capped: 3
      // gives three entries, and 1000000 gives 65536.
      long frames = 1;
      Sint32 declared = 0;
      if (dataset && dataset->findAndGetSint32(DCM_NumberOfFrames, declared).good() && declared > 1)
        frames = std::min<long>(declared, MaxFrames);

      auto first = DICOMImageFrameInfo::New(path, 0);
      for (const DICOMTag& tag : m_Tags)
      {
        std::string value;
        // Group 0002 holds meta-header tags such as the transfer syntax, which live outside the
        // dataset.
        if (ReadValue(tag.GetGroup() == 0x0002 ? static_cast<DcmItem*>(file.getMetaInfo()) : dataset, tag, value))
          first->SetTagValue(tag, value);
      }
      for (long frame = 0; frame < frames; ++frame)
      {
        // Frame 0 reuses the first object. Frames 1 and on get new objects numbered from 1 with
        // copied values, so no two entries share a frame object.
        DICOMImageFrameInfo::Pointer info = first;
        if (frame > 0)
        {
          info = DICOMImageFrameInfo::New(path, static_cast<unsigned int>(frame));
          for (const auto& entry : first->GetTagValues())
            info->SetTagValue(entry.first, entry.second);
        }
        m_Frames.push_back(DICOMDatasetAccessingImageFrameInfo::New(info));
      }
    }
  }
}
