/*
 * Loads peak and vector images into per-voxel direction tables and turns them into fiber bundles
 * or tracking steps. ReadImageAsFloat copies an image of a given dimension into floats,
 * WorldToVoxelMap maps world points to rounded voxel indices, and VectorLoader builds the
 * direction table, with infinite vectors marking empty peaks. Maxima takes an image through
 * SetImage and uses its table m_Data, laid out as consecutive peaks per voxel, to pick or follow
 * directions and to build a cached bundle of one short line per peak. SetImage drops the cached
 * bundle, so ToFiberBundle rebuilds it for the new image.
 */
#include "OrvekFiberGlyph.h"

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
    constexpr double Epsilon = 2.220446049250313e-16;
    constexpr double Infinity = std::numeric_limits<double>::infinity();

    template <typename T>
    void ToFloat(const void* buffer, std::size_t count, std::vector<float>& out)
    {
      const T* values = static_cast<const T*>(buffer);
      out.resize(count);
      // Float input is copied unchanged. Any other type is rescaled to 0..1 between its own
      // minimum and maximum: shorts 10, 20 and 30 become 0, 0.5 and 1, and a constant image
      // becomes all zeros.
      if constexpr (std::is_same_v<T, float>)
      {
        std::copy(values, values + count, out.begin());
      }
      else
      {
        // An empty buffer returns here, because minmax_element would give nothing to dereference.
        if (count == 0)
          return;
        const auto [lo, hi] = std::minmax_element(values, values + count);
        const double min = double(*lo);
        const double range = double(*hi) - min;
        for (std::size_t i = 0; i < count; ++i)
          out[i] = range > 0 ? float((double(values[i]) - min) / range) : 0.0f;
      }
    }

    // Only the first component is tested, because the loader fills all three components of an
    // empty peak with infinity together.
    bool IsValid(const mitk::Vector3D& v) { return v[0] < Infinity; }

    mitk::Vector3D Normalized(mitk::Vector3D v)
    {
      const double n = v.GetNorm();
      // A vector shorter than the threshold is returned unchanged, so a zero vector stays zero
      // instead of turning into NaN.
      if (n >= Epsilon)
        v /= n;
      return v;
    }
  }

  std::vector<float> ReadImageAsFloat(const mitk::Image* image, unsigned int dimension)
  {
    const unsigned int dims[] = {dimension};
    const std::string text = "(" + std::to_string(dimension) + ")";
    mitk::AccessByItkCheckDimension(image, dims, 1, text.c_str());
    // The count is the product of the first dimension sizes; a 10 x 20 x 5 image read with
    // dimension 3 gives 1000 values.
    std::size_t count = 1;
    for (unsigned int i = 0; i < dimension; ++i)
      count *= image->GetDimension(i);
    mitk::ImageReadAccessor access(const_cast<mitk::Image*>(image));
    const void* buffer = access.GetData();
    std::vector<float> out;
    // Each listed pixel type index selects one element type; any other index goes to the default
    // branch.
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

  void WorldToVoxelMap::Update(const mitk::Image* image)
  {
    const mitk::BaseGeometry* geometry = image->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer();
    const auto inverse = geometry->GetMatrix().GetInverse();
    // The offset of the index-to-world transform is the world position of voxel 0, so ToVoxel
    // subtracts it before applying the inverse matrix.
    const mitk::Point3D origin = geometry->GetIndexToWorldTransform()->GetOffset();
    for (unsigned int r = 0; r < 3; ++r)
    {
      m_Origin[r] = origin[r];
      for (unsigned int c = 0; c < 3; ++c)
        m_Matrix[r][c] = inverse(r, c);
    }
  }

  bool WorldToVoxelMap::ToVoxel(const mitk::Point3D& worldPoint, const std::array<std::uint32_t, 3>& size,
                                std::array<std::uint32_t, 3>& voxel) const
  {
    const double d[3] = {worldPoint[0] - m_Origin[0], worldPoint[1] - m_Origin[1], worldPoint[2] - m_Origin[2]};
    for (unsigned int i = 0; i < 3; ++i)
    {
      const double index = m_Matrix[i][0] * d[0] + m_Matrix[i][1] * d[1] + m_Matrix[i][2] * d[2];
      // Rounding to the nearest index: 3.4 becomes 3, 3.5 becomes 4, and -0.6 becomes -1 and is
      // rejected.
      const double rounded = std::floor(index + 0.5);
      // The negated test also rejects NaN, which fails every comparison.
      if (!(rounded >= 0) || rounded >= double(size[i]))
        return false;
      voxel[i] = std::uint32_t(rounded);
    }
    return true;
  }

  mitk::Image::ConstPointer FirstTimeStepVolume(const mitk::Image* image)
  {
    return Orvek::Geometry::GetImageForSelectedTime(image, 0).GetPointer();
  }

  std::vector<mitk::Vector3D> VectorLoader<float, 4>::Load(const std::vector<float>& values,
                                                           const std::array<std::uint32_t, 3>& size,
                                                           unsigned int peaks) const
  {
    // Values are stored as three blocks per peak, each with one entry per voxel, so component c of
    // peak s in voxel v sits at v + voxels * (3s + c).
    const std::size_t voxels = std::size_t(size[0]) * size[1] * size[2];
    std::vector<mitk::Vector3D> table;
    table.reserve(voxels * peaks);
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
        // A vector that is NaN, infinite or near zero (component magnitudes summing below 0.01)
        // becomes the invalid marker, which keeps one slot per peak.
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
        // With a geometry, each vector is taken to world space and the longest world length is
        // tracked.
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
    // Each valid vector is scaled by its own length over the longest, so its new length is its old
    // length squared over the longest: lengths 2 and 4 become 1 and 4.
    if (m_Geometry != nullptr && longest > 0)
      for (auto& vec : table)
        if (IsValid(vec))
          vec *= vec.GetNorm() / longest;
    return table;
  }

  void Maxima::SetImage(const mitk::Image* image)
  {
    // Clearing the bundle first means even a null image leaves no bundle from the previous image.
    m_FiberBundle = nullptr;
    if (image == nullptr)
      return;
    // The loader's geometry is set before the base class takes the image.
    m_Loader.m_Geometry = image->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer();
    Glyph::SetImage(image);
  }

  bool Maxima::ValidOffset(std::size_t offset) const
  {
    return offset < m_Data.size() && IsValid(m_Data[offset]);
  }

  unsigned int Maxima::CandidateCount(std::size_t offset) const
  {
    // Only the first three peaks of a voxel can be candidates, and counting stops at the first
    // invalid peak or at the end of the table.
    const unsigned int limit = std::min<unsigned int>(3, m_NumberOfPeaks);
    unsigned int n = 0;
    while (n < limit && offset + n < m_Data.size() && IsValid(m_Data[offset + n]))
      ++n;
    return n;
  }

  mitk::Vector3D Maxima::PickDirection(std::size_t offset) const
  {
    const unsigned int n = CandidateCount(offset);
    if (n == 0)
      return mitk::Vector3D(0.0);
    double lengths[3] = {0, 0, 0};
    double total = 0;
    for (unsigned int i = 0; i < n; ++i)
      total += lengths[i] = m_Data[offset + i].GetNorm();
    // The pick is random and weighted by peak length: with lengths 1, 2 and 1, the second peak is
    // picked about half the time.
    const double r = std::rand() / 2147483647.0 * total;
    double sum = 0;
    for (unsigned int i = 0; i < n; ++i)
    {
      sum += lengths[i];
      if (sum > r)
        return m_Data[offset + i];
    }
    // Reached only when rounding leaves r at or beyond the final running sum.
    return m_Data[offset + n - 1];
  }

  mitk::Vector3D Maxima::AdvecIntegrate(const mitk::Vector3D& incoming, std::size_t offset, double maskValue,
                                        const double& puncture) const
  {
    const unsigned int n = CandidateCount(offset);
    mitk::Vector3D best(0.0);
    float bestAngle = 360.0f;
    for (unsigned int i = 0; i < n; ++i)
    {
      mitk::Vector3D u = Normalized(m_Data[offset + i]);
      // Peaks are unsigned directions, so each is flipped to point along the incoming step before
      // its angle is measured.
      if (incoming * u < 0)
        u = -u;
      // Clamping keeps acos defined when rounding pushes the dot product just past one.
      const double cosine = std::clamp(double(incoming * u), -1.0, 1.0);
      const double angle = std::acos(cosine) * 180.0 / 3.141592653589793;
      if (angle < bestAngle)
      {
        bestAngle = float(angle);
        best = u;
      }
    }
    const double w = maskValue;
    const double p = puncture;
    mitk::Vector3D d;
    for (unsigned int i = 0; i < 3; ++i)
      d[i] = (1 - w) * (p * best[i] + (1 - p) * incoming[i]) + w * best[i];
    // A zero blend, such as no candidate with mask weight 1, is returned without normalizing.
    if (d[0] != 0 || d[1] != 0 || d[2] != 0)
      d = Normalized(d);
    return d;
  }

  mitk::FilteredFiberBundle::Pointer Maxima::ToFiberBundle()
  {
    // The bundle is built once per image and reused until SetImage clears it.
    if (m_FiberBundle.IsNotNull())
      return m_FiberBundle;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    if (m_Image.IsNotNull())
    {
      const mitk::Vector3D spacing = m_Image->GetTimeGeometry()->GetGeometryForTimeStep(0)->GetSpacing();
      // Each segment reaches 0.495 of the spacing to either side of the voxel centre along each
      // axis, just under one voxel in all.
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
            m_Loader.m_Geometry->IndexToWorld(index, centre);
            // Offset of the voxel's first peak in m_Data, with x running fastest.
            const std::size_t offset = std::size_t(m_NumberOfPeaks) * (i + std::size_t(m_Size[0]) * (j + std::size_t(m_Size[1]) * k));
            for (std::uint32_t s = 0; s < m_NumberOfPeaks; ++s)
            {
              const mitk::Vector3D& peak = m_Data[offset + s];
              // Peaks after the first invalid one in a voxel are not drawn.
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
    // Without an image this yields an empty bundle, which is cached as well.
    m_FiberBundle = mitk::FilteredFiberBundle::New(lines, points, nullptr);
    return m_FiberBundle;
  }
}
