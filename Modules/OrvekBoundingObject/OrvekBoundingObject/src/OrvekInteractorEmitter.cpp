/*
 * A data interactor for bounding-object nodes that adds Qt signals and opacity feedback to the
 * base selection-object interaction. Hovering calls SelectObject, which saves the node's opacity
 * once and raises it to 0.6. Pressing starts a rotate, deform or translate step that sets 0.8 and
 * emits Selected, and each drag step emits HasBeenChanged before the geometry changes. Leaving
 * calls DeselectObject, which restores the saved opacity and emits Unselected only after an
 * interaction. TranslateObject moves the geometry itself, cutting the pointer ray from the camera
 * with a screen-parallel plane through the picked point.
 */
#include "OrvekInteractorEmitter.h"

#include <mitkBaseRenderer.h>
#include <mitkBoundingObject.h>
#include <mitkDataNode.h>
#include <mitkInteractionPositionEvent.h>
#include <mitkLog.h>
#include <mitkProperties.h>
#include <mitkPropertyKeys.h>
#include <mitkRenderingManager.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <cmath>
#include <limits>

namespace
{
  // Divides by the length unless it is below the double epsilon.
  mitk::Vector3D Normalized(const mitk::Vector3D& v)
  {
    const double length = v.GetNorm();
    if (length < std::numeric_limits<double>::epsilon())
      return v;
    return v / length;
  }

  mitk::Point3D ToPoint(const double p[3])
  {
    mitk::Point3D result;
    for (int i = 0; i < 3; ++i)
      result[i] = p[i];
    return result;
  }

  vtkCamera* CameraOf(const mitk::InteractionEvent* event)
  {
    mitk::BaseRenderer* renderer = event ? event->GetSender() : nullptr;
    vtkRenderer* vtk = renderer ? renderer->GetVtkRenderer() : nullptr;
    return vtk ? vtk->GetActiveCamera() : nullptr;
  }

  void RequestRedraw() { mitk::RenderingManager::GetInstance()->RequestUpdateAll(); }

  float FloatOr(const mitk::DataNode* node, const char* key, float fallback)
  {
    float value = fallback;
    // GetFloatProperty leaves value as it was when the key is missing, so the fallback is returned
    // in that case.
    node->GetFloatProperty(key, value);
    return value;
  }
}

namespace Orvek
{
  namespace BoundingObject
  {
    InteractorEmitter::InteractorEmitter(mitk::DataNode* node)
      : QObject(nullptr),
        m_BoundingObject(node ? dynamic_cast<mitk::BoundingObject*>(node->GetData()) : nullptr)
    {
      m_InitialOrigin.Fill(0);
      m_InitialIntersection.Fill(0);
      m_DragPlaneNormal.Fill(0);
      m_PickedPoint.Fill(0);
    }

    InteractorEmitter::~InteractorEmitter() = default;

    mitk::DataNode* InteractorEmitter::CurrentNode() const
    {
      // Only the node the interactor is attached to right now counts; a node remembered from a
      // selection but since detached yields null.
      return m_CurrentNode && m_CurrentNode == GetDataNode() ? m_CurrentNode : nullptr;
    }

    bool InteractorEmitter::CheckOverObject(const mitk::InteractionEvent* event)
    {
      auto* positionEvent = dynamic_cast<const mitk::InteractionPositionEvent*>(event);
      if (!positionEvent)
        return false;
      mitk::BaseRenderer* renderer = positionEvent->GetSender();
      // 2D views, and events without a renderer, use the base test on the world position; 3D views
      // decide by what the screen position picks.
      if (!renderer || renderer->GetMapperID() == mitk::BaseRenderer::Standard2D)
        return Superclass::CheckOverObject(event);
      mitk::Point3D picked;
      mitk::DataNode* node = renderer->PickObject(positionEvent->GetPointerPositionOnScreen(), picked);
      return node != nullptr && node == GetDataNode();
    }

    void InteractorEmitter::SelectObject(mitk::StateMachineAction* action, mitk::InteractionEvent* event)
    {
      Superclass::SelectObject(action, event);
      mitk::DataNode* node = GetDataNode();
      if (!node)
        return;
      m_CurrentNode = node;
      RequestRedraw();
      // Only the first selection after a deselection saves the opacity, so a repeated selection
      // cannot overwrite the saved value with the raised one.
      if (!m_OpacitySaved)
      {
        m_OpacitySaved = true;
        // A node without opacity is shown at the default 0.4 and must come back that way.
        node->SetFloatProperty("originalOpacity", FloatOr(node, mitk::PropertyKeys::Opacity, 0.4f));
        node->SetOpacity(0.6f);
      }
    }

    void InteractorEmitter::DeselectObject(mitk::StateMachineAction* action, mitk::InteractionEvent* event)
    {
      Superclass::DeselectObject(action, event);
      mitk::DataNode* node = GetDataNode();
      if (!node)
        return;
      m_CurrentNode = node;
      RequestRedraw();
      // Clearing the flag lets the next selection save a fresh opacity.
      m_OpacitySaved = false;
      node->SetOpacity(FloatOr(node, "originalOpacity", 0.4f));
      // Unselected answers an earlier Selected from StartInteraction; plain hovering emits
      // neither.
      if (m_Interacting)
      {
        m_Interacting = false;
        emit Unselected(m_BoundingObject);
      }
    }

    void InteractorEmitter::StartInteraction()
    {
      if (mitk::DataNode* node = GetDataNode())
        node->SetOpacity(0.8f);
      m_Interacting = true;
      emit Selected(m_BoundingObject);
    }

    void InteractorEmitter::InitRotate(mitk::StateMachineAction* action, mitk::InteractionEvent* event)
    {
      StartInteraction();
      Superclass::InitRotate(action, event);
    }

    void InteractorEmitter::InitDeformation(mitk::StateMachineAction* action, mitk::InteractionEvent* event)
    {
      StartInteraction();
      Superclass::InitDeformation(action, event);
    }

    void InteractorEmitter::InitTranslate(mitk::StateMachineAction* action, mitk::InteractionEvent* event)
    {
      StartInteraction();
      Superclass::InitTranslate(action, event);

      auto* positionEvent = dynamic_cast<mitk::InteractionPositionEvent*>(event);
      mitk::DataNode* node = CurrentNode();
      vtkCamera* camera = CameraOf(event);
      if (!positionEvent || !node || !camera)
      {
        MITK_WARN << "position event or selected node nullptr \n";
        return;
      }

      double normal[3];
      camera->GetViewPlaneNormal(normal);
      mitk::Vector3D n;
      for (int i = 0; i < 3; ++i)
        n[i] = normal[i];
      // The drag plane passes through the picked point with the camera's view-plane normal, so it
      // is parallel to the screen.
      m_DragPlaneNormal = Normalized(n);
      m_PickedPoint = positionEvent->GetPositionInWorld();

      const mitk::Point3D c = ToPoint(camera->GetPosition());
      const mitk::Vector3D d = Normalized(m_PickedPoint - c);
      const double nd = m_DragPlaneNormal * d;
      // A ray nearly parallel to the plane has no usable crossing, so the picked point itself
      // serves as the start.
      if (std::abs(nd) < 1e-8)
        m_InitialIntersection = m_PickedPoint;
      else
        m_InitialIntersection = c + d * ((m_DragPlaneNormal * (m_PickedPoint - c)) / nd);

      mitk::BaseData* data = node->GetData();
      mitk::BaseGeometry* geometry = data ? data->GetGeometry(0) : nullptr;
      if (geometry)
        m_InitialOrigin = geometry->GetOrigin();
    }

    void InteractorEmitter::TranslateObject(mitk::StateMachineAction*, mitk::InteractionEvent* event)
    {
      // Receivers see the geometry of the previous step.
      emit HasBeenChanged(m_BoundingObject);

      auto* positionEvent = dynamic_cast<mitk::InteractionPositionEvent*>(event);
      mitk::DataNode* node = CurrentNode();
      vtkCamera* camera = CameraOf(event);
      if (!positionEvent || !node || !camera)
      {
        MITK_WARN << "position event or selected node nullptr \n";
        return;
      }

      const mitk::Point3D c = ToPoint(camera->GetPosition());
      const mitk::Vector3D d = Normalized(positionEvent->GetPositionInWorld() - c);
      const double nd = m_DragPlaneNormal * d;
      // With no crossing the step is skipped, though HasBeenChanged was already emitted.
      if (std::abs(nd) < 1e-8)
        return;
      const mitk::Point3D intersection = c + d * ((m_DragPlaneNormal * (m_PickedPoint - c)) / nd);

      mitk::BaseData* data = node->GetData();
      mitk::BaseGeometry* geometry = data ? data->GetGeometry(0) : nullptr;
      if (!geometry)
        return;
      // Resetting to the press origin before translating makes each step absolute, so steps never
      // accumulate. For example, a first crossing at (5, 5, 5) and a current one at (25, 5, 5) put
      // the object 20 along x from where the drag began.
      geometry->SetOrigin(m_InitialOrigin);
      geometry->Translate(intersection - m_InitialIntersection);
      RequestRedraw();
    }

    void InteractorEmitter::RotateObject(mitk::StateMachineAction* action, mitk::InteractionEvent* event)
    {
      emit HasBeenChanged(m_BoundingObject);
      Superclass::RotateObject(action, event);
    }

    void InteractorEmitter::DeformObject(mitk::StateMachineAction* action, mitk::InteractionEvent* event)
    {
      emit HasBeenChanged(m_BoundingObject);
      Superclass::DeformObject(action, event);
    }

    // An empty body, so the wheel never changes the object's size.
    void InteractorEmitter::ScaleRadius(mitk::StateMachineAction*, mitk::InteractionEvent*) {}
  }
}
