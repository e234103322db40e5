#pragma once

#include "ui_ZodizEZUDezaControls.h"

#include <CommonView.h>
#include <OrvekFiberNodeData.h>
#include <OrvekFiberRTT.h>

#include <mitkDataNode.h>
#include <mitkFilteredFiberBundle.h>

#include <QItemSelection>
#include <QMap>
#include <QMetaObject>

#include <string>
#include <vector>

namespace mitk
{
  class BoundingObject;
  class Image;
}

namespace Orvek::Fiber
{
  class MaximaData;
}

// The real-time tractography view: tracks streamlines from every selected region over the
// chosen peaks image inside the chosen tracking mask, one result node per region, and tracks
// again whenever a region is dragged, a parameter changes or the peaks are reloaded.
//
// States: Idle (no mask or no peaks: the region table is disabled and no result node exists),
// Ready (both chosen), Tracking (regions selected). Result nodes are helper objects at the top
// of the storage; closing the view removes them all. Deselecting a region empties its result
// but keeps its node, so selecting it again tracks into the same node.
class ZodizEZUDeza : public CommonView
{
  Q_OBJECT

public:
  using SelectionObject = mitk::BoundingObject;

  static const std::string VIEW_ID;

  // What the view keeps per tracked region.
  struct RTTData
  {
    mitk::DataNode::Pointer m_Node;
    mitk::FilteredFiberBundle::Pointer m_Bundle;
    Orvek::Fiber::RTT m_RTT;
  };

  ZodizEZUDeza();
  ~ZodizEZUDeza() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}

protected slots:
  void AnatComboBoxNodeChanged(const mitk::DataNode* node);
  void TensorsComboBoxNodeChanged(const mitk::DataNode* node);
  void MaximaComboBoxNodeChanged(const mitk::DataNode* node);
  // Writes the seven spin boxes into the tracking parameters, moves the sliders to match and
  // tracks again.
  void SpinBoxesToParameters();
  void ROINodesSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void SelectionObjectMoved(SelectionObject* object);
  void SelectionObjectReleased(SelectionObject* object);
  void ExportFibersStatsToCSV();

protected:
  void NodeAdded(const mitk::DataNode* node) override;
  void NodeRemoved(const mitk::DataNode* node) override;
  void DMSelectionChanged(QList<mitk::DataNode::Pointer>) override {}

  // Tracks every selected region again; connectInteractors also connects the drag signals
  // of their selection objects (each once).
  void Update(bool connectInteractors);
  // Enables the region table when a mask and peaks are chosen and read, else returns to Idle.
  void UpdateUI();
  // The image of the node shown in the tracking-mask / tensor combo box; null when none or
  // not an image.
  mitk::Image* GetTrackingMask() const;
  mitk::Image* GetTensorsImage() const;

  // Gives the engine (null: every region's engine) the mask geometry, the tensors and the peaks.
  void FillRTTNodes(Orvek::Fiber::RTT* rtt);
  // The result node, bundle and engine of a region tracked for the first time.
  RTTData& SetupNewRTTNode(mitk::DataNode* region);
  void AddSOActions(mitk::DataNode* region);
  void RemoveSOActions(mitk::DataNode* region);
  // Tells the mappers that the result changed.
  void ApplyChangesToPolyData(RTTData& data);
  // The statistics of the selected regions' results, in selection order.
  void DisplayStats();

  Ui_ZodizEZUDezaControls m_Controls;

  QMetaObject::Connection m_ReloadedConnection;
  Orvek::Fiber::MaximaData* m_MaximaData;
  Orvek::Fiber::FiberNodeMap m_FiberNodeDataMap;
  QMap<const mitk::DataNode*, RTTData> m_RTTData;
  std::vector<mitk::DataNode*> m_SelectedROIs;
  mitk::DataNode* m_MaximaNode = nullptr;

private:
  void ConnectParameterControls();
  // Seeds the region's engine from its selection object or mask and refreshes its result.
  void Track(mitk::DataNode* region, RTTData& data);
  // Forgets the result node's mapper entry; its mappers stop reading it first.
  void ForgetResultNode(const mitk::DataNode* node);
  // Removes every result node from the storage and forgets every region.
  void RemoveAllResultNodes();
  // Gives the tracking mask the chosen image; tells the user when it cannot be read.
  void SetMaskImage();
  // Makes sure the chosen peaks are loaded in the peaks data (read again when another view
  // unloaded them); false, after telling the user, when they cannot be read.
  bool LoadPeaks();
  // A mask and peaks are chosen and both were read: regions can be tracked.
  bool IsReady() const;
  bool m_MaskRead = false;
  bool m_PeaksRead = false;
  // Removes the node's peaks from the peaks data.
  void ForgetPeaks(const mitk::DataNode* node);
  // The node a chooser shows for the view. A change of parent takes the node out of its
  // chooser for a moment (away); the chooser selects it again when it comes back.
  struct Choice
  {
    const mitk::DataNode* node = nullptr;
    bool away = false;
  };
  void KeepChoiceThroughMoves(QmitkDataStorageComboBox* box, Choice& choice);
  // True when the chooser's change only comes from its node's change of parent (to be ignored).
  bool IsMoveOfChoice(Choice& choice, const mitk::DataNode* node);
  Choice m_MaskChoice;
  Choice m_PeaksChoice;
  // Selects again the rows of selected regions that come back after changing their parent.
  void ReselectMovedRegions(const QModelIndex& parent, int first, int last);
  // Selected regions whose rows left the table while they change their parent.
  std::vector<mitk::DataNode*> m_MovedRegions;
  // Peaks nodes this view read into the peaks data; forgotten there when the view closes, unless
  // the analysis view draws them as lines by then.
  std::vector<const mitk::DataNode*> m_RegisteredPeaks;
};
