#pragma once

#include "ui_RizizOrudoverUridControls.h"

#include <CommonView.h>
#include <OrvekCallback.h>
#include <OrvekFibersManager.h>
#include <OrvekGroupNodes.h>

#include <QTimer>

#include <functional>
#include <vector>

namespace mitk
{
  class BoundingObject;
  class Image;
}

namespace Orvek
{
  namespace Fiber
  {
    class MaximaData;
  }
}

// The fiber analysis view. It owns the fiber engine (callback table, category nodes, fibers
// manager), hands it every storage event and data-manager selection, publishes the storage to
// the fiber readers, and carries the panel: reference anatomy, sampling and length window of
// the displayed streamlines, 2D fiber settings, statistics and the selected selection object.
// Closing it ends every observer and connection it made; nodes stay in the storage.
class RizizOrudoverUrid : public CommonView
{
  Q_OBJECT

public:
  static const QString VIEW_ID; // "org.orvek.views.rizizorudoverurid"

  RizizOrudoverUrid();
  ~RizizOrudoverUrid() override;

  void CreateQtPartControl(QWidget* parent) override;
  void NodeAdded(const mitk::DataNode* node) override;
  // The node is still in the storage.
  void NodeRemoved(const mitk::DataNode* node) override;
  void DMSelectionChanged(QList<mitk::DataNode::Pointer> nodes) override;

  // Handles "Create" on the "ROIs" category node: a new selection object of that kind.
  std::function<void(mitk::DataNode*)> GetCreateROICallback() const;

signals:
  void RequestUpdateUI();

public slots:
  void AnatComboBoxNodeChanged(const mitk::DataNode* node);
  // Sampling parameters from the panel; uncheck also unchecks "Show all streamlines".
  void TractGroupVisibilityChanged(bool uncheck);
  void UpdateUI();
  void DisplayStats();
  void ExportFibersStatsToCSV();

private:
  void SelectionObjectAdded(mitk::DataNode* node, mitk::BoundingObject* object);
  void PeaksImageAdded(mitk::DataNode* node, mitk::Image* image);
  void TogglePeaks(mitk::DataNode* node);
  void RenderingManagerReinitialized();
  // The maxima of the four length controls; removed: called after a removal.
  void SetMaxFibersLength(float length, bool removed);
  void MinLengthChanged(int value);
  void MaxLengthChanged(int value);
  // Filters with the length window the spin boxes show now.
  void ApplyLengthWindow();
  void PlaceNewSelectionObject(mitk::BoundingObject* object);
  void NameNewSelectionObject(mitk::DataNode* node);
  // Category nodes left in the storage by an earlier view take the place of this view's own.
  void AdoptCategoryNodes();
  bool IsBeingMoved(const mitk::DataNode* node) const;
  void ForgetSelected(const mitk::DataNode* node);
  std::vector<const mitk::DataNode*> StatisticsNodes() const;

  Ui_RizizOrudoverUridControls m_Controls;
  Orvek::Callback m_Callback;
  Orvek::Fiber::GroupNodes m_GroupNodes;
  Orvek::Fiber::FibersManager m_FibersManager;
  Orvek::Fiber::MaximaData* m_MaximaData;
  // Erased when the node, or an ancestor, is removed.
  std::vector<mitk::DataNode*> m_SelectedFiberNodes;
  unsigned int m_ViewsInitializedObserverTag;
  // The selection object node the region-of-interest widget is creating for this view.
  const mitk::DataNode* m_CreatingNode = nullptr;
  // Length ticks only start this zero-time timer: the ticks of one pass of the event loop (a
  // dragged slider) filter once, with the last values.
  QTimer m_LengthWindowUpdate;
};
