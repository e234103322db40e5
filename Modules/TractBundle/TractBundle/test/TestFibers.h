/*
 * Builds small VTK fiber polydata from point lists, reads fibers back out of polydata, and handles
 * the temporary folder and raw file bytes that the tests compare. Make and Read mirror each other
 * for line cells: Make appends every point in order, one line cell per fiber, and Read walks the
 * line cells back into point lists. TempDir owns one root folder per process, deleted at exit, so
 * every test directory made through it lives under that root.
 */
#pragma once
// Small fiber data sets and file helpers shared by the tests.

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace TestFibers
{
  using Point = std::array<double, 3>;
  using Fiber = std::vector<Point>;

  // One line cell per fiber, its points appended in order, so point ids run on across fibers and a
  // point shared by two fibers is stored twice.
  inline vtkSmartPointer<vtkPolyData> Make(const std::vector<Fiber>& fibers)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const Fiber& f : fibers)
    {
      // The cell's size is given before its points; InsertCellPoint then fills it with the id of
      // each newly inserted point.
      lines->InsertNextCell(static_cast<vtkIdType>(f.size()));
      for (const Point& p : f)
        lines->InsertCellPoint(points->InsertNextPoint(p.data()));
    }
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pd->SetPoints(points);
    pd->SetLines(lines);
    return pd;
  }

  // A straight fiber from a along d with n points.
  inline Fiber Line(Point a, Point d, int n)
  {
    Fiber f;
    // An n of 0 or less gives an empty fiber.
    for (int i = 0; i < n; ++i)
      f.push_back({a[0] + i * d[0], a[1] + i * d[1], a[2] + i * d[2]});
    return f;
  }

  // A red fiber at z = 2 and a green one at z = 8, along x at y = 5, of n points each.
  inline vtkSmartPointer<vtkPolyData> RedAndGreen(int n, vtkSmartPointer<vtkUnsignedCharArray>& colors)
  {
    // Replaces the caller's pointer with a fresh array of one RGBA tuple per point, 2n in all, in
    // the order Make stores the points.
    colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colors->SetNumberOfComponents(4);
    for (int i = 0; i < 2 * n; ++i)
    {
      // Tuples 0 to n-1 are opaque red and tuples n to 2n-1 opaque green.
      const unsigned char rgba[4] = {static_cast<unsigned char>(i < n ? 255 : 0),
                                     static_cast<unsigned char>(i < n ? 0 : 255), 0, 255};
      colors->InsertNextTypedTuple(rgba);
    }
    // Spreads the n points over x from 0 to 20; with n = 5 the step is 5 and x runs 0, 5, 10, 15,
    // 20. n must be at least 2 for the step to be finite.
    const double step = 20.0 / (n - 1);
    return Make({Line({0, 5, 2}, {step, 0, 0}, n), Line({0, 5, 8}, {step, 0, 0}, n)});
  }

  inline std::vector<Fiber> Read(vtkPolyData* pd)
  {
    std::vector<Fiber> out;
    vtkCellArray* lines = pd->GetLines();
    // Polydata without a line array reads as no fibers.
    if (!lines)
      return out;
    // TakeSmartPointer adopts the iterator that NewIterator returns, so it is released at the end
    // of the function.
    auto it = vtk::TakeSmartPointer(lines->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell())
    {
      vtkIdType n;
      const vtkIdType* ids;
      it->GetCurrentCell(n, ids);
      Fiber f;
      for (vtkIdType j = 0; j < n; ++j)
      {
        double p[3];
        pd->GetPoint(ids[j], p);
        f.push_back({p[0], p[1], p[2]});
      }
      out.push_back(f);
    }
    return out;
  }

  // A folder of this test process (tests run as parallel processes), removed at exit.
  inline std::string TempDir(const std::string& name)
  {
    // Built once, on the first call, as a function-local static; its destructor runs at process
    // exit and deletes the whole tree, ignoring any error.
    struct Root
    {
      // The process id keeps tests running in parallel processes from sharing or deleting each
      // other's folders.
      std::filesystem::path path = std::filesystem::temp_directory_path() /
                                   ("axonel_tractbundle_" + std::to_string(::getpid()));
      ~Root()
      {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    };
    static Root root;
    const auto dir = root.path / name;
    // Calling again with the same name returns the same existing folder.
    std::filesystem::create_directories(dir);
    return dir.string();
  }

  inline std::string Bytes(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  inline void WriteBytes(const std::string& path, const std::string& bytes)
  {
    // Truncates any existing file so the new bytes replace it entirely.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
} // namespace TestFibers
