/*
 * Keeps the filtering state of each dataset: its bundle, the subset of fibers that pass the length
 * window and sampling, a point grid built on the global thread pool, one result per region, and
 * the tract groups that combine those results. ComputeResult runs the SO filtering and then the
 * surface filtering on the same result. FilterDataset joins each tract group's results, limits
 * them to the subset, and writes the fiber ids into the dataset's mapper data and the bundle's
 * visible fibers. A dataset must be added through AddDataset before methods that look it up with
 * at().
 */
#include "OrvekFiberFiltering.h"

#include <mitkPropertyKeys.h>
#include <mitkBoundingObject.h>
#include <mitkDataNode.h>
#include <mitkImage.h>
#include <mitkSurface.h>

#include <QThreadPool>
#include <QtConcurrent>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      // Seeds m_Generator once per Filtering object.
      unsigned int SeedFromDevice()
      {
        std::random_device device("/dev/urandom");
        return device();
      }

      // A poly data sharing the bundle's point coordinates and lines that only the point-grid
      // task reads.
      vtkSmartPointer<vtkPolyData> GridInput(vtkPolyData* fibers)
      {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        // A null poly data gives an empty one.
        if (!fibers)
          return copy;
        if (vtkPoints* points = fibers->GetPoints())
        {
          auto shared = vtkSmartPointer<vtkPoints>::New();
          shared->SetData(points->GetData());
          copy->SetPoints(shared);
        }
        if (fibers->GetLines())
          copy->SetLines(fibers->GetLines());
        return copy;
      }

      std::size_t NumberOfFibers(const mitk::FilteredFiberBundle* bundle)
      {
        vtkPolyData* fibers = bundle ? bundle->GetFiberPolyData().GetPointer() : nullptr;
        return fibers ? static_cast<std::size_t>(fibers->GetNumberOfCells()) : 0;
      }
    } // namespace

    Filtering::Filtering(FiberNodeMap& fiberNodes) : m_FiberNodes(fiberNodes), m_Generator(SeedFromDevice()) {}

    Filtering::~Filtering()
    {
      // No build may run past this object, so both current and dropped builds are awaited.
      WaitForAllFutures();
      for (auto& build : m_DroppedBuilds)
        build.waitForFinished();
    }

    void Filtering::KeepUntilDone(QFuture<FiberPointGridPointer> build)
    {
      // Finished continuations are pruned first so the list does not keep growing.
      m_DroppedBuilds.erase(std::remove_if(m_DroppedBuilds.begin(), m_DroppedBuilds.end(),
                                           [](const auto& kept) { return kept.isFinished(); }),
                            m_DroppedBuilds.end());
      // Only the build's end is kept, never its result: the grid, and the poly data it holds,
      // go once the build ends and its dataset's handle went. A continuation that takes the
      // build as a future also ends when the build failed, so waiting for it never throws.
      if (!build.isFinished())
        m_DroppedBuilds.push_back(build.then([](const QFuture<FiberPointGridPointer>&) {}));
    }

    bool Filtering::IsNodeVisible(const mitk::DataNode* node)
    {
      bool visible = true;
      // A node without the visible property counts as visible.
      node->GetBoolProperty(mitk::PropertyKeys::Visible, visible);
      return visible;
    }

    // ---- Datasets

    void Filtering::FillDatasetInfo(const mitk::DataNode* dataset, mitk::FilteredFiberBundle* bundle)
    {
      // Creates the dataset's entry on first use.
      DataSetInfo& info = m_Datasets[dataset];
      vtkPolyData* fibers = bundle ? bundle->GetFiberPolyData().GetPointer() : nullptr;
      // The half longest segment is measured only when a bundle first arrives, not on later
      // updates.
      if (!info.m_Bundle && bundle)
        info.m_FilteringData.m_HalfLongestSegment = ComputeSegmentProperties(fibers) / 2.0;
      info.m_Bundle = bundle;
      FiberIdSet subset = SubsetOf(bundle);
      // The running build is handed off rather than awaited, so replacing a dataset does not
      // block.
      KeepUntilDone(info.m_FilteringData.m_Octree);
      if (bundle)
        info.m_FilteringData.m_Octree =
          QtConcurrent::run(QThreadPool::globalInstance(), &BuildFiberPointGrid, GridInput(fibers));
      else
        info.m_FilteringData.m_Octree = QFuture<FiberPointGridPointer>();
      info.m_FilteringData.m_Subset = std::move(subset);
    }

    void Filtering::AddDataset(const mitk::DataNode* dataset, mitk::FilteredFiberBundle* bundle)
    {
      FillDatasetInfo(dataset, bundle);
    }

    void Filtering::UpdateDataset(const mitk::DataNode* dataset, mitk::FilteredFiberBundle* bundle)
    {
      FillDatasetInfo(dataset, bundle);
      // Every region that already has a result is recomputed precisely against the new bundle.
      DataSetInfo& info = m_Datasets.at(dataset);
      for (auto& [region, result] : info.m_Results)
        ComputeResult(info, region, result, true);
    }

    void Filtering::DeleteDataset(const mitk::DataNode* dataset)
    {
      const auto found = m_Datasets.find(dataset);
      // An unknown dataset is a no-op.
      if (found == m_Datasets.end())
        return;
      // The entry goes at once, but its build is kept until it ends.
      KeepUntilDone(found->second.m_FilteringData.m_Octree);
      m_Datasets.erase(found);
    }

    void Filtering::SetAnat(const mitk::Image* anatomy) { m_SurfaceFiltering.SetAnat(anatomy); }

    void Filtering::SetMinLength(float minimum)
    {
      m_MinLength = minimum;
      RecalculateSubsetOfAllDatasets();
    }

    void Filtering::SetMaxLength(float maximum)
    {
      m_MaxLength = maximum;
      RecalculateSubsetOfAllDatasets();
    }

    void Filtering::SetLengths(float minimum, float maximum)
    {
      m_MinLength = minimum;
      m_MaxLength = maximum;
      RecalculateSubsetOfAllDatasets();
    }

    void Filtering::SetSkipParameters(float fraction, unsigned int cap, bool showAll)
    {
      if (showAll)
      {
        // A fraction of 1 with the largest cap makes SubsetOf take its full path.
        m_Fraction = 1.0f;
        m_Cap = 0xFFFFFFFFu;
      }
      else
      {
        m_Fraction = fraction;
        m_Cap = cap;
      }
      RecalculateSubsetOfAllDatasets();
    }

    FiberIdSet Filtering::SubsetOf(const mitk::FilteredFiberBundle* bundle)
    {
      // The universe is the poly data's cell count, while lengths come from GetNumFibers, so ids
      // past the lengths never pass the window.
      const auto n = static_cast<std::uint32_t>(NumberOfFibers(bundle));
      FiberIdSet subset(n);
      if (n == 0)
        return subset;
      const unsigned int numLengths = bundle->GetNumFibers();
      auto inWindow = [&](std::uint32_t id) {
        if (id >= numLengths)
          return false;
        const float length = bundle->GetFiberLength(static_cast<int>(id));
        return length >= m_MinLength && length <= m_MaxLength;
      };

      // On the full path the subset is every fiber inside the length window.
      if (m_Fraction == 1.0f && m_Cap >= n)
      {
        for (std::uint32_t id = 0; id < n; ++id)
          if (inWindow(id))
            subset.Insert(id);
        return subset;
      }
      // A fraction above 1 (or NaN) would name ids past the end: the count never exceeds n.
      const float product = m_Fraction * static_cast<float>(n);
      const std::uint32_t sampled = product > 0 ? static_cast<std::uint32_t>(std::min(product, static_cast<float>(n))) : 0;
      const std::uint32_t count = std::min({m_Cap, sampled, n});
      // Otherwise the subset is a run of count consecutive ids from a random start, wrapping at n.
      // For example, n = 10, fraction 0.3 and a large cap give count 3, and start 8 picks ids 8, 9
      // and 0. A start of n wraps like 0.
      const std::uint32_t start = std::uniform_int_distribution<unsigned int>(0, n)(m_Generator);
      for (std::uint32_t k = 0; k < count; ++k)
      {
        const std::uint32_t id = static_cast<std::uint32_t>((static_cast<std::uint64_t>(start) + k) % n);
        // The length window applies after sampling, so the subset may hold fewer than count ids.
        if (inWindow(id))
          subset.Insert(id);
      }
      return subset;
    }

    void Filtering::RecalculateSubset(const mitk::DataNode* dataset)
    {
      // operator[] creates the entry if it is missing.
      DataSetInfo& info = m_Datasets[dataset];
      info.m_FilteringData.m_Subset = SubsetOf(info.m_Bundle);
    }

    void Filtering::RecalculateSubsetOfAllDatasets()
    {
      for (auto& [dataset, info] : m_Datasets)
        info.m_FilteringData.m_Subset = SubsetOf(info.m_Bundle);
    }

    void Filtering::WaitForAllFutures() const
    {
      for (const auto& [dataset, info] : m_Datasets)
        info.m_FilteringData.m_Octree.waitForFinished();
    }

    // ---- Tract groups

    TractGroup& Filtering::GetTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup)
    {
      // Creates the dataset and tract group entries when missing.
      return m_Datasets[dataset].m_TractGroups[tractGroup];
    }

    void Filtering::SetPartActive(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup, bool active)
    {
      // Expects the fiber node to have mapper data; the part is created when missing.
      m_FiberNodes[dataset].m_MapperData->m_Parts[tractGroup].m_Active = active;
    }

    void Filtering::EnableROIInTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup,
                                          const mitk::BaseData* region)
    {
      DataSetInfo& info = m_Datasets[dataset];
      info.m_TractGroups[tractGroup].m_Lines[region].m_Active = true;
      Result& result = info.m_Results[region];
      // Recomputes only when the result is not precisely up to date, and UpdateResults still skips
      // a hidden dataset.
      if (!result.IsUpToDate(region, true))
        UpdateResults(region, dataset, info, true);
      SetPartActive(dataset, tractGroup, true);
    }

    void Filtering::DisableROIInTractGroup(const mitk::DataNode* dataset, mitk::DataNode* tractGroup,
                                           const mitk::BaseData* region)
    {
      TractGroup& group = m_Datasets[dataset].m_TractGroups[tractGroup];
      // Only the line is switched off; its result is kept.
      group.m_Lines[region].m_Active = false;
      const bool anyActive =
        std::any_of(group.m_Lines.begin(), group.m_Lines.end(), [](const auto& l) { return l.second.m_Active; });
      // When no active line is left, the tract group node is hidden and its part deactivated.
      if (!anyActive)
      {
        if (tractGroup)
          tractGroup->SetBoolProperty(mitk::PropertyKeys::Visible, false);
        SetPartActive(dataset, tractGroup, false);
      }
    }

    void Filtering::EnableTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup)
    {
      // Regions are copied out first so the loop does not walk the map that the calls touch.
      std::vector<const mitk::BaseData*> regions;
      for (const auto& [region, line] : GetTractGroup(dataset, tractGroup).m_Lines)
        regions.push_back(region);
      for (const mitk::BaseData* region : regions)
        EnableROIInTractGroup(dataset, tractGroup, region);
    }

    void Filtering::DisableTractGroup(const mitk::DataNode* dataset, mitk::DataNode* tractGroup)
    {
      std::vector<const mitk::BaseData*> regions;
      for (const auto& [region, line] : GetTractGroup(dataset, tractGroup).m_Lines)
        regions.push_back(region);
      for (const mitk::BaseData* region : regions)
        DisableROIInTractGroup(dataset, tractGroup, region);
    }

    bool Filtering::HasAnyActiveROI(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup) const
    {
      // at() throws for an unknown dataset or tract group.
      const TractGroup& group = m_Datasets.at(dataset).m_TractGroups.at(tractGroup);
      return std::any_of(group.m_Lines.begin(), group.m_Lines.end(), [](const auto& l) { return l.second.m_Active; });
    }

    mitk::DataNode* Filtering::DeleteROIInTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup,
                                                     const mitk::BaseData* region)
    {
      TractGroup& group = m_Datasets.at(dataset).m_TractGroups.at(tractGroup);
      // The node is read before the line or its group is erased.
      mitk::DataNode* node = group.m_Lines.at(region).m_ActiveROINode;
      // Removing the last line removes the whole tract group and its part.
      if (group.m_Lines.size() == 1)
        DeleteTractGroup(dataset, tractGroup);
      else
        group.m_Lines.erase(region);
      return node;
    }

    void Filtering::DeleteTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup)
    {
      m_Datasets.at(dataset).m_TractGroups.erase(tractGroup);
      auto entry = m_FiberNodes.find(dataset);
      if (entry != m_FiberNodes.end())
        entry->m_MapperData->m_Parts.erase(tractGroup);
    }

    TractGroup& Filtering::DuplicateDataset(const mitk::DataNode* dataset, mitk::DataNode* source,
                                            mitk::DataNode* target)
    {
      DataSetInfo& info = m_Datasets[dataset];
      TractGroup& from = info.m_TractGroups[source];
      TractGroup& to = info.m_TractGroups[target];
      // Copies the source group's lines over the target's; identical nodes copy nothing.
      if (&from != &to)
        to = from;
      return to;
    }

    void Filtering::UpdateTractGroup(const mitk::DataNode* dataset, TractGroup& group)
    {
      // An unchanged group costs nothing. Otherwise only active lines with a missing or stale
      // result are recomputed, always precisely, without the visibility check that UpdateResults
      // makes.
      if (!group.m_Changed)
        return;
      DataSetInfo& info = m_Datasets[dataset];
      for (const auto& [region, line] : group.m_Lines)
      {
        if (!line.m_Active)
          continue;
        auto found = info.m_Results.find(region);
        if (found == info.m_Results.end() || !found->second.IsUpToDate(region, true))
          ComputeResult(info, region, info.m_Results[region], true);
      }
      group.m_Changed = false;
    }

    // ---- Queries

    bool Filtering::IsInAnyTractGroup(const mitk::BaseData* region, const DataSetInfo& info) const
    {
      // Counts any line, active or not.
      for (const auto& [node, group] : info.m_TractGroups)
        if (group.m_Lines.count(region))
          return true;
      return false;
    }

    bool Filtering::IsInAnyTractGroup(const mitk::BaseData* region, const DataSetInfo& info,
                                      const mitk::DataNode* tractGroup) const
    {
      return info.m_TractGroups.at(tractGroup).m_Lines.count(region) > 0;
    }

    bool Filtering::IsInAnyActiveTractGroup(const mitk::BaseData* region, const DataSetInfo& info) const
    {
      for (const auto& [node, group] : info.m_TractGroups)
      {
        auto line = group.m_Lines.find(region);
        if (line != group.m_Lines.end() && line->second.m_Active)
          return true;
      }
      return false;
    }

    bool Filtering::IsInAnyActiveTractGroup(const mitk::BaseData* region, const DataSetInfo& info,
                                            const mitk::DataNode* tractGroup) const
    {
      const TractGroup& group = info.m_TractGroups.at(tractGroup);
      auto line = group.m_Lines.find(region);
      return line != group.m_Lines.end() && line->second.m_Active;
    }

    bool Filtering::IsInAnyActiveTractGroup(const mitk::BaseData* region) const
    {
      for (const auto& [dataset, info] : m_Datasets)
        if (IsInAnyActiveTractGroup(region, info))
          return true;
      return false;
    }

    bool Filtering::HasAnyActiveTractGroup() const
    {
      for (const auto& [dataset, info] : m_Datasets)
        for (const auto& [node, group] : info.m_TractGroups)
          for (const auto& [region, line] : group.m_Lines)
            if (line.m_Active)
              return true;
      return false;
    }

    // ---- Regions and results

    void Filtering::ComputeResult(DataSetInfo& info, const mitk::BaseData* region, Result& result, bool precise)
    {
      // Both filters run on the same result; the surface filtering leaves bounding objects and
      // other non-image, non-surface regions alone.
      m_SOFiltering.Update(info.m_FilteringData, region, result, precise);
      m_SurfaceFiltering.Update(info.m_Bundle, info.m_FilteringData, region, result);
      // The stamp records the region's modification time; a null region stores 0.
      result.m_Stamp = region ? region->GetMTime() : 0;
      // A result for anything but a bounding object counts as precise, whatever was asked.
      result.m_Precise = precise || !dynamic_cast<const mitk::BoundingObject*>(region);
    }

    void Filtering::RealFiltering(DataSetInfo& info, const mitk::BaseData* region, Result& result, bool precise)
    {
      ComputeResult(info, region, result, precise);
    }

    bool Filtering::UpdateResults(const mitk::BaseData* region, bool precise)
    {
      bool any = false;
      for (auto& [dataset, info] : m_Datasets)
      {
        auto found = info.m_Results.find(region);
        // Datasets whose result is already up to date are skipped; any reports whether at least
        // one was recomputed.
        if (found != info.m_Results.end() && found->second.IsUpToDate(region, precise))
          continue;
        any = UpdateResults(region, dataset, info, precise) || any;
      }
      return any;
    }

    bool Filtering::UpdateResults(const mitk::BaseData* region, const mitk::DataNode* dataset, DataSetInfo& info,
                                  bool precise)
    {
      // A hidden dataset, or a region in no active line, gets no result, not even an empty one.
      if (!IsNodeVisible(dataset) || !IsInAnyActiveTractGroup(region, info))
        return false;
      ComputeResult(info, region, info.m_Results[region], precise);
      return true;
    }

    bool Filtering::UpdateResultsLinkedTo(const mitk::DataNode* dataset)
    {
      bool any = false;
      // Each linked region is recomputed precisely across all datasets.
      for (const mitk::BaseData* region : LinkedROIs(dataset))
        any = UpdateResults(region, true) || any;
      return any;
    }

    void Filtering::ForceUpdateForResultsLinkedTo(const mitk::DataNode* dataset)
    {
      for (const mitk::BaseData* region : LinkedROIs(dataset))
        for (auto& [node, info] : m_Datasets)
        {
          auto found = info.m_Results.find(region);
          // Only the stamps of visible, active results are reset to 0; nothing is recomputed here.
          if (found != info.m_Results.end() && IsNodeVisible(node) && IsInAnyActiveTractGroup(region, info))
            found->second.m_Stamp = 0;
        }
    }

    std::set<const mitk::BaseData*> Filtering::LinkedROIs(const mitk::DataNode* dataset) const
    {
      const DataSetInfo& info = m_Datasets.at(dataset);
      std::set<const mitk::BaseData*> regions;
      // Keeps only regions that have a result and an active line; the set drops duplicates.
      for (const auto& [region, result] : info.m_Results)
        if (IsInAnyActiveTractGroup(region, info))
          regions.insert(region);
      return regions;
    }

    std::vector<const mitk::DataNode*> Filtering::LinkedDatasets(const mitk::BaseData* region) const
    {
      std::vector<const mitk::DataNode*> datasets;
      for (const auto& [dataset, info] : m_Datasets)
        if (IsInAnyActiveTractGroup(region, info))
          datasets.push_back(dataset);
      return datasets;
    }

    std::vector<const mitk::DataNode*> Filtering::ReplaceROI(const mitk::Surface* old, const mitk::Surface* replacement)
    {
      std::vector<const mitk::DataNode*> touched;
      for (auto& [dataset, info] : m_Datasets)
      {
        bool hadLine = false;
        for (auto& [node, group] : info.m_TractGroups)
        {
          auto line = group.m_Lines.find(old);
          if (line == group.m_Lines.end())
            continue;
          // The settings are copied before the erase invalidates the iterator, and they overwrite
          // any line the replacement already had.
          const TractGroup::Line value = line->second;
          group.m_Lines.erase(line);
          group.m_Lines[replacement] = value;
          hadLine = true;
        }
        // The old result goes in every dataset; a new one is computed only where a line moved.
        info.m_Results.erase(old);
        if (!hadLine)
          continue;
        ComputeResult(info, replacement, info.m_Results[replacement], true);
        touched.push_back(dataset);
      }
      return touched;
    }

    std::vector<mitk::DataNode*> Filtering::DeleteROI(const mitk::BaseData* region)
    {
      std::vector<mitk::DataNode*> removed;
      for (auto& [dataset, info] : m_Datasets)
      {
        // Results outlive the tract groups that asked for them: drop them whatever the groups.
        info.m_Results.erase(region);
        if (!IsInAnyTractGroup(region, info))
          continue;
        // The groups are copied because DeleteROIInTractGroup may erase the group being visited,
        // so each is looked up again live.
        const auto groups = info.m_TractGroups;
        for (const auto& [node, group] : groups)
        {
          auto live = info.m_TractGroups.find(node);
          // Each removal returns the region's ROI node for the caller.
          if (live != info.m_TractGroups.end() && live->second.m_Lines.count(region))
            removed.push_back(DeleteROIInTractGroup(dataset, node, region));
        }
      }
      return removed;
    }

    FiberIdSet Filtering::FibersToCut(const mitk::DataNode* dataset, const mitk::BoundingObject* object) const
    {
      const DataSetInfo& info = m_Datasets.at(dataset);
      auto found = info.m_Results.find(object);
      // A precise, up-to-date result is reused; otherwise the box test runs on the point grid,
      // waiting for it to be built.
      if (found != info.m_Results.end() && found->second.IsUpToDate(object, true))
        return found->second.Selected(ANY_PART);
      const FiberPointGrid* grid = info.m_FilteringData.WaitForOctree();
      // Without a grid, the result is an empty set.
      if (!grid)
        return FiberIdSet();
      return m_SOFiltering.FibersTouchingTheBox(*grid, object);
    }

    // ---- Visibility

    bool Filtering::JoinAndExclude(const DataSetInfo& info, const TractGroup& group, FiberIdSet& out) const
    {
      // All scratch sets are sized on the subset's universe.
      const std::size_t n = info.m_FilteringData.m_Subset.Universe();
      bool anyActive = false, anyPositive = false;
      // m_Exclude and m_Positive are member scratch sets reused by every call.
      m_Exclude.Reset(n);
      for (const auto& [region, line] : group.m_Lines)
      {
        if (!line.m_Active)
          continue;
        anyActive = true;
        auto found = info.m_Results.find(region);
        // NOT lines are unioned into the exclusion; a NOT line without a result excludes nothing.
        if (line.m_Not)
        {
          if (found != info.m_Results.end())
            m_Exclude |= found->second.Selected(line.m_Mode);
        }
        else if (found == info.m_Results.end())
        {
          // Being empty, it keeps the whole intersection empty whatever lines come after.
          m_Positive.Reset(n); // a line without a result selects nothing
          anyPositive = true;
        }
        else if (!anyPositive)
        {
          // Positive lines are intersected: the first is copied and later ones narrow it.
          m_Positive = found->second.Selected(line.m_Mode);
          anyPositive = true;
        }
        else
          m_Positive &= found->second.Selected(line.m_Mode);
      }
      // With no active line, out is left as it is and false is returned.
      if (!anyActive)
        return false;
      if (!anyPositive)
      {
        // With only NOT lines, the positive side is every fiber, capped at the bundle's fiber
        // count. For example, A active, B active with NOT and C inactive gives A's selection minus
        // B's.
        m_Positive.Reset(info.m_Bundle ? std::min<std::size_t>(info.m_Bundle->GetNumFibers(), n) : 0);
        m_Positive.Fill();
      }
      m_Positive.Subtract(m_Exclude);
      // The result is added into out, so a caller can collect several groups.
      out |= m_Positive;
      return true;
    }

    bool Filtering::JoinAndExclude(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup,
                                   FiberIdSet& out) const
    {
      const DataSetInfo& info = m_Datasets.at(dataset);
      return JoinAndExclude(info, info.m_TractGroups.at(tractGroup), out);
    }

    bool Filtering::FilterDataset(const mitk::DataNode* dataset, mitk::FilteredFiberBundle* bundle, bool updateVisible)
    {
      // Expects mapper data on the dataset's fiber node.
      FiberMapperData& data = *m_FiberNodes[dataset].m_MapperData;
      DataSetInfo& info = m_Datasets.at(dataset);
      if (!data.m_Bundle)
        data.m_Bundle = info.m_Bundle;
      const FiberIdSet& subset = info.m_FilteringData.m_Subset;
      const std::size_t n = subset.Universe();

      bool anyActive = false, cleared = false;
      if (updateVisible)
        m_Union.Reset(n);
      for (const auto& [groupNode, group] : info.m_TractGroups)
      {
        m_GroupSelection.Reset(n);
        // m_GroupSelection is reset for each group, so JoinAndExclude adds into an empty set.
        if (!JoinAndExclude(info, group, m_GroupSelection))
        {
          // Every pass resets every part: a group without an active line shows nothing.
          PartMapperData& part = data.m_Parts[groupNode];
          part.m_FiberIds.Reset(n);
          part.m_NbPoints = 0;
          part.m_Active = false;
          continue;
        }
        anyActive = true;
        // Indices are cleared once, at the first active group, so parts from earlier passes go
        // while every active group of this pass is kept.
        if (!cleared)
        {
          data.ClearIndices();
          cleared = true;
        }
        // A part shows the group's selection limited to the subset.
        m_Part.AssignIntersection(subset, m_GroupSelection);
        data.SetIndices(groupNode, m_Part);
        if (updateVisible)
          m_Union |= m_GroupSelection;
      }

      if (anyActive)
      {
        if (updateVisible && bundle)
        {
          // The visible fibers are the union of all active groups, limited to the subset.
          m_Union &= subset;
          bundle->SetVisibleFibers(m_Union.Words(), m_Union.NumberOfWords());
        }
        // Returns true whenever a group is active, whether or not anything differs.
        return true;
      }

      // Nothing changed only when the index data already shows the whole current subset.
      const bool visibleIsSubset = !updateVisible || !bundle || subset == bundle->m_VisibleFibers;
      if (data.m_IsWhole && data.m_Whole.m_FiberIds == subset && visibleIsSubset)
        return false;
      // Otherwise the whole subset becomes the dataset's only index set, and also the bundle's
      // visible fibers when asked.
      if (updateVisible && bundle)
        bundle->SetVisibleFibers(subset.Words(), subset.NumberOfWords());
      data.ClearIndices();
      data.SetIndices(nullptr, subset);
      return true;
    }

    void Filtering::ForceFilterDataset(const mitk::DataNode* dataset, mitk::FilteredFiberBundle*)
    {
      // Unlike FilterDataset, this ignores tract groups and the bundle's visible fibers and sets
      // the whole subset unconditionally.
      const DataSetInfo& info = m_Datasets.at(dataset);
      FiberMapperData& data = *m_FiberNodes[dataset].m_MapperData;
      if (!data.m_Bundle)
        data.m_Bundle = info.m_Bundle;
      data.ClearIndices();
      data.SetIndices(nullptr, info.m_FilteringData.m_Subset);
    }
  } // namespace Fiber
} // namespace Orvek
