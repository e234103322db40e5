/*
 * Builds position events that carry both a display point and a world point. The world point is
 * either given by the caller or computed from the display point through the sending renderer, and
 * it stays at the origin when there is no sender.
 */
#include "mitkInteractionPositionEvent.h"

#include "mitkBaseRenderer.h"

mitk::InteractionPositionEvent::InteractionPositionEvent(BaseRenderer* sender, const Point2D& displayPosition)
  : InteractionEvent(sender), m_PointerPosition(displayPosition)
{
  m_WorldPosition.Fill(0);
  if (sender)
    sender->DisplayToWorld(displayPosition, m_WorldPosition);
}

mitk::InteractionPositionEvent::InteractionPositionEvent(BaseRenderer* sender, const Point2D& displayPosition,
                                                         const Point3D& worldPosition)
  : InteractionEvent(sender), m_PointerPosition(displayPosition), m_WorldPosition(worldPosition)
{
}
