/*
 * Draws a peak image's lines in 2D views. Per-renderer local storage holds an actor and a polydata
 * mapper. GetVtkProp updates first, and Update rebuilds only when the node is visible for that
 * renderer. Rebuilding fetches the lines, which are built once per image, shows them with the
 * mapper's lookup table, and clips them to a slab around the current slice plane.
 */
#include "mitkPeakImageMapper2D.h"

#include "mitkMapperHelpers.h"
#include "mitkPeakLines.h"

#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkPeakImage.h>
#include <mitkPlaneGeometry.h>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkProperty.h>

mitk::PeakImageMapper2D::LocalStorage::LocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()), m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New())
{
}

mitk::PeakImageMapper2D::LocalStorage::~LocalStorage() = default;

// One lookup table per mapper, shared by the storage of every renderer.
mitk::PeakImageMapper2D::PeakImageMapper2D() : m_LookupTable(NewDefaultLookupTable()) {}

mitk::PeakImageMapper2D::~PeakImageMapper2D() = default;

mitk::PeakImage* mitk::PeakImageMapper2D::GetInput()
{
  return DataOf<PeakImage>(GetDataNode());
}

vtkProp* mitk::PeakImageMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  // Updating before returning keeps the actor in step with the current slice.
  Update(renderer);
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::PeakImageMapper2D::Update(BaseRenderer* renderer)
{
  if (IsShownIn(GetDataNode(), renderer))
    GenerateDataForRenderer(renderer);
}

void mitk::PeakImageMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  PeakImage* image = GetInput();
  vtkPolyData* lines = GetPeakLines(image, m_BuildFailureLogged);
  // With no image, or lines that failed to build, the actor is hidden rather than left showing
  // stale lines.
  storage->m_Actor->SetVisibility(lines != nullptr);
  if (!lines)
    return;
  ShowPeakLines(*storage->m_Mapper, lines, m_LookupTable);

  const SliceNavigationController* navigation = renderer->GetSliceNavigationController();
  const PlaneGeometry* plane = navigation ? navigation->GetCurrentPlaneGeometry() : nullptr;
  // Without a navigation controller or plane, the lines are shown without a new clip.
  if (plane)
  {
    const Point3D centre = plane->GetCenter();
    const Vector3D normal = plane->GetNormal();
    const double c[3] = {centre[0], centre[1], centre[2]};
    const double n[3] = {normal[0], normal[1], normal[2]};
    // The slab size is half the smallest spacing: for spacings 0.5, 1.0 and 2.0 the call gets
    // 0.25.
    ClipToSlab(*storage->m_Mapper, c, n, static_cast<float>(0.5 * SmallestSpacing(image)));
  }
  storage->m_Actor->SetMapper(storage->m_Mapper);
  storage->m_Actor->GetProperty()->SetLineWidth(PeakLineWidth(*GetDataNode()));
  storage->m_LastUpdateTime.Modified();
}

void mitk::PeakImageMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  Orvek::Fiber::AddPeakLineDefaults(*node, renderer, overwrite);
}
