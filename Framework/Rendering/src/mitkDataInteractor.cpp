/*
 * Ties an interactor to one DataNode and keeps the node's own interactor link in step. It watches
 * the node's DeleteEvent so m_DataNode is cleared when the node dies. SetDataNode detaches from
 * the old node, attaches to the new one, resets the state machine, then calls DataNodeChanged.
 */
#include "mitkDataInteractor.h"

#include <mitkDataNode.h>
#include <mitkPropertyKeys.h>

#include <itkCommand.h>

mitk::DataInteractor::DataInteractor() = default;

mitk::DataInteractor::~DataInteractor()
{
  if (m_DataNode && m_DeleteObserverTag)
    m_DataNode->RemoveObserver(m_DeleteObserverTag);
}

// Removes the observer from any previous node before switching; a tag of 0 means no observer is
// registered.
void mitk::DataInteractor::ObserveNode(DataNode* node)
{
  if (m_DataNode && m_DeleteObserverTag)
    m_DataNode->RemoveObserver(m_DeleteObserverTag);
  m_DeleteObserverTag = 0;
  m_DataNode = node;
  if (node)
  {
    auto command = itk::SimpleMemberCommand<DataInteractor>::New();
    command->SetCallbackFunction(this, &DataInteractor::NodeDeleted);
    m_DeleteObserverTag = node->AddObserver(itk::DeleteEvent(), command);
  }
}

void mitk::DataInteractor::NodeDeleted()
{
  m_DataNode = nullptr;
  m_DeleteObserverTag = 0;
}

void mitk::DataInteractor::SetDataNode(DataNode* dataNode)
{
  // A nested call made while attaching returns at once.
  if (dataNode == m_DataNode || m_Attaching)
    return;
  m_Attaching = true;
  Pointer self = this;  // the old node may hold the last reference
  DataNode* old = m_DataNode;
  ObserveNode(dataNode);
  // The old node's link is cleared only if it still points to this interactor.
  if (old && old->GetDataInteractor().GetPointer() == this)
    old->SetDataInteractorObject(nullptr);
  if (dataNode)
    dataNode->SetDataInteractorObject(this);
  ResetToStartState();
  m_Attaching = false;
  // Runs after m_Attaching is cleared, so it may itself call SetDataNode.
  DataNodeChanged();
}

int mitk::DataInteractor::GetLayer() const
{
  // Layer 0 when there is no node or no layer property.
  int layer = 0;
  if (m_DataNode)
    m_DataNode->GetIntProperty(PropertyKeys::Layer, layer);
  return layer;
}
