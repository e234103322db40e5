#pragma once

#include <mitkFilteredFiberBundle.h>

#include <mitkDataNode.h>

#include <itkImage.h>

#include <QList>

#include <string>

namespace Orvek
{
  class DataManager;
}

namespace Orvek::Fiber
{
  // The streamlines a map is made of: the visible streamlines of the visible bundles under the
  // "Tracts" node when it is selected alone, else those of the selected bundles, merged into a
  // new bundle that the caller owns. Null, after telling the user, when none is visible.
  mitk::FilteredFiberBundle::Pointer MergeSelectedStreamlines(const QList<mitk::DataNode::Pointer>& selectedNodes,
                                                              const Orvek::DataManager& dataManager);

  // Tells the user that a map ("binary" or "density") could not be made, and why.
  void TellMapFailed(const char* kind, const std::string& reason);

  // The node of a new map, named `name`: "binary" as the map is, "outline binary" off, and the
  // level window of a binary map (bounds 0 and 1) or one fitted to a density map.
  template <typename TPixel>
  mitk::DataNode::Pointer MakeMapNode(typename itk::Image<TPixel, 3>::Pointer map, const char* name, bool binary);

  // The voxels of the anatomy's grid (the bundle's own grid without an anatomy) that the
  // bundle's streamlines pass through (binary: 1), or the number of points of the streamlines,
  // resampled to a tenth of the smallest voxel size, that fall into each voxel. The bundle is
  // not changed. Null for a null bundle or when the map cannot be made; the reason is then
  // written to standard error and, when asked, to `failure`. Compiled for unsigned char and
  // float.
  template <typename TPixel>
  typename itk::Image<TPixel, 3>::Pointer GetTractDensityImage(mitk::FilteredFiberBundle::Pointer bundle,
                                                              const mitk::DataNode* anatomy, bool binary,
                                                              std::string* failure = nullptr);

  extern template itk::Image<unsigned char, 3>::Pointer GetTractDensityImage<unsigned char>(
    mitk::FilteredFiberBundle::Pointer, const mitk::DataNode*, bool, std::string*);
  extern template itk::Image<float, 3>::Pointer GetTractDensityImage<float>(mitk::FilteredFiberBundle::Pointer,
                                                                           const mitk::DataNode*, bool, std::string*);
} // namespace Orvek::Fiber
