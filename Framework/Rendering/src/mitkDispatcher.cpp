#include "mitkDispatcher.h"

#include "mitkDataInteractor.h"
#include "mitkInteractionEvent.h"
#include "mitkInteractionEventObserver.h"

#include <mitkDataNode.h>
#include <mitkDataStorage.h>

#include <algorithm>

mitk::Dispatcher::Dispatcher() = default;
mitk::Dispatcher::~Dispatcher() = default;

std::vector<mitk::DataInteractor*> mitk::Dispatcher::CollectInteractors() const
{
  std::vector<DataInteractor*> interactors;
  if (!m_DataStorage)
    return interactors;
  auto all = m_DataStorage->GetAll();
  for (auto it = all->Begin(); it != all->End(); ++it)
  {
    DataNode* node = it->Value();
    if (!node)
      continue;
    DataInteractor* interactor = node->GetDataInteractor().GetPointer();
    if (interactor && interactor->GetDataNode() == node)
      interactors.push_back(interactor);
  }
  std::stable_sort(interactors.begin(), interactors.end(),
                   [](const DataInteractor* a, const DataInteractor* b) { return a->GetLayer() > b->GetLayer(); });
  return interactors;
}

mitk::DataInteractor* mitk::Dispatcher::GetActiveInteractor() const
{
  return m_ActiveInteractor;
}

bool mitk::Dispatcher::ProcessEvent(InteractionEvent* event)
{
  if (!event)
    return false;
  itk::SmartPointer<InteractionEvent> hold = event;
  bool handled = false;
  const auto interactors = CollectInteractors();

  DataInteractor* active = m_ActiveInteractor;
  if (active && std::find(interactors.begin(), interactors.end(), active) == interactors.end())
  {
    m_ActiveInteractor = nullptr;
    active = nullptr;
  }
  if (active)
  {
    itk::SmartPointer<DataInteractor> keep = active;
    handled = active->HandleEvent(event, active->GetDataNode());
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
        m_ActiveInteractor = interactor->IsInStartState() ? nullptr : interactor;
        break;
      }
    }
  }

  const auto observers = m_Observers;
  for (auto* observer : observers)
    if (std::find(m_Observers.begin(), m_Observers.end(), observer) != m_Observers.end())
      observer->Notify(event, handled);
  return handled;
}

void mitk::Dispatcher::AddInteractionEventObserver(InteractionEventObserver* observer)
{
  if (observer && std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end())
    m_Observers.push_back(observer);
}

void mitk::Dispatcher::RemoveInteractionEventObserver(InteractionEventObserver* observer)
{
  m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer), m_Observers.end());
}
