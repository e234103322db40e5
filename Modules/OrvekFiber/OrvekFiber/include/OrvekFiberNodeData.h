#pragma once
// The visible fibers of a managed fiber node, per tract group or for the whole dataset, and the
// segment index list that both fiber mappers of the node draw.

#include "OrvekFiberIdSet.h"

#include <FiberIndexKernels.h>
#include <FiberMapperSupport.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkMapper.h>

#include <QMap>

#include <functional>
#include <map>
#include <memory>

class vtkCellArray;
class vtkCellData;
class vtkPoints;
class vtkPolyData;
class vtkUnsignedCharArray;

namespace mitk
{
  class DataNode;
}

namespace Orvek
{
  namespace Fiber
  {
    // The visible fibers of one part of a dataset (one tract group, or the whole dataset).
    class PartMapperData
    {
    public:
      PartMapperData() = default;

      // Appends the part's fibers, in id order, to the outputs: points (float), one line per
      // fiber, and when given the colours (4 bytes per point) and the per-fiber properties of
      // the source's cell data. With a written set, fibers already in it are skipped and the
      // others are added to it.
      void FiberBundleFromData(mitk::FilteredFiberBundle* source, vtkCellArray* lines, vtkPoints* points,
                               vtkUnsignedCharArray* colors, vtkCellData* cellData,
                               FiberIdSet* written = nullptr) const;
      // A new bundle of the part's fibers; null when the part has no point.
      mitk::FilteredFiberBundle::Pointer FiberBundleFromData(mitk::FilteredFiberBundle* source, bool withColors,
                                                             bool withProperties) const;

      FiberIdSet m_FiberIds;     // cell ids of the bundle's fiber poly data
      unsigned int m_NbPoints = 0; // sum of the point counts of those fibers
      bool m_Active = true;      // inactive parts are left out of the dataset export
    };

    // The visible-fiber index data of one dataset. The region filtering engine is its only
    // writer: per pass it empties the index list, then hands over the part of every tract group
    // (or the whole-dataset part). The handed-over fibers are kept as fiber sets, so a pass
    // writes per fiber, not per point. The mappers draw them as line strips: the 3D view one per
    // fiber (DrawStrips), each slice view the pieces that reach its slab (SlabStrips). They
    // upload the segment index list (Indices) only when the fibers' point ids are not
    // consecutive; it is built from the handed-over sets when first asked.
    class FiberMapperData
    {
    public:
      // Appends the segments of the given fibers to the index list and stores them as the part
      // of the tract group (null: the whole dataset). The list is not emptied first.
      void SetIndices(const mitk::DataNode* tractGroup, const FiberIdSet& ids);
      // Empties the index list; its storage is kept.
      void ClearIndices();
      // The whole part's point count when whole, else the sum over every tract-group part.
      unsigned int TotalNbPoints() const;

      // Point-id pairs, one pair per segment to draw (a GL line list): the segments of every
      // part handed over since the list was last emptied, in hand-over order, each part's
      // fibers in id order. A fiber handed over twice is listed twice.
      const SegmentIndexList& Indices() const;
      // The same segments as line strips, one per fiber of at least two points, in the order of
      // Indices(): first point id and point count. Replaces the lists' contents; false when a
      // listed fiber's point ids are not consecutive (then only Indices() describes them).
      bool DrawStrips(std::vector<int>& firsts, std::vector<int>& counts) const;
      bool DrawStrips(FiberStrips& strips) const { return DrawStrips(strips.firsts, strips.counts); }
      // The pieces of the same fibers that come within thickness of the plane, as line strips in
      // the order of Indices() (see SlabStripCache, which keeps a slice view's pieces between
      // passes). False, with strips empty, when a listed fiber's point ids are not consecutive.
      bool SlabStrips(SlabStripCache& cache, const float plane[4], float thickness, FiberStrips& strips) const;

      // A new bundle of the visible fibers (never null). Colours when withColors or when the
      // bundle's coloring is not ORIENTATION; properties when withProperties.
      mitk::FilteredFiberBundle::Pointer FiberBundleFromData(bool withColors, bool withProperties) const;
      // Appends the visible fibers to the outputs: the whole part, or the active tract-group
      // parts in key order with each fiber written once.
      void FiberBundleFromData(vtkCellArray* lines, vtkPoints* points, vtkUnsignedCharArray* colors,
                               vtkCellData* cellData) const;

      PartMapperData m_Whole;
      std::map<const mitk::DataNode*, PartMapperData> m_Parts;
      bool m_IsWhole = false;
      itk::SmartPointer<mitk::FilteredFiberBundle> m_Bundle;

    private:
      vtkPolyData* Fibers() const;

      // The fiber sets handed over since the list was emptied (the first m_NumHandedOver; the
      // others keep their storage for the next pass).
      std::vector<FiberIdSet> m_HandedOver;
      std::size_t m_NumHandedOver = 0;
      mutable SegmentIndexList m_Indices; // built from m_HandedOver when stale
      mutable bool m_IndicesStale = false;
      // Which fibers of the bundle have consecutive point ids: their segments are generated
      // without reading their cells. Refreshed before each use when the bundle's lines changed.
      mutable ConsecutiveRuns m_Runs;
      // The bounds of each fiber, for the slice views' slabs; refreshed like m_Runs.
      mutable FiberBoxes m_Boxes;
      mutable std::vector<FiberWords> m_HandedOverWords; // scratch of SlabStrips
    };

    // Per managed fiber node: its two mappers and its index data (released in reverse order:
    // index data, 3D mapper, 2D mapper). The mappers share the index data: the node keeps them
    // when the map's owner goes (a view closed or made again), and they keep drawing what the
    // data held last. Copies of an entry share it too.
    struct FiberNodeData
    {
      itk::SmartPointer<mitk::Mapper> m_Mapper2D;
      itk::SmartPointer<mitk::Mapper> m_Mapper3D;
      std::shared_ptr<FiberMapperData> m_MapperData = std::make_shared<FiberMapperData>();
    };

    using FiberNodeMap = QMap<const mitk::DataNode*, FiberNodeData>;

    // Sets the points and lines of the poly data and builds a bundle from it; colours, when
    // given, become the bundle's own (CUSTOM coloring).
    mitk::FilteredFiberBundle::Pointer NewFiberBundle(vtkSmartPointer<vtkPolyData> polyData, vtkCellArray* lines,
                                                      vtkPoints* points, vtkUnsignedCharArray* colors);

    // Calls f once per entry in key order; an empty f throws std::bad_function_call.
    void ForEachFiberNode(FiberNodeMap& nodes, const std::function<void(mitk::DataNode*, FiberNodeData&)>& f);
  } // namespace Fiber
} // namespace Orvek
