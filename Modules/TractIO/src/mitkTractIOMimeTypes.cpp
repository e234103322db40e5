/*
 * Defines the module's mime types. Six are fixed, extension-based types: TrackVis, MRtrix, VTK
 * fibers, connectomics networks, tractography forests and planar figure composites. The DICOM
 * fiber type also judges a file by its content. Each type's name is the default base name plus a
 * suffix, built once and kept in a function-local static. Get returns newly allocated clones of
 * all seven types.
 */
#include "mitkTractIOMimeTypes.h"

#include <mitkDICOMDCMTKTagScanner.h>
#include <mitkIOMimeTypes.h>
#include <mitkLog.h>

#include <cstring>
#include <exception>
#include <fstream>

namespace mitk
{
  TractIOMimeTypes::FiberBundleDicomMimeType::FiberBundleDicomMimeType()
    : CustomMimeType(FIBERBUNDLE_DICOM_MIMETYPE_NAME())
  {
    SetCategory("DICOM Fibers");
    SetComment("DICOM Fibers");
    for (const char* extension : {"dcm", "DCM", "gdcm", "dc3", "DC3", "ima", "img"})
      AddExtension(extension);
  }

  bool TractIOMimeTypes::FiberBundleDicomMimeType::AppliesTo(const std::string& path) const
  {
    try
    {
      // The marker test comes first, so that only DICOM files are scanned.
      std::ifstream file(path, std::ios::binary);
      // The buffer holds 132 bytes: the 128-byte preamble and the 4-byte "DICM" marker after it. A
      // file shorter than 132 bytes fails the read and is refused.
      char head[132];
      if (!file.read(head, sizeof(head)) || std::memcmp(head + 128, "DICM", 4) != 0)
        return false;
      // Closed before the tag scanner opens the same file.
      file.close();

      // (0008,0016) is the DICOM SOP Class UID tag, the only tag scanned.
      const DICOMTag sopClass(0x0008, 0x0016);
      auto scanner = DICOMDCMTKTagScanner::New();
      scanner->AddTag(sopClass);
      scanner->SetInputFiles({path});
      scanner->Scan();
      const DICOMImageFrameList frames = ConvertToDICOMImageFrameList(scanner->GetFrameInfoList());
      // A file the scanner yields no frame for does not apply.
      if (frames.empty())
        return false;
      const DICOMDatasetFinding finding = frames.front()->GetTagValueAsString(sopClass);
      // Only the tractography results SOP class applies; any other DICOM object, such as an MR
      // image, is refused.
      return finding.isValid && finding.value == "1.2.840.10008.5.1.4.1.1.66.6";
    }
    catch (const std::exception& e)
    {
      // Errors from reading or scanning are logged at info level and count as "does not apply".
      MITK_INFO << e.what();
      return false;
    }
  }

  TractIOMimeTypes::FiberBundleDicomMimeType* TractIOMimeTypes::FiberBundleDicomMimeType::Clone() const
  {
    // The copy keeps the subclass, so Get's clone still runs the content check.
    return new FiberBundleDicomMimeType(*this);
  }

  CustomMimeType TractIOMimeTypes::FIBERBUNDLE_TRK_MIMETYPE()
  {
    return CustomMimeType(FIBERBUNDLE_TRK_MIMETYPE_NAME(), "TrackVis Fibers", "TrackVis Fibers", {"trk"});
  }

  CustomMimeType TractIOMimeTypes::FIBERBUNDLE_TCK_MIMETYPE()
  {
    return CustomMimeType(FIBERBUNDLE_TCK_MIMETYPE_NAME(), "MRtrix Fibers", "MRtrix Fibers", {"tck"});
  }

  TractIOMimeTypes::FiberBundleDicomMimeType TractIOMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE()
  {
    // Returned by value as the subclass; Get turns it into a heap object through the overridden
    // Clone.
    return FiberBundleDicomMimeType();
  }

  CustomMimeType TractIOMimeTypes::FIBERBUNDLE_VTK_MIMETYPE()
  {
    return CustomMimeType(FIBERBUNDLE_VTK_MIMETYPE_NAME(), "VTK Fibers", "VTK Fibers", {"fib", "vtk"});
  }

  CustomMimeType TractIOMimeTypes::CONNECTOMICS_MIMETYPE()
  {
    return CustomMimeType(CONNECTOMICS_MIMETYPE_NAME(), "Connectomics Networks", "Connectomics Networks Files", {"cnf"});
  }

  CustomMimeType TractIOMimeTypes::TRACTOGRAPHYFOREST_MIMETYPE()
  {
    return CustomMimeType(TRACTOGRAPHYFOREST_MIMETYPE_NAME(), "Tractography Forest", "Tractography Forest", {"rf"});
  }

  CustomMimeType TractIOMimeTypes::PLANARFIGURECOMPOSITE_MIMETYPE()
  {
    return CustomMimeType(PLANARFIGURECOMPOSITE_MIMETYPE_NAME(), "Planar Figure Composite", "Planar Figure Composite",
                {"pfc"});
  }

// Defines one name getter per use. For example, FIBERBUNDLE_TRK_MIMETYPE_NAME returns
// DEFAULT_BASE_NAME() followed by ".FiberBundle.trk", computed on the first call.
#define AXONEL_TRACTIO_MIMETYPE_NAME(function, suffix)                                        \
  std::string TractIOMimeTypes::function()                                                    \
  {                                                                                           \
    static const std::string name = IOMimeTypes::DEFAULT_BASE_NAME() + suffix;               \
    return name;                                                                              \
  }

  AXONEL_TRACTIO_MIMETYPE_NAME(FIBERBUNDLE_TRK_MIMETYPE_NAME, ".FiberBundle.trk")
  AXONEL_TRACTIO_MIMETYPE_NAME(FIBERBUNDLE_TCK_MIMETYPE_NAME, ".FiberBundle.tck")
  AXONEL_TRACTIO_MIMETYPE_NAME(FIBERBUNDLE_DICOM_MIMETYPE_NAME, ".FiberBundle.dcm")
  AXONEL_TRACTIO_MIMETYPE_NAME(FIBERBUNDLE_VTK_MIMETYPE_NAME, ".FiberBundle.vtk")
  AXONEL_TRACTIO_MIMETYPE_NAME(CONNECTOMICS_MIMETYPE_NAME, ".cnf")
  AXONEL_TRACTIO_MIMETYPE_NAME(TRACTOGRAPHYFOREST_MIMETYPE_NAME, ".rf")
  AXONEL_TRACTIO_MIMETYPE_NAME(PLANARFIGURECOMPOSITE_MIMETYPE_NAME, ".pfc")
#undef AXONEL_TRACTIO_MIMETYPE_NAME

  std::vector<CustomMimeType*> TractIOMimeTypes::Get()
  {
    // Each pointer is a fresh object made with new.
    return {FIBERBUNDLE_TRK_MIMETYPE().Clone(),      FIBERBUNDLE_TCK_MIMETYPE().Clone(),
            FIBERBUNDLE_DICOM_MIMETYPE().Clone(),    FIBERBUNDLE_VTK_MIMETYPE().Clone(),
            CONNECTOMICS_MIMETYPE().Clone(),         TRACTOGRAPHYFOREST_MIMETYPE().Clone(),
            PLANARFIGURECOMPOSITE_MIMETYPE().Clone()};
  }
}
