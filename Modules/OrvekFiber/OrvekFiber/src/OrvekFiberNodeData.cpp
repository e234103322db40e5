/*
 * Keeps mapper data for one fiber bundle: SetIndices turns an id set into segment indices and a
 * point count, stored per tract group or for the whole bundle, and TotalNbPoints gives the whole
 * bundle's count or the sum over groups, depending on which kind of SetIndices call came last.
 */
#include "OrvekFiberNodeData.h"

#include <mitkDataNode.h>

#include <vtkPolyData.h>

#include <stdexcept>

namespace Orvek
{
  namespace Fiber
  {
    void FiberMapperData::SetIndices(const mitk::DataNode* tractGroup, const FiberIdSet& ids)
    {
      vtkPolyData* fibers = m_Bundle ? m_Bundle->GetFiberPolyData().GetPointer() : nullptr;
      std::uint64_t points = 0;
      if (fibers)
      {
        m_Runs.Update(fibers);
        points = AppendSegmentIndices(fibers, ids.Words(), ids.NumberOfWords(), m_Indices, &m_Runs);
      }
      // A null tractGroup stores into m_Whole; any other node gets or creates its own entry in
      // m_Parts.
      PartMapperData& part = tractGroup ? m_Parts[tractGroup] : m_Whole;
      part.m_FiberIds = ids;
      part.m_NbPoints = static_cast<unsigned int>(points);
      part.m_Active = true;
      m_IsWhole = tractGroup == nullptr;
    }

    unsigned int FiberMapperData::TotalNbPoints() const
    {
      if (m_IsWhole)
        return m_Whole.m_NbPoints;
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
