// Real-time tractography: one full re-track of a selection object (n^3 seeds, n = 4, 10 and 20) at
// the view's default parameters over a synthetic peaks image of concentric circles plus a vertical peak.
// Seeds are tracked by the work team; with a second argument of -1 re-tracks alternate between
// the team and one thread, and the median ratio of neighbouring re-tracks is reported.
#include "OrvekFiberRTT.h"
#include "SyntheticPeaks.h"
#include "TeamAndOneThread.h"


#include <OrvekPropertyKeys.h>
#include <mitkCuboid.h>

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Orvek::Fiber::Maxima;
using Orvek::Fiber::RTT;

namespace
{
  using namespace SyntheticPeaks;

  void BM_RetrackSelectionObject(benchmark::State& state)
  {
    RTT::parameters = {0.1f, 50, 1.0, 0.2, 0, 200, static_cast<std::uint32_t>(state.range(0))};
    auto maxima = std::make_shared<Maxima>();
    maxima->SetImage(PeaksImage());
    auto mask = FullMask();
    RTT::trackingMask.SetImage(mask);

    auto bundle = mitk::FilteredFiberBundle::New();
    auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colors->SetNumberOfComponents(4);
    colors->SetName(Orvek::ArrayNames::FiberColors);
    bundle->GetFiberPolyData()->GetPointData()->AddArray(colors);
    RTT rtt;
    rtt.SetRTTFibers(bundle);
    rtt.SetTrackingMaskGeometry(mask->GetGeometry(0));
    rtt.m_Maxima = maxima;

    auto cuboid = mitk::Cuboid::New();
    mitk::Point3D centre(Size * Spacing / 2 + 20);
    cuboid->GetGeometry(0)->SetOrigin(centre);
    cuboid->GetGeometry(0)->SetSpacing(mitk::Vector3D(10.0));
    TeamAndOneThread timing(state.range(1) < 0);
    for (auto _ : state)
    {
      timing.Time([&] { rtt.SeedFromSelectionObject(cuboid); });
      benchmark::DoNotOptimize(bundle->GetFiberPolyData()->GetLines()->GetNumberOfCells());
    }
    timing.Report(state);
    state.counters["streamlines"] = double(bundle->GetFiberPolyData()->GetLines()->GetNumberOfCells());
    state.counters["points"] = double(bundle->GetFiberPolyData()->GetPoints()->GetNumberOfPoints());
  }
  BENCHMARK(BM_RetrackSelectionObject)->Args({4, 0})->Args({10, 0})->Args({20, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
  BENCHMARK(BM_RetrackSelectionObject)->Args({10, -1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(400);
}

BENCHMARK_MAIN();
