#include "mitkFiberBundleMapper2D.h"

#include "mitkMapperHelpers.h"

#include <mitkBaseRenderer.h>
#include <mitkColorProperty.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>
#include <mitkLog.h>
#include <mitkPlaneGeometry.h>
#include <mitkProperties.h>

#include <vtkActor.h>
#include <vtkCommand.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkShaderProgram.h>
#include <vtkShaderProperty.h>
#include <vtkUnsignedCharArray.h>

// Sets the slab uniforms of the 2D fiber shaders before each draw.
class vtkShaderCallback : public vtkCommand
{
public:
  static vtkShaderCallback* New() { return new vtkShaderCallback; }

  void Execute(vtkObject*, unsigned long, void* callData) override
  {
    auto* program = static_cast<vtkShaderProgram*>(callData);
    if (!program || !m_Node)
      return;
    float opacity = 1.0f;
    m_Node->GetOpacity(opacity, nullptr, "opacity");
    float thickness = 0;
    m_Node->GetFloatProperty("Fiber2DSliceThickness", thickness);
    bool fading = false;
    m_Node->GetBoolProperty("Fiber2DfadeEFX", fading);
    program->SetUniformf("fiberOpacity", opacity);
    program->SetUniformi("fiberFadingON", fading ? 1 : 0);
    program->SetUniformf("fiberThickness", thickness);

    if (!m_Renderer || !m_Renderer->GetSliceNavigationController())
      return;
    const mitk::PlaneGeometry* plane = m_Renderer->GetSliceNavigationController()->GetCurrentPlaneGeometry();
    if (!plane)
      return;
    const mitk::Vector3D normal = plane->GetNormal();
    const mitk::Point3D origin = plane->GetOrigin();
    float n[3];
    for (int i = 0; i < 3; ++i)
      n[i] = static_cast<float>(normal[i]);
    float products[3];
    for (int i = 0; i < 3; ++i)
      products[i] = n[i] * static_cast<float>(origin[i]);
    const float plane4[4] = {n[0], n[1], n[2], (products[0] + products[1]) + products[2]};
    program->SetUniform4f("slicingPlane", plane4);
  }

  mitk::BaseRenderer* m_Renderer = nullptr;
  mitk::DataNode* m_Node = nullptr;

protected:
  vtkShaderCallback() = default;
};

namespace
{
  const char* const VertexShader = R"glsl(//VTK::System::Dec
in vec4 vertexMC;
uniform mat4 MCDCMatrix;
//VTK::Normal::Dec
//VTK::Color::Dec
out vec4 colorVertex;
out vec3 positionWorld;
void main()
{
  colorVertex = scalarColor;
  positionWorld = vertexMC.xyz;
  gl_Position = MCDCMatrix * vertexMC;
}
)glsl";

  const char* const FragmentShader = R"glsl(//VTK::System::Dec
//VTK::Output::Dec
uniform vec4 slicingPlane;
uniform float fiberThickness;
uniform int fiberFadingON;
uniform float fiberOpacity;
in vec4 colorVertex;
in vec3 positionWorld;
out vec4 out_Color;
void main()
{
  float d = abs(dot(positionWorld, slicingPlane.xyz) - slicingPlane.w);
  if (d >= fiberThickness)
    discard;
  vec3 rgb = colorVertex.rgb;
  if (fiberFadingON != 0 && fiberThickness > 0.0)
    rgb = rgb * (1.0 - d / fiberThickness);
  out_Color = vec4(rgb, fiberOpacity);
}
)glsl";

  // Adds the bundle's colour array to its polydata under "FIBER_COLORS".
  void AttachColors(mitk::FiberBundle* bundle, vtkPolyData* polyData)
  {
    vtkUnsignedCharArray* colors = bundle->GetFiberColors();
    if (!colors)
      return;
    colors->SetName("FIBER_COLORS");
    polyData->GetPointData()->AddArray(colors);
  }
}

mitk::FiberBundleMapper2D::FBXLocalStorage::FBXLocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()), m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New())
{
  // The shaders use the model coordinates as world millimetres.
  m_Mapper->SetVBOShiftScaleMethod(vtkOpenGLVertexBufferObject::DISABLE_SHIFT_SCALE);
}

mitk::FiberBundleMapper2D::FBXLocalStorage::~FBXLocalStorage() = default;

mitk::FiberBundleMapper2D::FiberBundleMapper2D() : m_LookupTable(NewDefaultLookupTable()) {}

mitk::FiberBundleMapper2D::~FiberBundleMapper2D() = default;

mitk::FiberBundle* mitk::FiberBundleMapper2D::GetInput()
{
  return DataOf<FiberBundle>(GetDataNode());
}

vtkProp* mitk::FiberBundleMapper2D::GetVtkProp(BaseRenderer* renderer)
{
  Update(renderer);
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void mitk::FiberBundleMapper2D::Update(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  if (!node)
    return;
  FBXLocalStorage* storage = m_LSH.GetLocalStorage(renderer);
  bool visibleEverywhere = true;
  node->GetBoolProperty("visible", visibleEverywhere);
  bool visible = true;
  node->GetVisibility(visible, renderer, "visible");
  visible = visibleEverywhere && visible;
  storage->m_Actor->SetVisibility(visible);
  if (!visible)
    return;

  CalculateTimeStep(renderer);
  float thickness = 0;
  if (!node->GetFloatProperty("Fiber2DSliceThickness", thickness))
    MITK_INFO << "FIBER2D SLICE THICKNESS PROPERTY ERROR";
  bool fading = false;
  if (!node->GetBoolProperty("Fiber2DfadeEFX", fading))
    MITK_INFO << "FIBER2D SLICE FADE EFX PROPERTY ERROR";

  FiberBundle* bundle = GetInput();
  if (!bundle)
    return;
  int lineWidth = 1;
  node->GetIntProperty("LineWidth", lineWidth);
  if (lineWidth != m_LineWidth)
  {
    m_LineWidth = lineWidth;
    bundle->RequestUpdate2D();
  }
  storage->m_Actor->GetProperty()->SetLighting(false);

  const itk::ModifiedTimeType generated = storage->m_LastUpdateTime.GetMTime();
  if (generated < renderer->GetCurrentWorldPlaneGeometryUpdateTime() ||
      generated < bundle->GetUpdateTime2D().GetMTime())
    GenerateDataForRenderer(renderer);
}

void mitk::FiberBundleMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
{
  DataNode* node = GetDataNode();
  FiberBundle* bundle = GetInput();
  vtkPolyData* polyData = bundle ? bundle->GetFiberPolyData().GetPointer() : nullptr;
  if (!node || !polyData)
    return;
  FBXLocalStorage* storage = m_LSH.GetLocalStorage(renderer);

  AttachColors(bundle, polyData);
  storage->m_Mapper->ScalarVisibilityOn();
  storage->m_Mapper->SetScalarModeToUsePointFieldData();
  storage->m_Mapper->SetLookupTable(m_LookupTable);
  storage->m_Mapper->SelectColorArray("FIBER_COLORS");
  storage->m_Mapper->SetInputData(polyData);

  storage->m_Actor->GetProperty()->SetOpacity(1.0);
  storage->m_Actor->SetPosition(0, 0, 0.01);
  vtkShaderProperty* shaders = storage->m_Actor->GetShaderProperty();
  shaders->SetVertexShaderCode(VertexShader);
  shaders->SetFragmentShaderCode(FragmentShader);

  if (!storage->m_ShaderCallback)
  {
    storage->m_ShaderCallback = vtkSmartPointer<vtkShaderCallback>::New();
    storage->m_ShaderCallback->m_Renderer = renderer;
    storage->m_ShaderCallback->m_Node = node;
    storage->m_Mapper->AddObserver(vtkCommand::UpdateShaderEvent, storage->m_ShaderCallback, 0);
  }

  storage->m_Actor->SetMapper(storage->m_Mapper);
  storage->m_Actor->GetProperty()->SetLineWidth(static_cast<float>(m_LineWidth));
  storage->m_LastUpdateTime.Modified();
}

void mitk::FiberBundleMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  node->AddProperty("Fiber2DSliceThickness", FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty("Fiber2DfadeEFX", BoolProperty::New(true), renderer, overwrite);
  node->AddProperty("color", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
}
