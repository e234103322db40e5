/*
 * Holds an image of up to four axes (three spatial plus time) in one zero-filled byte buffer, with
 * the time steps stored back to back, and describes it with a proportional time geometry that has
 * one geometry per step. Every Initialize overload ends up in the overload taking a dimension and
 * sizes. That overload checks its input, pads m_Dimensions to four entries, allocates the buffer
 * and sets a default index-space geometry, which the other overloads then replace. Volume
 * accessors find a step at time step times volume size bytes. GetVtkImageData wraps each step's
 * bytes in a cached vtkImageData, and Allocate drops that cache.
 */
#include "mitkImage.h"

#include "mitkException.h"
#include "mitkGeometry3D.h"
#include "mitkLog.h"
#include "mitkProportionalTimeGeometry.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkType.h>

#include <cmath>
#include <cstring>
#include <numeric>

namespace mitk
{
  namespace
  {
    // Unlisted component types map to VTK_VOID.
    int VtkTypeOf(IOComponentEnum c)
    {
      using C = IOComponentEnum;
      switch (c)
      {
        case C::UCHAR: return VTK_UNSIGNED_CHAR;
        case C::CHAR: return VTK_SIGNED_CHAR;
        case C::USHORT: return VTK_UNSIGNED_SHORT;
        case C::SHORT: return VTK_SHORT;
        case C::UINT: return VTK_UNSIGNED_INT;
        case C::INT: return VTK_INT;
        case C::ULONG: return VTK_UNSIGNED_LONG;
        case C::LONG: return VTK_LONG;
        case C::ULONGLONG: return VTK_UNSIGNED_LONG_LONG;
        case C::LONGLONG: return VTK_LONG_LONG;
        case C::FLOAT: return VTK_FLOAT;
        case C::DOUBLE: return VTK_DOUBLE;
        default: return VTK_VOID;
      }
    }

    // Both VTK_CHAR and VTK_SIGNED_CHAR become CHAR; long types take their size from the platform
    // via sizeof; for other VTK types it returns false and leaves c and bytes unset.
    bool ComponentOfVtkType(int vtkType, IOComponentEnum& c, std::size_t& bytes)
    {
      using C = IOComponentEnum;
      switch (vtkType)
      {
        case VTK_UNSIGNED_CHAR: c = C::UCHAR; bytes = 1; return true;
        case VTK_CHAR:
        case VTK_SIGNED_CHAR: c = C::CHAR; bytes = 1; return true;
        case VTK_UNSIGNED_SHORT: c = C::USHORT; bytes = 2; return true;
        case VTK_SHORT: c = C::SHORT; bytes = 2; return true;
        case VTK_UNSIGNED_INT: c = C::UINT; bytes = 4; return true;
        case VTK_INT: c = C::INT; bytes = 4; return true;
        case VTK_UNSIGNED_LONG: c = C::ULONG; bytes = sizeof(unsigned long); return true;
        case VTK_LONG: c = C::LONG; bytes = sizeof(long); return true;
        case VTK_UNSIGNED_LONG_LONG: c = C::ULONGLONG; bytes = 8; return true;
        case VTK_LONG_LONG: c = C::LONGLONG; bytes = 8; return true;
        case VTK_FLOAT: c = C::FLOAT; bytes = 4; return true;
        case VTK_DOUBLE: c = C::DOUBLE; bytes = 8; return true;
        default: return false;
      }
    }
  }

  // Starts with four axes of size 1, uninitialized and without a buffer.
  Image::Image() : m_Dimensions(4, 1) {}

  // The copy gets a buffer of its own, sized from the copied layout, and the bytes are copied into
  // it; the VTK wrappers are not copied, so the copy builds its own over its own buffer.
  Image::Image(const Image& other)
    : BaseData(other), m_Initialized(other.m_Initialized), m_PixelType(other.m_PixelType),
      m_Dimension(other.m_Dimension), m_Dimensions(other.m_Dimensions)
  {
    if (other.m_Buffer)
    {
      Allocate();
      std::memcpy(m_Buffer->GetBufferPointer(), other.m_Buffer->GetBufferPointer(), other.GetBufferSizeInBytes());
    }
  }

  Image::~Image() = default;

  itk::LightObject::Pointer Image::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    // The Pointer constructor added a reference on top of the one from new; dropping it leaves the
    // result as the only owner.
    result->UnRegister();
    return result;
  }

  // Needs m_Dimensions and m_PixelType set first, because the size comes from them; the VTK caches
  // are cleared because their arrays point into the buffer being replaced.
  void Image::Allocate()
  {
    const std::size_t bytes = GetBufferSizeInBytes();
    m_Buffer = BufferType::New();
    m_Buffer->Reserve(bytes);
    std::memset(m_Buffer->GetBufferPointer(), 0, bytes);
    m_VtkImages.clear();
    m_VtkImageTimes.clear();
  }

  void Image::Initialize(const PixelType& type, unsigned int dimension, const unsigned int* dimensions,
                         unsigned int channels)
  {
    // Only 1 to 4 axes, a non-null size array and a single channel are accepted; any zero size
    // throws too.
    if (dimension < 1 || dimension > 4 || !dimensions)
      mitkThrow() << "Images of dimension " << dimension << " are not supported";
    if (channels != 1)
      mitkThrow() << "Images with " << channels << " channels are not supported";
    for (unsigned int i = 0; i < dimension; ++i)
      if (dimensions[i] == 0)
        mitkThrow() << "Image size 0 along axis " << i;
    m_PixelType = type;
    m_Dimension = dimension;
    // Axes beyond dimension count as size 1, e.g. dimension 2 with sizes {64, 32} gives {64, 32,
    // 1, 1}.
    m_Dimensions.assign(4, 1);
    for (unsigned int i = 0; i < dimension; ++i)
      m_Dimensions[i] = dimensions[i];
    Allocate();

    auto geometry = Geometry3D::New();
    // Bounds are in index space, 0 to size per axis, e.g. 64x32 gives x [0,64], y [0,32], z [0,1].
    BoundsArrayType bounds;
    for (int i = 0; i < 3; ++i)
    {
      bounds[2 * i] = 0;
      bounds[2 * i + 1] = m_Dimensions[i];
    }
    geometry->SetBounds(bounds);
    geometry->SetImageGeometry(true);
    auto timeGeometry = ProportionalTimeGeometry::New();
    // One geometry per time step, m_Dimensions[3] steps in all.
    timeGeometry->Initialize(geometry, m_Dimensions[3]);
    SetTimeGeometry(timeGeometry);
    m_Initialized = true;
    Modified();
  }

  // Sizes come from the geometry extents, rounded and at least 1, e.g. an extent of 63.6 gives 64;
  // zero time steps count as one, and a single step gives a 3-axis image even for a flat geometry.
  void Image::Initialize(const PixelType& type, const BaseGeometry& geometry, unsigned int timeSteps,
                         unsigned int channels)
  {
    unsigned int dims[4];
    for (unsigned int i = 0; i < 3; ++i)
      dims[i] = static_cast<unsigned int>(std::max(1.0, std::round(geometry.GetExtent(i))));
    dims[3] = std::max(1u, timeSteps);
    Initialize(type, dims[3] > 1 ? 4 : 3, dims, channels);

    // Replaces the default geometry with a clone of the given one, converted by
    // ChangeImageGeometryConsideringOriginOffset when it is not yet an image geometry.
    BaseGeometry::Pointer clone = geometry.Clone();
    if (!clone->GetImageGeometry())
      clone->ChangeImageGeometryConsideringOriginOffset(true);
    auto timeGeometry = ProportionalTimeGeometry::New();
    timeGeometry->Initialize(clone, dims[3]);
    SetTimeGeometry(timeGeometry);
  }

  void Image::Initialize(const PixelType& type, const TimeGeometry& geometry, unsigned int channels, int tDim)
  {
    auto first = geometry.GetGeometryForTimeStep(0);
    if (!first)
      mitkThrow() << "Cannot initialize an image from a time geometry without time steps";
    const auto available = static_cast<unsigned int>(geometry.CountTimeSteps());
    // A positive tDim overrides the step count. When it differs from the available count, a
    // proportional geometry is built: it starts at the minimum time point and uses span /
    // available as the step duration. Steps past the last available one reuse it, e.g. 2 available
    // and tDim 4 give steps 1, 2 and 3 the geometry of step 1.
    const unsigned int timeSteps = tDim > 0 ? static_cast<unsigned int>(tDim) : available;
    TimeGeometry::Pointer clone = geometry.Clone();
    if (timeSteps != available)
    {
      auto steps = ProportionalTimeGeometry::New();
      steps->Initialize(first, timeSteps);
      steps->SetFirstTimePoint(geometry.GetMinimumTimePoint());
      steps->SetStepDuration((geometry.GetMaximumTimePoint() - geometry.GetMinimumTimePoint()) / available);
      for (TimeStepType t = 1; t < timeSteps; ++t)
        steps->SetTimeStepGeometry(geometry.GetGeometryCloneForTimeStep(std::min<TimeStepType>(t, available - 1)), t);
      clone = steps;
    }
    // Sizes come from the first step's geometry only.
    Initialize(type, *first, timeSteps, channels);
    // The buffer layout is set first; then each step geometry of the clone that is not an image
    // geometry is converted before the clone replaces the time geometry.
    for (TimeStepType t = 0; t < clone->CountTimeSteps(); ++t)
    {
      auto g = clone->GetGeometryForTimeStep(t);
      if (g && !g->GetImageGeometry())
        g->ChangeImageGeometryConsideringOriginOffset(true);
    }
    SetTimeGeometry(clone);
  }

  void Image::Initialize(const Image* image)
  {
    if (!image || !image->IsInitialized())
      mitkThrow() << "Cannot initialize an image from an uninitialized image";
    // Copies layout and geometry but not voxels: the new buffer stays zero.
    Initialize(image->GetPixelType(), image->GetDimension(), image->GetDimensions());
    SetClonedTimeGeometry(image->GetTimeGeometry());
  }

  void Image::Initialize(vtkImageData* vtkimagedata, int channels, int tDim)
  {
    if (!vtkimagedata || !vtkimagedata->GetPointData()->GetScalars())
      mitkThrow() << "Cannot initialize an image from empty VTK image data";
    vtkDataArray* scalars = vtkimagedata->GetPointData()->GetScalars();
    IOComponentEnum component;
    std::size_t bytes;
    if (!ComponentOfVtkType(scalars->GetDataType(), component, bytes))
      mitkThrow() << "Unsupported VTK scalar type " << scalars->GetDataTypeAsString();
    const int components = scalars->GetNumberOfComponents();
    // Pixel kind follows the component count: 1 scalar, 3 RGB, 4 RGBA, any other count vector.
    const IOPixelEnum kind = components == 1 ? IOPixelEnum::SCALAR
                             : components == 3 ? IOPixelEnum::RGB
                             : components == 4 ? IOPixelEnum::RGBA
                                               : IOPixelEnum::VECTOR;
    int dims[3];
    vtkimagedata->GetDimensions(dims);
    unsigned int d[4] = {static_cast<unsigned int>(dims[0]), static_cast<unsigned int>(dims[1]),
                         static_cast<unsigned int>(dims[2]), tDim > 0 ? static_cast<unsigned int>(tDim) : 1u};
    // Four axes if tDim > 1, else three if z > 1, else two, e.g. 256x256x1 gives a 2-axis image.
    const unsigned int dimension = d[3] > 1 ? 4 : (d[2] > 1 ? 3 : 2);
    Initialize(PixelType(component, kind, bytes, components), dimension, d, channels);
    const std::size_t needed = GetBufferSizeInBytes();
    const std::size_t available = static_cast<std::size_t>(scalars->GetNumberOfValues()) * bytes;
    // VTK holds one volume, so with tDim > 1 only the first step is filled and the later steps
    // stay zero; a short VTK array leaves the rest zero too.
    std::memcpy(m_Buffer->GetBufferPointer(), scalars->GetVoidPointer(0), std::min(needed, available));

    double origin[3], spacing[3];
    vtkimagedata->GetOrigin(origin);
    vtkimagedata->GetSpacing(spacing);
    Vector3D s;
    Point3D o;
    for (int i = 0; i < 3; ++i)
    {
      // Non-positive spacing becomes 1; the same spacing and origin go to every step.
      s[i] = spacing[i] > 0 ? spacing[i] : 1.0;
      o[i] = origin[i];
    }
    for (unsigned int t = 0; t < GetTimeSteps(); ++t)
    {
      GetGeometry(t)->SetSpacing(s);
      GetGeometry(t)->SetOrigin(o);
    }
  }

  void Image::InitializeByItkLayout(const PixelType& type, unsigned int dimension, const unsigned int* dimensions,
                                    const double origin[3], const double spacing[3], const double direction[9])
  {
    Initialize(type, dimension, dimensions);
    auto transform = AffineTransform3D::New();
    AffineTransform3D::MatrixType matrix;
    AffineTransform3D::OutputVectorType offset;
    for (int r = 0; r < 3; ++r)
    {
      for (int c = 0; c < 3; ++c)
        matrix[r][c] = direction[3 * r + c] * spacing[c];
      offset[r] = origin[r];
    }
    transform->SetMatrix(matrix);
    transform->SetOffset(offset);
    for (unsigned int t = 0; t < GetTimeSteps(); ++t)
      GetGeometry(t)->SetIndexToWorldTransform(transform);
  }

  unsigned int Image::GetDimension(int i) const
  {
    // Any axis outside the four stored returns 1.
    if (i < 0 || i >= static_cast<int>(m_Dimensions.size()))
      return 1;
    return m_Dimensions[i];
  }

  // One pixel type for the whole image; the argument is ignored.
  const PixelType& Image::GetPixelType(int) const { return m_PixelType; }

  bool Image::IsValidTimeStep(int t) const
  {
    return m_Initialized && t >= 0 && static_cast<unsigned int>(t) < m_Dimensions[3];
  }

  // Just the negation of IsValidTimeStep: a valid step is never empty, even while zero-filled.
  bool Image::IsEmptyTimeStep(unsigned int t) const { return !IsValidTimeStep(static_cast<int>(t)); }

  std::size_t Image::GetNumberOfVoxelsPerVolume() const
  {
    // The first cast makes the product size_t, so large images do not overflow unsigned int.
    return static_cast<std::size_t>(m_Dimensions[0]) * m_Dimensions[1] * m_Dimensions[2];
  }

  std::size_t Image::GetVolumeSizeInBytes() const { return GetNumberOfVoxelsPerVolume() * m_PixelType.GetSize(); }

  std::size_t Image::GetBufferSizeInBytes() const { return GetVolumeSizeInBytes() * m_Dimensions[3]; }

  void* Image::GetData() const { return m_Buffer ? m_Buffer->GetBufferPointer() : nullptr; }

  void* Image::GetVolumeBuffer(int t) const
  {
    if (!IsValidTimeStep(t) || !m_Buffer)
      return nullptr;
    // Step t starts at t volume sizes, e.g. 10x10x10 shorts and t = 2 give an offset of 4000
    // bytes.
    return m_Buffer->GetBufferPointer() + GetVolumeSizeInBytes() * static_cast<std::size_t>(t);
  }

  ImageDataItem::Pointer Image::GetVolumeData(int t, int n) const
  {
    if (n != 0 || !IsValidTimeStep(t))
      return nullptr;
    // Only channel 0 exists; the item covers at most three axes and points into the shared buffer.
    std::vector<unsigned int> dims(m_Dimensions.begin(), m_Dimensions.begin() + std::min(3u, m_Dimension));
    return ImageDataItem::New(GetVolumeBuffer(t), GetVolumeSizeInBytes(), m_PixelType, dims, m_Buffer.GetPointer());
  }

  ImageDataItem::Pointer Image::GetImageData() const
  {
    if (!m_Buffer)
      return nullptr;
    std::vector<unsigned int> dims(m_Dimensions.begin(), m_Dimensions.begin() + m_Dimension);
    return ImageDataItem::New(GetData(), GetBufferSizeInBytes(), m_PixelType, dims, m_Buffer.GetPointer());
  }

  bool Image::SetVolume(const void* data, int t, int n)
  {
    if (!data || n != 0 || !IsValidTimeStep(t))
      return false;
    // The caller must supply exactly one volume's bytes; Modified raises the MTime that
    // GetVtkImageData compares.
    std::memcpy(GetVolumeBuffer(t), data, GetVolumeSizeInBytes());
    Modified();
    return true;
  }

  vtkImageData* Image::GetVtkImageData(int t, int n) const
  {
    if (n != 0 || !IsValidTimeStep(t))
      return nullptr;
    // The cache grows to the step count on first use; Allocate empties it, so wrappers never
    // outlive their buffer.
    if (m_VtkImages.size() < m_Dimensions[3])
    {
      m_VtkImages.resize(m_Dimensions[3]);
      m_VtkImageTimes.resize(m_Dimensions[3], 0);
    }
    auto& image = m_VtkImages[t];
    if (!image)
    {
      image = vtkSmartPointer<vtkImageData>::New();
      image->SetDimensions(m_Dimensions[0], m_Dimensions[1], m_Dimensions[2]);
      vtkSmartPointer<vtkDataArray> scalars;
      // CreateDataArray returns a new reference, which TakeReference adopts; the value count is
      // voxels times components.
      scalars.TakeReference(vtkDataArray::CreateDataArray(VtkTypeOf(m_PixelType.GetComponentType())));
      scalars->SetNumberOfComponents(static_cast<int>(m_PixelType.GetNumberOfComponents()));
      // save = 1: VTK never frees the image's own buffer.
      scalars->SetVoidArray(GetVolumeBuffer(t),
                            static_cast<vtkIdType>(GetNumberOfVoxelsPerVolume() * m_PixelType.GetNumberOfComponents()), 1);
      scalars->SetName("scalars");
      image->GetPointData()->SetScalars(scalars);
    }
    // Spacing is refreshed on every call, while the origin is always 0, so world origin and
    // direction are not passed to VTK.
    const Vector3D spacing = GetGeometry(t) ? GetGeometry(t)->GetSpacing() : Vector3D(1.0);
    image->SetSpacing(spacing[0], spacing[1], spacing[2]);
    image->SetOrigin(0, 0, 0);
    // Tell VTK pipelines when the image changed since the last call.
    if (m_VtkImageTimes[t] != GetMTime())
    {
      image->Modified();
      m_VtkImageTimes[t] = GetMTime();
    }
    return image;
  }

  void Image::PrintSelf(std::ostream& os, itk::Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    os << indent << "Dimension: " << m_Dimension << "\n";
    os << indent << "Dimensions: " << m_Dimensions[0] << " " << m_Dimensions[1] << " " << m_Dimensions[2] << " "
       << m_Dimensions[3] << "\n";
    os << indent << "PixelType: " << m_PixelType.GetTypeAsString() << "\n";
  }
}
