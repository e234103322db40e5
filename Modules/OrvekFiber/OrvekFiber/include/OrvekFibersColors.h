#pragma once
// Colouring triggers of fiber nodes, of the "Tracts" and "ROIs" category nodes and of surfaces,
// and the anatomy colouring that follows the anatomy's lookup table and level window.

#include "OrvekFiberNodeData.h"

#include <mitkDataNode.h>
#include <mitkFilteredFiberBundle.h>

#include <QColor>

namespace Orvek
{
  class Callback;
  class DataManager;

  namespace Fiber
  {
    class FibersColors
    {
    public:
      // Fiber bundles with at most this many fibers follow the level window live.
      static const unsigned int LiveLevelWindowLimit = 5000;

      FibersColors(DataManager& dataManager, Callback& callback, FiberNodeMap& fiberNodes);

      // New reference anatomy (may be null): bundles coloured from the anatomy take its colours,
      // or orientation colours without one; its "LookupTable" is followed.
      void SetAnat(mitk::DataNode* anatomy);
      mitk::DataNode* GetAnat() const { return m_Anat; }
      // Recolours with the coding every managed bundle now coloured by ANATOMY.
      void UpdateColorsOfDatasetsColoredByAnat(mitk::FilteredFiberBundle::Coloring coloring);
      // A managed fiber node is going: its level-window handlers go too.
      void FiberDeleted(mitk::DataNode* node);
      // Removes the anatomy's level-window handlers when they were registered for this bundle.
      void DeleteLevelWindowCallbacks(mitk::FilteredFiberBundle* bundle) const;

      // "ShuffleColor", "color" and "ColorType" of the "Tracts" node.
      void SetTractsCategoryActions(mitk::DataNode* tracts);
      // "ShuffleColor" of the "ROIs" node: 1 all children, other non-zero values the masks.
      void SetROIsCategoryActions(mitk::DataNode* rois);
      // "color" and "ColorType" of a managed fiber node.
      void SetFibersActions(mitk::DataNode* node);

      void SetColorCoding(mitk::DataNode* node, mitk::FilteredFiberBundle::Coloring coloring) const;
      // Applies the coding to the node's bundle. ANATOMY without an anatomy is refused with a
      // warning; with one, the anatomy's level window is followed for this bundle only.
      void UpdateColorCoding(mitk::DataNode* node, mitk::FilteredFiberBundle::Coloring coloring) const;
      // Recolours from the anatomy: live changes for small bundles, finished changes for large.
      void UpdateForLevelWindow(mitk::FilteredFiberBundle* bundle, bool live) const;
      // The new node of a cut takes the source's coding (and its colour when UNIFORM).
      void SetColorsAfterCut(const mitk::DataNode* source, const mitk::FilteredFiberBundle* sourceBundle,
                             mitk::DataNode* cut) const;

    private:
      // Resets the three category triggers to their idle values.
      static void ResetCategoryTriggers(mitk::DataNode* category);
      void RemoveLevelWindowHandlers() const;
      // ANATOMY without an anatomy: a warning, and true.
      bool RefusesAnatomy(const mitk::DataNode* node, mitk::FilteredFiberBundle::Coloring coloring) const;

      DataManager& m_DataManager;
      Callback& m_Callback;
      FiberNodeMap& m_FiberNodes;
      mitk::DataNode* m_Anat = nullptr;

      // The anatomy node and bundle that the level-window handlers were registered for.
      mutable mitk::DataNode::Pointer m_LevelWindowAnat;
      mutable const mitk::FilteredFiberBundle* m_LevelWindowBundle = nullptr;
    };

    class SurfaceColors
    {
    public:
      SurfaceColors(DataManager& dataManager, Callback& callback, FiberNodeMap& fiberNodes);

      void SetAnat(mitk::DataNode* anatomy) { m_Anat = anatomy; }
      // "color" of a surface node: scalar colours off, "ColorType" -1.
      void SetSurfaceActions(mitk::DataNode* node);

    private:
      DataManager& m_DataManager;
      Callback& m_Callback;
      FiberNodeMap& m_FiberNodes;
      mitk::DataNode* m_Anat = nullptr;
    };

    // Opaque white, or the node's "color" when its red is at least 0.
    QColor GetInitialColor(const mitk::DataNode* node);
    // The reference's "uniformColor" when it has one, else GetInitialColor of the node.
    QColor GetInitialColor(const mitk::DataNode* node, const mitk::DataNode* reference);
  } // namespace Fiber
} // namespace Orvek
