#pragma once
// A large synthetic tractogram and the engine with one cuboid on it, shared by the engine and
// mapper benchmarks.
#include "OrvekFiberFiltering.h"
#include "OrvekFiberNodeData.h"
#include "SyntheticTractogram.h"

#include <mitkCuboid.h>
#include <mitkDataNode.h>

#include <FiberMapperSupport.h>

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace OrvekFiberBench
{
  using namespace Orvek::Fiber;

  constexpr int PointsPerFiber = 60;
  constexpr double BoxSize = 150.0; // mm along the longest axis

  // Every LongSegmentEvery-th fiber has one segment of 4 to LongestSegment mm in its middle, as
  // real tractograms often have a few.
  constexpr long long LongSegmentEvery = 100;
  constexpr double LongestSegment = 22.0;

  // Stretches the segment of a fiber (points p[0], p[3], ...) that ends at point j to the given
  // length along its own direction; the points after it move with it.
  inline void StretchSegment(float* p, int numPoints, int j, double length)
  {
    double d[3], norm = 0;
    for (int k = 0; k < 3; ++k)
    {
      d[k] = static_cast<double>(p[3 * j + k]) - static_cast<double>(p[3 * (j - 1) + k]);
      norm += d[k] * d[k];
    }
    norm = std::sqrt(norm);
    if (!(norm > 0))
      return;
    float shift[3];
    for (int k = 0; k < 3; ++k)
      shift[k] = static_cast<float>(d[k] / norm * length - d[k]);
    for (int i = j; i < numPoints; ++i)
      for (int k = 0; k < 3; ++k)
        p[3 * i + k] += shift[k];
  }

  // A synthetic tractogram scaled into a 150 mm box, with 32-bit point ids as the file readers
  // give them where they fit, and long segments in 1 % of its fibers.
  inline mitk::FilteredFiberBundle::Pointer MakeBundle(long long numFibers, int pointsPerFiber = PointsPerFiber)
  {
    vtkSmartPointer<vtkPolyData> polyData = SyntheticTractogram::Make(numFibers, pointsPerFiber);
    polyData->GetLines()->ConvertTo32BitStorage();
    const double scale = BoxSize / ((SyntheticTractogram::GridSize[1] - 1) * SyntheticTractogram::VoxelSize);
    auto* coords = vtkFloatArray::SafeDownCast(polyData->GetPoints()->GetData());
    float* p = coords->GetPointer(0);
    const long long n = 3 * coords->GetNumberOfTuples();
    for (long long i = 0; i < n; ++i)
      p[i] = static_cast<float>(p[i] * scale);
    const long long stretched = (numFibers + LongSegmentEvery - 1) / LongSegmentEvery;
    for (long long s = 0; s < stretched && pointsPerFiber > 2; ++s)
    {
      // Lengths spread evenly over [4, LongestSegment] mm, the longest one included.
      const double t = stretched > 1 ? static_cast<double>((s * 7919) % stretched) / static_cast<double>(stretched - 1) : 1.0;
      float* fiber = p + 3 * s * LongSegmentEvery * pointsPerFiber;
      StretchSegment(fiber, pointsPerFiber, pointsPerFiber / 2, 4.0 + t * (LongestSegment - 4.0));
    }
    polyData->GetPoints()->Modified();
    return mitk::FilteredFiberBundle::New(polyData);
  }

  // MakeBundle, kept between cases of the same size.
  inline mitk::FilteredFiberBundle* Bundle(long long numFibers, int pointsPerFiber = PointsPerFiber)
  {
    static long long cachedCount = -1;
    static int cachedPoints = -1;
    static mitk::FilteredFiberBundle::Pointer bundle;
    if (cachedCount != numFibers || cachedPoints != pointsPerFiber)
    {
      bundle = nullptr;
      bundle = MakeBundle(numFibers, pointsPerFiber);
      cachedCount = numFibers;
      cachedPoints = pointsPerFiber;
    }
    return bundle;
  }

  // Puts the cuboid at step k of 200 along the diagonal through the middle of the bounds.
  inline void MoveAlongDiagonal(const double bounds[6], mitk::Cuboid* cuboid, int k)
  {
    const double t = 0.3 + 0.4 * k / 199.0;
    mitk::Point3D origin;
    for (int a = 0; a < 3; ++a)
      origin[a] = bounds[2 * a] + t * (bounds[2 * a + 1] - bounds[2 * a]);
    cuboid->GetGeometry(0)->SetOrigin(origin);
    cuboid->Modified();
  }

  // The same along the diagonal of the bundle's bounds.
  inline void MoveAlongDiagonal(mitk::FilteredFiberBundle* bundle, mitk::Cuboid* cuboid, int k)
  {
    double bounds[6];
    bundle->GetFiberPolyData()->GetBounds(bounds);
    MoveAlongDiagonal(bounds, cuboid, k);
  }

  // What the fiber mappers of the dataset take from its index data once what is drawn changed, as
  // MitkFiberMapper2D and vtkFiberMapper take it: each of the three slice views (planes through
  // the middle of the bundle, the default slab half-width) the pieces of the visible fibers that
  // reach its slab, the 3D view one line strip per visible fiber.
  class MapperLists
  {
  public:
    static constexpr float Thickness = 1.0f;

    explicit MapperLists(mitk::FilteredFiberBundle* bundle)
    {
      double bounds[6];
      bundle->GetFiberPolyData()->GetBounds(bounds);
      for (int axis = 0; axis < 3; ++axis)
      {
        float* plane = m_Planes[axis];
        plane[0] = plane[1] = plane[2] = 0;
        plane[axis] = 1;
        plane[3] = static_cast<float>((bounds[2 * axis] + bounds[2 * axis + 1]) / 2);
      }
    }

    void Take(const FiberMapperData& data)
    {
      for (int view = 0; view < 3; ++view)
        if (!data.SlabStrips(m_Caches[view], m_Planes[view], Thickness, m_Slab[view]))
          std::abort(); // the synthetic fibers' ids are consecutive
      data.DrawStrips(m_Strips3D);
    }

    // Segments drawn by the slice views, all three together.
    std::size_t SliceSegments() const { return m_Slab[0].Segments() + m_Slab[1].Segments() + m_Slab[2].Segments(); }

  private:
    float m_Planes[3][4];
    SlabStripCache m_Caches[3];
    FiberStrips m_Slab[3];
    FiberStrips m_Strips3D;
  };

  // The engine with one dataset whose one tract group holds one cuboid.
  struct Scene
  {
    Scene(long long numFibers, double size, int pointsPerFiber = PointsPerFiber)
      : bundle(Bundle(numFibers, pointsPerFiber)), dataset(mitk::DataNode::New()), group(mitk::DataNode::New()),
        cuboid(mitk::Cuboid::New()), filtering(nodes)
    {
      dataset->SetData(bundle);
      bundle->GetFiberPolyData()->GetBounds(bounds);
      mitk::Vector3D half;
      half.Fill(size / 2);
      cuboid->GetGeometry(0)->SetSpacing(half);
      MoveTo(0);
      filtering.SetLengths(0, 1e9f);
      filtering.SetSkipParameters(1.0f, 0xFFFFFFFFu, true);
      filtering.AddDataset(dataset, bundle);
      filtering.WaitForAllFutures();
      filtering.GetTractGroup(dataset, group).m_Lines[cuboid].m_Mode = ANY_PART;
      filtering.EnableROIInTractGroup(dataset, group, cuboid);
      filtering.FilterDataset(dataset, bundle, true);
    }

    // What the mouse does: the cuboid moves (the bundle's bounds are known).
    void MoveTo(int k) { MoveAlongDiagonal(bounds, cuboid, k); }

    // The mappers' lists of what is drawn now.
    void TakeLists() { lists.Take(*nodes[dataset].m_MapperData); }

    // What the fibers manager does for one drag event, or for the release; true when what is
    // drawn changed.
    bool Moved(bool precise) { return filtering.UpdateResults(cuboid, precise) && Refilter(precise); }

    // The filtering part of Moved, after the cuboid's results were brought up to date.
    bool Refilter(bool precise)
    {
      bool changed = false;
      for (const mitk::DataNode* node : filtering.LinkedDatasets(cuboid))
      {
        changed = filtering.FilterDataset(node, bundle, precise) || changed;
        if (precise)
          bundle->CalculateStatsUsingVisibility();
      }
      return changed;
    }

    mitk::FilteredFiberBundle::Pointer bundle;
    mitk::DataNode::Pointer dataset, group;
    mitk::Cuboid::Pointer cuboid;
    double bounds[6];
    FiberNodeMap nodes;
    Filtering filtering;
    MapperLists lists{bundle};
  };

  // CPU time of the whole process in milliseconds (all threads).
  inline double ProcessCpuMs()
  {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
  }

  // Runs prepare(k) untimed and f(k) timed for each step k, and reports the median and worst
  // step in milliseconds, and the median CPU time of a step (less sensitive to a loaded machine
  // than the wall time; with threads it is the sum over them).
  template <typename P, typename F>
  void TimeSteps(benchmark::State& state, int steps, P&& prepare, F&& f)
  {
    std::vector<double> ms, cpu;
    ms.reserve(static_cast<std::size_t>(steps));
    cpu.reserve(static_cast<std::size_t>(steps));
    for (auto _ : state)
    {
      ms.clear();
      cpu.clear();
      for (int k = 0; k < steps; ++k)
      {
        prepare(k);
        const double c0 = ProcessCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        f(k);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        cpu.push_back(ProcessCpuMs() - c0);
      }
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["worst_ms"] = ms.back();
    state.counters["median_cpu_ms"] = cpu[cpu.size() / 2];
  }
} // namespace OrvekFiberBench
