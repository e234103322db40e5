#pragma once

#include <mitkAffineImageCropperInteractor.h>
#include <mitkNumericTypes.h>

#include <QObject>

namespace mitk
{
  class BoundingObject;
  class DataNode;
}

namespace Orvek
{
  namespace BoundingObject
  {
    // Mouse interaction of a selection-object node that tells Qt receivers what happens:
    // Selected when a move, rotation or deformation starts, HasBeenChanged at each step of it
    // (before the step is applied) and Unselected when the pointer leaves the object after
    // such an interaction. Highlights the object through the node's opacity (0.6 under the
    // pointer, 0.8 while dragged), moves it within a plane parallel to the screen and does not
    // scale it with the wheel.
    class InteractorEmitter : public QObject, public mitk::AffineImageCropperInteractor
    {
      Q_OBJECT

    public:
      mitkClassMacro(InteractorEmitter, mitk::AffineImageCropperInteractor);
      mitkNewMacro1Param(Self, mitk::DataNode*);

      // The selection object of the node given at construction (null when it held other data).
      mitk::BoundingObject* GetBoundingObject() const { return m_BoundingObject; }

    signals:
      void Selected(mitk::BoundingObject* object);
      void HasBeenChanged(mitk::BoundingObject* object);
      void Unselected(mitk::BoundingObject* object);

    protected:
      // Takes the node's data when it is a selection object; does not attach to the node.
      explicit InteractorEmitter(mitk::DataNode* node);
      ~InteractorEmitter() override;

      bool CheckOverObject(const mitk::InteractionEvent* event) override;
      void SelectObject(mitk::StateMachineAction* action, mitk::InteractionEvent* event) override;
      void DeselectObject(mitk::StateMachineAction* action, mitk::InteractionEvent* event) override;
      void InitTranslate(mitk::StateMachineAction* action, mitk::InteractionEvent* event) override;
      void InitRotate(mitk::StateMachineAction* action, mitk::InteractionEvent* event) override;
      void InitDeformation(mitk::StateMachineAction* action, mitk::InteractionEvent* event) override;
      void TranslateObject(mitk::StateMachineAction* action, mitk::InteractionEvent* event) override;
      void RotateObject(mitk::StateMachineAction* action, mitk::InteractionEvent* event) override;
      void DeformObject(mitk::StateMachineAction* action, mitk::InteractionEvent* event) override;
      void ScaleRadius(mitk::StateMachineAction* action, mitk::InteractionEvent* event) override;

    private:
      // The node as of the last selection or deselection, while it is still this interactor's.
      mitk::DataNode* CurrentNode() const;
      // Highlights the node and announces the start of an interaction.
      void StartInteraction();

      mitk::BoundingObject* m_BoundingObject = nullptr;
      bool m_OpacitySaved = false;
      bool m_Interacting = false;
      // Not a reference: the node holds this interactor, so holding the node would keep both
      // alive forever.
      mitk::DataNode* m_CurrentNode = nullptr;
      mitk::Point3D m_InitialOrigin;
      mitk::Point3D m_InitialIntersection;
      mitk::Vector3D m_DragPlaneNormal;
      mitk::Point3D m_PickedPoint;
    };
  }
}
