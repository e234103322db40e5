/*
 * Draws, in each 2D view, the line where this node's plane crosses the plane that view shows. Both
 * planes become world-space rectangles, Intersect gives the line as p + s u, and ClipToRect
 * narrows s to the part inside both rectangles. The result may be split around a gap where a third
 * plane from the data storage crosses it. The segments become polydata in the per-renderer
 * LocalStorage, whose actor is hidden whenever any step fails.
 */
#include "mitkPlaneGeometryDataMapper2D.h"

#include "mitkBaseRenderer.h"
#include "mitkPropertyKeys.h"

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkPlaneGeometryData.h>
#include <mitkProperties.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
  // origin is the world corner at index (b[0], b[2]), right and down follow the first two index
  // axes, and width and height are extents in world units.
  struct Rect
  {
    mitk::Point3D origin;
    mitk::Vector3D right, down, normal; // unit
    double width = 0, height = 0;
  };

  // The column lengths act as spacing, so width = |r| * (b[1] - b[0]); for example |r| = 0.5 with
  // bounds 0..512 gives 256. It fails on a zero-length axis or on parallel axes, which give a zero
  // normal.
  bool MakeRect(const mitk::PlaneGeometry* plane, Rect& rect)
  {
    const auto& b = plane->GetBounds();
    mitk::Vector3D r = plane->GetMatrixColumn(0);
    mitk::Vector3D d = plane->GetMatrixColumn(1);
    if (r.GetNorm() <= 0 || d.GetNorm() <= 0)
      return false;
    mitk::Point3D index;
    index[0] = b[0];
    index[1] = b[2];
    index[2] = 0;
    plane->IndexToWorld(index, rect.origin);
    rect.width = r.GetNorm() * (b[1] - b[0]);
    rect.height = d.GetNorm() * (b[3] - b[2]);
    rect.right = r / r.GetNorm();
    rect.down = d / d.GetNorm();
    rect.normal = itk::CrossProduct(rect.right, rect.down);
    const double n = rect.normal.GetNorm();
    if (n <= 0)
      return false;
    rect.normal /= n;
    return true;
  }

  // Narrows [s0, s1] to the parameters of p + s u that lie inside the rectangle.
  void ClipToRect(const Rect& rect, const mitk::Point3D& p, const mitk::Vector3D& u, double& s0, double& s1)
  {
    const mitk::Vector3D axes[2] = {rect.right, rect.down};
    const double limits[2] = {rect.width, rect.height};
    for (int a = 0; a < 2; ++a)
    {
      // start is the point's offset along this axis, and rate is how much that offset changes per
      // unit of s.
      const double start = (p - rect.origin) * axes[a];
      const double rate = u * axes[a];
      // A line parallel to this axis is either wholly inside the strip or wholly outside it.
      // Outside forces s1 below s0, and later max/min steps keep the interval empty.
      if (std::abs(rate) < 1e-12)
      {
        if (start < -1e-9 || start > limits[a] + 1e-9)
          s1 = s0 - 1; // empty
        continue;
      }
      // These are the s values where the line meets the strip's two edges. For example start = 2,
      // rate = -1 and limit 10 give 2 and -8, which the swap turns into [-8, 2].
      double t0 = (0 - start) / rate;
      double t1 = (limits[a] - start) / rate;
      if (t0 > t1)
        std::swap(t0, t1);
      s0 = std::max(s0, t0);
      s1 = std::min(s1, t1);
    }
  }

  // The line where two planes meet; false when they are parallel.
  bool Intersect(const Rect& a, const Rect& b, mitk::Point3D& p, mitk::Vector3D& u)
  {
    u = itk::CrossProduct(a.normal, b.normal);
    const double len = u.GetNorm();
    if (len < 1e-9)
      return false;
    u /= len;
    // Point on both planes closest to a's origin.
    const double da = a.normal * a.origin.GetVectorFromOrigin();
    const double db = b.normal * b.origin.GetVectorFromOrigin();
    const double nn = a.normal * b.normal;
    const double det = 1 - nn * nn;
    const double ca = (da - db * nn) / det;
    const double cb = (db - da * nn) / det;
    mitk::Vector3D v = a.normal * ca + b.normal * cb;
    p[0] = v[0];
    p[1] = v[1];
    p[2] = v[2];
    return true;
  }
}

// Wires polydata to mapper to actor, unlit and unpickable. The actor starts hidden until
// GenerateDataForRenderer has a line to show.
mitk::PlaneGeometryDataMapper2D::LocalStorage::LocalStorage()
  : m_Lines(vtkSmartPointer<vtkPolyData>::New()),
    m_Mapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
    m_Actor(vtkSmartPointer<vtkActor>::New())
{
  m_Mapper->SetInputData(m_Lines);
  m_Mapper->ScalarVisibilityOff();
  m_Actor->SetMapper(m_Mapper);
  m_Actor->GetProperty()->LightingOff();
  m_Actor->PickableOff();
  m_Actor->VisibilityOff();
}

mitk::PlaneGeometryDataMapper2D::LocalStorage::~LocalStorage() = default;
mitk::PlaneGeometryDataMapper2D::PlaneGeometryDataMapper2D() = default;
mitk::PlaneGeometryDataMapper2D::~PlaneGeometryDataMapper2D() = default;

vtkProp* mitk::PlaneGeometryDataMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::PlaneGeometryDataMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  DataNode* node = GetDataNode();
  auto* data = node ? dynamic_cast<PlaneGeometryData*>(node->GetData()) : nullptr;
  const PlaneGeometry* other = data ? data->GetPlaneGeometry() : nullptr;
  // own is the renderer's current plane and other is this node's plane.
  const PlaneGeometry* own = renderer->GetCurrentWorldPlaneGeometry();
  Rect ownRect, otherRect;
  Point3D p;
  Vector3D u;
  // Each failure case hides the actor rather than leaving a stale line on screen: a missing plane,
  // the view showing this very plane, a hidden node, a degenerate rectangle or parallel planes.
  if (!other || !own || other == own || !IsVisible(renderer) || !MakeRect(own, ownRect) ||
      !MakeRect(other, otherRect) || !Intersect(ownRect, otherRect, p, u))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }
  // Clipping starts from the whole infinite line, and each rectangle narrows it in turn.
  double s0 = -std::numeric_limits<double>::max();
  double s1 = std::numeric_limits<double>::max();
  ClipToRect(ownRect, p, u, s0, s1);
  ClipToRect(otherRect, p, u, s0, s1);
  if (!(s1 > s0))
  {
    storage->m_Actor->VisibilityOff();
    return;
  }

  // Each pair is an s range along u.
  std::vector<std::pair<double, double>> segments{{s0, s1}};

  int gap = 0;
  // The gap is measured in pixels. If the property is missing it stays 0, and no split happens.
  node->GetIntProperty("Crosshair.Gap Size", gap, renderer);
  if (gap > 0 && renderer->GetDataStorage())
  {
    // The centre of the crosshair: where this line meets a third plane.
    auto all = renderer->GetDataStorage()->GetAll();
    for (auto it = all->Begin(); it != all->End(); ++it)
    {
      auto* thirdData = it->Value() ? dynamic_cast<PlaneGeometryData*>(it->Value()->GetData()) : nullptr;
      const PlaneGeometry* third = thirdData ? thirdData->GetPlaneGeometry() : nullptr;
      Rect thirdRect;
      if (!third || third == own || third == other || it->Value() == node || !MakeRect(third, thirdRect))
        continue;
      // A third plane parallel to the line never crosses it, so the search moves on.
      const double rate = u * thirdRect.normal;
      if (std::abs(rate) < 1e-9)
        continue;
      // This is the s at which p + s u lies on the third plane.
      const double center = ((thirdRect.origin - p) * thirdRect.normal) / rate;
      const int* size = renderer->GetSize();
      // The parallel scale is half the visible height, so this gives world units per pixel and
      // falls back to 1 when the size is unknown. For example scale 100 and height 400 give 0.5,
      // so a 10-pixel gap removes 5 units centred on the crossing.
      const double mmPerPixel = size && size[1] > 0
                                  ? 2.0 * renderer->GetVtkRenderer()->GetActiveCamera()->GetParallelScale() / size[1]
                                  : 1.0;
      const double half = gap * mmPerPixel / 2.0;
      // Up to two pieces remain, one on each side of the gap. If the gap covers the whole clipped
      // line, none remain and the actor shows empty polydata.
      segments.clear();
      if (center - half > s0)
        segments.emplace_back(s0, std::min(s1, center - half));
      if (center + half < s1)
        segments.emplace_back(std::max(s0, center + half), s1);
      // Only the first qualifying third plane is used.
      break;
    }
  }

  // Points and cells are rebuilt from scratch on each call, two points per segment.
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& segment : segments)
  {
    const Point3D a = p + u * segment.first;
    const Point3D b = p + u * segment.second;
    vtkIdType ids[2];
    ids[0] = points->InsertNextPoint(a[0], a[1], a[2]);
    ids[1] = points->InsertNextPoint(b[0], b[1], b[2]);
    lines->InsertNextCell(2, ids);
  }
  storage->m_Lines->SetPoints(points);
  storage->m_Lines->SetLines(lines);
  storage->m_Lines->Modified();
  ApplyColorAndOpacityProperties(renderer, storage->m_Actor);
  float lineWidth = 1.0f;
  node->GetFloatProperty(PropertyKeys::LineWidth, lineWidth, renderer);
  storage->m_Actor->GetProperty()->SetLineWidth(lineWidth);
  storage->m_Actor->VisibilityOn();
}

void mitk::PlaneGeometryDataMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  VtkMapper::SetDefaultProperties(node, renderer, overwrite);
  // A gap size of 0 disables the split.
  node->AddProperty("Crosshair.Gap Size", IntProperty::New(0), renderer, overwrite);
  node->AddProperty(PropertyKeys::LineWidth, FloatProperty::New(1.0f), renderer, overwrite);
}
