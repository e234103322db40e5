/*
 * Turns peak images into per-voxel direction tables and uses those tables for tracking and
 * display. ReadImageAsFloat flattens a pixel buffer into floats. VectorLoader<float, 4> turns
 * those floats into a voxel-major table of peaks in world directions, with an infinite vector in
 * each empty slot. Maxima sets its loader's geometry to that of time step 0 before each read. It
 * then picks seed directions by length-weighted chance, steers an incoming direction toward its
 * closest peak, and draws each voxel's peaks as short lines, cached in a fiber bundle until the
 * next SetImage.
 */
#include "OrvekFiberGlyph.h"

#include <HugePages.h>
#include <OrvekGeometry.h>

#include <mitkImageAccessByItk.h>
#include <mitkImageReadAccessor.h>
#include <mitkTimeGeometry.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstdlib>

namespace Orvek::Fiber
{
  namespace
  {
    // Vectors shorter than this are returned unchanged rather than divided, both in Normalized
    // here and in Vec::Normalized below.
    constexpr double Epsilon = 2.220446049250313e-16;
    // An x component of infinity marks an empty peak slot; IsValid tests only that component.
    constexpr double Infinity = std::numeric_limits<double>::infinity();

    // Float pixels are copied unchanged. Any other type is rescaled so the smallest value maps to
    // 0 and the largest to 1; for example, shorts ranging 10..30 turn 20 into 0.5. A buffer whose
    // values are all equal becomes all zeros, and an empty non-float buffer leaves out resized to
    // 0.
    template <typename T>
    void ToFloat(const void* buffer, std::size_t count, std::vector<float>& out)
    {
      const T* values = static_cast<const T*>(buffer);
      out.resize(count);
      if constexpr (std::is_same_v<T, float>)
      {
        std::copy(values, values + count, out.begin());
      }
      else
      {
        if (count == 0)
          return;
        // minmax_element needs a non-empty range, hence the early return above.
        const auto [lo, hi] = std::minmax_element(values, values + count);
        const double min = double(*lo);
        const double range = double(*hi) - min;
        for (std::size_t i = 0; i < count; ++i)
          out[i] = range > 0 ? float((double(values[i]) - min) / range) : 0.0f;
      }
    }

    // A slot filled with the infinity marker fails this test, and so does a NaN x, since NaN <
    // Infinity is false.
    bool IsValid(const mitk::Vector3D& v) { return v[0] < Infinity; }

    // A zero or near-zero vector comes back unchanged instead of being divided by a tiny norm.
    mitk::Vector3D Normalized(mitk::Vector3D v)
    {
      const double n = v.GetNorm();
      if (n >= Epsilon)
        v /= n;
      return v;
    }
  }

  // The element count is the product of the sizes of the first dimension axes; for example, a
  // 10x10x10x9 image read with dimension 4 gives 9000 floats. The buffer is then converted
  // according to its pixel type.
  std::vector<float> ReadImageAsFloat(const mitk::Image* image, unsigned int dimension)
  {
    const unsigned int dims[] = {dimension};
    const std::string text = "(" + std::to_string(dimension) + ")";
    mitk::AccessByItkCheckDimension(image, dims, 1, text.c_str());
    std::size_t count = 1;
    for (unsigned int i = 0; i < dimension; ++i)
      count *= image->GetDimension(i);
    // The accessor lives until the end of the function, so the buffer pointer stays readable
    // throughout the conversion.
    mitk::ImageReadAccessor access(const_cast<mitk::Image*>(image));
    const void* buffer = access.GetData();
    std::vector<float> out;
    // The case order must match the pixel-type indices returned by AccessByItkPixelTypeIndex; any
    // other index is handed to AccessByItkThrowPixelType.
    switch (mitk::AccessByItkPixelTypeIndex(image))
    {
      case 0: ToFloat<int>(buffer, count, out); break;
      case 1: ToFloat<unsigned int>(buffer, count, out); break;
      case 2: ToFloat<short>(buffer, count, out); break;
      case 3: ToFloat<unsigned short>(buffer, count, out); break;
      case 4: ToFloat<char>(buffer, count, out); break;
      case 5: ToFloat<unsigned char>(buffer, count, out); break;
      case 6: ToFloat<double>(buffer, count, out); break;
      case 7: ToFloat<float>(buffer, count, out); break;
      default: mitk::AccessByItkThrowPixelType(image);
    }
    return out;
  }

  // Stores the inverse of the time-step-0 geometry matrix, together with the index-to-world
  // offset, as plain 3x3 and 3-element arrays.
  void WorldToVoxelMap::Update(const mitk::Image* image)
  {
    const mitk::BaseGeometry* geometry = image->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer();
    const auto inverse = geometry->GetMatrix().GetInverse();
    const mitk::Point3D origin = geometry->GetIndexToWorldTransform()->GetOffset();
    for (unsigned int r = 0; r < 3; ++r)
    {
      m_Origin[r] = origin[r];
      for (unsigned int c = 0; c < 3; ++c)
        m_Matrix[r][c] = inverse(r, c);
    }
  }

  // Compares every element exactly, so any rounding difference counts as a change.
  bool WorldToVoxelMap::operator==(const WorldToVoxelMap& other) const
  {
    for (unsigned int r = 0; r < 3; ++r)
    {
      if (m_Origin[r] != other.m_Origin[r])
        return false;
      for (unsigned int c = 0; c < 3; ++c)
        if (m_Matrix[r][c] != other.m_Matrix[r][c])
          return false;
    }
    return true;
  }

  // Only the first time step of a time-resolved image is used.
  mitk::Image::ConstPointer FirstTimeStepVolume(const mitk::Image* image)
  {
    return Orvek::Geometry::GetImageForSelectedTime(image, 0).GetPointer();
  }

  // Input is component-major: the x, y and z of peak s at voxel v sit at v + voxels*3s, +voxels
  // and +2*voxels. With 1000 voxels, for example, the y of peak 1 at voxel 7 is at index 4007.
  // Output is voxel-major, with the peaks of each voxel contiguous at v*peaks + s.
  std::vector<mitk::Vector3D> VectorLoader<float, 4>::Load(const std::vector<float>& values,
                                                           const std::array<std::uint32_t, 3>& size,
                                                           unsigned int peaks) const
  {
    const std::size_t voxels = std::size_t(size[0]) * size[1] * size[2];
    std::vector<mitk::Vector3D> table;
    // Reserving the full size first keeps data() fixed, so the huge-page advice covers the same
    // buffer that push_back later fills.
    table.reserve(voxels * peaks);
    AdviseHugePages(table.data(), table.capacity() * sizeof(mitk::Vector3D));
    mitk::Vector3D invalid;
    invalid.Fill(Infinity);
    double longest = 0;
    for (std::size_t v = 0; v < voxels; ++v)
    {
      for (unsigned int s = 0; s < peaks; ++s)
      {
        const float a = values[v + voxels * (3 * s)];
        const float b = values[v + voxels * (3 * s + 1)];
        const float c = values[v + voxels * (3 * s + 2)];
        // A peak that is not finite, or whose summed absolute components are below 0.01, still
        // takes its slot so that offsets stay at v*peaks + s.
        if (std::isnan(a) || !(std::fabs(a) + std::fabs(b) + std::fabs(c) >= 0.01f) || !std::isfinite(a) ||
            !std::isfinite(b) || !std::isfinite(c))
        {
          table.push_back(invalid);
          continue;
        }
        mitk::Vector3D vec;
        vec[0] = a;
        vec[1] = b;
        vec[2] = c;
        // Without a geometry, the vectors stay in index space and keep their raw lengths.
        if (m_Geometry != nullptr)
        {
          mitk::Vector3D world;
          m_Geometry->IndexToWorld(vec, world);
          vec = world;
          longest = std::max(longest, vec.GetNorm());
        }
        table.push_back(vec);
      }
    }
    // Each world peak is scaled by its own norm over the longest norm, giving a new length of
    // norm²/longest. With longest 2, for example, a peak of length 1 becomes 0.5 and the longest
    // keeps its length.
    if (m_Geometry != nullptr && longest > 0)
      for (auto& vec : table)
        if (IsValid(vec))
          vec *= vec.GetNorm() / longest;
    return table;
  }

  // Dropping the cached bundle makes ToFiberBundle rebuild it. A null image clears only the cache
  // and leaves the previous image in place.
  void Maxima::SetImage(const mitk::Image* image)
  {
    m_FiberBundle = nullptr;
    if (image == nullptr)
      return;
    Glyph::SetImage(image);
  }

  void Maxima::Read()
  {
    // The image may have been given a new geometry object since the last read.
    m_Loader.m_Geometry =
      m_Image.IsNull() ? nullptr : m_Image->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer();
    Glyph::Read();
  }

  // Chooses one candidate at random, with chance proportional to its length; for lengths 1 and 3,
  // the second is picked with chance 3/4. A voxel without candidates gives the zero vector.
  mitk::Vector3D Maxima::PickDirection(std::size_t offset) const
  {
    const unsigned int n = CandidateCount(offset);
    if (n == 0)
      return mitk::Vector3D(0.0);
    double lengths[3] = {0, 0, 0};
    double total = 0;
    for (unsigned int i = 0; i < n; ++i)
      total += lengths[i] = m_Data[offset + i].GetNorm();
    // r spans 0 to total because std::rand is divided by 2147483647 before scaling.
    const double r = std::rand() / 2147483647.0 * total;
    double sum = 0;
    for (unsigned int i = 0; i < n; ++i)
    {
      sum += lengths[i];
      if (sum > r)
        return m_Data[offset + i];
    }
    // Reached only when rounding or r == total leaves every partial sum at or below r.
    return m_Data[offset + n - 1];
  }

  namespace
  {
    // Plain arithmetic in the order of itk::Vector's (sums from index 0, division per component).
    struct Vec
    {
      double x, y, z;
      explicit Vec(const mitk::Vector3D& v) : x(v[0]), y(v[1]), z(v[2]) {}
      Vec(double a, double b, double c) : x(a), y(b), z(c) {}
      double Dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
      double SquaredNorm() const { return x * x + y * y + z * z; }
      Vec Normalized() const
      {
        const double n = std::sqrt(SquaredNorm());
        return n >= Epsilon ? Vec(x / n, y / n, z / n) : *this;
      }
      Vec operator-() const { return Vec(-x, -y, -z); }
    };

    // The candidate whose unit peak, turned to the incoming side, makes the smallest angle with
    // the incoming direction: the first of the smallest angles in degrees, the best one held in
    // single precision. Angles are computed only for cosines too close to tell apart directly.
    Vec ClosestByAngle(const mitk::Vector3D* peaks, unsigned int n, const Vec& incoming)
    {
      // Cosines that differ by more than this decide the comparison without acos; within the
      // margin, the angles in degrees are compared instead.
      constexpr double CosineMargin = 1e-6;
      Vec best(0, 0, 0);
      bool chosen = false;
      double bestCosine = 0;
      float bestAngle = 360.0f;
      bool bestAngleKnown = true;
      for (unsigned int i = 0; i < n; ++i)
      {
        Vec u = Vec(peaks[i]).Normalized();
        // Peaks have no sign, so one facing away is flipped; after the clamp, every compared
        // cosine is non-negative.
        if (incoming.Dot(u) < 0)
          u = -u;
        const double cosine = std::clamp(incoming.Dot(u), -1.0, 1.0);
        if (std::isnan(cosine))
          continue;
        bool closer = !chosen || cosine > bestCosine + CosineMargin;
        if (chosen && !closer && cosine >= bestCosine - CosineMargin)
        {
          // The best angle is computed lazily, once per new best, and rounded to float, so
          // near-ties are decided against that float angle.
          if (!bestAngleKnown)
            bestAngle = float(std::acos(bestCosine) * 180.0 / 3.141592653589793);
          bestAngleKnown = true;
          closer = std::acos(cosine) * 180.0 / 3.141592653589793 < bestAngle;
        }
        if (closer)
        {
          chosen = true;
          best = u;
          bestCosine = cosine;
          bestAngleKnown = false;
        }
      }
      return best;
    }

    // The same choice without normalising every candidate: squared cosines from the raw peaks
    // pick the winner when it leads every other candidate clearly (a squared-cosine lead of 2m
    // is a cosine lead of at least m, far above the rounding of the best angle). Anything else,
    // and an incoming vector longer than 1 (whose cosines the clamp would equalise), goes
    // through ClosestByAngle.
    Vec Closest(const mitk::Vector3D* peaks, unsigned int n, const Vec& incoming)
    {
      constexpr double SquaredMargin = 2e-5;
      // squared holds only three values, so more candidates, or none, go through ClosestByAngle.
      if (n == 0 || n > 3 || !(incoming.SquaredNorm() <= 1 + 1e-9))
        return ClosestByAngle(peaks, n, incoming);
      double squared[3];
      unsigned int lead = 0;
      for (unsigned int i = 0; i < n; ++i)
      {
        const Vec peak(peaks[i]);
        const double norm2 = peak.SquaredNorm();
        // A squared norm near zero or enormous would distort dot*dot/norm2; NaN fails this test as
        // well.
        if (!(norm2 > 1e-200 && norm2 < 1e200))
          return ClosestByAngle(peaks, n, incoming);
        const double dot = incoming.Dot(peak);
        squared[i] = dot * dot / norm2;
        // The first of equal values keeps the lead. A NaN takes the lead, and with more than one
        // candidate the margin test then sends it to ClosestByAngle.
        if (!(squared[i] <= squared[lead]))
          lead = i;
      }
      for (unsigned int i = 0; i < n; ++i)
        if (i != lead && !(squared[lead] - squared[i] > SquaredMargin))
          return ClosestByAngle(peaks, n, incoming);
      const Vec u = Vec(peaks[lead]).Normalized();
      return incoming.Dot(u) < 0 ? -u : u;
    }
  }

  // Blends the closest peak b with the incoming v using mask weight w and puncture p: (1-w)(p·b +
  // (1-p)·v) + w·b. At w=1 only b counts; w=0 with p=0.2, for example, gives 0.2b + 0.8v. A
  // nonzero result is normalised, a zero blend stays zero, and a voxel without candidates uses b =
  // 0.
  mitk::Vector3D Maxima::AdvecIntegrate(const mitk::Vector3D& incoming, std::size_t offset, double maskValue,
                                        const double& puncture) const
  {
    const unsigned int n = CandidateCount(offset);
    const Vec v(incoming);
    const Vec best = n > 0 ? Closest(&m_Data[offset], n, v) : Vec(0, 0, 0);
    const double w = maskValue;
    const double p = puncture;
    Vec d((1 - w) * (p * best.x + (1 - p) * v.x) + w * best.x, (1 - w) * (p * best.y + (1 - p) * v.y) + w * best.y,
          (1 - w) * (p * best.z + (1 - p) * v.z) + w * best.z);
    if (d.x != 0 || d.y != 0 || d.z != 0)
      d = d.Normalized();
    mitk::Vector3D result;
    result[0] = d.x;
    result[1] = d.y;
    result[2] = d.z;
    return result;
  }

  // The bundle is built once and cached until SetImage. Each peak becomes a segment through the
  // voxel centre along its unit direction, reaching 0.495 of the spacing per axis on each side, so
  // it stays inside its voxel. A voxel's peaks are drawn up to its first empty slot.
  mitk::FilteredFiberBundle::Pointer Maxima::ToFiberBundle()
  {
    if (m_FiberBundle.IsNotNull())
      return m_FiberBundle;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // A failed read leaves the image without its table: no lines then.
    const std::size_t voxels = std::size_t(m_Size[0]) * m_Size[1] * m_Size[2];
    const mitk::BaseGeometry* geometry =
      m_Image.IsNull() ? nullptr : m_Image->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer();
    if (geometry != nullptr && m_Data.size() >= voxels * m_NumberOfPeaks)
    {
      const mitk::Vector3D spacing = geometry->GetSpacing();
      const mitk::Vector3D half = spacing * 0.495;
      for (std::uint32_t k = 0; k < m_Size[2]; ++k)
        for (std::uint32_t j = 0; j < m_Size[1]; ++j)
          for (std::uint32_t i = 0; i < m_Size[0]; ++i)
          {
            mitk::Point3D index;
            index[0] = i;
            index[1] = j;
            index[2] = k;
            mitk::Point3D centre;
            geometry->IndexToWorld(index, centre);
            // Uses the same voxel-major index as the loader: peaks * (i + sx*(j + sy*k)).
            const std::size_t offset = std::size_t(m_NumberOfPeaks) * (i + std::size_t(m_Size[0]) * (j + std::size_t(m_Size[1]) * k));
            for (std::uint32_t s = 0; s < m_NumberOfPeaks; ++s)
            {
              const mitk::Vector3D& peak = m_Data[offset + s];
              if (!IsValid(peak))
                break;
              const mitk::Vector3D u = Normalized(peak);
              double a[3], b[3];
              for (unsigned int c = 0; c < 3; ++c)
              {
                a[c] = centre[c] - u[c] * half[c];
                b[c] = centre[c] + u[c] * half[c];
              }
              const vtkIdType ids[2] = {points->InsertNextPoint(a), points->InsertNextPoint(b)};
              lines->InsertNextCell(2, ids);
            }
          }
    }
    // Empty arrays still make a bundle, so the cache is set even when there are no lines.
    m_FiberBundle = mitk::FilteredFiberBundle::New(lines, points, nullptr);
    return m_FiberBundle;
  }
}
