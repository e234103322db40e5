#pragma once


#include <HugePages.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkImage.h>
#include <mitkVector.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace Orvek::Fiber
{
  // Float copy of the image's first time-step buffer at the given dimension; non-float pixels
  // are rescaled linearly to [0, 1]. Throws mitk::AccessByItkException for another dimension
  // or an unsupported pixel type.
  std::vector<float> ReadImageAsFloat(const mitk::Image* image, unsigned int dimension);

  // World-to-index map of an image's time-step-0 geometry.
  struct WorldToVoxelMap
  {
    double m_Matrix[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    double m_Origin[3] = {0, 0, 0};

    void Update(const mitk::Image* image);
    // Voxel (rounded half up: floor(index + 0.5)) holding the point; false outside the sizes.
    bool ToVoxel(const mitk::Point3D& worldPoint, const std::array<std::uint32_t, 3>& size,
                 std::array<std::uint32_t, 3>& voxel) const
    {
      const double d[3] = {worldPoint[0] - m_Origin[0], worldPoint[1] - m_Origin[1], worldPoint[2] - m_Origin[2]};
      for (unsigned int i = 0; i < 3; ++i)
      {
        const double shifted = m_Matrix[i][0] * d[0] + m_Matrix[i][1] * d[1] + m_Matrix[i][2] * d[2] + 0.5;
        // floor(shifted) is in [0, size) exactly when shifted is; then floor is truncation.
        if (!(shifted >= 0 && shifted < double(size[i])))
          return false;
        voxel[i] = static_cast<std::uint32_t>(shifted);
      }
      return true;
    }
    bool operator==(const WorldToVoxelMap& other) const;
  };

  mitk::Image::ConstPointer FirstTimeStepVolume(const mitk::Image* image);

  constexpr std::size_t InvalidOffset = std::numeric_limits<std::size_t>::max();

  // Peaks table loader: triplets along the fourth dimension become vectors, scaled to world.
  template <typename TPixel, unsigned int Dimension>
  struct VectorLoader;

  template <>
  struct VectorLoader<float, 4>
  {
    const mitk::BaseGeometry* m_Geometry = nullptr;
    // values: x fastest, then y, z, then the fourth dimension of length 3 * peaks.
    std::vector<mitk::Vector3D> Load(const std::vector<float>& values, const std::array<std::uint32_t, 3>& size,
                                     unsigned int peaks) const;
  };

  template <typename TPixel, unsigned int Dimension>
  struct RawMemoryLoader
  {
    std::vector<TPixel> Load(const std::vector<float>& values, const std::array<std::uint32_t, 3>& size,
                             unsigned int) const
    {
      const std::size_t count = std::min(std::size_t(size[0]) * size[1] * size[2], values.size());
      std::vector<TPixel> table;
      table.reserve(count);
      AdviseHugePages(table.data(), count * sizeof(TPixel));
      table.assign(values.begin(), values.begin() + count);
      return table;
    }
  };

  // Image turned into a flat voxel-indexed table of m_NumberOfPeaks entries per voxel.
  template <typename TPixel, unsigned int Dimension, typename TLoader, typename TValue>
  class Glyph
  {
  public:
    Glyph() = default;
    Glyph(Glyph&&) = default;
    Glyph& operator=(Glyph&&) = default;
    virtual ~Glyph() = default;

    void SetImage(const mitk::Image* image)
    {
      if (image == nullptr)
        return;
      if (Dimension == 3 && image->GetDimension() >= 4)
        m_Image = FirstTimeStepVolume(image);
      else
        m_Image = image;
      m_NumberOfPeaks = (Dimension == 4 && image->GetDimension() >= 4) ? image->GetDimension(3) / 3 : 1;
      for (unsigned int i = 0; i < 3; ++i)
        m_Size[i] = image->GetDimension() > i ? image->GetDimension(i) : 1;
      m_Source = image;
      m_MappedGeometry = nullptr;
      RefreshWorldToVoxel();
      Read();
    }

    // Drops the image and its table; nothing maps to a voxel until an image is set again.
    void ReleaseImage()
    {
      m_Image = nullptr;
      m_Source = nullptr;
      m_MappedGeometry = nullptr;
      std::vector<TValue>().swap(m_Data);
      m_Size = {{0, 0, 0}};
      m_NumberOfPeaks = 0;
    }

    // Reloads the table from the kept image, with its current geometry; a failed read leaves an
    // empty table.
    virtual void Read()
    {
      if (m_Image.IsNull())
        return;
      RefreshWorldToVoxel();
      std::vector<float> values;
      try
      {
        values = ReadImageAsFloat(m_Image, Dimension);
      }
      catch (...)
      {
        m_Data.clear();
        throw;
      }
      m_Data = m_Loader.Load(values, m_Size, m_NumberOfPeaks);
    }

    // True when an image was read into the table.
    bool IsLoaded() const { return m_Image.IsNotNull() && !m_Data.empty(); }

    std::size_t GetOffset(const mitk::Point3D& worldPoint) const
    {
      const std::size_t voxel = GetVoxelIndex(worldPoint);
      return voxel == InvalidOffset ? InvalidOffset : std::size_t(m_NumberOfPeaks) * voxel;
    }

    // i + size x * (j + size y * k) of the voxel holding the point, or InvalidOffset.
    std::size_t GetVoxelIndex(const mitk::Point3D& worldPoint) const
    {
      std::array<std::uint32_t, 3> v;
      if (m_Image.IsNull() || !m_WorldToVoxel.ToVoxel(worldPoint, m_Size, v))
        return InvalidOffset;
      return v[0] + std::size_t(m_Size[0]) * (v[1] + std::size_t(m_Size[1]) * v[2]);
    }

    // True when both map every world point to the same voxel index.
    template <typename OtherGlyph>
    bool HasSameGrid(const OtherGlyph& other) const
    {
      return m_Image.IsNotNull() && other.m_Image.IsNotNull() && m_Size == other.m_Size &&
             m_WorldToVoxel == other.GetWorldToVoxelMap();
    }

    const WorldToVoxelMap& GetWorldToVoxelMap() const { return m_WorldToVoxel; }

    // Takes the image's geometry again when it was changed or replaced since the look-ups' map
    // was made (moving or re-spacing an image must move what is found where). Cheap when
    // nothing changed; call it on the main thread before look-ups run on other threads.
    void RefreshWorldToVoxel() const
    {
      if (m_Source.IsNull())
        return;
      const mitk::BaseGeometry* geometry = m_Source->GetTimeGeometry()->GetGeometryForTimeStep(0).GetPointer();
      if (geometry == nullptr)
        return;
      const itk::ModifiedTimeType time = geometry->GetMTime();
      if (geometry == m_MappedGeometry && time == m_MappedTime)
        return;
      m_WorldToVoxel.Update(m_Source);
      m_MappedGeometry = geometry;
      m_MappedTime = time;
    }

    TLoader m_Loader;
    mitk::Image::ConstPointer m_Image;
    std::uint32_t m_NumberOfPeaks = 0;
    std::array<std::uint32_t, 3> m_Size{{0, 0, 0}};
    std::vector<TValue> m_Data;

  private:
    mitk::Image::ConstPointer m_Source; // the image given, whose geometry the map follows
    mutable WorldToVoxelMap m_WorldToVoxel;
    mutable const mitk::BaseGeometry* m_MappedGeometry = nullptr; // compared, never dereferenced
    mutable itk::ModifiedTimeType m_MappedTime = 0;
  };

  class Maxima : public Glyph<float, 4, VectorLoader<float, 4>, mitk::Vector3D>
  {
  public:
    Maxima() = default;
    Maxima(Maxima&&) = default;
    Maxima& operator=(Maxima&&) = default;

    virtual void SetImage(const mitk::Image* image);
    // Rereads with the image's current geometry (peak vectors are scaled to world by it).
    void Read() override;
    bool ValidOffset(std::size_t offset) const
    {
      return offset < m_Data.size() && m_Data[offset][0] < std::numeric_limits<double>::infinity();
    }
    mitk::Vector3D PickDirection(std::size_t offset) const;
    mitk::Vector3D AdvecIntegrate(const mitk::Vector3D& incoming, std::size_t offset, double maskValue,
                                  const double& puncture) const;
    // One line per valid peak, cached until the image is set again; empty without a table.
    mitk::FilteredFiberBundle::Pointer ToFiberBundle();

    mitk::FilteredFiberBundle::Pointer m_FiberBundle;

  private:
    // Valid slots from the offset on: at most 3 and at most the voxel's own, up to the first invalid.
    unsigned int CandidateCount(std::size_t offset) const
    {
      const unsigned int limit = std::min<unsigned int>(3, m_NumberOfPeaks);
      unsigned int n = 0;
      while (n < limit && ValidOffset(offset + n))
        ++n;
      return n;
    }
  };

  class TrackingMask : public Glyph<float, 3, RawMemoryLoader<float, 3>, float>
  {
  public:
    explicit TrackingMask(const float& threshold) : m_Threshold(threshold) {}
    bool WithinMapThreshold(std::size_t offset) const
    {
      return offset < m_Data.size() && m_Data[offset] > m_Threshold;
    }

    const float& m_Threshold;
  };
}
