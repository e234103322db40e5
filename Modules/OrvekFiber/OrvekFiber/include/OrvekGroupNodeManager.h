#pragma once
// Puts the three category nodes into the storage with their handlers, and lets a category node
// that a scene brings replace the default one.

#include <functional>

namespace mitk
{
  class DataNode;
}

namespace Orvek
{
  class Callback;
  class DataManager;

  namespace Fiber
  {
    class FibersColors;
    class FilteringUI;
    class GroupNodes;

    class GroupNodeManager
    {
    public:
      GroupNodeManager(Callback& callback, DataManager& dataManager, FibersColors& fibersColors,
                       FilteringUI& filteringUI, GroupNodes& groupNodes, std::function<void(mitk::DataNode*)> createROI);

      // Adds the category node without parent and registers its handlers, unless the storage
      // already holds it.
      void InitializeGroupNode(mitk::DataNode* node);
      bool IsGroupNodePresent(mitk::DataNode* node);
      // Visibility propagation.
      void SetupAnatomiesGroup(mitk::DataNode* node);
      // Visibility with the 2D display rule, colour triggers, re-filtering on show, "Save".
      void SetupTractsGroup(mitk::DataNode* node);
      // Visibility, "ShuffleColor" and "Create".
      void SetupROIsGroup(mitk::DataNode* node);
      // "Anatomies", "ROIs", then "Tracts".
      void EnsureAllGroupsExist();
      // A node carrying "CategoryGroup" (false without it) becomes that category: the default
      // node loses its handlers, leaves the storage and hands its children to the new one.
      bool SetupGroupIfRequired(mitk::DataNode* node);

    private:
      // The 2D visibility of the direct children of "Tracts" after its visibility changed.
      void ApplyTracts2DVisibility(mitk::DataNode* tracts);
      // Moves the old category's children under the new node and drops the old node.
      void ReplaceCategory(mitk::DataNode* old, mitk::DataNode* replacement);

      Callback& m_Callback;
      DataManager& m_DataManager;
      FibersColors& m_FibersColors;
      FilteringUI& m_FilteringUI;
      GroupNodes& m_GroupNodes;
      std::function<void(mitk::DataNode*)> m_CreateROI;
    };
  } // namespace Fiber
} // namespace Orvek
