#pragma once

#include <OrvekDataManager.h>
#include <QmitkAbstractView.h>

#include <QList>

class QmitkStdMultiWidget;
class QWidget;

namespace mitk
{
  class PlaneGeometry;
}

// Base of the product's views. Gives the view a data manager over the workbench's storage,
// hands the data manager's selection to DMSelectionChanged, replays the nodes already in the
// storage, and tells whether the 3D window was last initialised to a node. Constructing a view
// sets the standard display's "crosshair gap size" preference to 0.
//
// A derived view stores the parent it receives in CreateQtPartControl in m_Parent before it
// builds its controls. A derived destructor that removes nodes calls StopNodeEvents() first.
class CommonView : public QmitkAbstractView
{
  Q_OBJECT

public:
  CommonView();
  ~CommonView() override;

  void SetFocus() override {}

  // Calls NodeAdded for every node of the storage, in the storage's order, except nodes whose
  // "undeletable" or "helper object" is true (category and helper nodes).
  void CallNodeAddedOnAllNodes();

  // True when the 3D window ("stdmulti.widget3") was last initialised to exactly the bounds of
  // the node's data (time step 0). False when there is no such window, renderer or 3D geometry,
  // and for a node without data or without a geometry at time step 0.
  bool IsReinited(const mitk::DataNode* node) const;

  // The multi-widget of the first standard display editor of the view's page, or null.
  QmitkStdMultiWidget* GetStdMultiWidget();
  // The plane the render window of that name shows now; null when no render-window part is
  // open or it has no window of that name. Opens and activates nothing.
  mitk::PlaneGeometry* GetPlaneGeometry(const char* renderWindowName) const;
  // The time step selected in the rendering manager's time navigation.
  unsigned int GetCurrentTimeStep() const;
  // Initialises all render windows to the bounds of the visible objects of the storage.
  void GlobalReinit();
  // Initialises all render windows to the time geometry of the node's data (cameras reset);
  // nothing for a node without data.
  void Reinit(mitk::DataNode* node);

protected:
  void CreateQtPartControl(QWidget* parent) override = 0;
  // Hands the nodes to DMSelectionChanged; the part is ignored.
  void OnSelectionChanged(berry::IWorkbenchPart::Pointer part, const QList<mitk::DataNode::Pointer>& nodes) override;
  void NodeAdded(const mitk::DataNode* node) override;
  // The nodes selected in the data manager, in selection order (may be empty).
  virtual void DMSelectionChanged(QList<mitk::DataNode::Pointer> nodes) = 0;

  Orvek::DataManager m_DataManager;
  // Owner of objects that live as long as the panel; set by the derived CreateQtPartControl.
  QWidget* m_Parent = nullptr;
};
