#pragma once

#include "OrvekFiberGlyph.h"
#include "OrvekWorkTeam.h"

#include <itkRGBPixel.h>
#include <mitkFilteredFiberBundle.h>

#include <cstdint>
#include <memory>
#include <vector>

class vtkCellArray;
class vtkPoints;
class vtkUnsignedCharArray;

namespace mitk
{
  class BaseGeometry;
  class BoundingObject;
}

namespace Orvek::Fiber
{
  // Real-time streamline tracking through a peaks volume inside a tracking mask; kept
  // streamlines are appended to the output bundle's polydata. A value: copies and assignments
  // (a map of trackers) take every member, scratch included.
  class RTT
  {
  public:
    enum Direction : int
    {
      Backward = -1,
      Forward = +1
    };

    struct Parameters
    {
      float minTrackingMask = 0;
      double curvatureThreshold = 0;
      double stepLength = 0;
      double puncture = 0;
      double minFiberLength = 0;
      double maxFiberLength = 0;
      std::uint32_t seedsPerAxis = 0;
    };

    static Parameters parameters;
    static TrackingMask trackingMask;

    RTT() = default;

    // The output: the bundle's points, lines and own colour array (GetFiberColors; the poly
    // data's "FIBER_COLORS" only for a bundle without one). The bundle must keep them while
    // this RTT seeds into it.
    void SetRTTFibers(const mitk::FilteredFiberBundle* bundle);
    void SetTrackingMaskGeometry(const mitk::BaseGeometry* geometry) { m_TrackingMaskGeometry = geometry; }
    void SetTensorsData(const mitk::Image*) {}

    void Clear();
    void Init(unsigned int seeds);
    // True when the box overlaps the tracking-mask geometry.
    bool BoxIsInAnat(mitk::BaseGeometry* box) const;
    // Empties the output, then tracks from the object's seeds; a box wholly outside the
    // tracking mask leaves it empty, never with the streamlines of where the object was.
    void SeedFromSelectionObject(const mitk::BoundingObject* object);
    void SeedFromMask(const mitk::Image* mask);
    // One streamline from one seed, appended when kept.
    void Seed(const mitk::Point3D& seed);
    // Tracks one way from the point, appending to the working vectors.
    void ComputeHARDI(const mitk::Point3D& start, Direction direction, const mitk::Vector3D& initial);

    std::uint32_t GetMinNbPoints() const { return m_MinNbPoints; }
    std::uint32_t GetMaxNbPoints() const { return m_MaxNbPoints; }

    // Shared with the peaks registry, so removing the registry entry never frees it under us.
    std::shared_ptr<const Maxima> m_Maxima;

    // Seedings with fewer tracked seeds than this run on the calling thread alone.
    static constexpr std::size_t ParallelSeeds = 48;

  private:
    using Colour = itk::RGBPixel<unsigned char>;
    struct Start
    {
      mitk::Point3D seed;
      mitk::Vector3D direction;
    };
    struct Polyline
    {
      std::vector<mitk::Point3D> points;
      std::vector<Colour> colours;
    };
    // Per thread: the streamline being built and the kept ones of the current seeding.
    struct alignas(64) Worker
    {
      Polyline track;
      Polyline kept;
    };
    // Where a start's kept streamline waits until it is appended (count 0: dropped).
    struct KeptRange
    {
      std::uint32_t worker = 0;
      std::uint32_t count = 0;
      std::size_t first = 0;
    };

    // Computes the point limits and empties the output; false when tracking cannot run.
    bool Reset();
    bool CanTrack() const;
    // Queues the seed with its unit start direction when it can be tracked; draws rand() then.
    void AddStart(const mitk::Point3D& seed);
    // Tracks the queued starts (in parallel when there are many) and appends the kept
    // streamlines in start order, so the output never depends on the thread count.
    void TrackStarts();
    // Appends the kept streamlines of the tracked starts to the output bundle.
    void AppendKept();

    const mitk::FilteredFiberBundle* m_RTTFibers = nullptr;
    vtkPoints* m_Points = nullptr;
    vtkCellArray* m_Lines = nullptr;
    vtkUnsignedCharArray* m_Colors = nullptr;
    std::vector<itk::RGBPixel<unsigned char>> m_TrackColors;
    std::vector<mitk::Point3D> m_TrackPoints;
    const mitk::BaseGeometry* m_TrackingMaskGeometry = nullptr;
    std::uint32_t m_MinNbPoints = 0;
    std::uint32_t m_MaxNbPoints = 0;
    // Scratch of the seedings, kept between them so tracking does not allocate.
    std::vector<Start> m_Starts;
    std::vector<KeptRange> m_KeptRanges;
    std::vector<Worker> m_Workers;
  };
}
