#pragma once
// Per-fiber values: the float arrays of a fiber poly data's cell data, their TrackVis header
// slots and record values, and their transfer into subset bundles.

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <utility>
#include <vector>

class vtkCellData;
class vtkPolyData;

namespace Orvek
{
  namespace Fiber
  {
    // Writes the property slots of a TrackVis header (zeroed by the caller); returns n_properties.
    unsigned int FillPropertiesFromPolydata(vtkPolyData* polyData, char (*slots)[20]);
    // Number of values per fiber that a TrackVis record carries for these properties.
    unsigned int NbFloatsForProperties(vtkPolyData* polyData);
    // Appends the values of one fiber, property by property.
    void AppendPropertiesToVector(vtkPolyData* polyData, long long fiber, std::vector<float>& values);
    // Gives target one new, empty float array per float property of source.
    void CopyPropertiesSettings(vtkPolyData* source, vtkPolyData* target);

    // Property arrays described by the slots of a TrackVis header, filled fiber by fiber.
    class PropertiesHelperToReadTrk
    {
    public:
      PropertiesHelperToReadTrk(unsigned int n, char (*slots)[20]);
      void Save(const float* values);
      void StoreInPolydata(vtkPolyData* polyData);

    private:
      unsigned int m_N;
      std::vector<vtkSmartPointer<vtkFloatArray>> m_Arrays;
    };

    // Float arrays of a source cell data paired with those of a target, copied fiber by fiber.
    class PropertiesHelperToWriteTrk
    {
    public:
      PropertiesHelperToWriteTrk(vtkCellData* source, vtkCellData* target);
      void Save(unsigned int fiber);

    private:
      unsigned int m_N;
      std::vector<std::pair<vtkSmartPointer<vtkFloatArray>, vtkSmartPointer<vtkFloatArray>>> m_Arrays;
    };
  } // namespace Fiber
} // namespace Orvek
