#include "mitkVtkFiberFile.h"

#include <OrvekPropertyKeys.h>
#include <mitkException.h>
#include <mitkFilePreflight.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLog.h>

#include <tinyxml2.h>

#include <vtkCellArray.h>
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

    FilteredFiberBundle::Pointer BundleFromPolyData(vtkPolyData* polyData)
    {
      auto bundle = FilteredFiberBundle::New(polyData);
      auto* colors = vtkUnsignedCharArray::SafeDownCast(polyData->GetPointData()->GetArray(Orvek::ArrayNames::FiberColors));
      if (colors && colors->GetNumberOfTuples() == polyData->GetNumberOfPoints() &&
          (colors->GetNumberOfComponents() == 3 || colors->GetNumberOfComponents() == 4))
        bundle->SetFiberColors(colors);
      return bundle;
    }

    vtkSmartPointer<vtkPolyData> ReadLegacy(const std::string& path)
    {
      auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
      reader->SetFileName(path.c_str());
      if (!reader->IsFileValid("polydata"))
      {
        MITK_INFO << "File is not VTK format.";
        return nullptr;
      }
      reader->Update();
      return reader->GetOutput();
    }

    vtkSmartPointer<vtkPolyData> ReadXml(const std::string& path)
    {
      MITK_INFO << "Trying to load fiber file as VTP format.";
      auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
      if (!reader->CanReadFile(path.c_str()))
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
      const char* const columnNames[3][3] = {{"xx", "xy", "xz"}, {"yx", "yy", "yz"}, {"zx", "zy", "zz"}};
      double columns[3][3];
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
          columns[c][r] = Next(geometryElement, columnNames[c][r], running);
      for (const char* name : {"size_x", "size_y", "size_z"})
        Next(geometryElement, name, running);

      auto points = vtkSmartPointer<vtkPoints>::New();
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      if (const tinyxml2::XMLElement* fibers = root->FirstChildElement("fiber_bundle"))
      {
        std::vector<vtkIdType> ids;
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
    FilePreflight::CheckVtkPolyDataFile(path);
    vtkSmartPointer<vtkPolyData> polyData = ReadLegacy(path);
    if (!polyData)
      polyData = ReadXml(path);
    FilteredFiberBundle::Pointer bundle;
    if (polyData)
    {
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
