#pragma once

#include "mitkCustomMimeType.h"

#include <string>
#include <vector>

namespace mitk
{
  // Names and categories shared by all mime types, and the framework's own file types.
  class IOMimeTypes
  {
  public:
    // Prefix of every mime-type name: "application/vnd.mitk".
    static std::string DEFAULT_BASE_NAME();
    static std::string CATEGORY_IMAGES();    // "Images"
    static std::string CATEGORY_SURFACES();  // "Surfaces"

    // The framework's file types (image toolkit images, raw images, VTK surfaces).
    static CustomMimeType NIFTI_MIMETYPE();               // nii, nii.gz
    static CustomMimeType NRRD_MIMETYPE();                // nrrd, nhdr
    static CustomMimeType METAIMAGE_MIMETYPE();           // mha, mhd
    static CustomMimeType RAW_MIMETYPE();                 // raw
    static CustomMimeType VTK_POLYDATA_LEGACY_MIMETYPE(); // vtk
    static CustomMimeType VTK_POLYDATA_MIMETYPE();        // vtp
    static CustomMimeType STEREOLITHOGRAPHY_MIMETYPE();   // stl

    static std::string NIFTI_MIMETYPE_NAME();
    static std::string NRRD_MIMETYPE_NAME();
    static std::string METAIMAGE_MIMETYPE_NAME();
    static std::string RAW_MIMETYPE_NAME();
    static std::string VTK_POLYDATA_LEGACY_MIMETYPE_NAME();
    static std::string VTK_POLYDATA_MIMETYPE_NAME();
    static std::string STEREOLITHOGRAPHY_MIMETYPE_NAME();

    // New heap copies of all the framework's types (the caller owns them).
    static std::vector<CustomMimeType*> Get();

    IOMimeTypes() = delete;
  };
}
