/*
 * Prepares fiber data nodes for display and merges the visible bundles of a node list into one
 * bundle. SetupNodeDataAndMappers sets the node's display properties, binds the bundle to the
 * entry's mapper data and installs a 2D and a 3D fiber mapper that both read that same data. Union
 * filters the nodes through ShownBundles and decides whether per-fiber colors survive the merge.
 * It returns the merged bundle, or null after a warning when the result has no points.
 */
#include "OrvekFiberNodeSetup.h"

#include "Mappers2DSettingsWidget.h"
#include "MitkFiberMapper2D.h"
#include "MitkFiberMapper3D.h"
#include "OrvekFiberSaver.h"

#include <mitkPropertyKeys.h>
#include <mitkBaseRenderer.h>

#include <cstdint>
#include <iostream>
#include <set>

namespace Orvek
{
  namespace Fiber
  {
    void SetupNodeDataAndMappers(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle, FiberNodeData& entry)
    {
      node->SetBoolProperty(mitk::PropertyKeys::Pickable, false);
      node->SetBoolProperty("Fiber2DfadeEFX", false);
      node->SetVisibility(true);
      Mappers2DSettingsWidget::SetVisibility(node);
      Mappers2DSettingsWidget::SetFiberThickness(node);

      // Both mappers get this same mapper data object, so the bundle set here and later index
      // changes reach both of them.
      entry.m_MapperData->m_Bundle = bundle;

      auto mapper2D = mitk::MitkFiberMapper2D::New();
      mapper2D->SetFiberMapperData(entry.m_MapperData);
      // The entry keeps its own reference to each mapper, which UpdateMapperIndices uses later.
      entry.m_Mapper2D = mapper2D;
      node->SetMapper(mitk::BaseRenderer::Standard2D, mapper2D);
      mitk::MitkFiberMapper2D::SetDefaultProperties(node, nullptr, false);

      auto mapper3D = mitk::MitkFiberMapper3D::New();
      mapper3D->SetFiberMapperData(entry.m_MapperData);
      entry.m_Mapper3D = mapper3D;
      node->SetMapper(mitk::BaseRenderer::Standard3D, mapper3D);
      mitk::MitkFiberMapper3D::SetDefaultProperties(node, nullptr, false);
    }

    std::vector<const mitk::FilteredFiberBundle*> ShownBundles(const std::vector<const mitk::DataNode*>& nodes)
    {
      std::vector<const mitk::FilteredFiberBundle*> bundles;
      for (const mitk::DataNode* node : nodes)
      {
        bool visible = true;
        // A node without a visible property counts as visible; only an explicit false skips it, as
        // does a null node.
        if (!node || (node->GetBoolProperty(mitk::PropertyKeys::Visible, visible) && !visible))
          continue;
        // Nodes whose data is not a filtered fiber bundle are left out without notice.
        if (const auto* bundle = dynamic_cast<const mitk::FilteredFiberBundle*>(node->GetData()))
          bundles.push_back(bundle);
      }
      return bundles;
    }

    itk::SmartPointer<mitk::FilteredFiberBundle> Union(const std::vector<const mitk::DataNode*>& nodes)
    {
      const std::vector<const mitk::FilteredFiberBundle*> bundles = ShownBundles(nodes);
      std::set<int> codings;
      std::uint64_t total = 0;
      for (const mitk::FilteredFiberBundle* bundle : bundles)
      {
        // The total is used only for the log line.
        total += bundle->GetNumberOfPoints();
        codings.insert(bundle->m_Coloring);
      }

      // Colors are kept when the bundles use different colorings, or when all of them use one
      // coloring other than orientation. Two orientation-colored bundles give false, one
      // orientation bundle and one other give true, and no bundles give false.
      const bool keepColors =
        codings.size() > 1 || (codings.size() == 1 && *codings.begin() != mitk::FilteredFiberBundle::ORIENTATION);
      std::cout << "Fibers::Union: Merging " << bundles.size() << " fiber bundles, total points: " << total
                << std::endl;

      auto merged = mitk::FilteredFiberBundle::MergeShownFibers(bundles, keepColors);
      if (merged->GetNumberOfPoints() > 0)
      {
        std::cout << "Fibers::Union: Resulting bundle has " << merged->GetNumFibers() << " fibers" << std::endl;
        return merged;
      }
      // An empty result, including one from an empty or all-hidden node list, warns and returns
      // null.
      Saver::Instance().Warn(nullptr);
      return nullptr;
    }

    itk::SmartPointer<mitk::FilteredFiberBundle> Union(const QList<itk::SmartPointer<mitk::DataNode>>& nodes)
    {
      // Copies the raw pointers out of the smart-pointer list; the QList keeps the nodes alive for
      // the duration of the call.
      std::vector<const mitk::DataNode*> list;
      list.reserve(static_cast<size_t>(nodes.size()));
      for (const auto& node : nodes)
        list.push_back(node.GetPointer());
      return Union(list);
    }
  } // namespace Fiber
} // namespace Orvek
