/*
 * Reads fiber shape and lighting settings from a data node's properties, turns fiber polylines
 * into tube or ribbon geometry, and sets prop visibility and mapper clipping planes.
 * BeginFiber3DGeneration is the entry point: it checks visibility, takes the node's data as a
 * FiberBundle, asks the bundle for a 3D update when the stored FiberShape3D differs from the node,
 * and applies lighting. The caller keeps the FiberShape3D between calls, because Read compares
 * against the previous values. The default-property functions register every key the readers look
 * up; ApplyFiberClipping can call them through a callback when the clipping property is missing.
 */
#include "FiberShape3D.h"

#include "mitkFiberBundle.h"

#include <mitkPropertyKeys.h>
#include <mitkClippingProperty.h>
#include <mitkColorProperty.h>
#include <mitkDataNode.h>
#include <mitkProperties.h>

#include <vtkAbstractMapper.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkProp.h>
#include <vtkProperty.h>
#include <vtkRibbonFilter.h>
#include <vtkTubeFilter.h>

namespace Orvek
{
  namespace Fiber
  {
    bool FiberShape3D::Read(const mitk::DataNode& node)
    {
      // Starting from zeros means a missing property reads as 0 instead of keeping the old value,
      // so removing "shape.tuberadius" turns a radius of 0.5 into 0 and Read reports a change.
      FiberShape3D read;
      read.tubeRadius = 0.0f;
      read.tubeSides = 0;
      read.lineWidth = 0;
      read.ribbonWidth = 0.0f;
      node.GetFloatProperty("shape.tuberadius", read.tubeRadius);
      node.GetIntProperty("shape.tubesides", read.tubeSides);
      node.GetIntProperty("shape.linewidth", read.lineWidth);
      node.GetFloatProperty("shape.ribbonwidth", read.ribbonWidth);
      const bool changed = read.tubeRadius != tubeRadius || read.tubeSides != tubeSides ||
                           read.lineWidth != lineWidth || read.ribbonWidth != ribbonWidth;
      *this = read;
      return changed;
    }

    vtkSmartPointer<vtkPolyData> FiberShape3D::Build(vtkPolyData* lines) const
    {
      // Tubes win over ribbons when both are set.
      if (tubeRadius > 0)
      {
        auto tubes = vtkSmartPointer<vtkTubeFilter>::New();
        tubes->SetInputData(lines);
        tubes->SetRadius(tubeRadius);
        tubes->SetNumberOfSides(tubeSides);
        tubes->Update();
        return tubes->GetOutput();
      }
      if (ribbonWidth > 0)
      {
        auto ribbons = vtkSmartPointer<vtkRibbonFilter>::New();
        ribbons->SetInputData(lines);
        ribbons->SetWidth(ribbonWidth);
        ribbons->Update();
        return ribbons->GetOutput();
      }
      // With radius and ribbon width both 0 (their defaults), the input polylines are returned
      // unchanged.
      return lines;
    }

    mitk::FiberBundle* BeginFiber3DGeneration(const mitk::DataNode& node, const mitk::BaseRenderer* renderer,
                                              vtkProp& prop, vtkProperty& property, FiberShape3D& shape)
    {
      // A hidden node or non-bundle data returns nullptr before the shape is read, so a shape
      // change made while hidden is noticed on the next visible call.
      if (!ShowFiberProp(node, renderer, prop))
        return nullptr;
      auto* bundle = dynamic_cast<mitk::FiberBundle*>(node.GetData());
      if (!bundle)
        return nullptr;
      // Any change in the four shape values makes the bundle rebuild its 3D output.
      if (shape.Read(node))
        bundle->RequestUpdate3D();
      ApplyFiberLighting(node, property);
      return bundle;
    }

    bool ShowFiberProp(const mitk::DataNode& node, const mitk::BaseRenderer* renderer, vtkProp& prop)
    {
      // A node-wide Visible of false hides the prop in every renderer without checking
      // renderer-specific settings.
      bool visibleEverywhere = true;
      node.GetBoolProperty(mitk::PropertyKeys::Visible, visibleEverywhere);
      if (!visibleEverywhere)
      {
        prop.VisibilityOff();
        return false;
      }
      // Otherwise the renderer's own visibility decides, defaulting to visible when nothing is
      // set.
      bool visible = true;
      node.GetVisibility(visible, renderer, mitk::PropertyKeys::Visible);
      prop.SetVisibility(visible);
      return visible;
    }

    void ApplyFiberLighting(const mitk::DataNode& node, vtkProperty& property)
    {
      float opacity = 1.0f;
      // A null renderer means only the node-wide opacity is used.
      node.GetOpacity(opacity, nullptr, mitk::PropertyKeys::Opacity);
      // One variable is reused for all four values, so a missing key keeps the value read before
      // it; for example, a missing "light.diffuse" reuses the ambient value.
      float light = 1.0f;
      node.GetFloatProperty("light.ambient", light);
      property.SetAmbient(light);
      node.GetFloatProperty("light.diffuse", light);
      property.SetDiffuse(light);
      node.GetFloatProperty("light.specular", light);
      property.SetSpecular(light);
      node.GetFloatProperty("light.specularpower", light);
      property.SetSpecularPower(light);
      property.SetLighting(true);
      property.SetOpacity(opacity);
    }

    void ApplyFiberClipping(mitk::DataNode& node, vtkAbstractMapper& mapper,
                            void (*setDefaults)(mitk::DataNode*, mitk::BaseRenderer*, bool))
    {
      mitk::ClippingProperty* clipping = nullptr;
      // Without a clipping property, the defaults callback runs for no renderer and without
      // overwriting, and the lookup is retried.
      if (!node.GetProperty(clipping, "3DClipping"))
      {
        setDefaults(&node, nullptr, false);
        node.GetProperty(clipping, "3DClipping");
      }
      // Old planes are removed first, so missing or zero clipping leaves the mapper unclipped.
      mapper.RemoveAllClippingPlanes();
      if (!clipping)
        return;
      mitk::Vector3D normal = clipping->GetNormal();
      const mitk::Point3D origin = clipping->GetOrigin();
      bool flip = false;
      node.GetBoolProperty("3DClippingPlaneFlip", flip);
      if (flip)
        normal *= -1.0;
      // A zero normal, which is the default, adds no plane.
      if (normal.GetSquaredNorm() > 0)
      {
        auto plane = vtkSmartPointer<vtkPlane>::New();
        plane->SetOrigin(origin[0], origin[1], origin[2]);
        plane->SetNormal(normal[0], normal[1], normal[2]);
        mapper.AddClippingPlane(plane);
      }
    }

    // With overwrite false, only absent keys are added.
    void AddFiber3DDefaultProperties(mitk::DataNode& node, mitk::BaseRenderer* renderer, bool overwrite)
    {
      AddClippingDefaults(node, renderer, overwrite);
      node.AddProperty(mitk::PropertyKeys::Opacity, mitk::FloatProperty::New(1.0f), renderer, overwrite);
      node.AddProperty(mitk::PropertyKeys::Color, mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
      node.AddProperty(mitk::PropertyKeys::Pickable, mitk::BoolProperty::New(true), renderer, overwrite);
      node.AddProperty("shape.linewidth", mitk::IntProperty::New(1), renderer, overwrite);
      node.AddProperty("shape.tuberadius", mitk::FloatProperty::New(0.0f), renderer, overwrite);
      node.AddProperty("shape.tubesides", mitk::IntProperty::New(15), renderer, overwrite);
      node.AddProperty("shape.ribbonwidth", mitk::FloatProperty::New(0.0f), renderer, overwrite);
      node.AddProperty("light.ambient", mitk::FloatProperty::New(0.05f), renderer, overwrite);
      node.AddProperty("light.diffuse", mitk::FloatProperty::New(0.9f), renderer, overwrite);
      node.AddProperty("light.specular", mitk::FloatProperty::New(1.0f), renderer, overwrite);
      node.AddProperty("light.specularpower", mitk::FloatProperty::New(16.0f), renderer, overwrite);
      node.AddProperty("light.ambientcolor", mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
      node.AddProperty("light.diffusecolor", mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
      node.AddProperty("light.specularcolor", mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
    }

    void AddClippingDefaults(mitk::DataNode& node, const mitk::BaseRenderer* renderer, bool overwrite)
    {
      mitk::Point3D origin;
      origin.Fill(0);
      mitk::Vector3D normal;
      normal.Fill(0);
      // A zero origin and a zero normal mean no clipping until a normal is set.
      node.AddProperty("3DClipping", mitk::ClippingProperty::New(origin, normal), renderer, overwrite);
      node.AddProperty("3DClippingPlaneId", mitk::IntProperty::New(-1), renderer, overwrite);
      node.AddProperty("3DClippingPlaneFlip", mitk::BoolProperty::New(false), renderer, overwrite);
    }
  } // namespace Fiber
} // namespace Orvek
