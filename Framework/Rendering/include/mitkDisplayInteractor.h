#pragma once

#include "mitkInteractionEventObserver.h"

#include <mitkNumericTypes.h>

namespace mitk
{
  class BaseRenderer;

  // The default mouse and key handling of a 2D window, for events no data interactor took:
  // left button places the crosshair (moves the slices of the other 2D windows that show the
  // same storage to the point), the wheel and the arrow / page keys step through slices,
  // right drag zooms and middle drag pans.
  class DisplayInteractor : public InteractionEventObserver
  {
  public:
    void Notify(InteractionEvent* event, bool handled) override;

    // Moves the slices of all 2D windows that show the renderer's storage, except the
    // renderer itself, to the point.
    static void MoveCrosshair(BaseRenderer* sender, const Point3D& point);

  private:
    enum class Mode
    {
      None,
      Crosshair,
      Zoom,
      Pan
    };
    Mode m_Mode = Mode::None;
    Point2D m_LastDisplayPoint;
  };
}
