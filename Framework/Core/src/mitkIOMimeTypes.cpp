/*
 * Defines the built-in image and surface file types. Each name joins the common base name, the
 * category's word and the format; each type adds a category, a description and its file
 * extensions. Get makes a new clone of all seven on every call.
 */
#include "mitkIOMimeTypes.h"

namespace mitk
{
  std::string IOMimeTypes::DEFAULT_BASE_NAME() { return "application/vnd.mitk"; }
  std::string IOMimeTypes::CATEGORY_IMAGES() { return "Images"; }
  std::string IOMimeTypes::CATEGORY_SURFACES() { return "Surfaces"; }

  // E.g. "application/vnd.mitk" and ".image.nifti" give "application/vnd.mitk.image.nifti".
  std::string IOMimeTypes::NIFTI_MIMETYPE_NAME() { return DEFAULT_BASE_NAME() + ".image.nifti"; }
  std::string IOMimeTypes::NRRD_MIMETYPE_NAME() { return DEFAULT_BASE_NAME() + ".image.nrrd"; }
  std::string IOMimeTypes::METAIMAGE_MIMETYPE_NAME() { return DEFAULT_BASE_NAME() + ".image.metaimage"; }
  std::string IOMimeTypes::RAW_MIMETYPE_NAME() { return DEFAULT_BASE_NAME() + ".image.raw"; }
  std::string IOMimeTypes::VTK_POLYDATA_LEGACY_MIMETYPE_NAME() { return DEFAULT_BASE_NAME() + ".surface.vtk"; }
  std::string IOMimeTypes::VTK_POLYDATA_MIMETYPE_NAME() { return DEFAULT_BASE_NAME() + ".surface.vtp"; }
  std::string IOMimeTypes::STEREOLITHOGRAPHY_MIMETYPE_NAME() { return DEFAULT_BASE_NAME() + ".surface.stl"; }

  CustomMimeType IOMimeTypes::NIFTI_MIMETYPE()
  {
    // Both the plain and the gzip-compressed file extensions.
    return CustomMimeType(NIFTI_MIMETYPE_NAME(), CATEGORY_IMAGES(), "NIfTI Image", {"nii", "nii.gz"});
  }
  CustomMimeType IOMimeTypes::NRRD_MIMETYPE()
  {
    return CustomMimeType(NRRD_MIMETYPE_NAME(), CATEGORY_IMAGES(), "NRRD Image", {"nrrd", "nhdr"});
  }
  CustomMimeType IOMimeTypes::METAIMAGE_MIMETYPE()
  {
    return CustomMimeType(METAIMAGE_MIMETYPE_NAME(), CATEGORY_IMAGES(), "MetaImage", {"mha", "mhd"});
  }
  CustomMimeType IOMimeTypes::RAW_MIMETYPE()
  {
    return CustomMimeType(RAW_MIMETYPE_NAME(), CATEGORY_IMAGES(), "Raw Image", {"raw"});
  }
  CustomMimeType IOMimeTypes::VTK_POLYDATA_LEGACY_MIMETYPE()
  {
    // The legacy ".vtk" and XML ".vtp" surfaces are separate types with their own names.
    return CustomMimeType(VTK_POLYDATA_LEGACY_MIMETYPE_NAME(), CATEGORY_SURFACES(), "VTK Legacy Surface", {"vtk"});
  }
  CustomMimeType IOMimeTypes::VTK_POLYDATA_MIMETYPE()
  {
    return CustomMimeType(VTK_POLYDATA_MIMETYPE_NAME(), CATEGORY_SURFACES(), "VTK XML Surface", {"vtp"});
  }
  CustomMimeType IOMimeTypes::STEREOLITHOGRAPHY_MIMETYPE()
  {
    return CustomMimeType(STEREOLITHOGRAPHY_MIMETYPE_NAME(), CATEGORY_SURFACES(), "Stereolithography Surface", {"stl"});
  }

  std::vector<CustomMimeType*> IOMimeTypes::Get()
  {
    // The four image types, then the three surface types.
    return {NIFTI_MIMETYPE().Clone(),   NRRD_MIMETYPE().Clone(),
            METAIMAGE_MIMETYPE().Clone(), RAW_MIMETYPE().Clone(),
            VTK_POLYDATA_LEGACY_MIMETYPE().Clone(), VTK_POLYDATA_MIMETYPE().Clone(),
            STEREOLITHOGRAPHY_MIMETYPE().Clone()};
  }
}
