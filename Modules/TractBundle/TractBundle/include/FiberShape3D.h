#pragma once
// What the 3D fiber mappers share: the node's shape, lighting and clipping properties and the
// pipeline they select (lines, tubes or ribbons).

#include <vtkSmartPointer.h>

class vtkAbstractMapper;
class vtkPolyData;
class vtkProp;
class vtkProperty;

namespace mitk
{
  class BaseRenderer;
  class DataNode;
  class FiberBundle;
}

namespace Orvek
{
  namespace Fiber
  {
    // The shape values last read from a node: "shape.tuberadius", "shape.tubesides",
    // "shape.linewidth", "shape.ribbonwidth".
    struct FiberShape3D
    {
      float tubeRadius = 0.0f;
      int tubeSides = 15;
      int lineWidth = 1;
      float ribbonWidth = 0.0f;

      // Reads the four values (for all renderers; 0 when absent) and stores them. True when
      // any of them changed.
      bool Read(const mitk::DataNode& node);
      // Tubes (radius > 0) or else ribbons (width > 0); lines otherwise.
      bool IsSurface() const { return tubeRadius > 0 || ribbonWidth > 0; }
      // The tube or ribbon filter's output for the lines; the lines themselves when neither.
      vtkSmartPointer<vtkPolyData> Build(vtkPolyData* lines) const;
    };

    // The first steps of a 3D fiber mapper's generation: shows or hides the prop
    // (ShowFiberProp), reads the shape (a change marks the bundle's 3D update stamp) and lights
    // the actor (ApplyFiberLighting). Returns the node's bundle; null when nothing is drawn.
    mitk::FiberBundle* BeginFiber3DGeneration(const mitk::DataNode& node, const mitk::BaseRenderer* renderer,
                                              vtkProp& prop, vtkProperty& property, FiberShape3D& shape);

    // Hides the prop when the node is hidden for all renderers, else shows it as the node's
    // "visible" for the renderer says. Returns whether it is shown.
    bool ShowFiberProp(const mitk::DataNode& node, const mitk::BaseRenderer* renderer, vtkProp& prop);

    // Ambient, diffuse, specular and specular power from the node's "light.*" values (a
    // missing one keeps the value read before it, starting at 1.0), lighting on, and the
    // node's opacity (1.0 without one).
    void ApplyFiberLighting(const mitk::DataNode& node, vtkProperty& property);

    // Replaces the mapper's clipping planes by the node's "3DClipping" plane (normal reversed
    // by "3DClippingPlaneFlip"); a zero normal clips nothing. A node without the property gets
    // the defaults back first through setDefaults(node, nullptr, false).
    void ApplyFiberClipping(mitk::DataNode& node, vtkAbstractMapper& mapper,
                            void (*setDefaults)(mitk::DataNode*, mitk::BaseRenderer*, bool));

    // The 3D fiber defaults after the framework mapper's: clipping, opacity, colour, pickable,
    // shape and lighting values.
    void AddFiber3DDefaultProperties(mitk::DataNode& node, mitk::BaseRenderer* renderer, bool overwrite);

    // "3DClipping" without a plane (zero normal), "3DClippingPlaneId" -1 and
    // "3DClippingPlaneFlip" false.
    void AddClippingDefaults(mitk::DataNode& node, const mitk::BaseRenderer* renderer, bool overwrite);
  } // namespace Fiber
} // namespace Orvek
