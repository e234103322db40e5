#pragma once

#include "berryIViewPart.h"
#include "mitkIPreferences.h"
#include "mitkWorkbenchUtil.h"

#include <mitkDataNode.h>
#include <mitkDataStorage.h>

#include <QList>

#include <memory>

namespace mitk
{
  class IRenderWindowPart;
}

// Base of the framework's and the product's views. It gives the view the workbench's data
// storage, tells it about nodes added to, changed in and about to be removed from the storage
// (not for events raised while one of these handlers of the same view runs), and passes on the
// node selections that other parts publish (the data manager publishes its selection, in
// selection order), until StopNodeEvents or the destructor.
class QmitkAbstractView : public berry::QtViewPart
{
  Q_OBJECT

public:
  QmitkAbstractView();
  ~QmitkAbstractView() override;

  void CreatePartControl(QWidget* parent) override;

protected:
  // Passes no further storage event and no further selection to this view. A derived view's
  // destructor calls it first: the nodes it removes while tearing down would otherwise come
  // back to its NodeRemoved and OnSelectionChanged while its members are being destroyed.
  // Cannot be undone; calling it again does nothing.
  void StopNodeEvents();

  mitk::DataStorage::Pointer GetDataStorage() const;

  // See mitk::WorkbenchUtil::GetRenderWindowPart; uses the view's page.
  mitk::IRenderWindowPart* GetRenderWindowPart(
    mitk::WorkbenchUtil::IRenderWindowPartStrategies strategies = mitk::WorkbenchUtil::NONE) const;
  void RequestRenderWindowUpdate();

  // The last selection the data manager published.
  QList<mitk::DataNode::Pointer> GetDataManagerSelection() const;
  // Publishes the nodes as this view's selection to every other view.
  void FireNodeSelected(mitk::DataNode::Pointer node);
  void FireNodesSelected(const QList<mitk::DataNode::Pointer>& nodes);

  // The view's preferences node ("/<view id>").
  mitk::IPreferences* GetPreferences() const;

  virtual void OnSelectionChanged(berry::IWorkbenchPart::Pointer part, const QList<mitk::DataNode::Pointer>& nodes);
  virtual void NodeAdded(const mitk::DataNode* node);
  virtual void NodeChanged(const mitk::DataNode* node);
  // The node is still in the storage.
  virtual void NodeRemoved(const mitk::DataNode* node);

private:
  class Private;
  std::unique_ptr<Private> d;
};
