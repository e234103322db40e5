#pragma once

#include "mitkDataInteractor.h"

#include <mitkBaseGeometry.h>
#include <mitkNumericTypes.h>

namespace mitk
{
  class StateMachineAction;
  class InteractionEvent;

  // Moves, rotates and deforms the time-step-0 geometry of its node's data with the mouse.
  // Bound names: condition "isOverObject"; actions "selectObject", "deselectObject",
  // "initTranslate", "initRotate", "initDeformation", "translateObject", "rotateObject",
  // "deformObject", "scaleRadius". With the files "ClippingPlaneInteraction3D.xml" and
  // "CropperDeformationConfig.xml" of module "MitkDataTypesExt": hovering selects, leaving
  // deselects, a left drag moves, Ctrl + left drag rotates about the view axis, Shift + left
  // drag stretches along the object's axes and Ctrl + wheel scales.
  class AffineImageCropperInteractor : public DataInteractor
  {
  public:
    mitkClassMacro(AffineImageCropperInteractor, DataInteractor);
    itkFactorylessNewMacro(Self);

  protected:
    AffineImageCropperInteractor();
    ~AffineImageCropperInteractor() override;

    void ConnectActionsAndFunctions() override;

    // The pointer is inside the geometry of the node's data.
    virtual bool CheckOverObject(const InteractionEvent* event);

    virtual void SelectObject(StateMachineAction* action, InteractionEvent* event);
    virtual void DeselectObject(StateMachineAction* action, InteractionEvent* event);
    virtual void InitTranslate(StateMachineAction* action, InteractionEvent* event);
    virtual void InitRotate(StateMachineAction* action, InteractionEvent* event);
    virtual void InitDeformation(StateMachineAction* action, InteractionEvent* event);
    virtual void TranslateObject(StateMachineAction* action, InteractionEvent* event);
    virtual void RotateObject(StateMachineAction* action, InteractionEvent* event);
    virtual void DeformObject(StateMachineAction* action, InteractionEvent* event);
    virtual void ScaleRadius(StateMachineAction* action, InteractionEvent* event);

    // The geometry that the actions change (time step 0 of the node's data), or null.
    BaseGeometry* GetObjectGeometry() const;

  private:
    bool InitInteraction(InteractionEvent* event);
    Vector3D ViewAxis(InteractionEvent* event) const;

    Point3D m_InitialPickedWorldPoint;
    Point3D m_InitialCenter;
    BaseGeometry::Pointer m_OriginalGeometry;
  };
}
