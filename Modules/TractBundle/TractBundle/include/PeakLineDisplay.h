#pragma once
// Pieces shared by the mappers that draw peak lines: colouring by the lines' "FIBER_COLORS"
// array, the slab around a plane that keeps only the lines near it, and the line width.

#include "FiberMapperSupport.h"

#include <vtkPlane.h>
#include <vtkSmartPointer.h>

class vtkLookupTable;
class vtkPolyData;

namespace mitk
{
  class BaseGeometry;
  class BaseRenderer;
  class DataNode;
}

namespace Orvek
{
  namespace Fiber
  {
    // Draws the lines through a GL mapper (a vtkPolyDataMapper) coloured by their point array
    // "FIBER_COLORS".
    template <typename GLMapper>
    void ShowPeakLines(GLMapper& mapper, vtkPolyData* lines, vtkLookupTable* table)
    {
      ColorByFiberColors(mapper, table);
      mapper.SetInputData(lines);
    }

    // Keeps only what lies within halfWidth of the plane through centre with the normal (as
    // given, not normalised): two clipping planes facing each other replace the mapper's planes.
    template <typename GLMapper>
    void ClipToSlab(GLMapper& mapper, const double centre[3], const double normal[3], float halfWidth)
    {
      mapper.RemoveAllClippingPlanes();
      double p1[3], p2[3];
      for (int i = 0; i < 3; ++i)
      {
        p1[i] = centre[i] + halfWidth * normal[i];
        p2[i] = centre[i] - halfWidth * normal[i];
      }
      auto first = vtkSmartPointer<vtkPlane>::New();
      first->SetOrigin(p1);
      first->SetNormal(p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]);
      auto second = vtkSmartPointer<vtkPlane>::New();
      second->SetOrigin(p2);
      second->SetNormal(p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]);
      mapper.AddClippingPlane(first);
      mapper.AddClippingPlane(second);
    }

    // The smallest of the geometry's three spacings.
    double SmallestSpacing(const mitk::BaseGeometry& geometry);

    // "color" white and float "shape.linewidth" 1.0, each added with the renderer and the
    // overwrite flag.
    void AddPeakLineDefaults(mitk::DataNode& node, const mitk::BaseRenderer* renderer, bool overwrite);

    // The node's float "shape.linewidth" for all renderers, 1 when absent.
    float PeakLineWidth(const mitk::DataNode& node);
  } // namespace Fiber
} // namespace Orvek
