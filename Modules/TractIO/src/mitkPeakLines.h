#pragma once

class vtkPlane;
class vtkPolyData;
class vtkOpenGLPolyDataMapper;
class vtkLookupTable;

namespace mitk
{
  class DataNode;
  class PeakImage;

  // The image's peak lines, built on first use; null (logged once per flag) when they cannot be
  // built.
  vtkPolyData* GetPeakLines(PeakImage* image, bool& failureLogged);

  // Peak lines coloured by "FIBER_COLORS" through the mapper.
  void ShowPeakLines(vtkOpenGLPolyDataMapper* mapper, vtkPolyData* lines, vtkLookupTable* lookupTable);

  // Keeps only what lies within halfWidth of the plane through centre with the normal (as
  // given): two clipping planes facing each other. The previous planes are removed.
  void ClipToSlab(vtkOpenGLPolyDataMapper* mapper, const double centre[3], const double normal[3], float halfWidth);

  // The smallest spacing of the image's geometry at time step 0.
  double SmallestSpacing(PeakImage* image);

  // The node's float "shape.linewidth", 1 when absent.
  float PeakLineWidth(const DataNode* node);
}
