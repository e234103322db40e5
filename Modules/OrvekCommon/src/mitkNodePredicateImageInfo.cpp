/*
 * Matches data nodes whose data is an image that meets every configured condition: component type
 * text, dimension, component count and allowed sizes per axis. Each condition is inactive until
 * its setter runs, and an empty pixel-type string or an empty size map imposes nothing. Nodes
 * without image data never match.
 */
#include "mitkNodePredicateImageInfo.h"

#include <mitkDataNode.h>
#include <mitkImage.h>

#include <stdexcept>

namespace mitk
{
  bool NodePredicateImageInfo::CheckNode(const DataNode* node) const
  {
    // A null node is a caller error and throws; it is not treated as a non-match.
    if (!node)
      throw std::invalid_argument("NodePredicateImageInfo: invalid node");

    const auto* image = dynamic_cast<const Image*>(node->GetData());
    if (!image)
      return false;

    // The pixel type and the component count come from channel 0 only.
    const PixelType& pixelType = image->GetPixelType(0);
    if (!m_PixelType.empty() && pixelType.GetComponentTypeAsString() != m_PixelType)
      return false;
    if (m_CheckDimension && image->GetDimension() != m_Dimension)
      return false;
    if (m_CheckNumberOfComponents && pixelType.GetNumberOfComponents() != m_NumberOfComponents)
      return false;
    // Each axis passed to AddDimensionSize must have a size in that axis's set; for example, sizes
    // {64, 128} on axis 2 reject a depth of 100.
    for (const auto& [axis, sizes] : m_DimensionSizes)
      if (sizes.count(image->GetDimension(static_cast<int>(axis))) == 0)
        return false;
    return true;
  }

  void NodePredicateImageInfo::SetPixelType(std::string componentType)
  {
    // Only SetPixelType calls Modified, and only when the value actually changes; the other
    // setters do not.
    if (componentType == m_PixelType)
      return;
    m_PixelType = std::move(componentType);
    Modified();
  }

  void NodePredicateImageInfo::SetDimension(unsigned int dimension)
  {
    m_Dimension = dimension;
    m_CheckDimension = true;
  }

  void NodePredicateImageInfo::SetNumberOfComponents(std::size_t components)
  {
    m_NumberOfComponents = components;
    m_CheckNumberOfComponents = true;
  }

  void NodePredicateImageInfo::AddDimensionSize(unsigned int axis, unsigned int size)
  {
    m_DimensionSizes[axis].insert(size);
  }
}
