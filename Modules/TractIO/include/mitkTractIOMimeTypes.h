#pragma once

#include <mitkCustomMimeType.h>

#include <string>
#include <vector>

namespace mitk
{
  // The fiber-file mime types of the TractIO module.
  class TractIOMimeTypes
  {
  public:
    // DICOM Tractography Results, recognised by content ("DICM" marker and SOP class), not by
    // extension.
    class FiberBundleDicomMimeType : public CustomMimeType
    {
    public:
      FiberBundleDicomMimeType();
      bool AppliesTo(const std::string& path) const override;
      FiberBundleDicomMimeType* Clone() const override;
    };

    static CustomMimeType FIBERBUNDLE_TRK_MIMETYPE();
    static CustomMimeType FIBERBUNDLE_TCK_MIMETYPE();
    static FiberBundleDicomMimeType FIBERBUNDLE_DICOM_MIMETYPE();
    static CustomMimeType FIBERBUNDLE_VTK_MIMETYPE();
    static CustomMimeType CONNECTOMICS_MIMETYPE();
    static CustomMimeType TRACTOGRAPHYFOREST_MIMETYPE();
    static CustomMimeType PLANARFIGURECOMPOSITE_MIMETYPE();

    static std::string FIBERBUNDLE_TRK_MIMETYPE_NAME();
    static std::string FIBERBUNDLE_TCK_MIMETYPE_NAME();
    static std::string FIBERBUNDLE_DICOM_MIMETYPE_NAME();
    static std::string FIBERBUNDLE_VTK_MIMETYPE_NAME();
    static std::string CONNECTOMICS_MIMETYPE_NAME();
    static std::string TRACTOGRAPHYFOREST_MIMETYPE_NAME();
    static std::string PLANARFIGURECOMPOSITE_MIMETYPE_NAME();

    // Seven new heap objects (the caller owns them): TrackVis, MRtrix, DICOM, VTK,
    // connectomics, tractography forest, planar-figure composite.
    static std::vector<CustomMimeType*> Get();

    TractIOMimeTypes() = delete;
  };
}
