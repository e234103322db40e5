/*
 * Keeps one shared Maxima per data node in a process-wide registry, loading it on Add. It also
 * remembers the 2D peak-line mapper installed on each node, so ShowsPeakLines can tell whether it
 * is still in place. ReloadAll re-reads every entry that has an image, then signals Reloaded.
 */
#include "OrvekMaximaData.h"

#include "mitkPeakImageMapper2D.h"

#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkLog.h>
#include <mitkMapper.h>

#include <exception>

namespace Orvek
{
  namespace Fiber
  {
    // A function-local static, built on first use.
    MaximaData& MaximaData::Instance()
    {
      static MaximaData instance;
      return instance;
    }

    // A node already loaded is skipped. A node whose data is not an image passes a null image,
    // which clears only the cached lines.
    void MaximaData::Add(const mitk::DataNode* node)
    {
      if (node == nullptr || IsLoaded(node))
        return;
      // Loaded in place: a tracker that already holds the entry finds the peaks there.
      GetShared(node)->SetImage(dynamic_cast<const mitk::Image*>(node->GetData()));
    }

    bool MaximaData::IsLoaded(const mitk::DataNode* node) const
    {
      const auto found = m_MaximaMap.find(node);
      return found != m_MaximaMap.end() && found->second->IsLoaded();
    }

    Maxima& MaximaData::Get(const mitk::DataNode* node)
    {
      return *GetShared(node);
    }

    // operator[] inserts an empty entry on the first lookup, so every node queried through Get or
    // GetShared gains an entry.
    std::shared_ptr<Maxima> MaximaData::GetShared(const mitk::DataNode* node)
    {
      auto& entry = m_MaximaMap[node];
      if (!entry)
        entry = std::make_shared<Maxima>();
      return entry;
    }

    // A tracker still holding the shared pointer keeps its Maxima alive after removal.
    void MaximaData::Remove(const mitk::DataNode* node)
    {
      m_MaximaMap.erase(node);
      m_PeaksMappers.erase(node);
    }

    void MaximaData::AddPeaksMapper(mitk::DataNode* node)
    {
      if (node == nullptr)
        return;
      // The lines are built, or taken from the cache, coloured by orientation, and shown in 2D
      // only, since the 3D mapper is removed.
      mitk::FilteredFiberBundle::Pointer lines = Get(node).ToFiberBundle();
      lines->ColorFibersByOrientation();
      auto mapper = mitk::PeakImageMapper2D::New();
      mapper->SetFiberBundle(lines);
      node->SetMapper(mitk::BaseRenderer::Standard2D, mapper);
      mitk::PeakImageMapper2D::SetDefaultProperties(node, nullptr, false);
      node->SetMapper(mitk::BaseRenderer::Standard3D, nullptr);
      m_PeaksMappers[node] = mapper.GetPointer();
    }

    bool MaximaData::ShowsPeakLines(const mitk::DataNode* node) const
    {
      const auto found = m_PeaksMappers.find(node);
      // Only the very mapper installed here counts; one set on the node later does not.
      return node != nullptr && found != m_PeaksMappers.end() &&
             node->GetMapper(mitk::BaseRenderer::Standard2D) == found->second.GetPointer();
    }

    void MaximaData::ReloadAll()
    {
      for (auto& [node, maxima] : m_MaximaMap)
      {
        if (maxima->m_Image.IsNull())
          continue;
        // One unreadable entry (left with an empty table) must not stop the others.
        try
        {
          maxima->Read();
        }
        catch (const std::exception& e)
        {
          MITK_ERROR << "Cannot reload the peaks of a node: " << e.what();
        }
      }
      // Emitted once, after every entry has been tried, even if some failed.
      emit Reloaded();
    }
  } // namespace Fiber
} // namespace Orvek
