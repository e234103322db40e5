#pragma once
// Growable raw buffers that become VTK arrays without a copy, and the poly data built from them.

#include <HugePages.h>
#include <OrvekWorkTeam.h>
#include <OrvekPropertyKeys.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace Orvek::Fiber
{
  // Zeroes a block; large fresh blocks are first touched by all threads (the kernel's page
  // clearing then runs in parallel too).
  inline void ParallelZero(unsigned char* data, size_t bytes)
  {
    constexpr size_t Piece = size_t(1) << 22;
    if (bytes <= 4 * Piece)
    {
      std::memset(data, 0, bytes);
      return;
    }
    RunBlocks(bytes, Piece, [data](size_t begin, size_t end, unsigned int) { std::memset(data + begin, 0, end - begin); });
  }

  // Blocks from this size on are placed on huge pages (transparent huge pages on request): a
  // fresh block then costs a fault per 2 MiB instead of per 4 KiB.
  constexpr size_t HugePageBytes = size_t(1) << 21;
  constexpr size_t HugeBlockBytes = 4 * HugePageBytes;

  // A malloc'd array whose capacity can be reserved far beyond what is used: untouched pages
  // cost no memory, and the final shrink of a large block does not copy. The memory is always
  // freed with free(), also by a VTK array that takes it over.
  template <typename T>
  class RawBuffer
  {
  public:
    RawBuffer() = default;
    RawBuffer(const RawBuffer&) = delete;
    RawBuffer& operator=(const RawBuffer&) = delete;
    RawBuffer(RawBuffer&& other) noexcept : m_Data(other.m_Data), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
      other.m_Data = nullptr;
      other.m_Size = other.m_Capacity = 0;
    }
    ~RawBuffer() { std::free(m_Data); }

    void Reserve(size_t capacity)
    {
      if (capacity <= m_Capacity)
        return;
      if (capacity > std::numeric_limits<size_t>::max() / (2 * sizeof(T)))
        throw std::bad_alloc();
      size_t bytes = (capacity ? capacity : 1) * sizeof(T);
      void* p = nullptr;
      if (bytes >= HugeBlockBytes && m_Capacity * sizeof(T) < HugeBlockBytes)
      {
        // A block that becomes large starts on a huge page boundary and covers whole huge pages.
        bytes = (bytes + HugePageBytes - 1) & ~(HugePageBytes - 1);
        if (posix_memalign(&p, HugePageBytes, bytes) != 0)
          throw std::bad_alloc();
        if (m_Size > 0)
          std::memcpy(p, m_Data, m_Size * sizeof(T));
        std::free(m_Data);
      }
      else
      {
        // A large block grows without a copy (the kernel moves its pages).
        p = std::realloc(m_Data, bytes);
        if (!p)
          throw std::bad_alloc();
      }
      m_Data = static_cast<T*>(p);
      m_Capacity = bytes / sizeof(T);
      AdviseHugePages(m_Data, bytes);
    }
    void Resize(size_t size)
    {
      if (size > m_Capacity)
        Reserve(size > 2 * m_Capacity ? size : 2 * m_Capacity);
      m_Size = size;
    }
    void PushBack(const T& v)
    {
      if (m_Size == m_Capacity)
        Reserve(m_Capacity ? 2 * m_Capacity : 1024);
      m_Data[m_Size++] = v;
    }
    // Touches the first `count` elements of the capacity (all by default) in parallel, so that a
    // serial writer meets no page faults there.
    void Prefault(size_t count = size_t(-1))
    {
      ParallelZero(reinterpret_cast<unsigned char*>(m_Data), std::min(count, m_Capacity) * sizeof(T));
    }
    T* Data() { return m_Data; }
    const T* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }
    size_t Capacity() const { return m_Capacity; }
    T& operator[](size_t i) { return m_Data[i]; }

    void Clear()
    {
      std::free(m_Data);
      m_Data = nullptr;
      m_Size = m_Capacity = 0;
    }

    // Hands the memory over (shrunk to the used size); the buffer is empty afterwards.
    T* Release()
    {
      if (m_Data && m_Size < m_Capacity)
      {
        void* p = std::realloc(m_Data, (m_Size ? m_Size : 1) * sizeof(T));
        if (p)
          m_Data = static_cast<T*>(p);
      }
      if (!m_Data)
        m_Data = static_cast<T*>(std::malloc(sizeof(T)));
      T* out = m_Data;
      m_Data = nullptr;
      m_Size = m_Capacity = 0;
      return out;
    }

  private:
    T* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
  };

  template <typename TArray, typename T>
  vtkSmartPointer<TArray> WrapBuffer(RawBuffer<T>& buffer, int components)
  {
    auto array = vtkSmartPointer<TArray>::New();
    array->SetNumberOfComponents(components);
    const vtkIdType size = static_cast<vtkIdType>(buffer.Size());
    array->SetArray(buffer.Release(), size, 0, TArray::VTK_DATA_ARRAY_FREE);
    return array;
  }

  // Fiber arrays in the library's layout: float points, fiber k's points right after those of
  // fiber k - 1 (so the connectivity is 0, 1, 2, ...), optional RGBA colours. The offsets are
  // 64-bit while they grow; the lines are stored with 32-bit ids whenever the point count allows.
  struct FiberBuffers
  {
    RawBuffer<float> points;                                   // 3 per point
    RawBuffer<vtkCellArray::ArrayType64::ValueType> offsets;   // cells + 1
    RawBuffer<unsigned char> colors;                           // 4 per point when used
    // The connectivity 0, 1, 2, ... when a caller wrote it already (one per point); built here
    // otherwise.
    RawBuffer<vtkCellArray::ArrayType32::ValueType> identity32;

    vtkSmartPointer<vtkPoints> TakePoints()
    {
      auto p = vtkSmartPointer<vtkPoints>::New();
      p->SetData(WrapBuffer<vtkFloatArray>(points, 3));
      return p;
    }
    vtkSmartPointer<vtkCellArray> TakeLines()
    {
      if (offsets.Size() == 0)
        offsets.PushBack(0);
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      const auto numIds = static_cast<std::int64_t>(offsets[offsets.Size() - 1]);
      if (numIds < std::numeric_limits<std::int32_t>::max())
        lines->SetData(Narrow(offsets), identity32.Size() == static_cast<size_t>(numIds)
                                          ? WrapBuffer<vtkCellArray::ArrayType32>(identity32, 1)
                                          : Identity<vtkCellArray::ArrayType32>(numIds));
      else
        lines->SetData(WrapBuffer<vtkCellArray::ArrayType64>(offsets, 1),
                       Identity<vtkCellArray::ArrayType64>(numIds));
      return lines;
    }
    vtkSmartPointer<vtkUnsignedCharArray> TakeColors()
    {
      auto a = WrapBuffer<vtkUnsignedCharArray>(colors, 4);
      a->SetName(Orvek::ArrayNames::FiberColors);
      return a;
    }

  private:
    vtkSmartPointer<vtkCellArray::ArrayType32> Narrow(RawBuffer<vtkCellArray::ArrayType64::ValueType>& wide)
    {
      RawBuffer<std::int32_t> narrow;
      narrow.Resize(wide.Size());
      std::int32_t* to = narrow.Data();
      const auto* from = wide.Data();
      RunBlocks(wide.Size(), size_t(1) << 18, [to, from](size_t begin, size_t end, unsigned int) {
        for (size_t k = begin; k < end; ++k)
          to[k] = static_cast<std::int32_t>(from[k]);
      });
      wide.Clear();
      return WrapBuffer<vtkCellArray::ArrayType32>(narrow, 1);
    }
    template <typename TArray>
    static vtkSmartPointer<TArray> Identity(std::int64_t n)
    {
      using T = typename TArray::ValueType;
      RawBuffer<T> ids;
      ids.Resize(static_cast<size_t>(n));
      T* data = ids.Data();
      RunBlocks(static_cast<size_t>(n), size_t(1) << 20, [data](size_t begin, size_t end, unsigned int) {
        for (size_t k = begin; k < end; ++k)
          data[k] = static_cast<T>(k);
      });
      return WrapBuffer<TArray>(ids, 1);
    }
  };

  // Makes a colour array of 4 components hold at least n tuples, keeping the ones it has (the
  // memory grows in place where it can); tuples beyond the old count are left unwritten.
  inline unsigned char* GrowColorTuples(vtkUnsignedCharArray* colors, vtkIdType n)
  {
    if (colors->GetNumberOfTuples() < n)
    {
      // SetNumberOfTuples alone would drop the contents when it needs more memory.
      if (static_cast<vtkIdType>(colors->GetSize()) < 4 * n)
        colors->Resize(n);
      colors->SetNumberOfTuples(n);
    }
    return colors->GetPointer(0);
  }

  // Makes a colour array hold at least n tuples; tuples it adds are zero.
  inline unsigned char* EnsureColorTuples(vtkUnsignedCharArray* colors, vtkIdType n)
  {
    const vtkIdType old = colors->GetNumberOfTuples();
    if (old < n)
    {
      GrowColorTuples(colors, n);
      unsigned char* data = colors->GetPointer(0);
      AdviseHugePages(data + 4 * old, static_cast<size_t>(4 * (n - old)));
      ParallelZero(data + 4 * old, static_cast<size_t>(4 * (n - old)));
    }
    return colors->GetPointer(0);
  }

  inline vtkSmartPointer<vtkPolyData> MakeFiberPolyData(vtkPoints* points, vtkCellArray* lines)
  {
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pd->SetPoints(points);
    pd->SetLines(lines);
    return pd;
  }
} // namespace Orvek::Fiber
