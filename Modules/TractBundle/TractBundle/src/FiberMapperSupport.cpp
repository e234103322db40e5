#include "FiberMapperSupport.h"

#include <mitkColorProperty.h>
#include <mitkDataNode.h>
#include <mitkFiberBundle.h>
#include <mitkLog.h>
#include <mitkPlaneGeometry.h>
#include <mitkProperties.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <vector>

namespace
{
  // Signed distance of point i to the plane (n, w); raw holds the points as floats when set.
  double PlaneDistance(vtkPoints& points, const float* raw, vtkIdType i, const float plane[4])
  {
    double p[3];
    if (raw)
    {
      p[0] = raw[3 * i];
      p[1] = raw[3 * i + 1];
      p[2] = raw[3 * i + 2];
    }
    else
      points.GetPoint(i, p);
    return p[0] * plane[0] + p[1] * plane[1] + p[2] * plane[2] - plane[3];
  }

  // The segment between the signed distances a and b comes within limit of the plane.
  bool SegmentReachesSlab(double a, double b, double limit)
  {
    return std::abs(a) < limit || std::abs(b) < limit || (a < 0) != (b < 0);
  }
}

namespace Orvek
{
  namespace Fiber
  {
    vtkSmartPointer<vtkPolyData> FiberPiecesInSlab(vtkPolyData& source, const float plane[4], float thickness)
    {
      auto selected = vtkSmartPointer<vtkPolyData>::New();
      auto selectedPoints = vtkSmartPointer<vtkPoints>::New();
      auto selectedLines = vtkSmartPointer<vtkCellArray>::New();
      selected->SetPoints(selectedPoints);
      selected->SetLines(selectedLines);
      vtkPoints* points = source.GetPoints();
      vtkCellArray* lines = source.GetLines();
      if (!points || !lines)
        return selected;
      selectedPoints->SetDataType(points->GetDataType());

      auto* colors = vtkUnsignedCharArray::SafeDownCast(source.GetPointData()->GetAbstractArray("FIBER_COLORS"));
      if (colors && colors->GetNumberOfTuples() < points->GetNumberOfPoints())
        colors = nullptr;
      vtkSmartPointer<vtkUnsignedCharArray> selectedColors;
      if (colors)
      {
        selectedColors = vtkSmartPointer<vtkUnsignedCharArray>::New();
        selectedColors->SetNumberOfComponents(colors->GetNumberOfComponents());
        selectedColors->SetName("FIBER_COLORS");
        selected->GetPointData()->AddArray(selectedColors);
      }

      auto* floats = vtkFloatArray::FastDownCast(points->GetData());
      const float* raw = floats ? floats->GetPointer(0) : nullptr;
      const double limit =
        std::abs(static_cast<double>(thickness)) * (1.0 + 1e-4) + 1e-4 * (1.0 + std::abs(static_cast<double>(plane[3])));
      std::vector<double> distances;
      std::vector<vtkIdType> piece;
      auto take = [&](vtkIdType id) {
        piece.push_back(selectedPoints->InsertNextPoint(points->GetPoint(id)));
        if (colors)
          selectedColors->InsertNextTuple(id, colors);
      };
      auto flush = [&]() {
        if (piece.size() > 1)
          selectedLines->InsertNextCell(static_cast<vtkIdType>(piece.size()), piece.data());
        piece.clear();
      };
      vtkIdType count = 0;
      const vtkIdType* ids = nullptr;
      for (lines->InitTraversal(); lines->GetNextCell(count, ids);)
      {
        distances.resize(static_cast<size_t>(count));
        for (vtkIdType k = 0; k < count; ++k)
          distances[k] = PlaneDistance(*points, raw, ids[k], plane);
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
