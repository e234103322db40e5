/*
 * Builds the module's custom mime types and the file-dialog filter strings derived from them. Each
 * format has four functions: a name made by appending a suffix to the framework's default base
 * name, a description, a mime type built fresh on every call from that name, its extensions, a
 * category and a comment, and a filter string built from that mime type. Callers such as the
 * module activator and the readers rebuild the mime type on each call rather than sharing one
 * object.
 */
#include "OrvekIOMimeTypes.h"

#include <mitkIOMimeTypes.h>

#include <initializer_list>

namespace Orvek
{
  namespace IO
  {
    namespace
    {
      // Adds the extensions in the order given, so the first one listed is the one FilterOf shows.
      mitk::CustomMimeType MakeType(const std::string& name, std::initializer_list<const char*> extensions,
                                    const std::string& category, const std::string& comment)
      {
        mitk::CustomMimeType type(name);
        for (const char* extension : extensions)
          type.AddExtension(extension);
        type.SetCategory(category);
        type.SetComment(comment);
        return type;
      }

      // Formats the comment and the first extension as a dialog filter; for example, the bounding
      // object gives "Orvek Bounding Object (*.bdo)", and a type with no extension gives the
      // pattern "(*.)".
      QString FilterOf(const mitk::CustomMimeType& type)
      {
        const auto extensions = type.GetExtensions();
        const std::string first = extensions.empty() ? std::string() : extensions.front();
        return QString::fromUtf8((type.GetComment() + " (*." + first + ")").c_str());
      }

      // Every name shares the framework's default base name as its prefix, and only the suffix
      // tells the formats apart.
      std::string NameOf(const char* suffix) { return mitk::IOMimeTypes::DEFAULT_BASE_NAME() + suffix; }
    }

    std::string GetBoundingObjectName() { return NameOf(".orvek.boundingobject"); }
    std::string GetBoundingObjectDescription() { return "Bounding Objects"; }
    mitk::CustomMimeType GetBoundingObjectMimeType()
    {
      // The category here is a literal string, while the other types take the framework's category
      // constants.
      return MakeType(GetBoundingObjectName(), {"bdo"}, "Surfaces", "Orvek Bounding Object");
    }
    QString GetBoundingObjectFilter() { return FilterOf(GetBoundingObjectMimeType()); }

    std::string GetDataNodeGroupName() { return NameOf(".orvek.datanodegroup"); }
    std::string GetDataNodeGroupDescription() { return "Datanode Groups"; }
    mitk::CustomMimeType GetDataNodeGroupMimeType()
    {
      return MakeType(GetDataNodeGroupName(), {"dng"}, mitk::IOMimeTypes::CATEGORY_SURFACES(), "Orvek Data Node Group");
    }
    QString GetDataNodeGroupFilter() { return FilterOf(GetDataNodeGroupMimeType()); }

    std::string GetDicomGroupName() { return NameOf(".image.dicom"); }
    std::string GetDicomDescription() { return "Dicom Images"; }
    mitk::CustomMimeType GetDicomMimeType()
    {
      return MakeType(GetDicomGroupName(), {"dcm"}, mitk::IOMimeTypes::CATEGORY_IMAGES(), "Dicom Image");
    }
    QString GetDicomFilter() { return FilterOf(GetDicomMimeType()); }

    std::string GetFDFImageName() { return NameOf(".image.fdf"); }
    std::string GetFDFImageDescription() { return "FDF Images"; }
    mitk::CustomMimeType GetFDFImageMimeType()
    {
      return MakeType(GetFDFImageName(), {"fdf"}, mitk::IOMimeTypes::CATEGORY_IMAGES(), "FDF Image");
    }
    QString GetFDFImageFilter() { return FilterOf(GetFDFImageMimeType()); }

    std::string GetVFFImageName() { return NameOf(".image.vff"); }
    std::string GetVFFImageDescription() { return "VFF Images"; }
    mitk::CustomMimeType GetVFFImageMimeType()
    {
      return MakeType(GetVFFImageName(), {"vff"}, mitk::IOMimeTypes::CATEGORY_IMAGES(), "VFF Image");
    }
    QString GetVFFImageFilter() { return FilterOf(GetVFFImageMimeType()); }

    std::string GetRGBNiftiImageName() { return NameOf(".image.nifti.rgb"); }
    std::string GetRGBNiftiImageDescription() { return "RGB NIfTI Reader"; }
    mitk::CustomMimeType GetRGBNiftiImageMimeType()
    {
      // Of the two extensions only "nii", the first, appears in the filter, giving "RGB NIfTI
      // Image (*.nii)".
      return MakeType(GetRGBNiftiImageName(), {"nii", "nii.gz"}, mitk::IOMimeTypes::CATEGORY_IMAGES(),
                      "RGB NIfTI Image");
    }
    QString GetRGBNiftiImageFilter() { return FilterOf(GetRGBNiftiImageMimeType()); }
  }
}
