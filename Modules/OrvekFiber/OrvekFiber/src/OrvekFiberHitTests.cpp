#include "OrvekFiberHitTests.h"

#include <mitkBaseGeometry.h>
#include <mitkBoundingObject.h>

#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkIdTypeArray.h>
#include <vtkLinearTransform.h>
#include <vtkOBBTree.h>
#include <vtkOctreePointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <limits>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      // Whether segment a-b can touch the box (xmin, xmax, ymin, ymax, zmin, zmax): a slab test.
      bool SegmentMayTouchBox(const double a[3], const double b[3], const double* box)
      {
        double t0 = 0, t1 = 1;
        for (int k = 0; k < 3; ++k)
        {
          const double d = b[k] - a[k];
          const double lo = box[2 * k], hi = box[2 * k + 1];
          if (d == 0)
          {
            if (a[k] < lo || a[k] > hi)
              return false;
            continue;
          }
          double u = (lo - a[k]) / d, v = (hi - a[k]) / d;
          if (u > v)
            std::swap(u, v);
          t0 = std::max(t0, u);
          t1 = std::min(t1, v);
          if (t0 > t1)
            return false;
        }
        return true;
      }

      void GetPoint(vtkPoints* points, long long id, double p[3]) { points->GetPoint(id, p); }

      // World bounds of a selection object's surface: its points through the geometry of time
      // step 0, the same points that CorrectSelectionBoxPolyData gives, without building them.
      bool SelectionObjectBounds(const mitk::BoundingObject* object, double margin, double bounds[6])
      {
        const mitk::BaseGeometry* geometry = object->GetGeometry(0);
        vtkPolyData* surface = object->GetVtkPolyData(0);
        if (!geometry || !surface || surface->GetNumberOfPoints() == 0)
          return false;
        vtkLinearTransform* transform = geometry->GetVtkTransform();
        bounds[0] = bounds[2] = bounds[4] = std::numeric_limits<double>::max();
        bounds[1] = bounds[3] = bounds[5] = std::numeric_limits<double>::lowest();
        vtkPoints* points = surface->GetPoints();
        for (vtkIdType i = 0, n = points->GetNumberOfPoints(); i < n; ++i)
        {
          double p[3], w[3];
          points->GetPoint(i, p);
          transform->TransformPoint(p, w);
          for (int k = 0; k < 3; ++k)
          {
            bounds[2 * k] = std::min(bounds[2 * k], w[k]);
            bounds[2 * k + 1] = std::max(bounds[2 * k + 1], w[k]);
          }
        }
        for (int k = 0; k < 3; ++k)
        {
          bounds[2 * k] -= margin;
          bounds[2 * k + 1] += margin;
        }
        return true;
      }

      // Bounds of a poly data grown by a small tolerance, for the segment pre-test of crossings.
      void PaddedBounds(vtkPolyData* surface, double bounds[6])
      {
        surface->GetBounds(bounds);
        double extent = 0;
        for (int k = 0; k < 3; ++k)
          extent = std::max(extent, bounds[2 * k + 1] - bounds[2 * k]);
        const double pad = 1e-6 * (extent + 1.0);
        for (int k = 0; k < 3; ++k)
        {
          bounds[2 * k] -= pad;
          bounds[2 * k + 1] += pad;
        }
      }
    } // namespace

    void SelectedByROIFiberIndexes::Reset(std::size_t numFibers)
    {
      any.Reset(numFibers);
      first.Reset(numFibers);
      last.Reset(numFibers);
    }

    void Result::Assign(const SelectedByROIFiberIndexes& s)
    {
      FiberIdSet& anyPart = m_Sets[ANY_PART];
      anyPart = s.any;
      anyPart |= s.first;
      anyPart |= s.last;

      FiberIdSet& either = m_Sets[EITHER_END];
      either = s.first;
      either |= s.last;

      m_Sets[BOTH_END].AssignIntersection(s.first, s.last);

      FiberIdSet& noEnd = m_Sets[NO_END];
      noEnd = s.any;
      noEnd.Subtract(s.first);
      noEnd.Subtract(s.last);
    }

    bool Result::IsUpToDate(const mitk::BaseData* region) const { return region->GetMTime() <= m_Stamp; }

    const FiberIdSet& Result::Selected(SelectionMode mode) const
    {
      if (static_cast<std::uint32_t>(mode) > 3)
        throw "Invalid SelectionMode for OutputFiberIndexes";
      return m_Sets[mode];
    }

    FiberIdSet Result::GetSelectedIndexes(SelectionMode mode) const { return Selected(mode); }

    FiberOctreePointer BuildFiberOctree(vtkSmartPointer<vtkPolyData> polyData)
    {
      auto octree = std::make_shared<FiberOctree>();
      octree->polyData = polyData;
      octree->locator = vtkSmartPointer<vtkOctreePointLocator>::New();
      octree->locator->SetDataSet(polyData);
      if (polyData && polyData->GetNumberOfPoints() > 0)
        octree->locator->BuildLocator();
      BuildPointFiberTable(polyData, octree->pointFiber);
      BuildFiberEndTable(polyData, octree->fiberEnds);
      return octree;
    }

    const FiberOctree* DatasetFilteringData::WaitForOctree() const
    {
      if (m_Octree.isCanceled() || !m_Octree.isStarted())
        return nullptr;
      return m_Octree.result().get();
    }

    bool IsIntersected(vtkAbstractCellLocator* locator, double* p0, double* p1, vtkGenericCell* cell)
    {
      double t = 0, x[3], pcoords[3];
      int subId = 0;
      vtkIdType cellId = -1;
      return locator->IntersectWithLine(p0, p1, 0.0, t, x, pcoords, subId, cellId, cell) != 0;
    }

    bool IntersectionExists(long long fiber, vtkPolyData* polyData, long long pointId, vtkAbstractCellLocator* locator,
                            vtkGenericCell* cell, const double* bounds)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      polyData->GetLines()->GetCellAtId(fiber, n, ids);
      long long d = -1;
      for (vtkIdType i = 0; i < n; ++i)
        if (ids[i] == pointId)
        {
          d = i;
          break;
        }
      vtkPoints* points = polyData->GetPoints();
      double p[3];
      GetPoint(points, pointId, p);
      auto crosses = [&](long long other) {
        double q[3];
        GetPoint(points, ids[other], q);
        if (bounds && !SegmentMayTouchBox(p, q, bounds))
          return false;
        return other < d ? IsIntersected(locator, q, p, cell) : IsIntersected(locator, p, q, cell);
      };
      if (d >= 1 && crosses(d - 1))
        return true;
      if (d >= 0 && d + 1 < n)
        return crosses(d + 1);
      return false;
    }

    vtkSmartPointer<vtkPolyData> CorrectSelectionBoxPolyData(const mitk::BoundingObject* object)
    {
      auto transform = vtkSmartPointer<vtkTransform>::New();
      transform->Concatenate(object->GetGeometry(0)->GetVtkTransform());
      auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
      filter->SetInputData(object->GetVtkPolyData(0));
      filter->SetTransform(transform);
      filter->Update();
      return filter->GetOutput();
    }

    double ComputeSegmentProperties(vtkPolyData* polyData) { return LongestSegmentLength(polyData); }

    SOFiltering::SOFiltering() : m_Candidates(vtkSmartPointer<vtkIdTypeArray>::New()) {}
    SOFiltering::~SOFiltering() = default;

    void SOFiltering::Update(const DatasetFilteringData& data, const mitk::BaseData* region, Result& result,
                             bool precise)
    {
      const auto* object = dynamic_cast<const mitk::BoundingObject*>(region);
      if (!object)
        return;
      Filter(data, object, precise, result);
    }

    Result SOFiltering::Filter(const DatasetFilteringData& data, const mitk::BoundingObject* object, bool precise) const
    {
      Result result;
      Filter(data, object, precise, result);
      return result;
    }

    void SOFiltering::Filter(const DatasetFilteringData& data, const mitk::BoundingObject* object, bool precise,
                             Result& result) const
    {
      const FiberOctree* octree = data.WaitForOctree();
      if (!octree)
        return;
      FindCandidates(octree->locator, object, 0.0, m_Candidates);
      m_Scratch.Reset(octree->NumberOfFibers());
      PointTest(*octree, object, m_Candidates, m_Scratch);
      if (precise)
        EnhanceWithLineBasedResults(*octree, object, data.m_HalfLongestSegment, m_Scratch.any);
      result.Assign(m_Scratch);
    }

    void SOFiltering::FindCandidates(vtkOctreePointLocator* octree, const mitk::BoundingObject* object, double margin,
                                     vtkIdTypeArray* out) const
    {
      out->Reset();
      double bounds[6];
      if (!octree || !octree->GetDataSet() || octree->GetDataSet()->GetNumberOfPoints() == 0 ||
          !SelectionObjectBounds(object, margin, bounds))
        return;
      octree->FindPointsInArea(bounds, out, true);
    }

    vtkSmartPointer<vtkIdTypeArray> SOFiltering::GetIdsFromBounds(vtkOctreePointLocator* octree,
                                                                  const mitk::BoundingObject* object,
                                                                  double margin) const
    {
      auto ids = vtkSmartPointer<vtkIdTypeArray>::New();
      FindCandidates(octree, object, margin, ids);
      return ids;
    }

    void SOFiltering::PointTest(const FiberOctree& octree, const mitk::BoundingObject* object,
                                vtkIdTypeArray* candidates, SelectedByROIFiberIndexes& out) const
    {
      vtkPoints* points = octree.polyData->GetPoints();
      const vtkIdType* ids = candidates->GetPointer(0);
      const std::uint32_t* ends = octree.fiberEnds.data();
      for (vtkIdType c = 0, count = candidates->GetNumberOfTuples(); c < count; ++c)
      {
        const vtkIdType point = ids[c];
        const std::uint32_t fiber = octree.pointFiber[static_cast<std::size_t>(point)];
        if (fiber == NoFiber)
          continue;
        const long long first = ends[2 * fiber], last = ends[2 * fiber + 1];
        // A point that is neither end of an already selected fiber adds nothing.
        if (point != first && point != last && out.any.Contains(fiber))
          continue;
        mitk::Point3D p;
        GetPoint(points, point, p.GetDataPointer());
        if (object->IsInside(p))
          out.RecordInsidePoint(fiber, point, first, last);
      }
    }

    SelectedByROIFiberIndexes SOFiltering::FibersWithPointsInBox(const FiberOctree& octree,
                                                                 const mitk::BoundingObject* object,
                                                                 vtkIdTypeArray* candidates) const
    {
      SelectedByROIFiberIndexes out;
      out.Reset(octree.NumberOfFibers());
      PointTest(octree, object, candidates, out);
      return out;
    }

    void SOFiltering::EnhanceWithLineBasedResults(const FiberOctree& octree, const mitk::BoundingObject* object,
                                                  double margin, FiberIdSet& set) const
    {
      auto candidates = GetIdsFromBounds(octree.locator, object, margin);
      if (candidates->GetNumberOfTuples() == 0)
        return;
      vtkSmartPointer<vtkPolyData> surface = CorrectSelectionBoxPolyData(object);
      auto tree = vtkSmartPointer<vtkOBBTree>::New();
      tree->SetDataSet(surface);
      tree->BuildLocator();
      double bounds[6];
      PaddedBounds(surface, bounds);
      DetectIntersectionsWithBox(set, octree, candidates, tree, bounds);
    }

    void SOFiltering::DetectIntersectionsWithBox(FiberIdSet& set, const FiberOctree& octree,
                                                 vtkIdTypeArray* candidates, vtkOBBTree* tree,
                                                 const double* bounds) const
    {
      auto cell = vtkSmartPointer<vtkGenericCell>::New();
      const vtkIdType* ids = candidates->GetPointer(0);
      for (vtkIdType c = 0, count = candidates->GetNumberOfTuples(); c < count; ++c)
      {
        const std::uint32_t fiber = octree.pointFiber[static_cast<std::size_t>(ids[c])];
        if (fiber == NoFiber || set.Contains(fiber))
          continue;
        if (IntersectionExists(fiber, octree.polyData, ids[c], tree, cell, bounds))
          set.Insert(fiber);
      }
    }

    FiberIdSet SOFiltering::FibersTouchingTheBox(const FiberOctree& octree, const mitk::BoundingObject* object) const
    {
      SelectedByROIFiberIndexes selected;
      selected.Reset(octree.NumberOfFibers());
      auto candidates = GetIdsFromBounds(octree.locator, object, 0.0);
      PointTest(octree, object, candidates, selected);
      EnhanceWithLineBasedResults(octree, object, ComputeSegmentProperties(octree.polyData) / 2.0, selected.any);
      return selected.any;
    }
  } // namespace Fiber
} // namespace Orvek
