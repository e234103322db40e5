#pragma once

namespace mitk
{
  class InteractionEvent;

  // Sees every event of the renderers it is registered with, after the data interactors;
  // handled tells whether an interactor consumed it.
  class InteractionEventObserver
  {
  public:
    virtual ~InteractionEventObserver() = default;
    virtual void Notify(InteractionEvent* event, bool handled) = 0;
  };
}
