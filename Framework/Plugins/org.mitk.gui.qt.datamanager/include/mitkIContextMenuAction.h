#pragma once

#include <mitkDataNode.h>
#include <mitkDataStorage.h>

#include <QList>
#include <QtPlugin>

namespace berry
{
  class QtViewPart;
}

namespace mitk
{
  // An entry of the data manager's context menu. The class is named by an element of
  // "org.mitk.gui.qt.datamanager.contextMenuActions" and created by that name; it derives
  // from QObject first. Before each Run the data manager calls SetDataStorage, SetSmoothed,
  // SetDecimated and SetFunctionality, in this order; the entry's declared "condition",
  // "where", "when", "DnD" and "idx" are dynamic properties of the object.
  class IContextMenuAction
  {
  public:
    virtual ~IContextMenuAction();
    // The selected nodes, in the order they were selected.
    virtual void Run(const QList<DataNode::Pointer>& selectedNodes) = 0;
    virtual void SetDataStorage(DataStorage* dataStorage) = 0;
    virtual void SetSmoothed(bool smoothed) = 0;
    virtual void SetDecimated(bool decimated) = 0;
    virtual void SetFunctionality(berry::QtViewPart* functionality) = 0;
  };
}

Q_DECLARE_INTERFACE(mitk::IContextMenuAction, "org.mitk.datamanager.IContextMenuAction")
