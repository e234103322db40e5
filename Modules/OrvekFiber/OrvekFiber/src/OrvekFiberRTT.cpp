/*
 * Tracks streamlines through a field of direction maxima, stopping where the tracking mask fails
 * its threshold, the turn is too sharp or the track grows too long. Seeds come from a grid over a
 * selection object's box or from the nonzero voxels of a mask. Each seed is traced backward, then
 * forward, by ComputeHARDI, and the joined points go into the points, lines and colour arrays of
 * the bundle given to SetRTTFibers. Parameters and the tracking mask are static and shared by
 * every RTT. The bundle, maxima and mask geometry must be set before seeding, or CanTrack stops
 * it.
 */
#include "OrvekFiberRTT.h"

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
  RTT::Parameters RTT::parameters;
  // Defined after parameters, which it reads while being initialised; within one file the two are
  // initialised in this order.
  TrackingMask RTT::trackingMask(RTT::parameters.minTrackingMask);

  namespace
  {
    // The double machine epsilon; directions shorter than this are left unnormalised in Seed.
    constexpr double Epsilon = 2.220446049250313e-16;
    constexpr double Degrees = 180.0 / 3.141592653589793;

    // "acos(c) in degrees > threshold" by comparing c with the threshold's cosine; acos only
    // runs for cosines within rounding distance of it, so every answer is the same.
    class TurnLimit
    {
    public:
      explicit TurnLimit(double degrees) : m_Degrees(degrees)
      {
        // The cosine is cached only for thresholds in [0, 180); any other threshold sends every
        // test to Exact.
        if (degrees >= 0 && degrees < 180)
          m_Cosine = std::cos(degrees / Degrees);
      }

      bool Exceeded(double cosine) const
      {
        constexpr double Margin = 1e-9;
        // A NaN cosine gives NaN in Exact, whose comparison is false, so it never counts as
        // exceeded.
        if (!(m_Degrees >= 0 && m_Degrees < 180) || std::isnan(cosine))
          return Exact(cosine);
        // A smaller cosine means a larger angle. With 60 degrees the cached cosine is 0.5: c =
        // 0.3, about 72.5 degrees, is exceeded without acos, while c within 1e-9 of 0.5 goes to
        // Exact.
        if (cosine < m_Cosine - Margin)
          return true;
        if (cosine > m_Cosine + Margin)
          return false;
        return Exact(cosine);
      }

    private:
      bool Exact(double cosine) const { return std::acos(std::clamp(cosine, -1.0, 1.0)) * Degrees > m_Degrees; }

      double m_Degrees;
      double m_Cosine = 0;
    };

    // Adapter with the signature AccessFixedDimensionByItk_n expects, forwarding to
    // GetNonNullPoints.
    template <typename TPixel, unsigned int VDim>
    void CollectNonNull(const itk::Image<TPixel, VDim>* image, mitk::BaseGeometry* geometry,
                        std::vector<mitk::Point3D>& points)
    {
      Orvek::Geometry::GetNonNullPoints(image, geometry, points);
    }
  }

  void RTT::SetRTTFibers(const mitk::FilteredFiberBundle* bundle)
  {
    // The cached arrays are cleared first, so a null bundle or one without poly data leaves
    // CanTrack false. Colours come from FIBER_COLORS only when it is an unsigned char array;
    // otherwise tracks get no colours.
    m_RTTFibers = bundle;
    m_Points = nullptr;
    m_Lines = nullptr;
    m_Colors = nullptr;
    if (bundle == nullptr || bundle->GetFiberPolyData() == nullptr)
      return;
    vtkPolyData* polyData = bundle->GetFiberPolyData();
    m_Points = polyData->GetPoints();
    m_Lines = polyData->GetLines();
    m_Colors = vtkUnsignedCharArray::SafeDownCast(polyData->GetPointData()->GetArray("FIBER_COLORS"));
  }

  void RTT::Clear()
  {
    // The arrays are emptied in place, so the bundle keeps the same objects and only loses earlier
    // tracks.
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
    const double step = parameters.stepLength;
    if (!std::isfinite(step) || step <= 0)
    {
      m_MinNbPoints = m_MaxNbPoints = 0;
      return false;
    }
    // Point limits from the lengths: step 0.5 with lengths 10 and 200 gives a minimum of max(3, 20
    // + 2) = 22 points and a maximum of 402. A non-finite or non-positive step zeroes both and
    // returns false, which stops seeding.
    const double minimum = std::trunc(parameters.minFiberLength / step);
    m_MinNbPoints = std::uint32_t(std::max(3.0, minimum + 2));
    m_MaxNbPoints = std::uint32_t(parameters.maxFiberLength / step + 2);
    return true;
  }

  bool RTT::CanTrack() const
  {
    // Colours are optional; maxima, mask geometry, points and lines are required.
    return m_Maxima != nullptr && m_TrackingMaskGeometry != nullptr && m_Points != nullptr && m_Lines != nullptr;
  }

  bool RTT::BoxIsInAnat(mitk::BaseGeometry* box) const
  {
    if (box == nullptr || m_TrackingMaskGeometry == nullptr)
      return false;
    const auto a = box->GetWorldBounds();
    const auto b = m_TrackingMaskGeometry->GetWorldBounds();
    // Any overlap of the two world bounding boxes counts, including faces that only touch.
    for (int axis = 0; axis < 3; ++axis)
      if (a[2 * axis] > b[2 * axis + 1] || b[2 * axis] > a[2 * axis + 1])
        return false;
    return true;
  }

  void RTT::SeedFromSelectionObject(const mitk::BoundingObject* object)
  {
    mitk::BaseGeometry* geometry = object ? object->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer() : nullptr;
    // Reset runs first, so earlier tracks are cleared even when the box misses the mask.
    if (!Reset() || !BoxIsInAnat(geometry))
      return;
    const std::uint32_t n = parameters.seedsPerAxis;
    if (n == 0)
      return;
    if (n == 1)
    {
      Seed(geometry->GetCenter());
      return;
    }
    // With n seeds per axis the grid includes both faces: bounds [0, 10] and n = 3 give 0, 5 and
    // 10, and only points inside the geometry are seeded.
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
            Seed(p);
        }
  }

  void RTT::SeedFromMask(const mitk::Image* mask)
  {
    std::vector<mitk::Point3D> points;
    mitk::BaseGeometry* geometry = mask->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer();
    // Only 3-D masks are accepted; points are gathered from time step 0 before Reset clears
    // earlier tracks.
    AccessFixedDimensionByItk_n(mask, CollectNonNull, 3, (geometry, points));
    if (!Reset())
      return;
    for (const auto& point : points)
      Seed(point);
  }

  void RTT::Seed(const mitk::Point3D& seed)
  {
    if (!CanTrack())
      return;
    const std::size_t offset = m_Maxima->GetOffset(seed);
    const std::size_t maskOffset = trackingMask.GetOffset(seed);
    // Seeds outside the maxima or the mask, or where the mask fails its threshold, add nothing.
    if (offset == InvalidOffset || maskOffset == InvalidOffset || !m_Maxima->ValidOffset(offset) ||
        !trackingMask.WithinMapThreshold(maskOffset))
      return;
    mitk::Vector3D dir = m_Maxima->PickDirection(offset);
    const double length = dir.GetNorm();
    if (length >= Epsilon)
      dir /= length;

    m_TrackPoints.clear();
    m_TrackColors.clear();
    // Both passes record the seed as their first point, so b counts the backward points including
    // the seed.
    ComputeHARDI(seed, Backward, -dir);
    const std::size_t b = m_TrackPoints.size();
    ComputeHARDI(seed, Forward, dir);
    const std::size_t n = m_TrackPoints.size();
    if (n < m_MinNbPoints || n > m_MaxNbPoints)
      return;

    const vtkIdType first = m_Points->GetNumberOfPoints();
    auto append = [this](std::size_t i) {
      const vtkIdType id = m_Points->InsertNextPoint(m_TrackPoints[i].GetDataPointer());
      if (m_Colors)
      {
        const auto& c = m_TrackColors[i];
        m_Colors->InsertNextTuple4(c[0], c[1], c[2], 255);
      }
      return id;
    };
    // When only one pass produced points they are written in order. Otherwise the backward points
    // are written reversed, ending with the seed, and the forward copy of the seed is skipped: b =
    // 3 and n = 5 give B2, B1, seed, F1.
    if (b == 0 || b == n)
    {
      for (std::size_t i = 0; i < n; ++i)
        append(i);
    }
    else
    {
      for (std::size_t i = b; i-- > 0;)
        append(i);
      for (std::size_t i = b + 1; i < n; ++i)
        append(i);
    }
    const vtkIdType last = m_Points->GetNumberOfPoints();
    // One line cell over all points this seed appended.
    m_Lines->InsertNextCell(static_cast<int>(last - first));
    for (vtkIdType id = first; id < last; ++id)
      m_Lines->InsertCellPoint(id);
  }

  void RTT::ComputeHARDI(const mitk::Point3D& start, Direction direction, const mitk::Vector3D& initial)
  {
    const double step = parameters.stepLength;
    if (!CanTrack() || !std::isfinite(step) || step <= 0)
      return;
    const TurnLimit turnLimit(parameters.curvatureThreshold);
    // On a shared grid one voxel index serves both lookups, the maxima offset being that index
    // times the peak count.
    const bool sameGrid = m_Maxima->HasSameGrid(trackingMask);
    const Maxima& maxima = *m_Maxima;
    const double sign = double(direction);
    mitk::Point3D p = start;
    mitk::Vector3D v = initial;
    for (;;)
    {
      // Each step tests the next position, but the point recorded below is the current one.
      const mitk::Point3D next = p + v * step;
      std::size_t offset, maskOffset;
      if (sameGrid)
      {
        maskOffset = maxima.GetVoxelIndex(next);
        offset = maskOffset == InvalidOffset ? InvalidOffset : maskOffset * maxima.m_NumberOfPeaks;
      }
      else
      {
        offset = maxima.GetOffset(next);
        maskOffset = trackingMask.GetOffset(next);
      }
      if (offset == InvalidOffset || maskOffset == InvalidOffset || !maxima.ValidOffset(offset) ||
          !trackingMask.WithinMapThreshold(maskOffset))
        return;
      // The step after this one most likely keeps the direction: fetch its voxel while this
      // step computes.
      if (sameGrid)
      {
        const std::size_t ahead = maxima.GetVoxelIndex(next + v * step);
        if (ahead != InvalidOffset)
        {
          __builtin_prefetch(maxima.m_Data.data() + ahead * maxima.m_NumberOfPeaks);
          __builtin_prefetch(trackingMask.m_Data.data() + ahead);
        }
      }
      const double w = trackingMask.m_Data[maskOffset];
      // The mask value weights the integration; flipping e when it points against v keeps the turn
      // at 90 degrees or less.
      mitk::Vector3D e = maxima.AdvecIntegrate(v, offset, w, parameters.puncture) * sign;
      double c = v * e;
      if (c < 0)
      {
        e = -e;
        c = v * e;
      }
      if (turnLimit.Exceeded(std::clamp(c, -1.0, 1.0)))
        return;
      m_TrackPoints.push_back(p);
      itk::RGBPixel<unsigned char> colour;
      for (unsigned int i = 0; i < 3; ++i)
        colour[i] = static_cast<unsigned char>(static_cast<int>(std::fabs(v[i] * 255)));
      m_TrackColors.push_back(colour);
      // A pass stops after recording more than m_MaxNbPoints points, which Seed then rejects as
      // too long.
      if (m_TrackPoints.size() > m_MaxNbPoints)
        return;
      p = next;
      v = e;
    }
  }
}
