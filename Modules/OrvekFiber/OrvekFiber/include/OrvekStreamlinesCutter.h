#pragma once
// Cuts streamlines at the surface of a selection object, keeping the pieces inside or outside.

#include "OrvekFiberIdSet.h"

#include <mitkFilteredFiberBundle.h>
#include <mitkPoint.h>

#include <vtkSmartPointer.h>

#include <vector>

class vtkCellArray;
class vtkOBBTree;
class vtkPoints;
class vtkPolyData;
class vtkUnsignedCharArray;

namespace mitk
{
  class BoundingObject;
}

namespace Orvek
{
  namespace Fiber
  {
    // Built for one cut and used once. Pieces are written only when they hold two points or
    // more, so the result has no unreferenced points; a crossing point takes the colour
    // interpolated along its segment when the source carries its own colours (CUSTOM).
    class StreamlinesCutter
    {
    public:
      StreamlinesCutter(const mitk::FilteredFiberBundle* bundle, const mitk::BoundingObject* object, bool keepOutside);
      ~StreamlinesCutter();

      // The pieces of the given fibers on the kept side; when keeping the outside of a whole
      // dataset (not a tract group), every other fiber whole as well.
      mitk::FilteredFiberBundle::Pointer GenerateCuttedStreamlines(const FiberIdSet& ids, bool tractGroup);

      bool m_CustomColors = false;

      using Point = mitk::Point<double, 3>;
      // Segment classes: 0 both inside (or both outside and never inside), 1 ends differ, 2 both
      // ends outside with a probe inside.
      int GetLineState(const Point& p, const Point& q, bool pInside, bool qInside) const;

    private:
      void GenerateCuttedStreamline(long long id);
      void AddUncuttedStreamlines(const FiberIdSet& ids);
      void AddPoint(const Point& point, const unsigned char* color);
      void AddPoint(const Point& p, const Point& x, const Point& q);
      vtkSmartPointer<vtkPoints> GetIntersectingPoints(const Point& p, const Point& q) const;
      int DoIntersect(const Point& p, const Point& q, bool pInside, bool qInside, bool nextInside);
      int DoTraverse(const Point& p, const Point& q);
      // Two crossings X0, X1 of segment PQ: X0 (when withFirst), a break, X1.
      void AddTwoCrossings(const Point& p, const Point& q, vtkPoints* crossings, bool withFirst);
      bool AnyProbeInside(const Point& p, const Point& q) const;
      void NewLine();

      const mitk::FilteredFiberBundle* m_Bundle;
      vtkPolyData* m_PolyData;
      const mitk::BoundingObject* m_Object;
      bool m_KeepOutside;
      bool m_KeepInside;
      vtkSmartPointer<vtkOBBTree> m_Locator;
      vtkSmartPointer<vtkPoints> m_Points;
      vtkSmartPointer<vtkCellArray> m_Lines;
      vtkSmartPointer<vtkUnsignedCharArray> m_Colors;

      // The current streamline and segment.
      std::vector<Point> m_StreamlinePoints;
      std::vector<unsigned char> m_StreamlineColors; // 4 per point
      std::vector<bool> m_Inside;
      const unsigned char* m_StartColor = nullptr;
      const unsigned char* m_EndColor = nullptr;
      // The piece being built: points and colours not yet written.
      std::vector<Point> m_PiecePoints;
      std::vector<unsigned char> m_PieceColors;
    };
  } // namespace Fiber
} // namespace Orvek
