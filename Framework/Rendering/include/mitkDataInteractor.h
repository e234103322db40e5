#pragma once

#include "mitkEventStateMachine.h"

namespace mitk
{
  class DataNode;

  // A state machine that acts on one data node. Attaching it with SetDataNode makes the node
  // hold it; the interactor itself does not keep the node alive.
  class DataInteractor : public EventStateMachine
  {
  public:
    mitkClassMacro(DataInteractor, EventStateMachine);

    DataNode* GetDataNode() const { return m_DataNode; }
    // Detaches from the previous node, attaches to the new one (null detaches).
    virtual void SetDataNode(DataNode* dataNode);

    // The node's "layer" (0 when absent); interactors of higher layers see events first.
    int GetLayer() const;

  protected:
    DataInteractor();
    ~DataInteractor() override;

    // Called after the node changed.
    virtual void DataNodeChanged() {}

  private:
    void ObserveNode(DataNode* node);
    void NodeDeleted();

    DataNode* m_DataNode = nullptr;
    unsigned long m_DeleteObserverTag = 0;
    bool m_Attaching = false;
  };
}
