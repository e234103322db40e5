#pragma once
// The three category nodes under which the engine files anatomies, regions and tracts, and the
// names of categories and tract-group roles.

#include <mitkDataNode.h>

namespace Orvek
{
  class Callback;
  class DataManager;

  namespace Fiber
  {
    extern const char* GroupPropertyName; // "group_name"
    extern const char* TractGroupName;    // "TractGroup"
    extern const char* ActiveROIName;     // "ActiveROI"

    class GroupNodes
    {
    public:
      static const char* CategoryPropertyName;  // "CategoryGroup"
      static const char* AnatomiesCategoryName; // "Anatomies"
      static const char* ROIsCategoryName;      // "ROIs"
      static const char* TractsCategoryName;    // "Tracts"

      // Builds "Tracts", "ROIs" and "Anatomies" (not added to any storage).
      GroupNodes(Callback& callback, DataManager& dataManager);

      // A category node: empty node-group data, "visible" true, "CategoryGroup" the name,
      // "undeletable" and "fixedName" true, "includeInBoundingBox" false.
      itk::SmartPointer<mitk::DataNode> NewCategoryNode(const char* name) const;

      itk::SmartPointer<mitk::DataNode> m_Anatomies;
      itk::SmartPointer<mitk::DataNode> m_Tracts;
      itk::SmartPointer<mitk::DataNode> m_ROIs;
      Callback& m_Callback;
      DataManager& m_DataManager;
    };

    // The node's "CategoryGroup" equals the category name exactly (the node must not be null).
    bool IsAnatomiesCategory(const mitk::DataNode* node);
    bool IsROIsCategory(const mitk::DataNode* node);
    bool IsTractsCategory(const mitk::DataNode* node);
  } // namespace Fiber
} // namespace Orvek
