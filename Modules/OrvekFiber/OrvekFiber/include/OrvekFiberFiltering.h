#pragma once
// The region filtering engine: per fiber dataset a length/sampling subset, a point octree, tract
// groups of regions and cached region results; it writes the visible set of each bundle and
// hands the visible parts to the dataset's index data.

#include "OrvekFiberHitTests.h"
#include "OrvekFiberNodeData.h"

#include <mitkFilteredFiberBundle.h>

#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace mitk
{
  class BaseData;
  class DataNode;
  class Image;
}

namespace Orvek
{
  namespace Fiber
  {
    // Regions of interest grouped on a dataset, each as a line.
    struct TractGroup
    {
      struct Line
      {
        mitk::DataNode* m_ActiveROINode = nullptr; // the active-region node in the tree (not owned)
        bool m_Active = false;
        SelectionMode m_Mode = ANY_PART;
        bool m_Not = false;
      };

      std::map<const mitk::BaseData*, Line> m_Lines; // keyed by region data
      bool m_Changed = false;                       // set by the dialog, cleared by UpdateTractGroup
    };

    // Everything the engine keeps for one fiber dataset.
    struct DataSetInfo
    {
      itk::SmartPointer<mitk::FilteredFiberBundle> m_Bundle;
      DatasetFilteringData m_FilteringData;
      std::map<const mitk::DataNode*, TractGroup> m_TractGroups;
      std::map<const mitk::BaseData*, Result> m_Results;
    };

    class Filtering
    {
    public:
      explicit Filtering(FiberNodeMap& fiberNodes);
      ~Filtering();
      Filtering(const Filtering&) = delete;
      Filtering& operator=(const Filtering&) = delete;

      // Datasets
      // Fills (or refills) the dataset's entry: subset, half longest segment (first fill only)
      // and an octree built in the background on a private shallow copy of the poly data.
      void AddDataset(const mitk::DataNode* dataset, mitk::FilteredFiberBundle* bundle);
      // Refills the entry, then recomputes every cached result precisely (after the bundle's
      // fibers were moved, replaced or reordered in place).
      void UpdateDataset(const mitk::DataNode* dataset, mitk::FilteredFiberBundle* bundle);
      void DeleteDataset(const mitk::DataNode* dataset);
      void SetAnat(const mitk::Image* anatomy);
      void SetMinLength(float minimum);
      void SetMaxLength(float maximum);
      void SetLengths(float minimum, float maximum);
      // Show all: fraction 1 and no cap, whatever is passed. A fraction above 1 counts as 1.
      void SetSkipParameters(float fraction, unsigned int cap, bool showAll);
      void RecalculateSubset(const mitk::DataNode* dataset);
      void RecalculateSubsetOfAllDatasets();
      void WaitForAllFutures() const;
      // The subset of a bundle under the current length window and sampling (a new random
      // sampling block at every call).
      FiberIdSet SubsetOf(const mitk::FilteredFiberBundle* bundle);

      // Tract groups
      TractGroup& GetTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup);
      void EnableROIInTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup,
                                 const mitk::BaseData* region);
      void DisableROIInTractGroup(const mitk::DataNode* dataset, mitk::DataNode* tractGroup,
                                  const mitk::BaseData* region);
      void EnableTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup);
      void DisableTractGroup(const mitk::DataNode* dataset, mitk::DataNode* tractGroup);
      bool HasAnyActiveROI(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup) const;
      mitk::DataNode* DeleteROIInTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup,
                                            const mitk::BaseData* region);
      void DeleteTractGroup(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup);
      TractGroup& DuplicateDataset(const mitk::DataNode* dataset, mitk::DataNode* source, mitk::DataNode* target);
      void UpdateTractGroup(const mitk::DataNode* dataset, TractGroup& group);

      // Queries
      bool IsInAnyTractGroup(const mitk::BaseData* region, const DataSetInfo& info) const;
      bool IsInAnyTractGroup(const mitk::BaseData* region, const DataSetInfo& info,
                             const mitk::DataNode* tractGroup) const;
      bool IsInAnyActiveTractGroup(const mitk::BaseData* region, const DataSetInfo& info) const;
      bool IsInAnyActiveTractGroup(const mitk::BaseData* region, const DataSetInfo& info,
                                   const mitk::DataNode* tractGroup) const;
      bool IsInAnyActiveTractGroup(const mitk::BaseData* region) const;
      bool HasAnyActiveTractGroup() const;

      // Regions and results
      bool UpdateResults(const mitk::BaseData* region, bool precise);
      bool UpdateResults(const mitk::BaseData* region, const mitk::DataNode* dataset, DataSetInfo& info, bool precise);
      bool UpdateResultsLinkedTo(const mitk::DataNode* dataset);
      void ForceUpdateForResultsLinkedTo(const mitk::DataNode* dataset);
      std::set<const mitk::BaseData*> LinkedROIs(const mitk::DataNode* dataset) const;
      std::vector<const mitk::DataNode*> LinkedDatasets(const mitk::BaseData* region) const;
      void RealFiltering(DataSetInfo& info, const mitk::BaseData* region, Result& result, bool precise);
      std::vector<const mitk::DataNode*> ReplaceROI(const mitk::Surface* old, const mitk::Surface* replacement);
      std::vector<mitk::DataNode*> DeleteROI(const mitk::BaseData* region);
      // The "Any part" set of an up-to-date result, else the box test with crossings.
      FiberIdSet FibersToCut(const mitk::DataNode* dataset, const mitk::BoundingObject* object) const;

      // Visibility
      bool JoinAndExclude(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup, FiberIdSet& out) const;
      bool FilterDataset(const mitk::DataNode* dataset, mitk::FilteredFiberBundle* bundle, bool updateVisible);
      void ForceFilterDataset(const mitk::DataNode* dataset, mitk::FilteredFiberBundle* bundle);

      // Entries, for the tract-group actions and tests.
      const std::map<const mitk::DataNode*, DataSetInfo>& GetDatasets() const { return m_Datasets; }
      // The dataset's entry, created empty when missing.
      DataSetInfo& GetDataset(const mitk::DataNode* dataset) { return m_Datasets[dataset]; }
      float GetMinLength() const { return m_MinLength; }
      float GetMaxLength() const { return m_MaxLength; }
      float GetFraction() const { return m_Fraction; }
      unsigned int GetCap() const { return m_Cap; }
      // Reseeds the sampling generator (tests).
      void Seed(unsigned int seed) { m_Generator.seed(seed); }

    private:
      void FillDatasetInfo(const mitk::DataNode* dataset, mitk::FilteredFiberBundle* bundle);
      void ComputeResult(DataSetInfo& info, const mitk::BaseData* region, Result& result, bool precise);
      void SetPartActive(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup, bool active);
      bool JoinAndExclude(const DataSetInfo& info, const TractGroup& group, FiberIdSet& out) const;
      static bool IsNodeVisible(const mitk::DataNode* node);
      // Lets go of a build whose dataset was removed or filled again, keeping only its end to
      // wait for.
      void KeepUntilDone(QFuture<FiberPointGridPointer> build);

      FiberNodeMap& m_FiberNodes;
      SOFiltering m_SOFiltering;
      SurfaceFiltering m_SurfaceFiltering;
      std::mt19937 m_Generator;
      std::map<const mitk::DataNode*, DataSetInfo> m_Datasets;
      // The ends of point grid builds no dataset waits for any more (they hold no grid): the
      // destructor waits for them, so no build outlives the engine (they run on the process's
      // work team, which goes at exit).
      std::vector<QFuture<void>> m_DroppedBuilds;
      float m_MinLength = 0;
      float m_MaxLength = std::numeric_limits<float>::max();
      float m_Fraction = 1.0f;
      unsigned int m_Cap = 0xFFFFFFFFu;

      // Scratch sets of the joins, reused between passes.
      FiberIdSet m_GroupSelection, m_Union, m_Part;
      mutable FiberIdSet m_Positive, m_Exclude;
    };
  } // namespace Fiber
} // namespace Orvek
