#pragma once

#include "mitkInteractionEvent.h"

#include <mitkNumericTypes.h>

namespace mitk
{
  // An event that happened at a point of the render window. The world position is computed
  // by the sending renderer when not given.
  class InteractionPositionEvent : public InteractionEvent
  {
  public:
    mitkClassMacro(InteractionPositionEvent, InteractionEvent);
    mitkNewMacro2Param(Self, BaseRenderer*, const Point2D&);
    mitkNewMacro3Param(Self, BaseRenderer*, const Point2D&, const Point3D&);

    // Display coordinates in pixels, origin at the lower left corner (VTK convention).
    Point2D GetPointerPositionOnScreen() const { return m_PointerPosition; }
    Point3D GetPositionInWorld() const { return m_WorldPosition; }

  protected:
    InteractionPositionEvent(BaseRenderer* sender, const Point2D& displayPosition);
    InteractionPositionEvent(BaseRenderer* sender, const Point2D& displayPosition, const Point3D& worldPosition);
    ~InteractionPositionEvent() override = default;

  private:
    Point2D m_PointerPosition;
    Point3D m_WorldPosition;
  };
}
