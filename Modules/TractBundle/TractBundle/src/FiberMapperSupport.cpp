#include "FiberMapperSupport.h"

#include <mitkColorProperty.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>
#include <mitkLog.h>
#include <mitkPlaneGeometry.h>
#include <mitkProperties.h>

#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

namespace Orvek
{
  namespace Fiber
  {
    void AttachFiberColors(const mitk::FiberBundle& bundle, vtkPolyData& polyData)
    {
      vtkUnsignedCharArray* colors = bundle.GetFiberColors();
      if (!colors)
        return;
      colors->SetName("FIBER_COLORS");
      polyData.GetPointData()->AddArray(colors);
    }

    vtkSmartPointer<vtkLookupTable> NewDefaultLookupTable()
    {
      auto table = vtkSmartPointer<vtkLookupTable>::New();
      table->Build();
      return table;
    }

    void AddFiberSliceDefaults(mitk::DataNode& node, const mitk::BaseRenderer* renderer, bool overwrite)
    {
      node.AddProperty("Fiber2DSliceThickness", mitk::FloatProperty::New(1.0f), renderer, overwrite);
      node.AddProperty("Fiber2DfadeEFX", mitk::BoolProperty::New(true), renderer, overwrite);
      node.AddProperty("color", mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
    }

    void LogMissingFiberSliceProperties(const mitk::DataNode& node)
    {
      float thickness = 0;
      if (!node.GetFloatProperty("Fiber2DSliceThickness", thickness))
        MITK_INFO << "FIBER2D SLICE THICKNESS PROPERTY ERROR";
      bool fading = false;
      if (!node.GetBoolProperty("Fiber2DfadeEFX", fading))
        MITK_INFO << "FIBER2D SLICE FADE EFX PROPERTY ERROR";
    }

    void TakeSliceLineWidth(const mitk::DataNode& node, mitk::FiberBundle& bundle, int& lineWidth)
    {
      int value = 1;
      node.GetIntProperty("LineWidth", value);
      if (value == lineWidth)
        return;
      lineWidth = value;
      bundle.RequestUpdate2D();
    }

    const char* FiberSliceVertexShader()
    {
      return R"glsl(//VTK::System::Dec
attribute vec4 vertexMC;
uniform mat4 MCDCMatrix;
//VTK::Normal::Dec
//VTK::Color::Dec
varying vec4 positionWorld;
varying vec4 colorVertex;
void main()
{
  colorVertex = scalarColor;
  positionWorld = vertexMC;
  gl_Position = MCDCMatrix * vertexMC;
}
)glsl";
    }

    const char* FiberSliceFragmentShader()
    {
      return R"glsl(//VTK::System::Dec
//VTK::Output::Dec
uniform vec4 slicingPlane;
uniform float fiberThickness;
uniform int fiberFadingON;
uniform float fiberOpacity;
varying vec4 positionWorld;
varying vec4 colorVertex;
out vec4 out_Color;
void main()
{
  float dist = dot(positionWorld.xyz, slicingPlane.xyz) - slicingPlane.w;
  if (abs(dist) >= fiberThickness)
    discard;
  if (fiberFadingON != 0 && fiberThickness > 0.0)
  {
    float x = 1.0 - abs(dist) / fiberThickness;
    out_Color = vec4(colorVertex.rgb * x, fiberOpacity);
  }
  else
    out_Color = vec4(colorVertex.rgb, fiberOpacity);
}
)glsl";
    }

    FiberSliceUniforms ReadFiberSliceUniforms(const mitk::DataNode& node, const mitk::PlaneGeometry* plane)
    {
      FiberSliceUniforms u;
      node.GetOpacity(u.opacity, nullptr, "opacity");
      node.GetFloatProperty("Fiber2DSliceThickness", u.thickness);
      bool fading = false;
      node.GetBoolProperty("Fiber2DfadeEFX", fading);
      u.fading = fading ? 1 : 0;
      if (!plane)
        return u;
      const mitk::Vector3D normal = plane->GetNormal();
      const mitk::Point3D origin = plane->GetOrigin();
      double w = 0;
      for (int i = 0; i < 3; ++i)
      {
        u.plane[i] = static_cast<float>(normal[i]);
        w += static_cast<double>(u.plane[i]) * static_cast<float>(origin[i]);
      }
      u.plane[3] = static_cast<float>(w);
      u.hasPlane = true;
      return u;
    }
  } // namespace Fiber
} // namespace Orvek
