#pragma once
// Index loops over the fibers of a fiber poly data, shared by the region filtering and the
// fiber mappers.

#include "OrvekWorkTeam.h"

#include <vtkType.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class vtkCellArray;
class vtkPolyData;

namespace Orvek
{
  namespace Fiber
  {
    // Value-construction without arguments leaves the value uninitialised, so growing a list that
    // is overwritten next costs no extra pass over memory.
    template <typename T>
    struct DefaultInitAllocator : std::allocator<T>
    {
      template <typename U>
      struct rebind
      {
        using other = DefaultInitAllocator<U>;
      };
      DefaultInitAllocator() = default;
      template <typename U>
      DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept
      {
      }
      template <typename U>
      void construct(U* p) noexcept
      {
        ::new (static_cast<void*>(p)) U;
      }
      template <typename U, typename... Args>
      void construct(U* p, Args&&... args)
      {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
      }
    };

    // Consecutive pairs of point ids, one pair per segment to draw (a GL line list).
    using SegmentIndexList = std::vector<unsigned int, DefaultInitAllocator<unsigned int>>;

    constexpr std::uint32_t NoFiber = 0xFFFFFFFFu;

    // A set of fibers as bits: bit i%64 of words[i/64] is fiber i.
    struct FiberWords
    {
      const std::uint64_t* words = nullptr;
      std::size_t numWords = 0;
    };

    // Line strips over the points of a fiber poly data, the form glMultiDrawArrays draws: per
    // strip its first point id and its point count.
    struct FiberStrips
    {
      std::vector<int> firsts;
      std::vector<int> counts;

      void Clear()
      {
        firsts.clear();
        counts.clear();
      }
      std::size_t Size() const { return counts.size(); }
      // Segments drawn: a strip of n points draws n - 1.
      std::size_t Segments() const
      {
        std::size_t segments = 0;
        for (int count : counts)
          segments += static_cast<std::size_t>(count - 1);
        return segments;
      }
      // The same segments as a GL line list (point-id pairs), in strip order.
      void ToSegments(SegmentIndexList& out) const;
    };

    // table[p] = the first line cell, in cell order, that holds point p; NoFiber for a point that
    // no cell holds. The table is resized to the number of points.
    void BuildPointFiberTable(vtkPolyData* fibers, std::vector<std::uint32_t>& table);

    // ends[2i] and ends[2i+1] = the first and last point ids of line cell i; NoFiber for both
    // when the cell has no point. Resized to twice the number of cells.
    void BuildFiberEndTable(vtkPolyData* fibers, std::vector<std::uint32_t>& ends);

    // Per line cell, its first point id when its point ids are consecutive (f, f+1, ..., f+n-1,
    // the layout of fiber poly data), else NoFiber. Kept with the state of the cell array it was
    // read from, so that Update reads the ids again only after the lines changed.
    class ConsecutiveRuns
    {
    public:
      // Brings the table in line with the lines of the poly data (null: empty).
      void Update(vtkPolyData* fibers);
      // The table, one entry per cell; null before the first Update.
      const std::uint32_t* Data() const { return m_Source ? m_First.data() : nullptr; }
      std::size_t Size() const { return m_First.size(); }

    private:
      std::vector<std::uint32_t> m_First;
      const void* m_Source = nullptr;      // the cell array read
      const void* m_Connectivity = nullptr; // its id storage
      vtkMTimeType m_Stamp = 0;            // its modification time
      vtkIdType m_NumIds = -1;
    };

    // Per line cell, the bounds of its points as floats that hold them (xmin, xmax, ymin, ymax,
    // zmin, zmax); not a number when one of its coordinates is not, min above max for a cell
    // without points. Kept with the state of the poly data it was read from, so that Update
    // reads the points again only after they or the lines changed.
    class FiberBoxes
    {
    public:
      // Brings the table in line with the poly data (null: empty).
      void Update(vtkPolyData* fibers);
      // Six values per cell; null before the first Update.
      const float* Data() const { return m_Source ? m_Boxes.data() : nullptr; }
      std::size_t Size() const { return m_Boxes.size() / 6; }

    private:
      std::vector<float> m_Boxes;
      const void* m_Source = nullptr; // the poly data read
      const void* m_Points = nullptr; // its coordinate storage
      const void* m_Lines = nullptr;  // its cell storage
      vtkMTimeType m_Stamp = 0;       // the newest modification time of these
    };

    // For every fiber whose bit is set (bit i%64 of words[i/64] is fiber i), appends the point-id
    // pairs of its segments to out, in id order. Returns the sum of the point counts of those
    // fibers (a fiber of n points adds n, and n-1 segments when n >= 2). Ids past the last cell
    // are ignored. With runs (a ConsecutiveRuns table of these lines), the pairs of consecutive
    // fibers are generated from their first point id without reading their ids. Large lists are
    // written on the work team.
    std::uint64_t AppendSegmentIndices(vtkPolyData* fibers, const std::uint64_t* words, std::size_t numWords,
                                       SegmentIndexList& out, const ConsecutiveRuns* runs = nullptr);

    // The same segments as AppendSegmentIndices, as one line strip per fiber: for every fiber
    // whose bit is set and that has at least two points, in id order, appends its first point id
    // to firsts and its point count to counts. Needs the runs table of these lines; returns false,
    // with the lists' contents unspecified, when a listed fiber's ids are not consecutive.
    bool AppendFiberStrips(vtkPolyData* fibers, const std::uint64_t* words, std::size_t numWords,
                           const ConsecutiveRuns& runs, std::vector<int>& firsts, std::vector<int>& counts);

    // The sum of the point counts of the fibers whose bit is set.
    std::uint64_t CountFiberPoints(vtkPolyData* fibers, const std::uint64_t* words, std::size_t numWords);

    // Joins a segment list back into polylines: a segment that starts where the one before it
    // ended continues that line. Replaces the contents of lines (32-bit ids).
    void SegmentsToLines(const SegmentIndexList& segments, vtkCellArray& lines);

    // The length of the longest finite segment between consecutive points of any cell (segments
    // to points at infinity or not numbers are left out); 0 when the poly data has no point or no
    // cell of two points.
    double LongestSegmentLength(vtkPolyData* fibers);
  } // namespace Fiber
} // namespace Orvek
