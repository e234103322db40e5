#pragma once
// Fiber nodes as a whole: giving a node the engine's mappers, merging the visible fibers of
// several nodes.

#include "OrvekFiberNodeData.h"

#include <mitkDataNode.h>
#include <mitkFilteredFiberBundle.h>

#include <QList>

#include <vector>

namespace Orvek
{
  namespace Fiber
  {
    // Gives the node the engine's defaults ("pickable" and "Fiber2DfadeEFX" false, visible,
    // the 2D settings) and a new 2D and 3D mapper that both draw from the entry's index data,
    // which keeps a reference to the bundle. The mappers are stored in the entry too.
    void SetupNodeDataAndMappers(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle, FiberNodeData& entry);

    // The bundles whose fibers Union merges: those of the visible nodes that hold a filtered
    // fiber bundle, in list order.
    std::vector<const mitk::FilteredFiberBundle*> ShownBundles(const std::vector<const mitk::DataNode*>& nodes);

    // One new bundle of the visible fibers of the visible nodes, in list order; colours unless
    // every merged bundle is coloured by orientation. Null, after telling the user, when no
    // fiber is visible. The fibers are copied once (FilteredFiberBundle::MergeShownFibers);
    // throws mitk::Exception when they do not fit in memory.
    itk::SmartPointer<mitk::FilteredFiberBundle> Union(const std::vector<const mitk::DataNode*>& nodes);
    itk::SmartPointer<mitk::FilteredFiberBundle> Union(const QList<itk::SmartPointer<mitk::DataNode>>& nodes);
  } // namespace Fiber
} // namespace Orvek
