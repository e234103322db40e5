#pragma once

#include <itkObject.h>
#include <itkSmartPointer.h>
#include <mitkCommon.h>

#include <vector>

namespace mitk
{
  class DataInteractor;
  class DataStorage;
  class InteractionEvent;
  class InteractionEventObserver;

  // Delivers the events of one renderer to the data interactors of the nodes in its storage
  // and then to the registered observers.
  //
  // The interactor that handled the last event and has not returned to its start state gets
  // the next event first; otherwise interactors are asked in order of decreasing node layer
  // (storage order among equal layers) and the first that handles the event consumes it.
  class Dispatcher : public itk::Object
  {
  public:
    mitkClassMacroItkParent(Dispatcher, itk::Object);
    itkFactorylessNewMacro(Self);

    void SetDataStorage(DataStorage* storage) { m_DataStorage = storage; }
    DataStorage* GetDataStorage() const { return m_DataStorage; }

    // True when a data interactor handled the event.
    bool ProcessEvent(InteractionEvent* event);

    void AddInteractionEventObserver(InteractionEventObserver* observer);
    void RemoveInteractionEventObserver(InteractionEventObserver* observer);

    DataInteractor* GetActiveInteractor() const;

  protected:
    Dispatcher();
    ~Dispatcher() override;

  private:
    // The interactors of the storage's nodes by decreasing layer. The outermost dispatch
    // fills m_Interactors, which is kept between events so that dispatching does not allocate.
    void CollectInteractors(std::vector<DataInteractor*>& interactors) const;

    DataStorage* m_DataStorage = nullptr;
    itk::SmartPointer<DataInteractor> m_ActiveInteractor;
    std::vector<InteractionEventObserver*> m_Observers;
    std::vector<InteractionEventObserver*> m_NotifiedObservers;
    std::vector<DataInteractor*> m_Interactors;
    bool m_Dispatching = false;
  };
}
