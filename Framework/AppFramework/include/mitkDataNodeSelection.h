/*
 * Carries data nodes through the selection service. The list is moved in at construction, never
 * changed afterwards, and each getter call returns its own QList.
 */
#pragma once

#include "berryISelectionService.h"

#include <mitkDataNode.h>

#include <QList>

namespace mitk
{
  // A selection of data nodes, in selection order.
  class DataNodeSelection : public berry::ISelection
  {
  public:
    using Pointer = berry::SmartPointer<const DataNodeSelection>;
    explicit DataNodeSelection(QList<DataNode::Pointer> nodes) : m_Nodes(std::move(nodes)) {}
    // True for the empty selection that FireNodeSelected publishes for a null node.
    bool IsEmpty() const override { return m_Nodes.isEmpty(); }
    QList<DataNode::Pointer> GetSelectedDataNodes() const { return m_Nodes; }

  private:
    QList<DataNode::Pointer> m_Nodes;
  };
}
