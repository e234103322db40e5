/*
 * Supports slice display of fibers by finding what lies within a thickness of a slicing plane, and
 * supplies the shaders, uniforms and node defaults for that display. SlabTest holds the plane
 * (normal n, offset w) and a slightly widened limit. It is shared by FiberPiecesInSlab, which
 * copies the runs that reach the slab into new polydata, by SegmentsInSlab, which filters
 * point-index pairs (in parallel for large lists of float points), and by SlabStripCache::Cut. Cut
 * keeps each fiber's runs between calls, in groups of 4096 fibers, for as long as the polydata,
 * its modification time, the plane and the thickness stay the same. The fragment shader applies
 * the same plane equation and discards what lies outside the thickness; ReadFiberSliceUniforms
 * builds that plane from the slice geometry.
 */
#include "FiberMapperSupport.h"
#include "FiberKernels.h"
#include "OrvekWorkTeam.h"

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

#include <algorithm>
#include <array>
#include <climits>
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
    // Limit = |thickness|·(1 + 1e-4) + 1e-4·(1 + |w|). Example: thickness 1 and w = 100 give
    // 1.0001 + 0.0101 = 1.0102. A thickness that is infinite or not a number makes the limit
    // non-finite.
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
      // n·p - w, signed, so the side of the plane decides the sign.
      return p[0] * m_Plane[0] + p[1] * m_Plane[1] + p[2] * m_Plane[2] - m_Plane[3];
    }

    // Whether no segment between points of the box (xmin, xmax, ymin, ...) can reach the slab:
    // every point of the box lies beyond the limit on one side, with room for the rounding of
    // the points' distances. A box with a coordinate that is not a number is never beyond.
    bool Beyond(const float* box) const
    {
      if (KeepsAll())
        return false;
      // lo and hi bound n·p - w over the box by taking each axis's smaller and larger product.
      // scale grows with the magnitudes, giving a relative slack of 1e-9. Example: plane z = 0 and
      // a box with z in [5, 8] give lo = 5, beyond a limit near 1.
      double lo = -m_Plane[3], hi = -m_Plane[3], scale = 1.0 + std::abs(m_Plane[3]);
      for (int k = 0; k < 3; ++k)
      {
        const double a = m_Plane[k] * static_cast<double>(box[2 * k]);
        const double b = m_Plane[k] * static_cast<double>(box[2 * k + 1]);
        lo += std::min(a, b);
        hi += std::max(a, b);
        scale += std::max(std::abs(a), std::abs(b));
      }
      const double limit = m_Limit + 1e-9 * scale;
      return lo > limit || hi < -limit;
    }

    // The segment between the signed distances a and b reaches the slab.
    bool Reaches(double a, double b) const
    {
      // A segment is kept when either end lies inside the limit or the ends lie on opposite sides,
      // so the segment crosses the plane.
      return std::abs(a) < m_Limit || std::abs(b) < m_Limit || (a < 0) != (b < 0);
    }

  private:
    double m_Plane[4];
    double m_Limit;
  };

  // Lists of at least this many pairs are cut in SlabChunks items on the work team.
  constexpr std::size_t ParallelSlabPairs = std::size_t(1) << 20;
  constexpr std::size_t SlabChunks = 64;

  // A pointer only for float point storage; for any other type Distance reads through GetPoint.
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
    // Each run of consecutive reaching segments becomes a new polyline with copies of its points,
    // and of their colour tuples when the source colours cover every point. The source is left
    // unchanged.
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
      // The copies keep the source's point precision.
      selectedPoints->SetDataType(points->GetDataType());

      auto* colors = vtkUnsignedCharArray::SafeDownCast(source.GetPointData()->GetAbstractArray(Orvek::ArrayNames::FiberColors));
      // A colour array shorter than the point list is ignored, and the result then has no colours.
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
      auto take = [&](vtkIdType id) {
        piece.push_back(selectedPoints->InsertNextPoint(points->GetPoint(id)));
        if (colors)
          selectedColors->InsertNextTuple(id, colors);
      };
      // A piece needs two points; a lone point is dropped.
      auto flush = [&]() {
        if (piece.size() > 1)
          selectedLines->InsertNextCell(static_cast<vtkIdType>(piece.size()), piece.data());
        piece.clear();
      };
      vtkIdType count = 0;
      const vtkIdType* ids = nullptr;
      for (lines->InitTraversal(); lines->GetNextCell(count, ids);)
      {
        distances.resize(static_cast<size_t>(count));
        for (vtkIdType k = 0; k < count; ++k)
          distances[k] = slab.Distance(*points, raw, ids[k]);
        for (vtkIdType k = 0; k + 1 < count; ++k)
        {
          // A segment that misses the slab ends the current piece; the next reaching segment
          // starts a new one with its own first point. Example: distances 5, 0.5, 0.2, 3, 4 with
          // limit 1 give one piece of points 0 to 3.
          if (!slab.KeepsAll() && !slab.Reaches(distances[k], distances[k + 1]))
          {
            flush();
            continue;
          }
          if (piece.empty())
            take(ids[k]);
          take(ids[k + 1]);
        }
        flush();
      }
      return selected;
    }

    void SegmentsInSlab(vtkPoints& points, const SegmentIndexList& segments, const float plane[4], float thickness,
                        SegmentIndexList& out)
    {
      // out holds kept pairs flat, in input order. Pairs with an index at or past the point count
      // are dropped.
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
      const std::size_t chunks = raw && numPairs >= ParallelSlabPairs ? SlabChunks : 1;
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
      std::array<std::size_t, SlabChunks + 1> kept{};
      // Even split by pairs: 2^20 pairs in 64 chunks gives 16,384 pairs per chunk.
      const auto chunkBegin = [&](std::size_t c) { return numPairs * c / chunks; };
      WorkTeam& team = WorkTeam::Instance();
      team.Run(chunks, [&](std::size_t c, unsigned int) {
        std::size_t n = 0;
        for (std::size_t k = chunkBegin(c), end = chunkBegin(c + 1); k < end; ++k)
          n += keep(k) ? 1 : 0;
        kept[c + 1] = n;
      });
      // After the prefix sum, kept[c] is where chunk c's pairs start and kept[chunks] is the
      // total. keep runs twice per pair, once in each pass.
      for (std::size_t c = 0; c < chunks; ++c)
        kept[c + 1] += kept[c];
      out.resize(2 * kept[chunks]);
      unsigned int* data = out.data();
      team.Run(chunks, [&](std::size_t c, unsigned int) {
        unsigned int* o = data + 2 * kept[c];
        for (std::size_t k = chunkBegin(c), end = chunkBegin(c + 1); k < end; ++k)
          if (keep(k))
          {
            *o++ = pairs[2 * k];
            *o++ = pairs[2 * k + 1];
          }
      });
    }

    // Fibers per group of the slab cache: a group is one item of the work team and holds its own
    // pieces, so that groups fill in parallel.
    constexpr std::size_t GroupWords = 64;
    // 64 words of 64 bits: 4096 fibers per group.
    constexpr std::size_t GroupFibers = 64 * GroupWords;

    struct SlabStripCache::Group
    {
      std::vector<std::uint64_t> known;  // per fiber of the group: its pieces were found
      std::vector<std::uint64_t> some;   // per fiber: it has pieces
      std::vector<std::uint32_t> first;  // per fiber with pieces: its first piece in pieces (pairs)
      std::vector<std::uint32_t> count;  // and their number
      std::vector<int> pieces;           // first point id, point count, ...
      std::vector<int> out;              // this call's pieces, set after set
      std::vector<std::size_t> setEnd;   // per set: the end of its pieces in out
      bool failed = false;

      // Clearing the bits is enough: first and count are read only for fibers whose some bit is
      // set, so stale entries are never reached.
      void Forget()
      {
        std::fill(known.begin(), known.end(), 0);
        std::fill(some.begin(), some.end(), 0);
        pieces.clear();
      }
    };

    bool SlabStripCache::Key::operator==(const Key& other) const
    {
      // Exact equality: any change to the polydata's modification time, the plane or the thickness
      // misses. A plane or thickness that is not a number never matches, so each call then starts
      // afresh.
      return polyData == other.polyData && stamp == other.stamp && thickness == other.thickness &&
             std::equal(plane, plane + 4, other.plane);
    }

    SlabStripCache::SlabStripCache() = default;
    SlabStripCache::~SlabStripCache() = default;

    void SlabStripCache::Reset()
    {
      // Group storage is kept; only what was found is forgotten.
      for (Group& group : m_Groups)
        group.Forget();
    }

    namespace
    {
      // Appends to pieces the runs of consecutive segments of a fiber (n points from point id
      // first on) that reach the slab, as (first point id, point count); returns their number.
      template <typename P>
      std::uint32_t FiberPiecesOf(const P* coords, std::uint32_t first, vtkIdType n, const SlabTest& slab,
                                  const double plane[4], std::vector<int>& pieces)
      {
        // Point ids are first + j, so the fiber's ids must be consecutive. Example: n = 5 where
        // only segments 1 and 2 reach gives the piece (first + 1, 3), for points 1 to 3.
        std::uint32_t found = 0;
        const auto distance = [&](vtkIdType j) {
          const P* p = coords + 3 * (static_cast<std::size_t>(first) + static_cast<std::size_t>(j));
          return static_cast<double>(p[0]) * plane[0] + static_cast<double>(p[1]) * plane[1] +
                 static_cast<double>(p[2]) * plane[2] - plane[3];
        };
        vtkIdType start = -1; // first point of the open run
        double a = distance(0);
        for (vtkIdType j = 0; j + 1 < n; ++j)
        {
          const double b = distance(j + 1);
          if (slab.KeepsAll() || slab.Reaches(a, b))
          {
            if (start < 0)
              start = j;
          }
          else if (start >= 0)
          {
            pieces.push_back(static_cast<int>(first + static_cast<std::uint32_t>(start)));
            pieces.push_back(static_cast<int>(j - start + 1));
            ++found;
            start = -1;
          }
          a = b;
        }
        if (start >= 0)
        {
          pieces.push_back(static_cast<int>(first + static_cast<std::uint32_t>(start)));
          pieces.push_back(static_cast<int>(n - start));
          ++found;
        }
        return found;
      }
    } // namespace

    bool SlabStripCache::Cut(vtkPolyData& fibers, const ConsecutiveRuns& runs, const FiberBoxes& boxes,
                             const float plane[4], float thickness, const std::vector<FiberWords>& sets,
                             FiberStrips& strips)
    {
      // strips is emptied first, so on false the caller gets no strips.
      strips.Clear();
      Key key;
      key.polyData = &fibers;
      key.stamp = fibers.GetMTime();
      std::copy(plane, plane + 4, key.plane);
      key.thickness = thickness;
      // A new key forgets every cached fiber; an equal key reuses what earlier calls found.
      if (!(key == m_Key))
      {
        Reset();
        m_Key = key;
      }
      const FiberLines lines(&fibers);
      const vtkIdType numCells = lines.NumberOfCells();
      // Runs and boxes must give one entry per cell, or nothing is cut.
      if (runs.Size() != static_cast<std::size_t>(numCells) || boxes.Size() != static_cast<std::size_t>(numCells))
        return false;
      const PointCoords coords(fibers.GetPoints());
      // Example: 10,000 cells give 157 words and 3 groups.
      const std::size_t numWords = (static_cast<std::size_t>(numCells) + 63) / 64;
      const std::size_t numGroups = (numWords + GroupWords - 1) / GroupWords;
      // Groups only grow; groups past numGroups keep stale state and are not read.
      if (m_Groups.size() < numGroups)
        m_Groups.resize(numGroups);
      const SlabTest slab(plane, thickness);
      const double planeD[4] = {plane[0], plane[1], plane[2], plane[3]};
      const std::uint32_t* firstIds = runs.Data();
      const float* fiberBoxes = boxes.Data();

      WithTypedFibers(lines, coords, [&](const auto* offsets, const auto*, const auto* xyz) {
        // Finds the pieces of a fiber not seen since the slab was set; false when its ids are
        // not consecutive (it is then left unknown, so it fails again when shown again).
        const auto find = [&](Group& group, std::size_t cell, std::size_t local) {
          // Point count of the cell from its offsets.
          const vtkIdType n = static_cast<vtkIdType>(offsets[cell + 1] - offsets[cell]);
          std::uint32_t found = 0;
          // A fiber under two points has no segment; it is marked known with no pieces.
          if (n >= 2)
          {
            const std::uint32_t f = firstIds[cell];
            // NoFiber, or a run past the point count or past INT_MAX (pieces are stored as int),
            // fails. The fiber stays unknown.
            if (f == NoFiber || static_cast<long long>(f) + n > std::min<long long>(INT_MAX, coords.Count()))
              return false;
            // Most fibers lie wholly beyond the slab: their bounds tell without their points.
            if (!slab.Beyond(fiberBoxes + 6 * cell))
            {
              group.first[local] = static_cast<std::uint32_t>(group.pieces.size() / 2);
              found = FiberPiecesOf(xyz, f, n, slab, planeD, group.pieces);
              group.count[local] = found;
            }
          }
          // Known is set even when the box test skipped the points.
          group.known[local >> 6] |= std::uint64_t(1) << (local & 63);
          if (found > 0)
            group.some[local >> 6] |= std::uint64_t(1) << (local & 63);
          return true;
        };
        // One work item per group; each writes only its own Group, and the shared data it reads is
        // not written.
        WorkTeam::Instance().Run(numGroups, [&](std::size_t g, unsigned int) {
          Group& group = m_Groups[g];
          group.out.clear();
          group.setEnd.clear();
          group.failed = false;
          const std::size_t begin = g * GroupWords;
          for (const FiberWords& set : sets)
          {
            // A set shorter than numWords adds nothing past its own words.
            const std::size_t end = std::min({set.numWords, numWords, begin + GroupWords});
            for (std::size_t w = begin; w < end; ++w)
            {
              std::uint64_t visible = set.words[w];
              // The last word keeps only its real fibers: 100 cells leave 36 low bits.
              if (w + 1 == numWords && numCells % 64 != 0)
                visible &= (std::uint64_t(1) << (numCells % 64)) - 1;
              if (visible == 0)
                continue;
              // Bit and index storage is made only when a group first has a visible fiber.
              if (group.known.empty())
              {
                group.known.assign(GroupWords, 0);
                group.some.assign(GroupWords, 0);
                group.first.resize(GroupFibers);
                group.count.resize(GroupFibers);
              }
              // Group-local index of the word's first fiber.
              const std::size_t local = (w - begin) << 6;
              // Visits set bits lowest first; unknown &= unknown - 1 clears the bit just handled.
              // A failure marks the group but keeps going.
              for (std::uint64_t unknown = visible & ~group.known[w - begin]; unknown; unknown &= unknown - 1)
              {
                const std::size_t bit = static_cast<std::size_t>(__builtin_ctzll(unknown));
                if (!find(group, (w << 6) + bit, local + bit))
                  group.failed = true;
              }
              // Copies the cached pieces of the visible fibers that have any, in fiber order.
              for (std::uint64_t drawn = visible & group.some[w - begin]; drawn; drawn &= drawn - 1)
              {
                const std::size_t fiber = local + static_cast<std::size_t>(__builtin_ctzll(drawn));
                const int* p = group.pieces.data() + 2 * std::size_t{group.first[fiber]};
                for (const int* end = p + 2 * std::size_t{group.count[fiber]}; p < end; ++p)
                  group.out.push_back(*p);
              }
            }
            // Recorded for every set, even an empty one, so setEnd[k] lines up across groups.
            group.setEnd.push_back(group.out.size());
          }
        });
      });

      std::size_t total = 0;
      for (std::size_t g = 0; g < numGroups; ++g)
      {
        // One failed fiber in any group fails the whole call; the fibers found so far stay cached.
        if (m_Groups[g].failed)
          return false;
        total += m_Groups[g].out.size() / 2;
      }
      strips.firsts.resize(total);
      strips.counts.resize(total);
      std::size_t at = 0;
      // Strips come set by set, and within a set in ascending fiber order. A fiber visible in two
      // sets appears twice.
      for (std::size_t k = 0; k < sets.size(); ++k)
        for (std::size_t g = 0; g < numGroups; ++g)
        {
          const Group& group = m_Groups[g];
          for (std::size_t i = k > 0 ? group.setEnd[k - 1] : 0; i < group.setEnd[k]; i += 2, ++at)
          {
            strips.firsts[at] = group.out[i];
            strips.counts[at] = group.out[i + 1];
          }
        }
      return true;
    }

    void AttachFiberColors(const mitk::FiberBundle& bundle, vtkPolyData& polyData)
    {
      vtkUnsignedCharArray* colors = bundle.GetFiberColors();
      if (!colors)
        return;
      // Renames the bundle's own array and adds that array, not a copy, so FiberPiecesInSlab finds
      // the colours under this name.
      colors->SetName(Orvek::ArrayNames::FiberColors);
      polyData.GetPointData()->AddArray(colors);
    }

    vtkSmartPointer<vtkLookupTable> NewDefaultLookupTable()
    {
      auto table = vtkSmartPointer<vtkLookupTable>::New();
      table->Build();
      return table;
    }

    void AddFiberSliceDefaults(mitk::DataNode& node, const mitk::BaseRenderer* renderer, bool overwrite)
    {
      // Thickness 1, fading on and white, per renderer; overwrite decides whether existing values
      // are replaced.
      node.AddProperty("Fiber2DSliceThickness", mitk::FloatProperty::New(1.0f), renderer, overwrite);
      node.AddProperty("Fiber2DfadeEFX", mitk::BoolProperty::New(true), renderer, overwrite);
      node.AddProperty(mitk::PropertyKeys::Color, mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
    }

    void LogMissingFiberSliceProperties(const mitk::DataNode& node)
    {
      // Only logs; it never adds the missing properties.
      float thickness = 0;
      if (!node.GetFloatProperty("Fiber2DSliceThickness", thickness))
        MITK_INFO << "FIBER2D SLICE THICKNESS PROPERTY ERROR";
      bool fading = false;
      if (!node.GetBoolProperty("Fiber2DfadeEFX", fading))
        MITK_INFO << "FIBER2D SLICE FADE EFX PROPERTY ERROR";
    }

    void TakeSliceLineWidth(const mitk::DataNode& node, mitk::FiberBundle& bundle, int& lineWidth)
    {
      // Starts at 1 for a node without a line width.
      int value = 1;
      node.GetIntProperty("LineWidth", value);
      // Only a change is stored in lineWidth and requests a 2D update.
      if (value == lineWidth)
        return;
      lineWidth = value;
      bundle.RequestUpdate2D();
    }

    const char* FiberSliceVertexShader()
    {
      // The //VTK:: tags are VTK shader replacement points; scalarColor comes from the colour
      // declaration they insert. Model coordinates are passed as positionWorld for the plane test.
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

    const char* FiberSliceFragmentShader()
    {
      // The plane test matches SlabTest::Distance. With fading, RGB falls linearly to 0 at the
      // edge: thickness 2 and a distance of 0.5 give factor 0.75. Alpha always comes from the node
      // opacity, not the vertex colour.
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

    FiberSliceUniforms ReadFiberSliceUniforms(const mitk::DataNode& node, const mitk::PlaneGeometry* plane)
    {
      FiberSliceUniforms u;
      node.GetOpacity(u.opacity, nullptr, mitk::PropertyKeys::Opacity);
      node.GetFloatProperty("Fiber2DSliceThickness", u.thickness);
      bool fading = false;
      node.GetBoolProperty("Fiber2DfadeEFX", fading);
      u.fading = fading ? 1 : 0;
      // Without a plane, hasPlane keeps its default.
      if (!plane)
        return u;
      const mitk::Vector3D normal = plane->GetNormal();
      const mitk::Point3D origin = plane->GetOrigin();
      double w = 0;
      for (int i = 0; i < 3; ++i)
      {
        u.plane[i] = static_cast<float>(normal[i]);
        // w = n·origin, from the float-rounded normal, so the uniform matches the stored plane.
        // Example: normal (0, 0, 1) and origin (0, 0, 12) give (0, 0, 1, 12).
        w += static_cast<double>(u.plane[i]) * static_cast<float>(origin[i]);
      }
      u.plane[3] = static_cast<float>(w);
      u.hasPlane = true;
      return u;
    }
  } // namespace Fiber
} // namespace Orvek
