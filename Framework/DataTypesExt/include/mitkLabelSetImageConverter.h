#pragma once

#include "mitkMultiLabelSegmentation.h"

namespace mitk
{
  // A plain image with the label values of the segmentation (same pixel type, sizes and
  // geometry). Null for a null or uninitialized segmentation.
  Image::Pointer ConvertLabelSetImageToImage(const MultiLabelSegmentation* labelSetImage);

  // A segmentation whose label values are the image's voxel values (same sizes and geometry).
  // Throws mitk::Exception for a null or uninitialized image, a pixel with more than one
  // component, or a value that is not a whole number from 0 to the largest label value.
  MultiLabelSegmentation::Pointer ConvertImageToLabelSetImage(const Image* image);
}
