/*
 * Cuts streamlines of a filtered fiber bundle against a bounding object and builds a new bundle
 * from the pieces on the kept side, which is inside by default and outside when keepOutside is
 * set. The constructor builds an OBB-tree locator on the object's surface so that crossings
 * between segments and that surface can be found. GenerateCuttedStreamlines resets the shared
 * output arrays and runs GenerateCuttedStreamline for each requested id. Each fiber is walked
 * segment by segment: kept points and interpolated crossings gather in the current piece, and
 * NewLine flushes a piece into the output. DoIntersect and DoTraverse return how many following
 * points the walk must skip.
 */
#include "OrvekStreamlinesCutter.h"

#include "OrvekFiberHitTests.h"
#include "OrvekFiberNodeData.h"

#include <FiberKernels.h>

#include <mitkBoundingObject.h>

#include <vtkCellArray.h>
#include <vtkOBBTree.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      using Point = StreamlinesCutter::Point;

      // The midpoint is taken per axis; for example (0,0,0) and (4,2,0) give (2,1,0).
      Point Mid(const Point& a, const Point& b)
      {
        Point m;
        for (int k = 0; k < 3; ++k)
          m[k] = (a[k] + b[k]) / 2.0;
        return m;
      }

      double Distance(const Point& a, const Point& b) { return a.EuclideanDistanceTo(b); }
    } // namespace

    StreamlinesCutter::StreamlinesCutter(const mitk::FilteredFiberBundle* bundle, const mitk::BoundingObject* object,
                                         bool keepOutside)
      : m_Bundle(bundle), m_PolyData(bundle->GetFiberPolyData()), m_Object(object), m_KeepOutside(keepOutside),
        m_KeepInside(!keepOutside)
    {
      // Point colours reach the output only for custom-coloured bundles; for any other coloring
      // the new bundle gets no colour array.
      m_CustomColors = bundle->m_Coloring == mitk::FilteredFiberBundle::CUSTOM;
      m_Locator = vtkSmartPointer<vtkOBBTree>::New();
      // The locator must be given its data set and built before any IntersectWithLine call; 0.01
      // is the tolerance it uses when locating crossings.
      m_Locator->SetDataSet(CorrectSelectionBoxPolyData(object));
      m_Locator->SetTolerance(0.01);
      m_Locator->BuildLocator();
    }

    StreamlinesCutter::~StreamlinesCutter() = default;

    mitk::FilteredFiberBundle::Pointer StreamlinesCutter::GenerateCuttedStreamlines(const FiberIdSet& ids,
                                                                                    bool tractGroup)
    {
      // Fresh arrays on each call keep pieces from an earlier call out of the new bundle; every
      // piece and every copied fiber is appended to these three arrays.
      m_Points = vtkSmartPointer<vtkPoints>::New();
      m_Points->SetDataTypeToFloat();
      m_Lines = vtkSmartPointer<vtkCellArray>::New();
      m_Colors = mitk::FiberBundle::GetNewColorArray(0);
      ids.ForEach([this](long long id) { GenerateCuttedStreamline(id); });
      // When the outside of a whole dataset is kept, every fiber whose id is not in the set is
      // copied unchanged after the cut pieces; for a tract group, only the cut pieces are kept.
      if (!tractGroup && m_KeepOutside)
        AddUncuttedStreamlines(ids);
      return NewFiberBundle(vtkSmartPointer<vtkPolyData>::New(), m_Lines, m_Points, m_CustomColors ? m_Colors : nullptr);
    }

    void StreamlinesCutter::GenerateCuttedStreamline(long long id)
    {
      // Ids outside the cell range of the poly data are ignored.
      if (id < 0 || id >= m_PolyData->GetNumberOfCells())
        return;
      const FiberSource source(m_PolyData, m_Bundle->GetFiberColors());
      m_StreamlinePoints.clear();
      m_StreamlineColors.clear();
      // Each point is stored with its four RGBA bytes, so the colour of point i starts at index
      // 4*i of m_StreamlineColors.
      VisitFiberPoints(source, static_cast<vtkIdType>(id), [this](vtkIdType, const double* p, const unsigned char* rgba) {
        m_StreamlinePoints.emplace_back(p);
        m_StreamlineColors.insert(m_StreamlineColors.end(), rgba, rgba + 4);
      });
      const long long n = static_cast<long long>(m_StreamlinePoints.size());
      // Inside flags are computed once per point because the segment loop reads each flag up to
      // three times.
      m_Inside.assign(static_cast<std::size_t>(n), false);
      for (long long i = 0; i < n; ++i)
        m_Inside[static_cast<std::size_t>(i)] = m_Object->IsInside(m_StreamlinePoints[static_cast<std::size_t>(i)]);
      m_PiecePoints.clear();
      m_PieceColors.clear();

      // Each pass handles the segment from point d to point d+1, so a fiber of fewer than two
      // points yields no segment; a skip count returned by DoIntersect or DoTraverse moves d past
      // a point that must not start the next segment.
      for (long long d = 0; d + 2 <= n; ++d)
      {
        const auto i = static_cast<std::size_t>(d);
        const Point& p = m_StreamlinePoints[i];
        const Point& q = m_StreamlinePoints[i + 1];
        m_StartColor = &m_StreamlineColors[4 * i];
        m_EndColor = &m_StreamlineColors[4 * (i + 1)];
        // The segment start is kept when it is on the kept side: inside when keeping the inside,
        // outside when keeping the outside.
        if (m_Inside[i] != m_KeepOutside)
          AddPoint(p, m_StartColor);
        // A segment with both ends inside needs no crossing; its end is added as the start of the
        // next segment or after the loop.
        if (m_Inside[i] && m_Inside[i + 1])
          continue;
        if (m_Inside[i] != m_Inside[i + 1])
        {
          // nextInside is the side of the point after q; for the final segment it is taken as
          // inside.
          const bool nextInside = d + 2 >= n ? true : static_cast<bool>(m_Inside[i + 2]);
          d += DoIntersect(p, q, m_Inside[i], m_Inside[i + 1], nextInside);
          continue;
        }
        // Both ends are outside, yet the segment may still pass through the object, which three
        // probe points test.
        if (AnyProbeInside(p, q))
          d += DoTraverse(p, q);
      }
      // The last point never starts a segment, so it is added here when it lies on the kept side
      // and a piece is open. For example, when keeping the inside of a fiber that lies wholly
      // inside, this gives one line with all n points.
      if (n >= 1 && !m_PiecePoints.empty() && m_Inside[static_cast<std::size_t>(n - 1)] != m_KeepOutside)
      {
        const auto last = static_cast<std::size_t>(n - 1);
        AddPoint(m_StreamlinePoints[last], &m_StreamlineColors[4 * last]);
        NewLine();
      }
      // A piece left open with the last point on the dropped side is discarded here, so it cannot
      // spill into the next fiber.
      m_PiecePoints.clear();
      m_PieceColors.clear();
    }

    void StreamlinesCutter::AddUncuttedStreamlines(const FiberIdSet& ids)
    {
      std::vector<vtkIdType> cells;
      // Cell ids are collected in ascending order, so copied fibers keep their relative order.
      for (vtkIdType cell = 0, n = m_PolyData->GetNumberOfCells(); cell < n; ++cell)
        if (!ids.Contains(cell))
          cells.push_back(cell);
      const FiberSource source(m_PolyData, m_Bundle->GetFiberColors());
      AppendFibers(source, cells.data(), static_cast<vtkIdType>(cells.size()), m_Lines, m_Points,
                   m_CustomColors ? m_Colors.GetPointer() : nullptr);
    }

    // The probes are the midpoint and the two quarter points; for p=(0,0,0) and q=(4,0,0) they are
    // (2,0,0), (1,0,0) and (3,0,0).
    bool StreamlinesCutter::AnyProbeInside(const Point& p, const Point& q) const
    {
      const Point m = Mid(p, q);
      return m_Object->IsInside(m) || m_Object->IsInside(Mid(p, m)) || m_Object->IsInside(Mid(m, q));
    }

    // Returns 0 when the segment needs no crossing (both ends inside, or both outside with no
    // probe inside), 1 when exactly one end is inside, and 2 when both ends are outside but a
    // probe is inside.
    int StreamlinesCutter::GetLineState(const Point& p, const Point& q, bool pInside, bool qInside) const
    {
      if (pInside && qInside)
        return 0;
      if (pInside != qInside)
        return 1;
      return AnyProbeInside(p, q) ? 2 : 0;
    }

    void StreamlinesCutter::AddPoint(const Point& point, const unsigned char* color)
    {
      m_PiecePoints.push_back(point);
      m_PieceColors.insert(m_PieceColors.end(), color, color + 4);
    }

    // The crossing x gets a colour interpolated between the segment's end colours using t = |px| /
    // |pq|. For example, with a start red of 200, an end red of 100 and t = 0.25, the red becomes
    // 175. Alpha is always taken from the start colour.
    void StreamlinesCutter::AddPoint(const Point& p, const Point& x, const Point& q)
    {
      unsigned char color[4] = {m_StartColor[0], m_StartColor[1], m_StartColor[2], m_StartColor[3]};
      if (m_CustomColors)
      {
        // One parameter along the segment for the three channels.
        const double length = Distance(p, q);
        // A zero-length segment uses t = 0, so the division never has a zero divisor.
        const double t = length > 0 ? Distance(p, x) / length : 0.0;
        for (int c = 0; c < 3; ++c)
          if (m_EndColor[c] != m_StartColor[c])
            color[c] = static_cast<unsigned char>(
              static_cast<float>(m_EndColor[c] - m_StartColor[c]) * static_cast<float>(t) + m_StartColor[c]);
      }
      AddPoint(x, color);
    }

    // Returns the crossings of segment pq with the object's surface; two crossings closer than
    // 1e-4 are merged into one, so a segment that grazes the surface counts as a single touch.
    vtkSmartPointer<vtkPoints> StreamlinesCutter::GetIntersectingPoints(const Point& p, const Point& q) const
    {
      auto points = vtkSmartPointer<vtkPoints>::New();
      double a[3] = {p[0], p[1], p[2]}, b[3] = {q[0], q[1], q[2]};
      m_Locator->IntersectWithLine(a, b, points, nullptr);
      if (points->GetNumberOfPoints() == 2)
      {
        double x0[3], x1[3];
        points->GetPoint(0, x0);
        points->GetPoint(1, x1);
        const double d = std::sqrt((x0[0] - x1[0]) * (x0[0] - x1[0]) + (x0[1] - x1[1]) * (x0[1] - x1[1]) +
                                   (x0[2] - x1[2]) * (x0[2] - x1[2]));
        if (d < 1e-4)
          points->SetNumberOfPoints(1);
      }
      return points;
    }

    // The segment enters and leaves the object. When keeping the outside, x0 closes the outside
    // piece and x1 opens a new one; when keeping the inside, x0 opens the inside piece and x1
    // closes it. withFirst false skips x0.
    void StreamlinesCutter::AddTwoCrossings(const Point& p, const Point& q, vtkPoints* crossings, bool withFirst)
    {
      const Point x0(crossings->GetPoint(0)), x1(crossings->GetPoint(1));
      if (withFirst)
        AddPoint(p, x0, q);
      if (m_KeepOutside)
        NewLine(); // keeping the outside: the piece ends at the entry, a new one starts at the exit
      AddPoint(p, x1, q);
      if (m_KeepInside)
        NewLine();
    }

    // Handles a segment with exactly one end inside and returns the number of following points to
    // skip, which is 0 or 1.
    int StreamlinesCutter::DoIntersect(const Point& p, const Point& q, bool pInside, bool qInside, bool nextInside)
    {
      vtkSmartPointer<vtkPoints> crossings = GetIntersectingPoints(p, q);
      const vtkIdType k = crossings->GetNumberOfPoints();
      // Although the two ends lie on opposite sides, no crossing was found, so the current piece
      // is simply closed here.
      if (k == 0)
      {
        NewLine();
        return 0;
      }
      if (k == 2)
      {
        // With two crossings, x0 is added only when p is outside.
        AddTwoCrossings(p, q, crossings, !pInside);
        return 0;
      }
      const Point x(crossings->GetPoint(0));
      const double dp = Distance(p, x), dq = Distance(q, x);
      // In the usual case, the crossing lies more than 0.01 from both ends, or q's side carries on
      // to the next point. The crossing is added, and the piece is closed when p was on the kept
      // side, because the walk is leaving that side.
      if (qInside == nextInside || (dp > 0.01 && dq > 0.01))
      {
        AddPoint(p, x, q);
        if (m_KeepOutside != pInside)
          NewLine();
        return 0;
      }
      // Q is a lone point on its side and X lies within 0.01 of an end.
      const bool nearP = dq > dp;
      // When keeping the inside, each of the four cases adds exactly one point; a piece is closed
      // only when p was inside.
      if (m_KeepInside)
      {
        if (pInside && nearP)
        {
          AddPoint(q, m_EndColor);
          NewLine();
        }
        else if (pInside)
        {
          AddPoint(p, x, q);
          NewLine();
        }
        else if (nearP)
          AddPoint(p, x, q);
        else
          AddPoint(p, m_StartColor);
        return 0;
      }
      // When keeping the outside, the lone q and the crossing near an end are placed so that the
      // outside stretches on either side of the touch become separate pieces.
      if (pInside && nearP)
      {
        AddPoint(p, x, q);
        NewLine();
      }
      else if (pInside)
      {
        AddPoint(p, m_StartColor);
        NewLine();
        AddPoint(p, x, q);
      }
      else if (nearP)
      {
        AddPoint(p, x, q);
        NewLine();
        AddPoint(q, m_EndColor);
      }
      else
      {
        // The crossing is near q while both p and the point after q are outside, so q is skipped
        // by returning 1.
        NewLine();
        if (!nextInside)
        {
          AddPoint(p, x, q);
          return 1;
        }
      }
      return 0;
    }

    // Handles a segment whose ends are both outside but which a probe found to pass through the
    // object; the return value is the number of following points to skip.
    int StreamlinesCutter::DoTraverse(const Point& p, const Point& q)
    {
      vtkSmartPointer<vtkPoints> crossings = GetIntersectingPoints(p, q);
      const vtkIdType k = crossings->GetNumberOfPoints();
      // A single crossing means the segment touches the object once; nearP decides which end that
      // touch belongs to.
      if (k == 1)
      {
        const Point x(crossings->GetPoint(0));
        const bool nearP = Distance(q, x) > Distance(p, x);
        if (m_KeepInside)
        {
          if (nearP)
          {
            AddPoint(p, m_StartColor);
            AddPoint(p, x, q);
            NewLine();
            return 0;
          }
          AddPoint(p, x, q);
          AddPoint(q, m_EndColor);
          NewLine();
          return 1;
        }
        if (nearP)
        {
          AddPoint(p, x, q);
          NewLine();
        }
        else
        {
          NewLine();
          AddPoint(p, x, q);
        }
        return 0;
      }
      if (k == 2)
      {
        AddTwoCrossings(p, q, crossings, true);
        return 0;
      }
      // Either no crossing or more than two were found. When keeping the inside, q is added, the
      // piece is closed and q is skipped; when keeping the outside, the piece is only closed.
      int skip = 0;
      if (m_KeepInside)
      {
        AddPoint(q, m_EndColor);
        skip = 1;
      }
      NewLine();
      return skip;
    }

    // Flushes the current piece as one polyline of new points. Custom colours are inserted in step
    // with the points, so colour tuple i always belongs to output point i.
    void StreamlinesCutter::NewLine()
    {
      if (m_PiecePoints.size() >= 2)
      {
        m_Lines->InsertNextCell(static_cast<vtkIdType>(m_PiecePoints.size()));
        for (std::size_t i = 0; i < m_PiecePoints.size(); ++i)
        {
          m_Lines->InsertCellPoint(m_Points->InsertNextPoint(m_PiecePoints[i].GetDataPointer()));
          if (m_CustomColors)
            m_Colors->InsertNextTypedTuple(&m_PieceColors[4 * i]);
        }
      }
      // A piece of one point is dropped without leaving its point behind.
      m_PiecePoints.clear();
      m_PieceColors.clear();
    }
  } // namespace Fiber
} // namespace Orvek
