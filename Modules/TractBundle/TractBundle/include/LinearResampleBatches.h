#pragma once
// Linear resampling a batch of fibers at a time into scratch that the caller keeps, for callers
// that use the new points at once and never hold all of them (a density map of a large
// tractogram). The kernel is that of mitk::FiberBundle::ResampleLinear: fiber i gets exactly
// the points that ResampleLinear would give it. The fibers themselves are not changed.
//
// The fibers may also be those that bundles show, never merged: a batch then holds only its own
// fibers' points (copied, optionally sampled along a spline first), however many the bundles hold.

#include <vtkPolyData.h>
#include <vtkType.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace mitk
{
  class FilteredFiberBundle;
}

namespace Orvek::Fiber
{
  class LinearResampleBatches
  {
  public:
    // The new points of the fibers last walked into it. One per thread; it grows to the largest
    // batch walked into it and is reused from batch to batch.
    class Scratch
    {
    public:
      Scratch();
      ~Scratch();
      Scratch(Scratch&&) noexcept;
      Scratch& operator=(Scratch&&) noexcept;

      // The fibers [First(), End()) of the last walk.
      vtkIdType First() const;
      vtkIdType End() const;
      // The new points of fiber i of that range, x y z floats, and how many there are.
      const float* Points(vtkIdType i) const;
      vtkIdType Count(vtkIdType i) const;

    private:
      friend class LinearResampleBatches;
      struct Data;
      std::unique_ptr<Data> m_Data;
    };

    // The fibers of a poly data, read in place (the poly data must not change while they are
    // walked), at a point distance in millimetres, which must be greater than 0.
    LinearResampleBatches(vtkPolyData* fibers, double distance);
    ~LinearResampleBatches();
    LinearResampleBatches(const LinearResampleBatches&) = delete;
    LinearResampleBatches& operator=(const LinearResampleBatches&) = delete;

    // The fibers the bundles show, in the order FilteredFiberBundle::MergeShownFibers merges them,
    // without merging them: fiber k is first sampled along a spline at splineDistance
    // millimetres as FiberBundle::ResampleSpline samples a bundle's fibers (not when
    // splineDistance is 0), then walked as above. Fiber k gets exactly the points that fiber k of
    // the merged bundle gets from ResampleSpline(splineDistance), then ResampleLinear(distance).
    // The bundles must not change while their fibers are walked.
    LinearResampleBatches(const std::vector<const mitk::FilteredFiberBundle*>& bundles, float splineDistance,
                          double distance);

    vtkIdType NumberOfFibers() const;
    // Points of the fibers before any resampling (those of the merged bundle).
    std::uint64_t NumberOfSourcePoints() const;

    // Walks the fibers [first, last) into the scratch. Threads may walk at once, each into its
    // own scratch. Throws mitk::Exception for a fiber that ResampleLinear refuses (a walk that
    // never ends: the distance is below the precision of its points) and std::bad_alloc when
    // the scratch cannot grow; the scratch then holds no fibers.
    void Walk(vtkIdType first, vtkIdType last, Scratch& scratch) const;

  private:
    void WalkStaged(vtkIdType first, vtkIdType last, Scratch& scratch) const;

    struct Fibers;
    std::unique_ptr<const Fibers> m_Fibers;
  };
} // namespace Orvek::Fiber
