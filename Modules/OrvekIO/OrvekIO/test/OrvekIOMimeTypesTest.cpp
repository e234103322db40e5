/*
 * Checks the module's mime-type helpers: the file-dialog filter strings, each type's name as the
 * framework's default base name plus a suffix, each description, and that every call to a
 * mime-type getter returns its own value, which changes made to another copy do not reach.
 */
#include "OrvekIOMimeTypes.h"

#include <mitkIOMimeTypes.h>

#include <gtest/gtest.h>

using namespace Orvek::IO;

TEST(OrvekIOMimeTypes, FiltersNameTheCommentAndTheFirstExtension)
{
  const struct
  {
    QString filter;
    const char* expected;
  } table[] = {
    {GetBoundingObjectFilter(), "Orvek Bounding Object (*.bdo)"},
    {GetDataNodeGroupFilter(), "Orvek Data Node Group (*.dng)"},
    {GetDicomFilter(), "Dicom Image (*.dcm)"},
    {GetFDFImageFilter(), "FDF Image (*.fdf)"},
    {GetVFFImageFilter(), "VFF Image (*.vff)"},
    {GetRGBNiftiImageFilter(), "RGB NIfTI Image (*.nii)"},
  };
  // Each filter is the type's comment followed by only its first extension in parentheses, so the
  // RGB NIfTI filter lists *.nii though the type also takes nii.gz.
  for (const auto& entry : table)
    EXPECT_EQ(entry.filter.toStdString(), entry.expected);
}

TEST(OrvekIOMimeTypes, NamesAndDescriptions)
{
  const std::string base = mitk::IOMimeTypes::DEFAULT_BASE_NAME();
  const struct
  {
    std::string name;
    std::string typeName;
    std::string description;
    const char* suffix;
    const char* expectedDescription;
  } table[] = {
    {GetBoundingObjectName(), GetBoundingObjectMimeType().GetName(), GetBoundingObjectDescription(),
     ".orvek.boundingobject", "Bounding Objects"},
    {GetDataNodeGroupName(), GetDataNodeGroupMimeType().GetName(), GetDataNodeGroupDescription(),
     ".orvek.datanodegroup", "Datanode Groups"},
    {GetDicomGroupName(), GetDicomMimeType().GetName(), GetDicomDescription(), ".image.dicom", "Dicom Images"},
    {GetFDFImageName(), GetFDFImageMimeType().GetName(), GetFDFImageDescription(), ".image.fdf", "FDF Images"},
    {GetVFFImageName(), GetVFFImageMimeType().GetName(), GetVFFImageDescription(), ".image.vff", "VFF Images"},
    {GetRGBNiftiImageName(), GetRGBNiftiImageMimeType().GetName(), GetRGBNiftiImageDescription(),
     ".image.nifti.rgb", "RGB NIfTI Reader"},
  };
  for (const auto& entry : table)
  {
    EXPECT_EQ(entry.name, base + entry.suffix);
    // The name getter and the name the mime type object carries must agree, so either can be used
    // to look the type up.
    EXPECT_EQ(entry.typeName, entry.name);
    // Descriptions are checked apart from comments: the RGB NIfTI description reads "RGB NIfTI
    // Reader" while its comment is "RGB NIfTI Image".
    EXPECT_EQ(entry.description, entry.expectedDescription);
  }
}

TEST(OrvekIOMimeTypes, EachCallBuildsAnEqualIndependentValue)
{
  mitk::CustomMimeType first = GetRGBNiftiImageMimeType();
  const mitk::CustomMimeType second = GetRGBNiftiImageMimeType();
  EXPECT_EQ(first.GetName(), second.GetName());
  EXPECT_EQ(first.GetExtensions(), second.GetExtensions());
  EXPECT_EQ(first.GetExtensions(), (std::vector<std::string>{"nii", "nii.gz"}));
  // Changing the first copy's extensions and comment must leave the second copy and later calls as
  // they were, which shows each call builds a separate value.
  first.AddExtension("img");
  first.SetComment("changed");
  EXPECT_EQ(GetRGBNiftiImageMimeType().GetExtensions(), second.GetExtensions());
  EXPECT_EQ(GetRGBNiftiImageMimeType().GetComment(), "RGB NIfTI Image");
  EXPECT_TRUE(GetRGBNiftiImageMimeType().AppliesTo("/data/rgb.nii.gz"));
}
