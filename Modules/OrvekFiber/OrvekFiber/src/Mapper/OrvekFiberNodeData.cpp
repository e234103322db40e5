/*
 * Holds the per-node fiber selection that the fiber mappers draw from. SetIndices records each
 * handed-over fiber id set and the point count of the part it belongs to, then marks the segment
 * index list stale. Indices rebuilds that list lazily on the next read, while DrawStrips and
 * SlabStrips turn the same handed-over sets into strip ranges, the latter cut to a slab around a
 * plane. ClearIndices resets the handed-over count, so a new round of SetIndices calls starts from
 * empty; the run cache is refreshed from the poly data before each use.
 */
#include "OrvekFiberNodeData.h"

#include <mitkDataNode.h>

#include <vtkPolyData.h>

#include <stdexcept>

namespace Orvek
{
  namespace Fiber
  {
    vtkPolyData* FiberMapperData::Fibers() const
    {
      return m_Bundle ? m_Bundle->GetFiberPolyData().GetPointer() : nullptr;
    }

    void FiberMapperData::SetIndices(const mitk::DataNode* tractGroup, const FiberIdSet& ids)
    {
      vtkPolyData* fibers = Fibers();
      std::uint64_t points = 0;
      // Without poly data nothing is handed over, but the part is still recorded, with zero
      // points.
      if (fibers)
      {
        m_Runs.Update(fibers);
        points = CountFiberPoints(fibers, ids.Words(), ids.NumberOfWords());
        // m_HandedOver only grows: slots below its size are reused, so after ClearIndices the old
        // sets are overwritten in place.
        if (m_NumHandedOver == m_HandedOver.size())
          m_HandedOver.emplace_back();
        m_HandedOver[m_NumHandedOver++] = ids;
        m_IndicesStale = true;
      }
      // A null tract group writes the whole-bundle part; any other node gets its own part, which
      // the map creates on first use.
      PartMapperData& part = tractGroup ? m_Parts[tractGroup] : m_Whole;
      part.m_FiberIds = ids;
      part.m_NbPoints = static_cast<unsigned int>(points);
      part.m_Active = true;
      // The last call decides whether TotalNbPoints reports the whole part or the sum of all
      // parts.
      m_IsWhole = tractGroup == nullptr;
    }

    void FiberMapperData::ClearIndices()
    {
      m_NumHandedOver = 0;
      m_Indices.clear();
      m_IndicesStale = false;
    }

    const SegmentIndexList& FiberMapperData::Indices() const
    {
      // The list is mutable state rebuilt inside a const method, so the first read after
      // SetIndices builds it and later reads return the cached list.
      if (m_IndicesStale)
      {
        m_Indices.clear();
        if (vtkPolyData* fibers = Fibers())
        {
          m_Runs.Update(fibers);
          for (std::size_t k = 0; k < m_NumHandedOver; ++k)
            AppendSegmentIndices(fibers, m_HandedOver[k].Words(), m_HandedOver[k].NumberOfWords(), m_Indices, &m_Runs);
        }
        m_IndicesStale = false;
      }
      return m_Indices;
    }

    bool FiberMapperData::DrawStrips(std::vector<int>& firsts, std::vector<int>& counts) const
    {
      firsts.clear();
      counts.clear();
      vtkPolyData* fibers = Fibers();
      // With no bundle data this reports success only when no set was handed over.
      if (!fibers)
        return m_NumHandedOver == 0;
      m_Runs.Update(fibers);
      for (std::size_t k = 0; k < m_NumHandedOver; ++k)
        if (!AppendFiberStrips(fibers, m_HandedOver[k].Words(), m_HandedOver[k].NumberOfWords(), m_Runs, firsts, counts))
          return false;
      return true;
    }

    bool FiberMapperData::SlabStrips(SlabStripCache& cache, const float plane[4], float thickness,
                                     FiberStrips& strips) const
    {
      strips.Clear();
      vtkPolyData* fibers = Fibers();
      if (!fibers)
        return m_NumHandedOver == 0;
      m_Runs.Update(fibers);
      m_Boxes.Update(fibers);
      // The word views are rebuilt on every call as pointers into m_HandedOver, taken just before
      // the cut uses them.
      m_HandedOverWords.clear();
      for (std::size_t k = 0; k < m_NumHandedOver; ++k)
        m_HandedOverWords.push_back({m_HandedOver[k].Words(), m_HandedOver[k].NumberOfWords()});
      return cache.Cut(*fibers, m_Runs, m_Boxes, plane, thickness, m_HandedOverWords, strips);
    }

    unsigned int FiberMapperData::TotalNbPoints() const
    {
      if (m_IsWhole)
        return m_Whole.m_NbPoints;
      // Example: parts of 100 and 250 points give 350.
      unsigned int total = 0;
      for (const auto& [node, part] : m_Parts)
        total += part.m_NbPoints;
      return total;
    }

    void ForEachFiberNode(FiberNodeMap& nodes, const std::function<void(mitk::DataNode*, FiberNodeData&)>& f)
    {
      for (auto it = nodes.begin(); it != nodes.end(); ++it)
        f(const_cast<mitk::DataNode*>(it.key()), it.value());
    }
  } // namespace Fiber
} // namespace Orvek
