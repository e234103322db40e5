#pragma once

#include <mitkFilteredFiberBundle.h>

#include <mitkDataNode.h>

#include <itkImage.h>

#include <QList>

#include <cstdint>
#include <string>
#include <vector>

namespace mitk
{
  class DataStorage;
}

namespace Orvek::Fiber
{
  // What "Binary image" (binary) and "Density image" do with the selected nodes: the map of the
  // visible streamlines of the "Tracts" node selected alone, else of the selected bundles (a
  // density map's resampled as splines, DensitySplineDistance apart), on the grid of the
  // reference anatomy, added to the storage as "Binary Map" or "Density Map". No anatomy, no
  // visible streamline or any failure is told to the user and adds nothing. The window is busy
  // meanwhile (progress shown, clicks and keys dropped).
  constexpr float DensitySplineDistance = 1.0f;
  void AddSelectionMap(const QList<mitk::DataNode::Pointer>& selectedNodes, mitk::DataStorage* storage, bool binary);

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

  // The map of the fibers the bundles show, as GetTractDensityImage maps the bundle that
  // FilteredFiberBundle::MergeShownFibers would make of them (a density map's first resampled
  // along splines DensitySplineDistance apart, ResampleSpline), onto the anatomy's grid; the
  // merged bundle is never made. `sourcePoints` gets the number of points of the shown fibers.
  template <typename TPixel>
  typename itk::Image<TPixel, 3>::Pointer GetShownFibersMap(const std::vector<const mitk::FilteredFiberBundle*>& bundles,
                                                           const mitk::DataNode* anatomy, bool binary,
                                                           std::uint64_t* sourcePoints, std::string* failure = nullptr);

  extern template itk::Image<unsigned char, 3>::Pointer GetTractDensityImage<unsigned char>(
    mitk::FilteredFiberBundle::Pointer, const mitk::DataNode*, bool, std::string*);
  extern template itk::Image<float, 3>::Pointer GetTractDensityImage<float>(mitk::FilteredFiberBundle::Pointer,
                                                                           const mitk::DataNode*, bool, std::string*);
} // namespace Orvek::Fiber
