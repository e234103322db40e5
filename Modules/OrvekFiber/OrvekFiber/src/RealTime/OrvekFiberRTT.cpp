/*
 * Runs real-time streamline tracking through a peak volume, restricted to a tracking mask, with
 * parameters and mask shared statically by every RTT. Reset turns the fiber lengths into point
 * limits. Seeding from a point, a grid inside a selection object, or a mask's non-null voxels
 * collects starts, each with a random peak direction. TrackStarts follows every start both ways,
 * on the work team when there are many. Each worker keeps its streamlines in its own buffers, and
 * AppendKept then copies them, in start order, into the points, lines and colours of the bundle
 * given to SetRTTFibers, which tracking requires.
 */
#include "OrvekFiberRTT.h"
#include "OrvekWorkTeam.h"

#include <OrvekPropertyKeys.h>
#include <OrvekGeometry.h>
#include <OrvekVoxelHelpers.h>

#include <mitkBoundingObject.h>
#include <mitkImageAccessByItk.h>
#include <mitkTimeGeometry.h>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

namespace Orvek::Fiber
{
  // One parameter set and one tracking mask serve every RTT object; parameters is defined first,
  // so it is initialised before the mask reads minTrackingMask from it.
  RTT::Parameters RTT::parameters;
  TrackingMask RTT::trackingMask(RTT::parameters.minTrackingMask);

  namespace
  {
    constexpr double Epsilon = 2.220446049250313e-16;
    // Multiplies radians into degrees.
    constexpr double Degrees = 180.0 / 3.141592653589793;

    // "acos(c) in degrees > threshold" by comparing c with the threshold's cosine; acos only
    // runs for cosines within rounding distance of it, so every answer is the same.
    class TurnLimit
    {
    public:
      // Outside [0, 180) no cosine is precomputed, and Exceeded always falls back to acos.
      explicit TurnLimit(double degrees) : m_Degrees(degrees)
      {
        if (degrees >= 0 && degrees < 180)
          m_Cosine = std::cos(degrees / Degrees);
      }

      // A smaller cosine means a larger turn. With a 60° threshold (cosine 0.5), for example, 0.3
      // exceeds it, 0.7 does not, and a value within 1e-9 of 0.5 is decided by acos.
      bool Exceeded(double cosine) const
      {
        constexpr double Margin = 1e-9;
        if (!(m_Degrees >= 0 && m_Degrees < 180) || std::isnan(cosine))
          return Exact(cosine);
        if (cosine < m_Cosine - Margin)
          return true;
        if (cosine > m_Cosine + Margin)
          return false;
        return Exact(cosine);
      }

    private:
      // The clamp keeps acos defined for cosines that rounding has pushed past ±1.
      bool Exact(double cosine) const { return std::acos(std::clamp(cosine, -1.0, 1.0)) * Degrees > m_Degrees; }

      double m_Degrees;
      double m_Cosine = 0;
    };

    using Colour = itk::RGBPixel<unsigned char>;

    // Tracking through one peaks volume inside the tracking mask at the current parameters.
    class Tracker
    {
    public:
      // Step, puncture and turn limit are copied from the static parameters when the tracker is
      // made. The maxima and mask are held by reference, so they must outlive the tracker. When
      // both share one grid, a single voxel lookup serves both.
      Tracker(const Maxima& maxima, std::uint32_t minPoints, std::uint32_t maxPoints)
        : m_Maxima(maxima),
          m_Mask(RTT::trackingMask),
          m_Step(RTT::parameters.stepLength),
          m_Puncture(RTT::parameters.puncture),
          m_TurnLimit(RTT::parameters.curvatureThreshold),
          m_SameGrid(maxima.HasSameGrid(RTT::trackingMask)),
          m_MinPoints(minPoints),
          m_MaxPoints(maxPoints)
      {
      }

      // Tracks one way from the start and appends each point whose step succeeded, with the
      // colour of its step direction. Stops once the points exceed the maximum.
      void Follow(const mitk::Point3D& start, double sign, const mitk::Vector3D& initial,
                  std::vector<mitk::Point3D>& points, std::vector<Colour>& colours) const
      {
        const double step = m_Step;
        // A non-finite or non-positive step could never advance, so nothing is tracked.
        if (!std::isfinite(step) || step <= 0)
          return;
        const Maxima& maxima = m_Maxima;
        const TrackingMask& mask = m_Mask;
        mitk::Point3D p = start;
        mitk::Vector3D v = initial;
        for (;;)
        {
          // The test runs one step ahead: the current point p is kept only if that next step stays
          // in both volumes and turns within the limit.
          const mitk::Point3D next = p + v * step;
          std::size_t offset, maskOffset;
          if (m_SameGrid)
          {
            maskOffset = maxima.GetVoxelIndex(next);
            // On a shared grid, the peak offset is the voxel index times the peaks per voxel;
            // voxel 120 with 3 peaks, for example, starts at 360.
            offset = maskOffset == InvalidOffset ? InvalidOffset : maskOffset * maxima.m_NumberOfPeaks;
          }
          else
          {
            offset = maxima.GetOffset(next);
            maskOffset = mask.GetOffset(next);
          }
          // Leaving either volume, reaching a voxel the maxima reject, or failing the mask
          // threshold ends this half.
          if (offset == InvalidOffset || maskOffset == InvalidOffset || !maxima.ValidOffset(offset) ||
              !mask.WithinMapThreshold(maskOffset))
            return;
          // The step after this one most likely keeps the direction: fetch its voxel while this
          // step computes.
          if (m_SameGrid)
          {
            const std::size_t ahead = maxima.GetVoxelIndex(next + v * step);
            if (ahead != InvalidOffset)
            {
              __builtin_prefetch(maxima.m_Data.data() + ahead * maxima.m_NumberOfPeaks);
              __builtin_prefetch(mask.m_Data.data() + ahead);
            }
          }
          // The mask value is AdvecIntegrate's weight w; at 1, the new direction is the peak
          // alone.
          const double w = mask.m_Data[maskOffset];
          mitk::Vector3D e = maxima.AdvecIntegrate(v, offset, w, m_Puncture) * sign;
          double c = v * e;
          // A result opposing v is flipped, so each half keeps heading the way it started whatever
          // the sign.
          if (c < 0)
          {
            e = -e;
            c = v * e;
          }
          // A turn above curvatureThreshold degrees ends the half before p is kept.
          if (m_TurnLimit.Exceeded(std::clamp(c, -1.0, 1.0)))
            return;
          points.push_back(p);
          Colour colour;
          for (unsigned int i = 0; i < 3; ++i)
            colour[i] = static_cast<unsigned char>(static_cast<int>(std::fabs(v[i] * 255)));
          colours.push_back(colour);
          // This check also ends the otherwise endless loop. Both halves share points, so once the
          // total passes the maximum, the forward half stops at its first point and Streamline
          // drops the result.
          if (points.size() > m_MaxPoints)
            return;
          p = next;
          v = e;
        }
      }

      // Tracks both halves from the seed into the track vectors. A kept streamline is appended
      // to the kept vectors in output order (the backward half far end first, then the forward
      // half), and its point count returned; 0 when it is dropped.
      std::uint32_t Streamline(const mitk::Point3D& seed, const mitk::Vector3D& direction,
                               std::vector<mitk::Point3D>& points, std::vector<Colour>& colours,
                               std::vector<mitk::Point3D>& keptPoints, std::vector<Colour>& keptColours) const
      {
        points.clear();
        colours.clear();
        // The forward half appends after the backward one; both start by pushing the seed itself.
        Follow(seed, double(RTT::Backward), -direction, points, colours);
        const std::size_t b = points.size();
        Follow(seed, double(RTT::Forward), direction, points, colours);
        const std::size_t n = points.size();
        // With step 1, minFiberLength 10 and maxFiberLength 100, Reset sets limits that keep
        // between 12 and 102 points.
        if (n < m_MinPoints || n > m_MaxPoints)
          return 0;
        const std::size_t before = keptPoints.size();
        auto keep = [&](std::size_t i) {
          keptPoints.push_back(points[i]);
          keptColours.push_back(colours[i]);
        };
        // With one half empty, the points are already in order and nothing repeats.
        if (b == 0 || b == n)
        {
          for (std::size_t i = 0; i < n; ++i)
            keep(i);
        }
        else
        {
          // The backward half is reversed, so its far end comes first and the seed comes last. The
          // forward half then resumes at b+1, skipping index b, which repeats the seed; the kept
          // count is n-1.
          for (std::size_t i = b; i-- > 0;)
            keep(i);
          for (std::size_t i = b + 1; i < n; ++i)
            keep(i);
        }
        return std::uint32_t(keptPoints.size() - before);
      }

    private:
      const Maxima& m_Maxima;
      const TrackingMask& m_Mask;
      double m_Step;
      double m_Puncture;
      TurnLimit m_TurnLimit;
      bool m_SameGrid;
      std::uint32_t m_MinPoints;
      std::uint32_t m_MaxPoints;
    };

    // Adds `count` tuples to the array, keeping its values; returns the first new tuple.
    vtkIdType AppendTuples(vtkDataArray* array, vtkIdType count)
    {
      const vtkIdType first = array->GetNumberOfTuples();
      // SetNumberOfTuples alone would drop the values when it has to allocate.
      if (array->GetSize() < (first + count) * array->GetNumberOfComponents())
        array->Resize(first + count);
      array->SetNumberOfTuples(first + count);
      return first;
    }

    // Adapts the call for AccessFixedDimensionByItk_n, appending the world points of the mask's
    // non-null voxels.
    template <typename TPixel, unsigned int VDim>
    void CollectNonNull(const itk::Image<TPixel, VDim>* image, mitk::BaseGeometry* geometry,
                        std::vector<mitk::Point3D>& points)
    {
      Orvek::Geometry::GetNonNullPoints(image, geometry, points);
    }
  }

  // Tracking writes straight into the arrays of this bundle's poly data. A null bundle, or one
  // without poly data, leaves them null, so CanTrack refuses.
  void RTT::SetRTTFibers(const mitk::FilteredFiberBundle* bundle)
  {
    m_RTTFibers = bundle;
    m_Points = nullptr;
    m_Lines = nullptr;
    m_Colors = nullptr;
    if (bundle == nullptr || bundle->GetFiberPolyData() == nullptr)
      return;
    vtkPolyData* polyData = bundle->GetFiberPolyData();
    m_Points = polyData->GetPoints();
    m_Lines = polyData->GetLines();
    // The bundle's own colour array is the one its mappers and writers attach to the poly data
    // when they draw or write; a new result bundle has it but not yet in its point data.
    m_Colors = bundle->GetFiberColors();
    if (m_Colors == nullptr)
      m_Colors = vtkUnsignedCharArray::SafeDownCast(polyData->GetPointData()->GetArray(Orvek::ArrayNames::FiberColors));
  }

  // Reset empties the arrays while keeping them attached to the bundle, so the next append starts
  // from zero.
  void RTT::Clear()
  {
    if (m_Points)
      m_Points->Reset();
    if (m_Lines)
      m_Lines->Reset();
    if (m_Colors)
      m_Colors->Reset();
  }

  void RTT::Init(unsigned int)
  {
    Reset();
  }

  bool RTT::Reset()
  {
    Clear();
    // Images moved or re-spaced since the last seeding are looked up where they are now.
    trackingMask.RefreshWorldToVoxel();
    if (m_Maxima)
      m_Maxima->RefreshWorldToVoxel();
    const double step = parameters.stepLength;
    if (!std::isfinite(step) || step <= 0)
    {
      // Both limits become 0 and false is returned; the seeding paths then track nothing.
      m_MinNbPoints = m_MaxNbPoints = 0;
      return false;
    }
    // With minFiberLength 7.5 and step 2, for example: trunc(3.75) + 2 = 5 minimum points, and
    // maxFiberLength 50 gives 50/2 + 2 = 27 maximum.
    const double minimum = std::trunc(parameters.minFiberLength / step);
    m_MinNbPoints = std::uint32_t(std::max(3.0, minimum + 2));
    m_MaxNbPoints = std::uint32_t(parameters.maxFiberLength / step + 2);
    return true;
  }

  // Tracking needs the peaks, the mask geometry and the bundle's point and line arrays.
  bool RTT::CanTrack() const
  {
    return m_Maxima != nullptr && m_TrackingMaskGeometry != nullptr && m_Points != nullptr && m_Lines != nullptr;
  }

  // Overlap test of axis-aligned world bounds; bounds that only touch still count as overlapping.
  bool RTT::BoxIsInAnat(mitk::BaseGeometry* box) const
  {
    if (box == nullptr || m_TrackingMaskGeometry == nullptr)
      return false;
    const auto a = box->GetWorldBounds();
    const auto b = m_TrackingMaskGeometry->GetWorldBounds();
    for (int axis = 0; axis < 3; ++axis)
      if (a[2 * axis] > b[2 * axis + 1] || b[2 * axis] > a[2 * axis + 1])
        return false;
    return true;
  }

  // Places seedsPerAxis³ grid points over the object's bounding box, computed in float, and keeps
  // those inside the object. A count of 1 seeds the centre, and 0 seeds nothing; 3 per axis over x
  // = 0..10, for example, gives x = 0, 5 and 10.
  void RTT::SeedFromSelectionObject(const mitk::BoundingObject* object)
  {
    mitk::BaseGeometry* geometry = object ? object->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer() : nullptr;
    // Reset clears earlier results and refreshes the limits and lookups before any start is taken.
    if (!Reset() || !BoxIsInAnat(geometry))
      return;
    const std::uint32_t n = parameters.seedsPerAxis;
    m_Starts.clear();
    if (n == 1)
    {
      AddStart(geometry->GetCenter());
    }
    else if (n > 1)
    {
      const auto bounds = Orvek::Geometry::GetBoundingBox(geometry);
      const float dx = float((bounds[1] - bounds[0]) / (n - 1));
      const float dy = float((bounds[3] - bounds[2]) / (n - 1));
      const float dz = float((bounds[5] - bounds[4]) / (n - 1));
      mitk::Point3D p;
      for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = 0; j < n; ++j)
          for (std::uint32_t k = 0; k < n; ++k)
          {
            p[0] = float(bounds[0] + double(float(i) * dx));
            p[1] = float(bounds[2] + double(float(j) * dy));
            p[2] = float(bounds[4] + double(float(k) * dz));
            if (geometry->IsInside(p))
              AddStart(p);
          }
    }
    TrackStarts();
  }

  // Every non-null voxel of a 3D mask becomes a start.
  void RTT::SeedFromMask(const mitk::Image* mask)
  {
    std::vector<mitk::Point3D> points;
    mitk::BaseGeometry* geometry = mask->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer();
    AccessFixedDimensionByItk_n(mask, CollectNonNull, 3, (geometry, points));
    if (!Reset())
      return;
    m_Starts.clear();
    for (const auto& point : points)
      AddStart(point);
    TrackStarts();
  }

  // Unlike the other seedings, this skips Reset, so earlier streamlines remain and the limits of
  // the last Reset apply.
  void RTT::Seed(const mitk::Point3D& seed)
  {
    m_Starts.clear();
    AddStart(seed);
    TrackStarts();
  }

  // A start outside either volume, on a voxel the maxima reject, or below the mask threshold is
  // dropped. Its direction is a length-weighted random peak scaled to unit length.
  void RTT::AddStart(const mitk::Point3D& seed)
  {
    if (!CanTrack())
      return;
    const std::size_t offset = m_Maxima->GetOffset(seed);
    const std::size_t maskOffset = trackingMask.GetOffset(seed);
    if (offset == InvalidOffset || maskOffset == InvalidOffset || !m_Maxima->ValidOffset(offset) ||
        !trackingMask.WithinMapThreshold(maskOffset))
      return;
    mitk::Vector3D dir = m_Maxima->PickDirection(offset);
    const double length = dir.GetNorm();
    if (length >= Epsilon)
      dir /= length;
    m_Starts.push_back({seed, dir});
  }

  void RTT::TrackStarts()
  {
    const std::size_t count = m_Starts.size();
    // Each start has its own range slot, so threads write to distinct elements.
    m_KeptRanges.assign(count, KeptRange());
    if (count == 0 || !CanTrack())
      return;
    const Tracker tracker(*m_Maxima, m_MinNbPoints, m_MaxNbPoints);
    WorkTeam& team = WorkTeam::Instance();
    // Below ParallelSeeds starts, everything runs here on slot 0.
    const unsigned int threads = count >= ParallelSeeds ? team.Slots() : 1;
    // Workers only grow, and their buffers are reused between runs.
    if (m_Workers.size() < threads)
      m_Workers.resize(threads);
    for (Worker& worker : m_Workers)
    {
      worker.kept.points.clear();
      worker.kept.colours.clear();
    }
    // A start may run on any slot, so its range records which worker's kept buffers hold its
    // points, and where.
    auto track = [this, &tracker](std::size_t i, unsigned int slot) {
      Worker& worker = m_Workers[slot];
      KeptRange& range = m_KeptRanges[i];
      range.worker = slot;
      range.first = worker.kept.points.size();
      range.count = tracker.Streamline(m_Starts[i].seed, m_Starts[i].direction, worker.track.points,
                                       worker.track.colours, worker.kept.points, worker.kept.colours);
    };
    if (threads > 1)
    {
      team.Run(count, track);
      // Appending follows start order, whatever order the threads finished in.
      AppendKept();
      return;
    }
    for (std::size_t i = 0; i < count; ++i)
      track(i, 0);
    AppendKept();
  }

  // Grows the point array once by the total count, then writes each kept streamline as one line
  // cell, in start order. Colours are written straight into the buffer when it has four components
  // (alpha 255); otherwise they are inserted tuple by tuple.
  void RTT::AppendKept()
  {
    std::size_t total = 0;
    for (const KeptRange& range : m_KeptRanges)
      total += range.count;
    if (total == 0)
      return;
    // New points follow any already present, so streamlines from earlier Seed calls remain.
    const vtkIdType firstPoint = AppendTuples(m_Points->GetData(), vtkIdType(total));
    unsigned char* colours = nullptr;
    if (m_Colors && m_Colors->GetNumberOfComponents() == 4)
      colours = m_Colors->GetPointer(4 * AppendTuples(m_Colors, vtkIdType(total)));
    vtkIdType id = firstPoint;
    for (const KeptRange& range : m_KeptRanges)
    {
      if (range.count == 0)
        continue;
      const Worker& worker = m_Workers[range.worker];
      const mitk::Point3D* points = worker.kept.points.data() + range.first;
      const Colour* pointColours = worker.kept.colours.data() + range.first;
      // The cell is opened with its size; its point ids follow one by one.
      m_Lines->InsertNextCell(int(range.count));
      for (std::uint32_t i = 0; i < range.count; ++i, ++id)
      {
        m_Points->SetPoint(id, points[i].GetDataPointer());
        m_Lines->InsertCellPoint(id);
        const Colour& c = pointColours[i];
        if (colours)
        {
          *colours++ = c[0];
          *colours++ = c[1];
          *colours++ = c[2];
          *colours++ = 255;
        }
        else if (m_Colors)
          m_Colors->InsertNextTuple4(c[0], c[1], c[2], 255);
      }
    }
  }

  // Follows one half into m_TrackPoints and m_TrackColors, appending without clearing them.
  void RTT::ComputeHARDI(const mitk::Point3D& start, Direction direction, const mitk::Vector3D& initial)
  {
    if (CanTrack())
      Tracker(*m_Maxima, m_MinNbPoints, m_MaxNbPoints).Follow(start, double(direction), initial, m_TrackPoints, m_TrackColors);
  }
}
