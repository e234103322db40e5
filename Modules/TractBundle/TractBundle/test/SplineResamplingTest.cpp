/*
 * Tests the spline-resampling kernel SampleSpline and FiberBundle::ResampleSpline against VTK's
 * own pipeline, which samples three Kochanek splines through vtkParametricFunctionSource. Both
 * must give identical floats. VtkSpline builds the reference for one fiber. Kernel feeds the same
 * fiber as floats into SampleSpline with room for SplineSampleCount(resolution) points, and
 * FirstDifference finds the first mismatch. The cases cover spline shapes, short and degenerate
 * fibers, repeated points, coordinates far from the origin and non-finite values.
 */
#include "TestFibers.h"

#include "SplineResampling.h"

#include <mitkFiberBundle.h>

#include <gtest/gtest.h>

#include <vtkKochanekSpline.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace TestFibers;
using Orvek::Fiber::SampleSpline;
using Orvek::Fiber::SplineSampleCount;
using Orvek::Fiber::SplineScratch;
using Orvek::Fiber::SplineShape;

namespace
{
  // The reference: VTK's own spline pipeline for one fiber, with float points as it stores them.
  std::vector<float> VtkSpline(const Fiber& fiber, int resolution, const SplineShape& shape)
  {
    // The points keep the fiber's order, and the parametric spline runs through them in that
    // order.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(static_cast<vtkIdType>(fiber.size()));
    for (size_t j = 0; j < fiber.size(); ++j)
      points->SetPoint(static_cast<vtkIdType>(j), fiber[j].data());
    // One Kochanek spline per axis, all with the same tension, continuity and bias.
    vtkSmartPointer<vtkKochanekSpline> splines[3];
    for (auto& s : splines)
    {
      s = vtkSmartPointer<vtkKochanekSpline>::New();
      s->SetDefaultTension(shape.tension);
      s->SetDefaultContinuity(shape.continuity);
      s->SetDefaultBias(shape.bias);
    }
    auto spline = vtkSmartPointer<vtkParametricSpline>::New();
    spline->SetXSpline(splines[0]);
    spline->SetYSpline(splines[1]);
    spline->SetZSpline(splines[2]);
    spline->SetPoints(points);
    auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
    source->SetParametricFunction(spline);
    source->SetUResolution(resolution);
    source->SetVResolution(resolution);
    source->SetWResolution(resolution);
    source->Update();
    std::vector<float> out;
    vtkPoints* sampled = source->GetOutput()->GetPoints();
    // Checking `sampled` first means an output without points gives an empty vector.
    for (vtkIdType j = 0; sampled && j < sampled->GetNumberOfPoints(); ++j)
    {
      const double* p = sampled->GetPoint(j);
      out.insert(out.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    }
    return out;
  }

  std::vector<float> Kernel(const Fiber& fiber, int resolution, const SplineShape& shape, SplineScratch& scratch)
  {
    // The kernel gets float points, the precision in which the reference stores them.
    std::vector<float> points;
    for (const Point& p : fiber)
      points.insert(points.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    // The output is sized by SplineSampleCount; its size must match the reference's before any
    // value is compared.
    std::vector<float> out(3 * static_cast<size_t>(SplineSampleCount(resolution)));
    SampleSpline(points.data(), static_cast<vtkIdType>(fiber.size()), resolution, shape, scratch, out.data());
    return out;
  }

  // The first float that differs (NaN equals NaN), or -1.
  long FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
  {
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
      if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k]))))
        return static_cast<long>(k);
    // If all shared values match but the lengths differ, the first index past the shorter one is
    // the difference.
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
  }

  Fiber Helix(int n, double radius, double pitch, double step)
  {
    Fiber f;
    for (int i = 0; i < n; ++i)
      f.push_back({radius * std::cos(step * i), radius * std::sin(step * i), pitch * step * i});
    return f;
  }

  // A wandering fiber with uneven spacing (a fixed sequence, no random state).
  Fiber Wander(int n)
  {
    Fiber f;
    Point p{12.5, -40.25, 7.0};
    for (int i = 0; i < n; ++i)
    {
      f.push_back(p);
      // The spacing varies between 0.3 and 2.0, so the knots are unevenly spaced.
      const double step = 0.3 + 1.7 * std::fabs(std::sin(0.37 * i));
      p = {p[0] + step * std::cos(0.05 * i), p[1] + step * std::sin(0.11 * i), p[2] + 0.4 * step * std::cos(0.07 * i)};
    }
    return f;
  }

  struct SplineCase
  {
    std::string name;
    Fiber fiber;
    int resolution;
    SplineShape shape;
  };
} // namespace

// The kernel must give the very floats of VTK's pipeline: it repeats VTK's operations in VTK's
// order, so no tolerance is allowed (NaN matches NaN).
TEST(SplineResampling, KernelEqualsVtkPipeline)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<SplineCase> cases = {
    {"straight", Line({1, 2, 3}, {0.5, 0.25, -1}, 12), 14, {}},
    {"curved", {{0, 0, 0}, {1, 0.2, 0}, {2, 0.8, 0.1}, {2.7, 1.9, 0.3}, {3.1, 3.2, 0.2}}, 7, {}},
    {"helix", Helix(60, 5.0, 0.8, 0.21), 80, {}},
    {"two points", {{0, 0, 0}, {3, 4, 0}}, 5, {}},
    {"two points, resolution 1 counts as 2", {{0, 0, 0}, {3, 4, 0}}, 1, {}},
    {"three points", {{0, 0, 0}, {1, 1, 0}, {3, 1, 2}}, 4, {}},
    {"repeated points inside", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}}, 9, {}},
    {"repeated first and last points", {{0, 0, 0}, {0, 0, 0}, {1, 2, 0}, {2, 2, 1}, {2, 2, 1}}, 6, {}},
    {"repeats leaving two knots", {{5, 5, 5}, {5, 5, 5}, {6, 5, 5}, {6, 5, 5}}, 3, {}},
    {"no length", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, 4, {}},
    {"very short", {{10, 10, 10}, {10.00001, 10, 10}, {10.00002, 10.00001, 10}}, 3, {}},
    {"far from the origin", {{1e6, 1e6, 1e6}, {1e6 + 0.125, 1e6, 1e6}, {1e6 + 0.25, 1e6 + 0.0625, 1e6}}, 5, {}},
    {"uneven spacing", Wander(40), 61, {}},
    {"tension", Wander(25), 33, {0.4, 0, 0}},
    {"continuity", Wander(25), 33, {0, -0.6, 0}},
    {"bias", Wander(25), 33, {0, 0, 0.7}},
    {"all three", Wander(25), 33, {-0.3, 0.5, -0.8}},
    {"all three, two points", {{0, 0, 0}, {0, 2, 1}}, 4, {0.2, 0.3, 0.4}},
    {"long fiber", Wander(1000), 1311, {}},
    {"long fiber, coarse", Wander(1000), 57, {0.1, 0.1, 0.1}},
    {"NaN inside", {{0, 0, 0}, {nan, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 4, {}},
    {"NaN first", {{nan, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 4, {}},
    {"infinite inside", {{0, 0, 0}, {1, 0, 0}, {inf, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 5, {}},
    {"infinite last", {{0, 0, 0}, {1, 0, 0}, {0, inf, 0}}, 5, {}},
    {"infinite twice", {{0, 0, 0}, {1, 0, 0}, {inf, 0, 0}, {inf, 0, 0}, {3, 0, 0}}, 5, {}},
    {"minus infinite first", {{-inf, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 3, {}},
  };
  // One scratch object serves every case, so a short fiber after a long one tests reuse.
  SplineScratch scratch; // shared by all cases: reuse must not leak state from a longer fiber
  for (const SplineCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::vector<float> want = VtkSpline(c.fiber, c.resolution, c.shape);
    const std::vector<float> got = Kernel(c.fiber, c.resolution, c.shape, scratch);
    // The size check comes first. The message in the next expectation is evaluated only on
    // failure, so an `at` of -1 is never used as an index.
    ASSERT_EQ(got.size(), want.size());
    const long at = FirstDifference(got, want);
    EXPECT_EQ(at, -1) << "point " << at / 3 << ": " << got[static_cast<size_t>(at)] << " instead of "
                      << want[static_cast<size_t>(at)];
  }
}

// The resampled bundle holds, fiber by fiber, what VTK's pipeline gives at the resolution taken
// from the stored length; fibers without two points or without length stay as they were.
TEST(SplineResampling, BundleEqualsVtkPipelinePerFiber)
{
  const std::vector<Fiber> fibers = {
    Wander(30),
    {{1, 2, 3}},
    {{4, 4, 4}, {4, 4, 4}},
    {{0, 0, 0}, {0.3, 0, 0}},
    Helix(45, 3.0, 1.2, 0.3),
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}},
    Line({-5, 0, 2}, {0.7, 0.7, 0}, 9),
    {{0, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}, {1, 0, 0}}, // no length: kept
  };
  const SplineShape shapes[] = {{}, {0.25, -0.5, 0.5}};
  for (const SplineShape& shape : shapes)
    for (const float distance : {1.0f, 0.35f})
    {
      SCOPED_TRACE("tension " + std::to_string(shape.tension) + ", distance " + std::to_string(distance));
      auto bundle = mitk::FiberBundle::New(Make(fibers));
      std::vector<float> lengths;
      for (size_t i = 0; i < fibers.size(); ++i)
        lengths.push_back(bundle->GetFiberLength(static_cast<int>(i)));
      bundle->ResampleSpline(distance, shape.tension, shape.continuity, shape.bias);
      const std::vector<Fiber> got = Read(bundle->GetFiberPolyData());
      ASSERT_EQ(got.size(), fibers.size());
      for (size_t i = 0; i < fibers.size(); ++i)
      {
        SCOPED_TRACE("fiber " + std::to_string(i));
        // Example: the fiber from 0 to 0.3 gives ceil(0.3 / 1) = 1 segment, and ceil(0.3 / 0.35) =
        // 1 as well.
        const float segments = std::ceil(lengths[i] / distance);
        std::vector<float> want;
        // `!(segments >= 1)` is true both for 0 and for NaN, so fibers with no length or with a
        // NaN length are expected unchanged, like fibers with one point.
        if (fibers[i].size() < 2 || !(segments >= 1))
          for (const Point& p : fibers[i])
            want.insert(want.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
        else
          want = VtkSpline(fibers[i], static_cast<int>(segments), shape);
        std::vector<float> flat;
        for (const Point& p : got[i])
          flat.insert(flat.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
        ASSERT_EQ(flat.size(), want.size());
        EXPECT_EQ(FirstDifference(flat, want), -1);
      }
    }
}
