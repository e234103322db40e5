#pragma once

#include <mitkCustomMimeType.h>

#include <QString>

#include <string>

namespace Orvek
{
  namespace IO
  {
    // The file types of the imaging file services. Each type has four functions: its name
    // (the framework's base name plus a suffix), the description its reader and writer use,
    // a freshly built mime type, and a file-dialog filter naming the first extension only.

    // Selection objects (".bdo").
    std::string GetBoundingObjectName();
    std::string GetBoundingObjectDescription();
    mitk::CustomMimeType GetBoundingObjectMimeType();
    QString GetBoundingObjectFilter();

    // Node-group placeholders (".dng").
    std::string GetDataNodeGroupName();
    std::string GetDataNodeGroupDescription();
    mitk::CustomMimeType GetDataNodeGroupMimeType();
    QString GetDataNodeGroupFilter();

    // DICOM image export (".dcm").
    std::string GetDicomGroupName();
    std::string GetDicomDescription();
    mitk::CustomMimeType GetDicomMimeType();
    QString GetDicomFilter();

    // FDF images (".fdf").
    std::string GetFDFImageName();
    std::string GetFDFImageDescription();
    mitk::CustomMimeType GetFDFImageMimeType();
    QString GetFDFImageFilter();

    // VFF images (".vff").
    std::string GetVFFImageName();
    std::string GetVFFImageDescription();
    mitk::CustomMimeType GetVFFImageMimeType();
    QString GetVFFImageFilter();

    // 4-D NIfTI images of three 8-bit volumes read as RGB (".nii", ".nii.gz").
    std::string GetRGBNiftiImageName();
    std::string GetRGBNiftiImageDescription();
    mitk::CustomMimeType GetRGBNiftiImageMimeType();
    QString GetRGBNiftiImageFilter();
  }
}
