#pragma once

#include <mitkNodePredicateBase.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>

namespace mitk
{
  // Accepts nodes whose data is an image of a given layout: component type text (as the
  // pixel type spells it, e.g. "unsigned_char"), dimension, number of components and allowed
  // sizes per axis. Each condition is tested only once it has been set.
  class NodePredicateImageInfo : public NodePredicateBase
  {
  public:
    mitkClassMacro(NodePredicateImageInfo, NodePredicateBase);
    itkFactorylessNewMacro(Self);

    // Throws std::invalid_argument for a null node.
    bool CheckNode(const DataNode* node) const override;

    virtual void SetPixelType(std::string componentType);
    void SetDimension(unsigned int dimension);
    void SetNumberOfComponents(std::size_t components);
    // Allows one more size along the axis.
    void AddDimensionSize(unsigned int axis, unsigned int size);

  protected:
    NodePredicateImageInfo() = default;
    ~NodePredicateImageInfo() override = default;

  private:
    std::string m_PixelType;
    unsigned int m_Dimension = 0;
    bool m_CheckDimension = false;
    std::size_t m_NumberOfComponents = 0;
    bool m_CheckNumberOfComponents = false;
    std::map<unsigned int, std::set<unsigned int>> m_DimensionSizes;
  };
}
