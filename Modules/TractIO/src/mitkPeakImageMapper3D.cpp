#include "mitkPeakImageMapper3D.h"

#include "mitkMapperHelpers.h"
#include "mitkPeakLines.h"

#include <mitkBaseRenderer.h>
#include <mitkClippingProperty.h>
#include <mitkDataNode.h>
#include <mitkPeakImage.h>
#include <mitkProperties.h>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPolyData.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>

#include <cmath>
#include <limits>

// Draws a peak image's lines in 3D views, only while the node's "Enable3DPeaks" is true.
// Per-renderer storage holds an actor, a mapper and an assembly, and the assembly is the prop
// handed out. Each rebuild makes sure the actor is in the assembly. When peaks are off or the
// lines cannot be built, it feeds the mapper empty polydata. Otherwise it shows the lines, sets
// their width, and clips them to a slab around the "3DClipping" plane when that plane has a
// non-zero normal.
mitk::PeakImageMapper3D::LocalStorage::LocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()),
    m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New()),
    m_Assembly(vtkSmartPointer<vtkPropAssembly>::New())
{
}

mitk::PeakImageMapper3D::LocalStorage::~LocalStorage() = default;

mitk::PeakImageMapper3D::PeakImageMapper3D() : m_LookupTable(NewDefaultLookupTable()) {}

mitk::PeakImageMapper3D::~PeakImageMapper3D() = default;

mitk::PeakImage* mitk::PeakImageMapper3D::GetInput()
{
  return DataOf<PeakImage>(GetDataNode());
}

vtkProp* mitk::PeakImageMapper3D::GetVtkProp(BaseRenderer* renderer)
{
  // Returns the assembly without updating, unlike the 2D mapper, which calls Update here.
  return m_LSH.GetLocalStorage(renderer)->m_Assembly;
}

void mitk::PeakImageMapper3D::Update(BaseRenderer* renderer)
{
  if (IsShownIn(GetDataNode(), renderer))
    GenerateDataForRenderer(renderer);
}

void mitk::PeakImageMapper3D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  DataNode* node = GetDataNode();
  bool enabled = false;
  // A missing property leaves enabled false, so peaks stay hidden.
  node->GetBoolProperty("Enable3DPeaks", enabled);
  // The presence check keeps repeated updates from adding the same actor to the assembly again.
  if (!storage->m_Assembly->GetParts()->IsItemPresent(storage->m_Actor))
    storage->m_Assembly->AddPart(storage->m_Actor);
  storage->m_Actor->SetMapper(storage->m_Mapper);
  if (!enabled)
  {
    // Empty input makes the actor draw nothing while it stays in the assembly.
    storage->m_Mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    return;
  }
  PeakImage* image = GetInput();
  vtkPolyData* lines = GetPeakLines(image, m_BuildFailureLogged);
  if (!lines)
  {
    storage->m_Mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    return;
  }
  ShowPeakLines(*storage->m_Mapper, lines, m_LookupTable);
  storage->m_Actor->GetProperty()->SetLineWidth(PeakLineWidth(*node));

  // Planes are cleared on every update, so a removed or zero-normal clipping property leaves the
  // lines unclipped.
  storage->m_Mapper->RemoveAllClippingPlanes();
  ClippingProperty* clipping = nullptr;
  if (node->GetProperty(clipping, "3DClipping") && clipping)
  {
    Vector3D normal = clipping->GetNormal();
    const double squared = normal.GetSquaredNorm();
    // A zero normal, as the clipping defaults set, means no plane.
    if (squared > 0)
    {
      const double length = std::sqrt(squared);
      // A normal of (0, 0, 3) becomes (0, 0, 1); a length below machine epsilon is used unscaled.
      if (length >= std::numeric_limits<double>::epsilon())
        normal /= length;
      const Point3D origin = clipping->GetOrigin();
      const double o[3] = {origin[0], origin[1], origin[2]};
      const double n[3] = {normal[0], normal[1], normal[2]};
      ClipToSlab(*storage->m_Mapper, o, n, static_cast<float>(0.5 * SmallestSpacing(image)));
    }
  }
  storage->m_LastUpdateTime.Modified();
}

void mitk::PeakImageMapper3D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  AddClippingDefaults(node, renderer, overwrite);
  // Off by default, so 3D peaks appear only once turned on.
  node->AddProperty("Enable3DPeaks", BoolProperty::New(false), renderer, overwrite);
}
