/*
 * Defines the property key and category names for the three group nodes, and builds each node as a
 * named DataNodeGroup whose category property repeats its name. The category tests read that
 * string property and compare it with each name. The constructor only creates the nodes;
 * GroupNodeManager adds them to storage and wires their callbacks.
 */
#include "OrvekGroupNodes.h"

#include <mitkPropertyKeys.h>
#include <OrvekDataNodeGroup.h>
#include <OrvekPropertyKeys.h>

namespace Orvek
{
  namespace Fiber
  {
    const char* GroupPropertyName = "group_name";
    const char* TractGroupName = "TractGroup";
    const char* ActiveROIName = "ActiveROI";

    const char* GroupNodes::CategoryPropertyName = PropertyKeys::CategoryGroup;
    const char* GroupNodes::AnatomiesCategoryName = "Anatomies";
    const char* GroupNodes::ROIsCategoryName = "ROIs";
    const char* GroupNodes::TractsCategoryName = "Tracts";

    GroupNodes::GroupNodes(Callback& callback, DataManager& dataManager)
      : m_Callback(callback), m_DataManager(dataManager)
    {
      // The nodes exist here but are not yet in the data manager.
      m_Tracts = NewCategoryNode(TractsCategoryName);
      m_ROIs = NewCategoryNode(ROIsCategoryName);
      m_Anatomies = NewCategoryNode(AnatomiesCategoryName);
    }

    itk::SmartPointer<mitk::DataNode> GroupNodes::NewCategoryNode(const char* name) const
    {
      auto node = mitk::DataNode::New();
      node->SetName(name);
      node->SetData(Common::DataNodeGroup::New());
      node->SetBoolProperty(mitk::PropertyKeys::Visible, true);
      // This string is what SetupGroupIfRequired and the Is…Category tests compare. It matches the
      // node name only as long as the name is not changed.
      node->SetStringProperty(CategoryPropertyName, name);
      // Group nodes are flagged undeletable and fixed-name, and are left out of the bounding box
      // so they do not affect the scene extent.
      node->SetBoolProperty("undeletable", true);
      node->SetBoolProperty("fixedName", true);
      node->SetBoolProperty(mitk::PropertyKeys::IncludeInBoundingBox, false);
      return node;
    }

    namespace
    {
      bool HasCategory(const mitk::DataNode* node, const char* category)
      {
        std::string value;
        // If the property is missing, value stays empty and so is unequal to each category name.
        node->GetStringProperty(GroupNodes::CategoryPropertyName, value);
        return value == category;
      }
    } // namespace

    bool IsAnatomiesCategory(const mitk::DataNode* node) { return HasCategory(node, GroupNodes::AnatomiesCategoryName); }
    bool IsROIsCategory(const mitk::DataNode* node) { return HasCategory(node, GroupNodes::ROIsCategoryName); }
    bool IsTractsCategory(const mitk::DataNode* node) { return HasCategory(node, GroupNodes::TractsCategoryName); }
  } // namespace Fiber
} // namespace Orvek
