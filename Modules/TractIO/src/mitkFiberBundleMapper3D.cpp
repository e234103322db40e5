/*
 * Renders a fiber bundle in 3D as plain lines, tubes or ribbons, with lit material settings, an
 * optional clipping plane and the bundle's colours, inside one prop assembly per renderer.
 * GenerateDataForRenderer reads the visibility, shape, opacity and light properties on each call.
 * When a shape value differs from the cached one, it asks the bundle for a 3D update.
 * InternalGenerateData rebuilds the geometry when the bundle's 3D update time is newer than the
 * last build, or when the mapper has no input yet. m_FiberBundle, m_FiberPolyData and the cached
 * shape values are shared by all renderers, while the actor, mapper and assembly belong to each
 * renderer. SetDefaultProperties supplies the properties read here.
 */
#include "mitkFiberBundleMapper3D.h"

#include "mitkMapperHelpers.h"

#include <mitkBaseRenderer.h>
#include <mitkClippingProperty.h>
#include <mitkColorProperty.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>
#include <mitkProperties.h>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRibbonFilter.h>
#include <vtkTubeFilter.h>
#include <vtkUnsignedCharArray.h>

// The actor goes into the assembly only when InternalGenerateData first builds geometry; until
// then GetVtkProp hands out an empty assembly.
mitk::FiberBundleMapper3D::LocalStorage3D::LocalStorage3D()
  : m_Actor(vtkSmartPointer<vtkActor>::New()),
    m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New()),
    m_Assembly(vtkSmartPointer<vtkPropAssembly>::New())
{
}

mitk::FiberBundleMapper3D::LocalStorage3D::~LocalStorage3D() = default;

mitk::FiberBundleMapper3D::FiberBundleMapper3D() : m_LookupTable(NewDefaultLookupTable()) {}

mitk::FiberBundleMapper3D::~FiberBundleMapper3D() = default;

mitk::BaseData* mitk::FiberBundleMapper3D::GetInput()
{
  DataNode* node = GetDataNode();
  return node ? node->GetData() : nullptr;
}

// Unlike the 2D mapper, no update runs here; the assembly is filled by GenerateDataForRenderer.
vtkProp* mitk::FiberBundleMapper3D::GetVtkProp(BaseRenderer* renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Assembly;
}

void mitk::FiberBundleMapper3D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  if (!node)
    return;
  LocalStorage3D* storage = m_LSH.GetLocalStorage(renderer);
  bool visibleEverywhere = true;
  // A false global "visible" hides the assembly and returns before the per-renderer flag is read;
  // otherwise the per-renderer flag decides.
  node->GetBoolProperty("visible", visibleEverywhere);
  if (!visibleEverywhere)
  {
    storage->m_Assembly->VisibilityOff();
    return;
  }
  bool visible = true;
  node->GetVisibility(visible, renderer, "visible");
  storage->m_Assembly->SetVisibility(visible);
  if (!visible)
    return;

  // For data that is not a fiber bundle, the method stops here and the previous actor state stays.
  m_FiberBundle = dynamic_cast<FiberBundle*>(node->GetData());
  if (!m_FiberBundle)
    return;
  m_FiberPolyData = m_FiberBundle->GetFiberPolyData();

  // A missing shape property reads as 0. A tube radius and ribbon width of 0 select plain lines in
  // InternalGenerateData.
  float tubeRadius = 0;
  node->GetFloatProperty("shape.tuberadius", tubeRadius);
  int tubeSides = 0;
  node->GetIntProperty("shape.tubesides", tubeSides);
  int lineWidth = 0;
  node->GetIntProperty("shape.linewidth", lineWidth);
  float ribbonWidth = 0;
  node->GetFloatProperty("shape.ribbonwidth", ribbonWidth);
  // Exact comparison with the values cached from the last change. For example, a tube radius going
  // from 0 to 0.5 stores the new values and requests a 3D update from the bundle.
  if (tubeRadius != m_TubeRadius || tubeSides != m_TubeSides || lineWidth != m_LineWidth ||
      ribbonWidth != m_RibbonWidth)
  {
    m_TubeRadius = tubeRadius;
    m_TubeSides = tubeSides;
    m_LineWidth = lineWidth;
    m_RibbonWidth = ribbonWidth;
    m_FiberBundle->RequestUpdate3D();
  }

  float opacity = 1.0f;
  // Opacity is read without a renderer, so it is the same in every view.
  node->GetOpacity(opacity, nullptr, "opacity");
  // A missing light coefficient takes the value read before it.
  float light = 1.0f;
  vtkProperty* property = storage->m_Actor->GetProperty();
  // For example, if only light.ambient is set to 0.05, the diffuse, specular and specular-power
  // values all become 0.05 as well.
  node->GetFloatProperty("light.ambient", light);
  property->SetAmbient(light);
  node->GetFloatProperty("light.diffuse", light);
  property->SetDiffuse(light);
  node->GetFloatProperty("light.specular", light);
  property->SetSpecular(light);
  node->GetFloatProperty("light.specularpower", light);
  property->SetSpecularPower(light);
  // Lighting stays on here, unlike the unlit 2D slice drawing.
  property->SetLighting(true);
  property->SetOpacity(opacity);

  // The second condition covers the first call for a renderer, when its mapper has never been
  // given input.
  if (storage->m_LastUpdateTime.GetMTime() < m_FiberBundle->GetUpdateTime3D().GetMTime() ||
      storage->m_Mapper->GetInput() == nullptr)
  {
    CalculateTimeStep(renderer);
    InternalGenerateData(renderer);
  }
}

// Tubes win over ribbons. With radius 0.2 and ribbon width 1, tubes with m_TubeSides sides are
// built. With both at 0, the raw lines are drawn at m_LineWidth.
void mitk::FiberBundleMapper3D::InternalGenerateData(BaseRenderer* renderer)
{
  LocalStorage3D* storage = m_LSH.GetLocalStorage(renderer);
  vtkPolyData* source = m_FiberBundle->GetFiberPolyData();
  Orvek::Fiber::AttachFiberColors(*m_FiberBundle, *source);

  m_FiberPolyData = source;
  if (m_TubeRadius > 0)
  {
    auto tubes = vtkSmartPointer<vtkTubeFilter>::New();
    tubes->SetInputData(source);
    tubes->SetRadius(m_TubeRadius);
    tubes->SetNumberOfSides(m_TubeSides);
    // Each filter runs at once and only its output is kept, so later changes to the source
    // polydata need another rebuild to show.
    tubes->Update();
    m_FiberPolyData = tubes->GetOutput();
  }
  else if (m_RibbonWidth > 0)
  {
    auto ribbons = vtkSmartPointer<vtkRibbonFilter>::New();
    ribbons->SetInputData(source);
    ribbons->SetWidth(m_RibbonWidth);
    ribbons->Update();
    m_FiberPolyData = ribbons->GetOutput();
  }

  storage->m_Mapper->SetInputData(m_FiberPolyData);
  Orvek::Fiber::ColorByFiberColors(*storage->m_Mapper, m_LookupTable);
  storage->m_Actor->SetMapper(storage->m_Mapper);
  storage->m_Actor->GetProperty()->SetLineWidth(static_cast<float>(m_LineWidth));
  // The check keeps the actor from being added to the assembly a second time on later rebuilds.
  if (!storage->m_Assembly->GetParts()->IsItemPresent(storage->m_Actor))
    storage->m_Assembly->AddPart(storage->m_Actor);

  DataNode* node = GetDataNode();
  ClippingProperty* clipping = nullptr;
  // If "3DClipping" is missing, the defaults are added without overwriting and the property is
  // read again; clipping may still be null afterwards.
  if (!node->GetProperty(clipping, "3DClipping"))
  {
    SetDefaultProperties(node, nullptr, false);
    node->GetProperty(clipping, "3DClipping");
  }
  // Planes are cleared on every build, so at most the current plane applies.
  storage->m_Mapper->RemoveAllClippingPlanes();
  if (clipping)
  {
    Vector3D normal = clipping->GetNormal();
    const Point3D origin = clipping->GetOrigin();
    bool flip = false;
    node->GetBoolProperty("3DClippingPlaneFlip", flip);
    // Flipping the normal clips away the other side of the same plane.
    if (flip)
      normal *= -1.0;
    // A zero normal adds no plane, so nothing is clipped.
    if (normal.GetSquaredNorm() > 0)
    {
      auto plane = vtkSmartPointer<vtkPlane>::New();
      plane->SetOrigin(origin[0], origin[1], origin[2]);
      plane->SetNormal(normal[0], normal[1], normal[2]);
      storage->m_Mapper->AddClippingPlane(plane);
    }
  }
  storage->m_LastUpdateTime.Modified();
}

// With overwrite false, values already on the node are kept and only missing ones are added.
void mitk::FiberBundleMapper3D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  AddClippingDefaults(node, renderer, overwrite);
  node->AddProperty("opacity", FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty("color", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty("pickable", BoolProperty::New(true), renderer, overwrite);
  node->AddProperty("shape.linewidth", IntProperty::New(1), renderer, overwrite);
  node->AddProperty("shape.tuberadius", FloatProperty::New(0.0f), renderer, overwrite);
  node->AddProperty("shape.tubesides", IntProperty::New(15), renderer, overwrite);
  node->AddProperty("shape.ribbonwidth", FloatProperty::New(0.0f), renderer, overwrite);
  node->AddProperty("light.ambient", FloatProperty::New(0.05f), renderer, overwrite);
  node->AddProperty("light.diffuse", FloatProperty::New(0.9f), renderer, overwrite);
  node->AddProperty("light.specular", FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty("light.specularpower", FloatProperty::New(16.0f), renderer, overwrite);
  node->AddProperty("light.ambientcolor", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty("light.diffusecolor", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty("light.specularcolor", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
}
