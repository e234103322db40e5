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
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkShaderProgram.h>
#include <vtkShaderProperty.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <vector>

namespace
{
  // The displayed plane of the renderer as (n, n.o) in single precision, the way the 2D
  // shaders see it; false without a plane.
  bool SlicingPlane(mitk::BaseRenderer* renderer, float plane4[4])
  {
    if (!renderer || !renderer->GetSliceNavigationController())
      return false;
    const mitk::PlaneGeometry* plane = renderer->GetSliceNavigationController()->GetCurrentPlaneGeometry();
    if (!plane)
      return false;
    const mitk::Vector3D normal = plane->GetNormal();
    const mitk::Point3D origin = plane->GetOrigin();
    float products[3];
    for (int i = 0; i < 3; ++i)
    {
      plane4[i] = static_cast<float>(normal[i]);
      products[i] = plane4[i] * static_cast<float>(origin[i]);
    }
    plane4[3] = (products[0] + products[1]) + products[2];
    return true;
  }
}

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

    float plane[4];
    if (SlicingPlane(m_Renderer, plane))
      program->SetUniform4f("slicingPlane", plane);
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

  // Signed distance of point i of the points array to the plane (n, w).
  double PlaneDistance(vtkPoints* points, const float* raw, vtkIdType i, const float plane[4])
  {
    double p[3];
    if (raw)
    {
      p[0] = raw[3 * i];
      p[1] = raw[3 * i + 1];
      p[2] = raw[3 * i + 2];
    }
    else
      points->GetPoint(i, p);
    return p[0] * plane[0] + p[1] * plane[1] + p[2] * plane[2] - plane[3];
  }

  // True when the segment between distances a and b comes within limit of the plane.
  bool SegmentReachesSlab(double a, double b, double limit)
  {
    return std::abs(a) < limit || std::abs(b) < limit || (a < 0) != (b < 0);
  }

  // The pieces of the fibers of source that come within thickness of the plane, as polylines
  // with their points and "FIBER_COLORS". The fragment shader still cuts them to the slab, so
  // the margin only adds fragments that it discards.
  vtkSmartPointer<vtkPolyData> FibersReachingSlab(vtkPolyData* source, vtkUnsignedCharArray* colors,
                                                  const float plane[4], float thickness)
  {
    vtkPoints* points = source->GetPoints();
    auto selected = vtkSmartPointer<vtkPolyData>::New();
    auto selectedPoints = vtkSmartPointer<vtkPoints>::New();
    auto selectedLines = vtkSmartPointer<vtkCellArray>::New();
    selected->SetPoints(selectedPoints);
    selected->SetLines(selectedLines);
    vtkCellArray* lines = source->GetLines();
    if (!points || !lines)
      return selected;
    selectedPoints->SetDataType(points->GetDataType());
    vtkSmartPointer<vtkUnsignedCharArray> selectedColors;
    const bool withColors = colors && colors->GetNumberOfComponents() == 4 &&
                            colors->GetNumberOfTuples() >= points->GetNumberOfPoints();
    if (withColors)
    {
      selectedColors = vtkSmartPointer<vtkUnsignedCharArray>::New();
      selectedColors->SetNumberOfComponents(4);
      selectedColors->SetName("FIBER_COLORS");
      selected->GetPointData()->AddArray(selectedColors);
    }

    auto* floats = vtkFloatArray::FastDownCast(points->GetData());
    const float* raw = floats ? floats->GetPointer(0) : nullptr;
    const double limit = std::abs(static_cast<double>(thickness)) * (1.0 + 1e-4) + 1e-4 * (1.0 + std::abs(plane[3]));
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    std::vector<double> distances;
    std::vector<vtkIdType> piece;
    auto flush = [&]() {
      if (piece.size() > 1)
        selectedLines->InsertNextCell(static_cast<vtkIdType>(piece.size()), piece.data());
      piece.clear();
    };
    auto take = [&](vtkIdType id) {
      piece.push_back(selectedPoints->InsertNextPoint(points->GetPoint(id)));
      if (withColors)
        selectedColors->InsertNextTypedTuple(colors->GetPointer(4 * id));
    };
    for (lines->InitTraversal(); lines->GetNextCell(count, ids);)
    {
      distances.resize(static_cast<size_t>(count));
      for (vtkIdType k = 0; k < count; ++k)
        distances[k] = PlaneDistance(points, raw, ids[k], plane);
      for (vtkIdType k = 0; k + 1 < count; ++k)
      {
        if (!SegmentReachesSlab(distances[k], distances[k + 1], limit))
        {
          flush();
          continue;
        }
        if (piece.empty())
          take(ids[k]);
        take(ids[k + 1]);
      }
      flush();
    }
    return selected;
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
  vtkPolyData* polyData = bundle->GetFiberPolyData();
  if (generated < renderer->GetCurrentWorldPlaneGeometryUpdateTime() ||
      generated < bundle->GetUpdateTime2D().GetMTime() || thickness != storage->m_SlabThickness ||
      (polyData && polyData->GetMTime() != storage->m_SourceTime))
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
  float thickness = 0;
  node->GetFloatProperty("Fiber2DSliceThickness", thickness);
  float plane[4];
  storage->m_SlabFibers = polyData;
  if (SlicingPlane(renderer, plane))
    storage->m_SlabFibers = FibersReachingSlab(polyData, bundle->GetFiberColors(), plane, thickness);
  storage->m_SourceTime = polyData->GetMTime();
  storage->m_SlabThickness = thickness;

  storage->m_Mapper->ScalarVisibilityOn();
  storage->m_Mapper->SetScalarModeToUsePointFieldData();
  storage->m_Mapper->SetLookupTable(m_LookupTable);
  storage->m_Mapper->SelectColorArray("FIBER_COLORS");
  if (storage->m_Mapper->GetInput() != storage->m_SlabFibers)
    storage->m_Mapper->SetInputData(storage->m_SlabFibers);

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
