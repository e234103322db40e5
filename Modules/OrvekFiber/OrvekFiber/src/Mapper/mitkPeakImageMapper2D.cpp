/*
 * Draws a peak image in 2D as colored line segments, keeping one actor and one mapper per renderer
 * in local storage. GetVtkProp runs Update, which regenerates only for a visible node. Generation
 * colors and shows the lines of m_FiberBundle, clips them to a slab around the current slice plane
 * and applies the node's line width.
 */
#include "mitkPeakImageMapper2D.h"

#include <mitkPropertyKeys.h>
#include <PeakLineDisplay.h>

#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkImage.h>
#include <mitkPeakImage.h>
#include <mitkPlaneGeometry.h>
#include <mitkSliceNavigationController.h>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

mitk::PeakImageMapper2D::LocalStorage::LocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()), m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New())
{
}

mitk::PeakImageMapper2D::LocalStorage::~LocalStorage() = default;

mitk::PeakImageMapper2D::PeakImageMapper2D() : m_Lut(Orvek::Fiber::NewDefaultLookupTable()) {}

mitk::PeakImageMapper2D::~PeakImageMapper2D() = default;

mitk::PeakImage* mitk::PeakImageMapper2D::GetInput()
{
  DataNode* node = GetDataNode();
  return node ? dynamic_cast<PeakImage*>(node->GetData()) : nullptr;
}

vtkProp* mitk::PeakImageMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  Update(renderer);
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::PeakImageMapper2D::Update(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  if (!node)
    return;
  bool visible = true;
  // The visible property is read for this renderer and stays true when it is absent.
  node->GetBoolProperty(mitk::PropertyKeys::Visible, visible, renderer);
  if (visible)
    GenerateDataForRenderer(renderer);
}

void mitk::PeakImageMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  vtkPolyData* lines = m_FiberBundle ? m_FiberBundle->GetFiberPolyData().GetPointer() : nullptr;
  // Without a fiber bundle nothing is rebuilt, and the actor keeps whatever mapper it had.
  if (!lines)
    return;
  Orvek::Fiber::AttachFiberColors(*m_FiberBundle, *lines);
  Orvek::Fiber::ShowPeakLines(*storage->m_Mapper, lines, m_Lut);

  const SliceNavigationController* navigation = renderer ? renderer->GetSliceNavigationController() : nullptr;
  const PlaneGeometry* plane = navigation ? navigation->GetCurrentPlaneGeometry() : nullptr;
  const auto* image = dynamic_cast<const Image*>(GetDataNode()->GetData());
  // Without a plane, or when the data is not an image, the lines are shown unclipped.
  if (plane && image)
  {
    const Point3D origin = plane->GetOrigin();
    Vector3D normal = plane->GetNormal();
    const double length = normal.GetNorm();
    // A near-zero normal is used as it is rather than divided by its tiny length.
    if (length >= 2.220446049250313e-16)
      normal /= length;
    const double o[3] = {origin[0], origin[1], origin[2]};
    const double n[3] = {normal[0], normal[1], normal[2]};
    // The slab reaches half the smallest voxel spacing to each side of the plane: spacings 2, 1.5
    // and 3 give 0.75.
    const float half = static_cast<float>(Orvek::Fiber::SmallestSpacing(*image->GetGeometry(0))) * 0.5f;
    Orvek::Fiber::ClipToSlab(*storage->m_Mapper, o, n, half);
  }
  storage->m_Actor->SetMapper(storage->m_Mapper);
  storage->m_Actor->GetProperty()->SetLineWidth(Orvek::Fiber::PeakLineWidth(*GetDataNode()));
  storage->m_LastUpdateTime.Modified();
}

void mitk::PeakImageMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  Orvek::Fiber::AddPeakLineDefaults(*node, renderer, overwrite);
}
