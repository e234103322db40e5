/*
 * Reads fibers from VTK files into a FilteredFiberBundle. A preflight check first summarises the
 * file and refuses damaged ones. The legacy reader runs next, then the XML polydata reader, each
 * only when the summary's dataset type matches. Polydata from either has its cells checked and is
 * cut down to line cells. It is then wrapped with its point colors when these fit. When neither
 * reader yields polydata, the older XML layout is parsed with tinyxml2 and its index coordinates
 * are mapped to world. A file none of the three accepts throws NotReadable.
 */
#include "mitkVtkFiberFile.h"

#include <OrvekPropertyKeys.h>
#include <mitkException.h>
#include <mitkFilePreflight.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLog.h>

#include <tinyxml2.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataReader.h>

#include <vector>

namespace mitk
{
  namespace
  {
    const char* const NotReadable = "Selected file is no vtk readable fiber format (binary or ascii vtk or vtp file).";

    // Fibers are the file's line cells: vertices, polygons and strips are dropped with their
    // cell data, and a file without lines gives an empty bundle (no stray points).
    void KeepLinesOnly(vtkPolyData* polyData)
    {
      // Null or empty lines make Initialize clear points, cells and all data arrays.
      vtkCellArray* lines = polyData->GetLines();
      const vtkIdType numLines = lines ? lines->GetNumberOfCells() : 0;
      if (numLines == 0)
      {
        polyData->Initialize();
        return;
      }
      // The vertex count is the offset of the first line's tuple, since vertex cells come first in
      // cell data.
      const vtkIdType numVerts = polyData->GetVerts() ? polyData->GetVerts()->GetNumberOfCells() : 0;
      const vtkIdType numCells = polyData->GetNumberOfCells();
      // Already lines only: cells and cell data stay untouched.
      if (numCells == numLines)
        return;
      // Cell data run over vertices, lines, polygons and strips in this order.
      vtkCellData* cellData = polyData->GetCellData();
      auto kept = vtkSmartPointer<vtkCellData>::New();
      for (int i = 0; i < cellData->GetNumberOfArrays(); ++i)
      {
        vtkAbstractArray* array = cellData->GetAbstractArray(i);
        // A cell array with fewer tuples than cells cannot be indexed by that offset and is
        // dropped. Example: 2 verts, 3 lines and 1 polygon give 6 cells, and the lines' tuples are
        // 2, 3 and 4.
        if (!array || array->GetNumberOfTuples() < numCells)
          continue;
        // NewInstance gives an empty array of the same concrete type, and TakeSmartPointer adopts
        // its reference.
        vtkSmartPointer<vtkAbstractArray> part = vtk::TakeSmartPointer(array->NewInstance());
        part->SetNumberOfComponents(array->GetNumberOfComponents());
        part->SetName(array->GetName());
        part->SetNumberOfTuples(numLines);
        for (vtkIdType t = 0; t < numLines; ++t)
          part->SetTuple(t, numVerts + t, array);
        kept->AddArray(part);
      }
      auto keptLines = vtkSmartPointer<vtkCellArray>(lines);
      polyData->SetVerts(vtkSmartPointer<vtkCellArray>::New());
      polyData->SetPolys(vtkSmartPointer<vtkCellArray>::New());
      polyData->SetStrips(vtkSmartPointer<vtkCellArray>::New());
      polyData->SetLines(keptLines);
      // The cell data now hold one tuple per line, matching the remaining cells.
      polyData->GetCellData()->ShallowCopy(kept);
    }

    FilteredFiberBundle::Pointer BundleFromPolyData(vtkPolyData* polyData)
    {
      KeepLinesOnly(polyData);
      // The bundle is built from the polydata after it is cut down to lines.
      auto bundle = FilteredFiberBundle::New(polyData);
      auto* colors = vtkUnsignedCharArray::SafeDownCast(polyData->GetPointData()->GetArray(Orvek::ArrayNames::FiberColors));
      // Colors are taken only from an unsigned char array with one tuple per point and 3 or 4
      // components; otherwise none are set.
      if (colors && colors->GetNumberOfTuples() == polyData->GetNumberOfPoints() &&
          (colors->GetNumberOfComponents() == 3 || colors->GetNumberOfComponents() == 4))
        bundle->SetFiberColors(colors);
      return bundle;
    }

    // The toolkit readers run only on what the structure check walked.
    vtkSmartPointer<vtkPolyData> ReadLegacy(const std::string& path, const FilePreflight::PolyDataSummary& checked)
    {
      auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
      reader->SetFileName(path.c_str());
      // Both the preflight summary ("POLYDATA", the legacy keyword) and the reader's own check
      // must accept the file before Update runs.
      if (checked.datasetType != "POLYDATA" || !reader->IsFileValid("polydata"))
      {
        MITK_INFO << "File is not VTK format.";
        return nullptr;
      }
      reader->Update();
      return reader->GetOutput();
    }

    vtkSmartPointer<vtkPolyData> ReadXml(const std::string& path, const FilePreflight::PolyDataSummary& checked)
    {
      MITK_INFO << "Trying to load fiber file as VTP format.";
      auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
      // The XML dataset type is spelled "PolyData"; the file name is set only after both checks
      // pass.
      if (checked.datasetType != "PolyData" || !reader->CanReadFile(path.c_str()))
      {
        MITK_INFO << "File is not VTP format.";
        return nullptr;
      }
      reader->SetFileName(path.c_str());
      reader->Update();
      return reader->GetOutput();
    }

    // Reads the attribute into the running value; a missing one leaves it unchanged.
    double Next(const tinyxml2::XMLElement* element, const char* name, double& running)
    {
      // QueryDoubleAttribute leaves the value unchanged when the attribute is missing, so the last
      // value read in any element carries over. If pos_z is absent, a point takes its pos_y; a
      // missing origin_x gives 0.
      element->QueryDoubleAttribute(name, &running);
      return running;
    }

    // The older XML layout: an image geometry and the points in its index coordinates.
    FilteredFiberBundle::Pointer ReadOlderXml(const std::string& path)
    {
      MITK_INFO << "Trying to load fiber file as deprecated XML format.";
      tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
      if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
      {
        MITK_INFO << "File is not deprecated XML format.";
        return nullptr;
      }
      const tinyxml2::XMLElement* root = document.FirstChildElement();
      const tinyxml2::XMLElement* geometryElement = root ? root->FirstChildElement("geometry") : nullptr;
      // A file without a root or geometry element gives null, and the caller throws.
      if (!geometryElement)
        return nullptr;

      // The geometry only maps index to world: world = origin + columns * index. Spacing and
      // size are read (they advance the running value) but take no part.
      double running = 0;
      double origin[3];
      for (int i = 0; i < 3; ++i)
        origin[i] = Next(geometryElement, i == 0 ? "origin_x" : i == 1 ? "origin_y" : "origin_z", running);
      for (const char* name : {"spacing_x", "spacing_y", "spacing_z"})
        Next(geometryElement, name, running);
      // columnNames[c] holds the world direction of index axis c. With xx, yy and zz at 2, the
      // rest 0, and origin (10, 0, 0), index (1, 2, 3) maps to (12, 4, 6).
      const char* const columnNames[3][3] = {{"xx", "xy", "xz"}, {"yx", "yy", "yz"}, {"zx", "zy", "zz"}};
      double columns[3][3];
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
          columns[c][r] = Next(geometryElement, columnNames[c][r], running);
      for (const char* name : {"size_x", "size_y", "size_z"})
        Next(geometryElement, name, running);

      auto points = vtkSmartPointer<vtkPoints>::New();
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      // A file without "fiber_bundle" gives an empty bundle, not a failure.
      if (const tinyxml2::XMLElement* fibers = root->FirstChildElement("fiber_bundle"))
      {
        std::vector<vtkIdType> ids;
        // Each child of "fiber_bundle" is one fiber, and each of its children is one point, in
        // document order.
        for (const auto* fiber = fibers->FirstChildElement(); fiber; fiber = fiber->NextSiblingElement())
        {
          ids.clear();
          for (const auto* point = fiber->FirstChildElement(); point; point = point->NextSiblingElement())
          {
            double index[3];
            index[0] = Next(point, "pos_x", running);
            index[1] = Next(point, "pos_y", running);
            index[2] = Next(point, "pos_z", running);
            double world[3];
            for (int r = 0; r < 3; ++r)
              world[r] = origin[r] + index[0] * columns[0][r] + index[1] * columns[1][r] + index[2] * columns[2][r];
            ids.push_back(points->InsertNextPoint(world));
          }
          // A fiber without points still adds a cell, with no ids.
          lines->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
        }
      }
      auto polyData = vtkSmartPointer<vtkPolyData>::New();
      polyData->SetPoints(points);
      polyData->SetLines(lines);
      return FilteredFiberBundle::New(polyData);
    }
  }

  FilteredFiberBundle::Pointer ReadVtkFiberFile(const std::string& path)
  {
    // A damaged VTK file is refused here, before VTK's readers see it.
    const FilePreflight::PolyDataSummary checked = FilePreflight::CheckVtkPolyDataFile(path);
    // Legacy is tried first whatever the extension, and XML only when legacy gives null.
    vtkSmartPointer<vtkPolyData> polyData = ReadLegacy(path, checked);
    if (!polyData)
      polyData = ReadXml(path, checked);
    FilteredFiberBundle::Pointer bundle;
    if (polyData)
    {
      // The cells are checked against the path before the bundle is built from them.
      FilePreflight::CheckPolyDataCells(polyData, path);
      bundle = BundleFromPolyData(polyData);
    }
    else
      bundle = ReadOlderXml(path);
    if (!bundle)
      mitkThrow() << NotReadable;
    return bundle;
  }
}
