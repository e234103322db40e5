/*
 * Routes each interaction event to the interactors of the nodes in m_DataStorage, then tells each
 * registered observer whether it was handled. An interactor that handles an event and leaves its
 * start state becomes m_ActiveInteractor and is offered the next events first. The rest are tried
 * by decreasing layer until one handles the event. m_Dispatching marks a call in progress, so a
 * nested ProcessEvent fills a local list instead of m_Interactors, which the outer call is still
 * walking.
 */
#include "mitkDispatcher.h"

#include "mitkDataInteractor.h"
#include "mitkInteractionEvent.h"
#include "mitkInteractionEventObserver.h"

#include <mitkDataNode.h>
#include <mitkDataStorage.h>

#include <algorithm>

mitk::Dispatcher::Dispatcher() = default;
mitk::Dispatcher::~Dispatcher() = default;

void mitk::Dispatcher::CollectInteractors(std::vector<DataInteractor*>& interactors) const
{
  interactors.clear();
  if (!m_DataStorage)
    return;
  auto all = m_DataStorage->GetAll();
  for (auto it = all->Begin(); it != all->End(); ++it)
  {
    DataNode* node = it->Value();
    if (!node)
      continue;
    DataInteractor* interactor = node->GetDataInteractor().GetPointer();
    // Only interactors whose node points back to them count, which skips stale links.
    if (interactor && interactor->GetDataNode() == node)
      interactors.push_back(interactor);
  }
  // Stable insertion sort by decreasing layer (few interactors; no allocation).
  for (std::size_t i = 1; i < interactors.size(); ++i)
  {
    DataInteractor* current = interactors[i];
    const int layer = current->GetLayer();
    std::size_t j = i;
    // The strict comparison keeps equal layers in storage order: layers 1, 3, 3 become 3, 3, 1
    // with the two 3s unswapped.
    while (j > 0 && interactors[j - 1]->GetLayer() < layer)
    {
      interactors[j] = interactors[j - 1];
      --j;
    }
    interactors[j] = current;
  }
}

mitk::DataInteractor* mitk::Dispatcher::GetActiveInteractor() const
{
  return m_ActiveInteractor;
}

bool mitk::Dispatcher::ProcessEvent(InteractionEvent* event)
{
  if (!event)
    return false;
  // Keeps the event alive even if a handler drops every other reference.
  itk::SmartPointer<InteractionEvent> hold = event;
  bool handled = false;
  // A nested call (an action that dispatches an event) works on its own copy.
  std::vector<DataInteractor*> nested;
  const bool reentered = m_Dispatching;
  m_Dispatching = true;
  std::vector<DataInteractor*>& interactors = reentered ? nested : m_Interactors;
  CollectInteractors(interactors);

  DataInteractor* active = m_ActiveInteractor;
  // An active interactor whose node left the storage or lost its link is dropped.
  if (active && std::find(interactors.begin(), interactors.end(), active) == interactors.end())
  {
    m_ActiveInteractor = nullptr;
    active = nullptr;
  }
  if (active)
  {
    itk::SmartPointer<DataInteractor> keep = active;
    handled = active->HandleEvent(event, active->GetDataNode());
    // Returning to the start state ends the interactor's hold on later events.
    if (handled && active->IsInStartState())
      m_ActiveInteractor = nullptr;
  }
  if (!handled)
  {
    for (DataInteractor* interactor : interactors)
    {
      if (interactor == active)
        continue;
      itk::SmartPointer<DataInteractor> keep = interactor;
      if (interactor->HandleEvent(event, interactor->GetDataNode()))
      {
        handled = true;
        // Only an interactor left mid-sequence keeps receiving events first.
        m_ActiveInteractor = interactor->IsInStartState() ? nullptr : interactor;
        break;
      }
    }
  }

  // Restoring the previous flag, not false, keeps an outer call marked as dispatching.
  m_Dispatching = reentered;
  // Observers may unregister themselves while notified.
  m_NotifiedObservers.assign(m_Observers.begin(), m_Observers.end());
  for (auto* observer : m_NotifiedObservers)
    if (std::find(m_Observers.begin(), m_Observers.end(), observer) != m_Observers.end())
      observer->Notify(event, handled);
  return handled;
}

void mitk::Dispatcher::AddInteractionEventObserver(InteractionEventObserver* observer)
{
  // Null and duplicate observers are ignored.
  if (observer && std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end())
    m_Observers.push_back(observer);
}

void mitk::Dispatcher::RemoveInteractionEventObserver(InteractionEventObserver* observer)
{
  // Removes every occurrence; an absent observer is a no-op.
  m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer), m_Observers.end());
}
