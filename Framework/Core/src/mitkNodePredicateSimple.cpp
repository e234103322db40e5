/*
 * Matches nodes by the class name of their data or by a named property. A type name of
 * LabelSetImage is stored as MultiLabelSegmentation, so it matches data reporting that class, and
 * a null name becomes empty.
 */
#include "mitkNodePredicateDataType.h"
#include "mitkNodePredicateProperty.h"

#include "mitkDataNode.h"

namespace mitk
{
  namespace
  {
    std::string CanonicalTypeName(const std::string& name)
    {
      return name == "LabelSetImage" ? std::string("MultiLabelSegmentation") : name;
    }
  }

  NodePredicateDataType::NodePredicateDataType(const char* datatype)
    : m_ValidDataType(CanonicalTypeName(datatype ? datatype : ""))
  {
  }

  NodePredicateDataType::NodePredicateDataType(const std::string& datatype)
    : m_ValidDataType(CanonicalTypeName(datatype))
  {
  }

  bool NodePredicateDataType::CheckNode(const DataNode* node) const
  {
    if (!node)
      return false;
    const BaseData* data = node->GetData();
    // Nodes without data never match.
    return data && m_ValidDataType == data->GetNameOfClass();
  }

  NodePredicateProperty::NodePredicateProperty(const char* propertyName, BaseProperty* p,
                                               const BaseRenderer* renderer)
    : m_ValidProperty(p), m_ValidPropertyName(propertyName ? propertyName : ""), m_Renderer(renderer)
  {
  }

  bool NodePredicateProperty::CheckNode(const DataNode* node) const
  {
    if (!node)
      return false;
    const BaseProperty* property = node->GetProperty(m_ValidPropertyName.c_str(), m_Renderer);
    if (!property)
      return false;
    // Without a reference value the predicate only checks that the lookup finds a property;
    // otherwise the two values are compared with the property's operator==.
    if (!m_ValidProperty)
      return true;
    return *property == *m_ValidProperty;
  }
}
