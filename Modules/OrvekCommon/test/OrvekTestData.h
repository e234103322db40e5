/*
 * Each data type is an empty BaseData subclass stamped out by a macro that adds only the ITK class
 * and factory macros, so instances report their own class name, and FilteredFiberBundle also
 * counts as a FiberBundle. The functions build named nodes, test the "visible" flag, and list node
 * names in order.
 */
#pragma once

// Small data types and helpers shared by the tests: data classes whose class names are those
// the predicates look for, and node builders.

#include <mitkBaseData.h>
#include <mitkDataNode.h>
#include <mitkDataStorage.h>

#include <string>
#include <vector>

namespace OrvekTest
{
// Defines an empty class Name derived from Parent, with class macros and New(). The protected
// default constructor leaves New as the only way to create one.
#define ORVEK_TEST_DATA_TYPE(Name, Parent)                                                   \
  class Name : public Parent                                                                 \
  {                                                                                          \
  public:                                                                                    \
    mitkClassMacro(Name, Parent);                                                            \
    itkFactorylessNewMacro(Self);                                                            \
                                                                                             \
  protected:                                                                                 \
    Name() = default;                                                                        \
  };

  ORVEK_TEST_DATA_TYPE(Cuboid, mitk::BaseData)
  ORVEK_TEST_DATA_TYPE(Ellipsoid, mitk::BaseData)
  ORVEK_TEST_DATA_TYPE(Cone, mitk::BaseData)
  ORVEK_TEST_DATA_TYPE(Cylinder, mitk::BaseData)
  ORVEK_TEST_DATA_TYPE(FiberBundle, mitk::BaseData)
  ORVEK_TEST_DATA_TYPE(FilteredFiberBundle, FiberBundle)
#undef ORVEK_TEST_DATA_TYPE

  inline mitk::DataNode::Pointer MakeNode(const std::string& name, mitk::BaseData* data = nullptr)
  {
    auto node = mitk::DataNode::New();
    node->SetName(name);
    // A null data pointer leaves the node without data, which gives a node with nothing to show.
    if (data)
      node->SetData(data);
    return node;
  }

  // The node's "visible" is there and true.
  inline bool Visible(const mitk::DataNode* node)
  {
    bool visible = false;
    // GetBoolProperty returns false when the property is missing, so a missing "visible" counts as
    // not visible.
    return node->GetBoolProperty("visible", visible) && visible;
  }

  inline std::vector<std::string> Names(const std::vector<mitk::DataNode*>& nodes)
  {
    std::vector<std::string> names;
    for (const auto* n : nodes)
      names.push_back(n ? n->GetName() : std::string("<null>"));
    return names;
  }

  inline std::vector<std::string> StorageNames(const mitk::DataStorage* storage)
  {
    std::vector<std::string> names;
    const auto all = storage->GetAll();
    // Names come in the order GetAll returns the nodes.
    for (const auto& n : *all)
      names.push_back(n->GetName());
    return names;
  }
}
