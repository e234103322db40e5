/*
 * Helpers for drawing fiber bundles on 2D slices. They pick the fiber pieces or segment pairs that
 * can reach a slab around a slicing plane, attach the fiber colour array, set and check the node's
 * slice properties, and supply the shaders and their uniforms. SlabTest holds the plane as normal
 * and offset with a slightly widened distance limit. FiberPiecesInSlab builds a new poly data of
 * cut polylines with it, while SegmentsInSlab filters a flat list of index pairs, in parallel for
 * large float point sets. ReadFiberSliceUniforms gives the plane in the same form the fragment
 * shader tests, so CPU selection and GPU discard use one plane equation.
 */
#include "FiberMapperSupport.h"

#include <mitkPropertyKeys.h>
#include <OrvekPropertyKeys.h>
#include <mitkColorProperty.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>
#include <mitkLog.h>
#include <mitkPlaneGeometry.h>
#include <mitkProperties.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
  // Whether a segment can come within thickness of the plane (n, w). The limit has a small
  // margin, so the slice shaders still cut exactly what they draw; the extra segments only add
  // fragments they discard.
  class SlabTest
  {
  public:
    // Limit = |thickness|·(1 + 1e-4) + 1e-4·(1 + |w|), e.g. thickness 1 with w 0 gives 1.0002; a
    // NaN or infinite thickness makes the limit non-finite.
    SlabTest(const float plane[4], float thickness)
      : m_Limit(std::abs(static_cast<double>(thickness)) * (1.0 + 1e-4) +
                1e-4 * (1.0 + std::abs(static_cast<double>(plane[3]))))
    {
      for (int i = 0; i < 4; ++i)
        m_Plane[i] = plane[i];
    }

    // A thickness that is not finite gives no usable limit: keep every segment.
    bool KeepsAll() const { return !std::isfinite(m_Limit); }

    // Signed distance of point i to the plane; raw holds the points as floats when set.
    double Distance(vtkPoints& points, const float* raw, vtkIdType i) const
    {
      double p[3];
      if (raw)
      {
        p[0] = raw[3 * i];
        p[1] = raw[3 * i + 1];
        p[2] = raw[3 * i + 2];
      }
      else
        points.GetPoint(i, p);
      // Distance is n·p − w, positive on the side the normal points to.
      return p[0] * m_Plane[0] + p[1] * m_Plane[1] + p[2] * m_Plane[2] - m_Plane[3];
    }

    // The segment between the signed distances a and b reaches the slab.
    bool Reaches(double a, double b) const
    {
      // Kept when either end lies within the limit or the ends are on opposite sides, e.g.
      // distances −5 and 3 cross the plane and are kept; a distance of exactly 0 counts as the
      // positive side.
      return std::abs(a) < m_Limit || std::abs(b) < m_Limit || (a < 0) != (b < 0);
    }

  private:
    double m_Plane[4];
    double m_Limit;
  };

  // Lists of at least this many pairs are cut by up to MaxSlabChunks threads.
  constexpr std::size_t ParallelSlabPairs = std::size_t(1) << 20;
  constexpr std::size_t MaxSlabChunks = 64;

  // Null for any non-float point type, so callers fall back to GetPoint.
  const float* RawFloatPoints(vtkPoints& points)
  {
    auto* floats = vtkFloatArray::FastDownCast(points.GetData());
    return floats ? floats->GetPointer(0) : nullptr;
  }
}

namespace Orvek
{
  namespace Fiber
  {
    // Walks each line cell and keeps runs of consecutive segments that reach the slab as new
    // polylines with copies of their points, so a point shared by two runs is copied twice. A run
    // ends at the first segment that misses and at the end of the cell. Missing points or lines
    // give an empty poly data that still has points and lines set.
    vtkSmartPointer<vtkPolyData> FiberPiecesInSlab(vtkPolyData& source, const float plane[4], float thickness)
    {
      auto selected = vtkSmartPointer<vtkPolyData>::New();
      auto selectedPoints = vtkSmartPointer<vtkPoints>::New();
      auto selectedLines = vtkSmartPointer<vtkCellArray>::New();
      selected->SetPoints(selectedPoints);
      selected->SetLines(selectedLines);
      vtkPoints* points = source.GetPoints();
      vtkCellArray* lines = source.GetLines();
      if (!points || !lines)
        return selected;
      // Output points keep the source's coordinate type.
      selectedPoints->SetDataType(points->GetDataType());

      // Colours are carried over only from an unsigned char array of that name with at least one
      // tuple per point.
      auto* colors = vtkUnsignedCharArray::SafeDownCast(source.GetPointData()->GetAbstractArray(Orvek::ArrayNames::FiberColors));
      if (colors && colors->GetNumberOfTuples() < points->GetNumberOfPoints())
        colors = nullptr;
      vtkSmartPointer<vtkUnsignedCharArray> selectedColors;
      if (colors)
      {
        selectedColors = vtkSmartPointer<vtkUnsignedCharArray>::New();
        selectedColors->SetNumberOfComponents(colors->GetNumberOfComponents());
        selectedColors->SetName(Orvek::ArrayNames::FiberColors);
        selected->GetPointData()->AddArray(selectedColors);
      }

      const float* raw = RawFloatPoints(*points);
      const SlabTest slab(plane, thickness);
      std::vector<double> distances;
      std::vector<vtkIdType> piece;
      // Appends a copy of the point and its colour tuple and records the new id for the current
      // run.
      auto take = [&](vtkIdType id) {
        piece.push_back(selectedPoints->InsertNextPoint(points->GetPoint(id)));
        if (colors)
          selectedColors->InsertNextTuple(id, colors);
      };
      auto flush = [&]() {
        if (piece.size() > 1)
          selectedLines->InsertNextCell(static_cast<vtkIdType>(piece.size()), piece.data());
        piece.clear();
      };
      vtkIdType count = 0;
      const vtkIdType* ids = nullptr;
      for (lines->InitTraversal(); lines->GetNextCell(count, ids);)
      {
        // Each distance is computed once per point and used by both segments that share it.
        distances.resize(static_cast<size_t>(count));
        for (vtkIdType k = 0; k < count; ++k)
          distances[k] = slab.Distance(*points, raw, ids[k]);
        for (vtkIdType k = 0; k + 1 < count; ++k)
        {
          if (!slab.KeepsAll() && !slab.Reaches(distances[k], distances[k + 1]))
          {
            flush();
            continue;
          }
          // The start point is added only for a run's first segment; later segments add only their
          // end, e.g. segments 0-1 and 1-2 kept, 2-3 missed, 3-4 kept give pieces [0, 1, 2] and
          // [3, 4].
          if (piece.empty())
            take(ids[k]);
          take(ids[k + 1]);
        }
        flush();
      }
      return selected;
    }

    // Keeps, in input order, each pair whose indices are both below the point count and whose
    // segment reaches the slab; a trailing odd index is ignored.
    void SegmentsInSlab(vtkPoints& points, const SegmentIndexList& segments, const float plane[4], float thickness,
                        SegmentIndexList& out)
    {
      out.clear();
      const SlabTest slab(plane, thickness);
      const std::size_t numPairs = segments.size() / 2;
      const auto numPoints = static_cast<std::uint64_t>(points.GetNumberOfPoints());
      const float* raw = RawFloatPoints(points);
      const unsigned int* pairs = segments.data();
      const auto keep = [&](std::size_t k) {
        const unsigned int a = pairs[2 * k];
        const unsigned int b = pairs[2 * k + 1];
        return a < numPoints && b < numPoints &&
               (slab.KeepsAll() || slab.Reaches(slab.Distance(points, raw, a), slab.Distance(points, raw, b)));
      };

      // Double points go through the toolkit's accessor, which is not safe to share.
      const std::size_t chunks =
        raw && numPairs >= ParallelSlabPairs ? std::min<std::size_t>(MaxSlabChunks, omp_get_max_threads()) : 1;
      // Serial path for non-float points, fewer than 2^20 pairs, or a single available thread.
      if (chunks == 1)
      {
        for (std::size_t k = 0; k < numPairs; ++k)
          if (keep(k))
          {
            out.push_back(pairs[2 * k]);
            out.push_back(pairs[2 * k + 1]);
          }
        return;
      }

      // Pass 1 counts the kept pairs of each chunk, pass 2 writes them at their place.
      std::array<std::size_t, MaxSlabChunks + 1> kept{};
      // Even split of the pairs, e.g. 10 pairs over 3 chunks begin at 0, 3, 6 and end at 10.
      const auto chunkBegin = [&](std::size_t c) { return numPairs * c / chunks; };
#pragma omp parallel for schedule(static) num_threads(static_cast<int>(chunks))
      // Counts go to kept[c + 1] so the prefix sum below turns kept[c] into chunk c's first output
      // pair.
      for (long long c = 0; c < static_cast<long long>(chunks); ++c)
      {
        std::size_t n = 0;
        for (std::size_t k = chunkBegin(c), end = chunkBegin(c + 1); k < end; ++k)
          n += keep(k) ? 1 : 0;
        kept[static_cast<std::size_t>(c) + 1] = n;
      }
      // Each pair is tested twice in this path, once to count and once to write.
      for (std::size_t c = 0; c < chunks; ++c)
        kept[c + 1] += kept[c];
      out.resize(2 * kept[chunks]);
      unsigned int* data = out.data();
#pragma omp parallel for schedule(static) num_threads(static_cast<int>(chunks))
      for (long long c = 0; c < static_cast<long long>(chunks); ++c)
      {
        // Chunks write disjoint ranges, so the result matches the serial order.
        unsigned int* o = data + 2 * kept[static_cast<std::size_t>(c)];
        for (std::size_t k = chunkBegin(c), end = chunkBegin(c + 1); k < end; ++k)
          if (keep(k))
          {
            *o++ = pairs[2 * k];
            *o++ = pairs[2 * k + 1];
          }
      }
    }

    // Names the bundle's own colour array for the slice pipeline and adds it to polyData's point
    // data; without colours nothing changes.
    void AttachFiberColors(const mitk::FiberBundle& bundle, vtkPolyData& polyData)
    {
      vtkUnsignedCharArray* colors = bundle.GetFiberColors();
      if (!colors)
        return;
      colors->SetName(Orvek::ArrayNames::FiberColors);
      polyData.GetPointData()->AddArray(colors);
    }

    // A lookup table with the toolkit's default range and colours, built before use.
    vtkSmartPointer<vtkLookupTable> NewDefaultLookupTable()
    {
      auto table = vtkSmartPointer<vtkLookupTable>::New();
      table->Build();
      return table;
    }

    // Slice thickness 1, fading on and white colour; overwrite decides whether values the node
    // already holds are replaced.
    void AddFiberSliceDefaults(mitk::DataNode& node, const mitk::BaseRenderer* renderer, bool overwrite)
    {
      node.AddProperty("Fiber2DSliceThickness", mitk::FloatProperty::New(1.0f), renderer, overwrite);
      node.AddProperty("Fiber2DfadeEFX", mitk::BoolProperty::New(true), renderer, overwrite);
      node.AddProperty(mitk::PropertyKeys::Color, mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
    }

    // Logs each slice property the node lacks; the values read are discarded.
    void LogMissingFiberSliceProperties(const mitk::DataNode& node)
    {
      float thickness = 0;
      if (!node.GetFloatProperty("Fiber2DSliceThickness", thickness))
        MITK_INFO << "FIBER2D SLICE THICKNESS PROPERTY ERROR";
      bool fading = false;
      if (!node.GetBoolProperty("Fiber2DfadeEFX", fading))
        MITK_INFO << "FIBER2D SLICE FADE EFX PROPERTY ERROR";
    }

    // A missing LineWidth counts as 1; only a changed width is stored and requests a 2D update of
    // the bundle.
    void TakeSliceLineWidth(const mitk::DataNode& node, mitk::FiberBundle& bundle, int& lineWidth)
    {
      int value = 1;
      node.GetIntProperty("LineWidth", value);
      if (value == lineWidth)
        return;
      lineWidth = value;
      bundle.RequestUpdate2D();
    }

    // Passes the model-coordinate position and the per-vertex scalar colour to the fragment stage;
    // the //VTK:: lines are the toolkit's shader replacement tags.
    const char* FiberSliceVertexShader()
    {
      return R"glsl(//VTK::System::Dec
attribute vec4 vertexMC;
uniform mat4 MCDCMatrix;
//VTK::Normal::Dec
//VTK::Color::Dec
varying vec4 positionWorld;
varying vec4 colorVertex;
void main()
{
  colorVertex = scalarColor;
  positionWorld = vertexMC;
  gl_Position = MCDCMatrix * vertexMC;
}
)glsl";
    }

    // Discards fragments at or beyond the thickness from the plane; with fading the colour is
    // scaled by 1 − |dist|/thickness, e.g. half the thickness away gives half brightness. Alpha is
    // the node opacity.
    const char* FiberSliceFragmentShader()
    {
      return R"glsl(//VTK::System::Dec
//VTK::Output::Dec
uniform vec4 slicingPlane;
uniform float fiberThickness;
uniform int fiberFadingON;
uniform float fiberOpacity;
varying vec4 positionWorld;
varying vec4 colorVertex;
out vec4 out_Color;
void main()
{
  float dist = dot(positionWorld.xyz, slicingPlane.xyz) - slicingPlane.w;
  if (abs(dist) >= fiberThickness)
    discard;
  if (fiberFadingON != 0 && fiberThickness > 0.0)
  {
    float x = 1.0 - abs(dist) / fiberThickness;
    out_Color = vec4(colorVertex.rgb * x, fiberOpacity);
  }
  else
    out_Color = vec4(colorVertex.rgb, fiberOpacity);
}
)glsl";
    }

    // Properties the node lacks keep the struct's own values. With a plane, w is the float-rounded
    // normal dotted with the float-rounded origin, summed in double, so that dot(p, n) − w is zero
    // on the plane.
    FiberSliceUniforms ReadFiberSliceUniforms(const mitk::DataNode& node, const mitk::PlaneGeometry* plane)
    {
      FiberSliceUniforms u;
      node.GetOpacity(u.opacity, nullptr, mitk::PropertyKeys::Opacity);
      node.GetFloatProperty("Fiber2DSliceThickness", u.thickness);
      bool fading = false;
      node.GetBoolProperty("Fiber2DfadeEFX", fading);
      u.fading = fading ? 1 : 0;
      if (!plane)
        return u;
      const mitk::Vector3D normal = plane->GetNormal();
      const mitk::Point3D origin = plane->GetOrigin();
      double w = 0;
      for (int i = 0; i < 3; ++i)
      {
        u.plane[i] = static_cast<float>(normal[i]);
        w += static_cast<double>(u.plane[i]) * static_cast<float>(origin[i]);
      }
      u.plane[3] = static_cast<float>(w);
      u.hasPlane = true;
      return u;
    }
  } // namespace Fiber
} // namespace Orvek
