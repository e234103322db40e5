/*
 * Runs real-time tractography for the regions selected in a table. Three choosers pick a tracking
 * mask, a tensors image and a peaks image. SetMaskImage and LoadPeaks read the mask and the peaks
 * into the shared RTT::trackingMask and the MaximaData singleton, and IsReady then enables the
 * region table. Selecting rows fills m_SelectedROIs. Update then creates one result node and
 * engine per region through SetupNewRTTNode, seeds each engine in Track, refreshes its polydata
 * and shows the statistics. Nodes that only change parent are detected through
 * m_DataManager.IsBeingMoved and keep their choice and selection through the Choice records and
 * m_MovedRegions. Parameters live in the static RTT::parameters shared by every engine.
 */
#include "ZodizEZUDeza.h"

#include <OrvekMainWindow.h>

#include <Mappers2DSettingsWidget.h>
#include <MitkFiberMapper2D.h>
#include <MitkFiberMapper3D.h>
#include <OrvekDataNodeAndPropertiesTableModel.h>
#include <OrvekFiberNodeSetup.h>
#include <OrvekFiberPredicates.h>
#include <OrvekFiberSaver.h>
#include <OrvekFiberStatsExport.h>
#include <OrvekInteractorEmitter.h>
#include <OrvekMaximaData.h>
#include <OrvekPredicate.h>

#include <mitkBoundingObject.h>
#include <mitkImage.h>
#include <mitkLog.h>
#include <mitkNodePredicateAnd.h>
#include <mitkNodePredicateNot.h>

#include <QHeaderView>
#include <QMessageBox>
#include <QSignalBlocker>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <exception>

const std::string ZodizEZUDeza::VIEW_ID = "org.orvek.views.zodizezudeza";

using Orvek::Fiber::MaximaData;
using Orvek::Fiber::RTT;

namespace
{
  // The slider position of a spin value that the slider shows multiplied by `scale`. Rounded,
  // not truncated: 0.29 x 100 is 28.999..., and every slider position must come back unchanged
  // through its spin box.
  int SliderPosition(double value, double scale)
  {
    return static_cast<int>(std::lround(value * scale));
  }

  QString Millimetres(float length)
  {
    // Fixed notation with one decimal: 12.34 becomes "12.3".
    return QString::number(length, 'f', 1);
  }

  mitk::Image* ImageOf(const mitk::DataNode* node)
  {
    // Null for a null node or for a node whose data is not an image.
    return node ? dynamic_cast<mitk::Image*>(node->GetData()) : nullptr;
  }

  const mitk::BaseGeometry* FirstGeometry(const mitk::Image* image)
  {
    // The geometry of time step 0, or null without an image.
    return image ? image->GetGeometry(0) : nullptr;
  }

  void Warn(const QString& text)
  {
    QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel", text, QMessageBox::Ok);
  }

  // What the user is told when an image the view tracks with cannot be read.
  void WarnUnreadable(const char* what, const mitk::DataNode* node, const std::exception& e)
  {
    // The message names the node and carries the exception's text; it is both logged and shown.
    const QString text = QString("The %1 \"%2\" cannot be read, so nothing can be tracked with it.\n%3")
                           .arg(what, QString::fromStdString(node->GetName()), QString::fromUtf8(e.what()));
    MITK_ERROR << text.toStdString();
    Warn(text);
  }
}

// Points at the process-wide peaks store; the view does not own it.
ZodizEZUDeza::ZodizEZUDeza() : m_MaximaData(&MaximaData::Instance())
{
  // The saver writes every streamline of the results along with the analysis view's fibers.
  Orvek::Fiber::Saver::Instance().AddNodes(&m_FiberNodeDataMap, true);
}

ZodizEZUDeza::~ZodizEZUDeza()
{
  // Removing the result nodes below must not come back into NodeRemoved.
  StopNodeEvents();
  // Result nodes go before the saver and the settings widget are detached from the map they are
  // listed in.
  RemoveAllResultNodes();
  // Hands the saver null in place of the map the constructor gave it.
  Orvek::Fiber::Saver::Instance().AddNodes(nullptr, true);
  if (Orvek::Fiber::Mappers2DSettingsWidget::Instance)
    Orvek::Fiber::Mappers2DSettingsWidget::Instance->RemoveNodes(&m_FiberNodeDataMap);
  // Keeps Reloaded from reaching Update while the rest of this destructor runs.
  QObject::disconnect(m_ReloadedConnection);
  // Peaks that the analysis view now draws as lines are its own entries.
  for (const mitk::DataNode* node : m_RegisteredPeaks)
    if (!m_MaximaData->ShowsPeakLines(node))
      m_MaximaData->Remove(node);
  // Drops the image that SetMaskImage handed the static tracking mask.
  RTT::trackingMask.ReleaseImage();
}

void ZodizEZUDeza::CreateQtPartControl(QWidget* parent)
{
  m_Parent = parent;
  m_Controls.setupUi(parent);
  // The tensors chooser is hidden but still gets storage and predicate, and FillRTTNodes passes
  // its selection to every engine.
  m_Controls.cboTensorsImage->hide();
  m_Controls.lblTensors->hide();

  mitk::DataStorage* storage = GetDataStorage();
  // Mask candidates are anatomical images that are not peaks images and whose "binary" property is
  // false.
  auto maskPredicate = mitk::NodePredicateAnd::New(
    Orvek::Fiber::GetAnatPredicate(), mitk::NodePredicateNot::New(Orvek::Fiber::GetMaximaPredicate(false)),
    Orvek::Predicate::Property("binary", false));
  m_Controls.cboTrackingMaskImage->SetDataStorage(storage);
  m_Controls.cboTrackingMaskImage->SetPredicate(maskPredicate);
  m_Controls.cboTensorsImage->SetDataStorage(storage);
  m_Controls.cboTensorsImage->SetPredicate(Orvek::Fiber::GetTensorsPredicate());
  m_Controls.cboMaximaImage->SetDataStorage(storage);
  m_Controls.cboMaximaImage->SetPredicate(Orvek::Fiber::GetMaximaPredicate(false));
  connect(m_Controls.cboTrackingMaskImage, &QmitkDataStorageComboBox::OnSelectionChanged, this,
          &ZodizEZUDeza::AnatComboBoxNodeChanged);
  connect(m_Controls.cboTensorsImage, &QmitkDataStorageComboBox::OnSelectionChanged, this,
          &ZodizEZUDeza::TensorsComboBoxNodeChanged);
  connect(m_Controls.cboMaximaImage, &QmitkDataStorageComboBox::OnSelectionChanged, this,
          &ZodizEZUDeza::MaximaComboBoxNodeChanged);
  KeepChoiceThroughMoves(m_Controls.cboTrackingMaskImage, m_MaskChoice);
  KeepChoiceThroughMoves(m_Controls.cboMaximaImage, m_PeaksChoice);

  // A reload of the peaks tracks the selected regions again without connecting drag signals.
  m_ReloadedConnection = connect(m_MaximaData, &MaximaData::Reloaded, this, [this]() { Update(false); });
  connect(m_Controls.exportFibersStatsToCSV, &QPushButton::clicked, this, &ZodizEZUDeza::ExportFibersStatsToCSV);

  QTableView* table = m_Controls.tvBinaryMasks;
  // Stays disabled until UpdateUI finds the view ready.
  table->setEnabled(false);
  table->setModel(new Orvek::Widgets::DataNodeAndPropertiesTableModel(storage, Orvek::Fiber::GetROIPredicate(),
                                                                      m_Parent, {"Name", "Color"}));
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ZodizEZUDeza::ROINodesSelectionChanged);
  // Rows coming back after a change of parent are selected again.
  connect(table->model(), &QAbstractItemModel::rowsInserted, this, &ZodizEZUDeza::ReselectMovedRegions);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  ConnectParameterControls();

  // Copies the panel's initial values into RTT::parameters before any tracking below.
  SpinBoxesToParameters();
  // The choosers were filled before these handlers were connected, so their current selections are
  // processed once here.
  AnatComboBoxNodeChanged(m_Controls.cboTrackingMaskImage->GetSelectedNode());
  TensorsComboBoxNodeChanged(m_Controls.cboTensorsImage->GetSelectedNode());
  MaximaComboBoxNodeChanged(m_Controls.cboMaximaImage->GetSelectedNode());
}

void ZodizEZUDeza::ConnectParameterControls()
{
  auto& c = m_Controls;
  // Slider to spin box; the spin box's signal writes the parameters (and moves the sliders
  // back without signals).
  connect(c.sldMinFiberLength, &QSlider::valueChanged, c.spnMinFiberLength, &QSpinBox::setValue);
  connect(c.sldMaxFiberLength, &QSlider::valueChanged, c.spnMaxFiberLength, &QSpinBox::setValue);
  connect(c.sldCurvatureThreshold, &QSlider::valueChanged, c.spnCurvatureThreshold, &QSpinBox::setValue);
  connect(c.sldSeedsPerAxis, &QSlider::valueChanged, c.spnSeedsPerAxis, &QSpinBox::setValue);
  // Double-valued spin boxes sit on integer sliders: min tracking mask and puncture at 1/100, step
  // length at 1/20; slider 10 gives step 0.5, and SpinBoxesToParameters maps it back with
  // SliderPosition(0.5, 20) = 10.
  connect(c.sldMinTrackingMask, &QSlider::valueChanged, c.spnMinTrackingMask,
          [spin = c.spnMinTrackingMask](int value) { spin->setValue(value / 100.0); });
  connect(c.sldStepLength, &QSlider::valueChanged, c.spnStepLength,
          [spin = c.spnStepLength](int value) { spin->setValue(value / 20.0); });
  connect(c.sldPuncture, &QSlider::valueChanged, c.spnPuncture,
          [spin = c.spnPuncture](int value) { spin->setValue(value / 100.0); });

  // Any of the seven spin boxes rewrites all seven parameters and tracks again.
  for (QSpinBox* spin : {c.spnMinFiberLength, c.spnMaxFiberLength, c.spnCurvatureThreshold, c.spnSeedsPerAxis})
    connect(spin, &QSpinBox::valueChanged, this, &ZodizEZUDeza::SpinBoxesToParameters);
  for (QDoubleSpinBox* spin : {c.spnMinTrackingMask, c.spnStepLength, c.spnPuncture})
    connect(spin, &QDoubleSpinBox::valueChanged, this, &ZodizEZUDeza::SpinBoxesToParameters);
}

void ZodizEZUDeza::SpinBoxesToParameters()
{
  auto& c = m_Controls;
  RTT::Parameters& p = RTT::parameters;
  {
    // The sliders follow without signals: one edit writes the parameters and tracks once.
    const QSignalBlocker b1(c.sldMinFiberLength), b2(c.sldMaxFiberLength), b3(c.sldCurvatureThreshold),
      b4(c.sldMinTrackingMask), b5(c.sldStepLength), b6(c.sldSeedsPerAxis), b7(c.sldPuncture);
    p.minFiberLength = c.spnMinFiberLength->value();
    c.sldMinFiberLength->setValue(c.spnMinFiberLength->value());
    p.maxFiberLength = c.spnMaxFiberLength->value();
    c.sldMaxFiberLength->setValue(c.spnMaxFiberLength->value());
    p.curvatureThreshold = c.spnCurvatureThreshold->value();
    c.sldCurvatureThreshold->setValue(c.spnCurvatureThreshold->value());
    p.minTrackingMask = static_cast<float>(c.spnMinTrackingMask->value());
    // Example: spin 0.29 gives slider 29, and slider 29 gives spin 0.29 again through the lambda
    // above.
    c.sldMinTrackingMask->setValue(SliderPosition(c.spnMinTrackingMask->value(), 100));
    p.stepLength = c.spnStepLength->value();
    c.sldStepLength->setValue(SliderPosition(c.spnStepLength->value(), 20));
    p.seedsPerAxis = static_cast<std::uint32_t>(c.spnSeedsPerAxis->value());
    c.sldSeedsPerAxis->setValue(c.spnSeedsPerAxis->value());
    p.puncture = c.spnPuncture->value();
    c.sldPuncture->setValue(SliderPosition(c.spnPuncture->value(), 100));
  }
  // Outside the blockers' scope, so the sliders emit normally again; drag signals are not
  // reconnected.
  Update(false);
}

mitk::Image* ZodizEZUDeza::GetTrackingMask() const
{
  return ImageOf(m_Controls.cboTrackingMaskImage->GetSelectedNode());
}

mitk::Image* ZodizEZUDeza::GetTensorsImage() const
{
  return ImageOf(m_Controls.cboTensorsImage->GetSelectedNode());
}

void ZodizEZUDeza::SetMaskImage()
{
  mitk::Image* mask = GetTrackingMask();
  // Cleared first so a throwing read leaves the view not ready.
  m_MaskRead = false;
  try
  {
    RTT::trackingMask.SetImage(mask);
    // A null mask is also handed to the engine, but counts as not read.
    m_MaskRead = mask != nullptr;
  }
  catch (const std::exception& e)
  {
    WarnUnreadable("tracking mask", m_Controls.cboTrackingMaskImage->GetSelectedNode(), e);
  }
}

bool ZodizEZUDeza::LoadPeaks()
{
  // False on every path that returns before the final check.
  m_PeaksRead = false;
  if (!m_MaximaNode)
    return false;
  if (!m_MaximaData->IsLoaded(m_MaximaNode))
  {
    // Read by this view (again, when another view unloaded them): forgotten when it closes.
    if (std::find(m_RegisteredPeaks.begin(), m_RegisteredPeaks.end(), m_MaximaNode) == m_RegisteredPeaks.end())
      m_RegisteredPeaks.push_back(m_MaximaNode);
    try
    {
      m_MaximaData->Add(m_MaximaNode);
    }
    catch (const std::exception& e)
    {
      WarnUnreadable("peaks image", m_MaximaNode, e);
      return false;
    }
  }
  // Checked after Add rather than assumed from its success.
  m_PeaksRead = m_MaximaData->IsLoaded(m_MaximaNode);
  return m_PeaksRead;
}

bool ZodizEZUDeza::IsReady() const
{
  // All four must hold; for instance a read mask with peaks that failed to load gives false and
  // keeps the table disabled.
  return m_MaskRead && m_PeaksRead && GetTrackingMask() && m_MaximaNode;
}

void ZodizEZUDeza::KeepChoiceThroughMoves(QmitkDataStorageComboBox* box, Choice& choice)
{
  // The lambda holds the Choice by reference; both Choice members live in this view, the
  // connection's context. Re-selecting the node runs the chooser's handler, where IsMoveOfChoice
  // treats the return as no change.
  connect(box->model(), &QAbstractItemModel::rowsInserted, this, [box, &choice](const QModelIndex&, int first, int last) {
    for (int row = first; row <= last; ++row)
      if (choice.away && box->GetNode(row) == choice.node)
        box->SetSelectedNode(choice.node);
  });
}

// Trace for a moved mask A: the chooser drops A and shows B, so the second branch sets away and
// the change is ignored. A comes back, the lambda reselects it, and the first branch clears away.
// Any other change records the new node and returns false.
bool ZodizEZUDeza::IsMoveOfChoice(Choice& choice, const mitk::DataNode* node)
{
  if (choice.away && node == choice.node)
  {
    choice.away = false; // back after its move: nothing changed
    return true;
  }
  if (choice.node && node != choice.node && m_DataManager.IsBeingMoved(choice.node))
  {
    choice.away = true; // the chooser lost it for a moment; it selects it again on its return
    return true;
  }
  choice.node = node;
  choice.away = false;
  return false;
}

void ZodizEZUDeza::AnatComboBoxNodeChanged(const mitk::DataNode* node)
{
  if (IsMoveOfChoice(m_MaskChoice, node))
    return;
  // Existing engines get the new mask's geometry; with no maximum node FillRTTNodes does nothing.
  if (node)
    FillRTTNodes(nullptr);
  SetMaskImage();
  // Goes Idle, removing every result node, when the new mask is null or unreadable.
  UpdateUI();
  // The results of the old mask must not stay.
  Update(false);
}

void ZodizEZUDeza::TensorsComboBoxNodeChanged(const mitk::DataNode*)
{
  // Engines get the new tensors, which apply at the next tracking; nothing is tracked here.
  FillRTTNodes(nullptr);
  UpdateUI();
}

void ZodizEZUDeza::MaximaComboBoxNodeChanged(const mitk::DataNode* node)
{
  if (IsMoveOfChoice(m_PeaksChoice, node))
    return;
  if (node)
  {
    m_MaximaNode = m_Controls.cboMaximaImage->GetSelectedNode();
    // The result is not used here; m_PeaksRead carries it to UpdateUI.
    LoadPeaks();
    FillRTTNodes(nullptr);
  }
  else
  {
    // An emptied chooser drops the old peaks from the peaks data and from this view's list.
    ForgetPeaks(m_MaximaNode);
    m_MaximaNode = nullptr;
    m_PeaksRead = false;
  }
  UpdateUI();
  Update(false);
}

void ZodizEZUDeza::FillRTTNodes(RTT* rtt)
{
  // Without a peaks node the engines are left untouched.
  if (!m_MaximaNode)
    return;
  const mitk::BaseGeometry* maskGeometry = FirstGeometry(GetTrackingMask());
  const mitk::Image* tensors = GetTensorsImage();
  // Never an empty entry: engines without peaks track nothing until the peaks are loaded.
  const std::shared_ptr<const Orvek::Fiber::Maxima> maxima =
    m_MaximaData->IsLoaded(m_MaximaNode) ? m_MaximaData->GetShared(m_MaximaNode) : nullptr;
  auto fill = [&](RTT& engine) {
    engine.SetTrackingMaskGeometry(maskGeometry);
    engine.SetTensorsData(tensors);
    engine.m_Maxima = maxima;
  };
  // SetupNewRTTNode fills a single new engine; null refills every region's engine.
  if (rtt)
    return fill(*rtt);
  for (RTTData& data : m_RTTData)
    fill(data.m_RTT);
}

void ZodizEZUDeza::UpdateUI()
{
  const mitk::Image* mask = GetTrackingMask();
  const mitk::Image* peaks = ImageOf(m_MaximaNode);
  if (IsReady())
  {
    bool differ = false;
    // When the peaks node holds no image, no spacing is compared and no warning is shown.
    if (peaks)
    {
      const mitk::Vector3D a = mask->GetGeometry(0)->GetSpacing();
      const mitk::Vector3D b = peaks->GetGeometry(0)->GetSpacing();
      // Exact per-axis comparison: mask spacing 1,1,1 against peaks 2,2,2 shows the warning, yet
      // tracking stays enabled.
      differ = a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
    }
    m_Controls.wdgPeaksWarning->setVisible(differ);
    m_Controls.tvBinaryMasks->setEnabled(true);
    return;
  }
  m_Controls.wdgPeaksWarning->setVisible(false);
  m_Controls.tvBinaryMasks->setEnabled(false);
  // Runs ROINodesSelectionChanged at once, which disconnects drag signals and empties the results
  // of deselected regions before the lists below are cleared.
  m_Controls.tvBinaryMasks->clearSelection();
  m_SelectedROIs.clear();
  m_MovedRegions.clear();
  RemoveAllResultNodes();
}

void ZodizEZUDeza::RemoveAllResultNodes()
{
  // Removing a node comes back into NodeRemoved, which erases from the maps: walk a copy.
  std::vector<mitk::DataNode::Pointer> results;
  // Result nodes come from the mapper map's keys plus each region's result node, without
  // duplicates; the smart pointers keep them alive while they are removed.
  for (auto it = m_FiberNodeDataMap.cbegin(); it != m_FiberNodeDataMap.cend(); ++it)
    results.emplace_back(const_cast<mitk::DataNode*>(it.key()));
  for (const RTTData& data : std::as_const(m_RTTData))
    if (std::find(results.begin(), results.end(), data.m_Node) == results.end())
      results.push_back(data.m_Node);
  for (const mitk::DataNode::Pointer& node : results)
  {
    // The mapper entry is dropped before the storage removal re-enters NodeRemoved.
    ForgetResultNode(node);
    m_DataManager.RemoveNode(node);
  }
  // Clears whatever NodeRemoved did not erase; m_RTTData is keyed by regions, which removing
  // result nodes never erases.
  m_FiberNodeDataMap.clear();
  m_RTTData.clear();
}

void ZodizEZUDeza::ForgetResultNode(const mitk::DataNode* node)
{
  // Nodes without an entry are ignored, so any removed node can be passed.
  const auto it = m_FiberNodeDataMap.find(node);
  if (it == m_FiberNodeDataMap.end())
    return;
  // A node held elsewhere may still be drawn: its mappers must not read the erased entry.
  if (auto* mapper = dynamic_cast<mitk::MitkFiberMapper2D*>(it->m_Mapper2D.GetPointer()))
    mapper->SetFiberMapperData(nullptr);
  if (auto* mapper = dynamic_cast<mitk::MitkFiberMapper3D*>(it->m_Mapper3D.GetPointer()))
    mapper->SetFiberMapperData(nullptr);
  m_FiberNodeDataMap.erase(it);
}

void ZodizEZUDeza::ROINodesSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
  // Gives the 2D settings widget this view's map when the widget exists; the destructor removes it
  // again.
  if (Orvek::Fiber::Mappers2DSettingsWidget::Instance)
    Orvek::Fiber::Mappers2DSettingsWidget::Instance->AddNodes(&m_FiberNodeDataMap);

  QTableView* table = m_Controls.tvBinaryMasks;
  std::vector<mitk::DataNode*> leaving;
  for (mitk::DataNode* region : Orvek::Widgets::IndicesToNodes(table, deselected))
  {
    // A selected region that only changes its parent leaves the table for a moment: it stays
    // selected and tracked, and its row is selected again when it comes back.
    if (m_DataManager.IsBeingMoved(region) &&
        std::find(m_SelectedROIs.begin(), m_SelectedROIs.end(), region) != m_SelectedROIs.end())
    {
      m_MovedRegions.push_back(region);
      continue;
    }
    leaving.push_back(region);
    RemoveSOActions(region);
    // A deselected region's result is emptied but its node and engine stay for a later
    // reselection.
    const auto it = m_RTTData.find(region);
    if (it == m_RTTData.end())
      continue;
    it->m_RTT.Clear();
    ApplyChangesToPolyData(*it);
    it->m_Bundle->CalculateStatsUsingVisibility();
  }

  // Example: a selected region being moved is only deselected and goes to m_MovedRegions, so
  // leaving is empty and nothing is tracked again.
  const bool onlyMoves = leaving.empty() && selected.isEmpty() && !deselected.isEmpty();
  // When not ready, deselected results are still emptied above, but the selection list is left as
  // it is.
  if (!IsReady() || onlyMoves)
    return;
  for (mitk::DataNode* region : leaving)
  {
    const auto it = std::find(m_SelectedROIs.begin(), m_SelectedROIs.end(), region);
    if (it != m_SelectedROIs.end())
      m_SelectedROIs.erase(it);
  }
  for (mitk::DataNode* region : Orvek::Widgets::IndicesToNodes(table, selected))
  {
    // A returning region never left m_SelectedROIs, so it is only taken off the moved list.
    const auto moved = std::find(m_MovedRegions.begin(), m_MovedRegions.end(), region);
    if (moved != m_MovedRegions.end())
      m_MovedRegions.erase(moved);
    else
      m_SelectedROIs.push_back(region);
  }
  // True connects the drag signals of selected bounding objects.
  Update(true);
}

void ZodizEZUDeza::ReselectMovedRegions(const QModelIndex&, int first, int last)
{
  QTableView* table = m_Controls.tvBinaryMasks;
  // Relies on the model set in CreateQtPartControl being a QmitkDataStorageTableModel.
  auto* model = static_cast<QmitkDataStorageTableModel*>(table->model());
  for (int row = first; row <= last; ++row)
  {
    const QModelIndex index = model->index(row, 0);
    const mitk::DataNode::Pointer node = model->GetNode(index);
    // Selecting the row runs ROINodesSelectionChanged, which takes the region off m_MovedRegions.
    if (std::find(m_MovedRegions.begin(), m_MovedRegions.end(), node) != m_MovedRegions.end())
      table->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

void ZodizEZUDeza::Update(bool connectInteractors)
{
  if (!m_SelectedROIs.empty())
  {
    // The analysis view unloads the peaks it stops drawing as lines: read them again rather
    // than track from an empty entry, and hand every engine the entry now registered.
    if (!LoadPeaks())
      return UpdateUI();
    FillRTTNodes(nullptr);
  }
  // Tracking adds result nodes to the storage; walk a copy of the selection.
  const std::vector<mitk::DataNode*> regions = m_SelectedROIs;
  for (mitk::DataNode* region : regions)
  {
    auto it = m_RTTData.find(region);
    // A region's first tracking creates its result node and engine.
    RTTData& data = it != m_RTTData.end() ? *it : SetupNewRTTNode(region);
    // Only bounding objects have drag signals to connect.
    if (connectInteractors && dynamic_cast<mitk::BoundingObject*>(region->GetData()))
      AddSOActions(region);
    Track(region, data);
  }
  DisplayStats();
  RequestRenderWindowUpdate();
}

void ZodizEZUDeza::Track(mitk::DataNode* region, RTTData& data)
{
  mitk::BaseData* seeds = region->GetData();
  if (auto* object = dynamic_cast<mitk::BoundingObject*>(seeds))
  {
    data.m_RTT.SeedFromSelectionObject(object);
  }
  else if (auto* mask = dynamic_cast<mitk::Image*>(seeds))
  {
    try
    {
      // Seeding from a mask may throw; the result is then left as it was and no stats are
      // recomputed.
      data.m_RTT.SeedFromMask(mask);
    }
    catch (const std::exception& e)
    {
      MITK_ERROR << "Cannot seed from \"" << region->GetName() << "\": " << e.what();
      return;
    }
  }
  else
  {
    // Such regions keep an empty result node created by Update.
    return; // surfaces get a result node but no seeding
  }
  ApplyChangesToPolyData(data);
  data.m_Bundle->CalculateStatsUsingVisibility();
}

ZodizEZUDeza::RTTData& ZodizEZUDeza::SetupNewRTTNode(mitk::DataNode* region)
{
  auto node = mitk::DataNode::New();
  node->SetName(region->GetName());
  mitk::FilteredFiberBundle::Pointer bundle = new mitk::FilteredFiberBundle(true);
  // An ITK-style object starts with a reference count of one from new; UnRegister drops it,
  // leaving bundle as the sole owner.
  bundle->UnRegister();

  // operator[] inserts a default entry that is filled in here.
  RTTData& data = m_RTTData[region];
  data.m_Node = node;
  data.m_Bundle = bundle;
  data.m_RTT.SetRTTFibers(bundle);
  // The engine needs mask geometry, tensors and peaks before its first seeding.
  FillRTTNodes(&data.m_RTT);

  node->SetData(bundle);
  node->SetBoolProperty("helper object", true);
  node->SetBoolProperty("includeInBoundingBox", false);
  // Added at the top level, hidden from bounding-box computation and flagged as a helper object.
  m_DataManager.AddNode(node, nullptr);
  // Creates the node's entry in the mapper map and fills it; ForgetResultNode later detaches the
  // mappers from it.
  Orvek::Fiber::SetupNodeDataAndMappers(node, bundle, m_FiberNodeDataMap[node]);
  return data;
}

void ZodizEZUDeza::AddSOActions(mitk::DataNode* region)
{
  auto emitter = region->GetDataInteractor<Orvek::BoundingObject::InteractorEmitter>();
  // Regions without this emitter are tracked only on selection or parameter changes.
  if (emitter.IsNull())
    return;
  // Once per interactor, however often the selection changes: one move, one tracking.
  connect(emitter.GetPointer(), &Orvek::BoundingObject::InteractorEmitter::HasBeenChanged, this,
          &ZodizEZUDeza::SelectionObjectMoved, Qt::UniqueConnection);
  connect(emitter.GetPointer(), &Orvek::BoundingObject::InteractorEmitter::Unselected, this,
          &ZodizEZUDeza::SelectionObjectReleased, Qt::UniqueConnection);
}

void ZodizEZUDeza::RemoveSOActions(mitk::DataNode* region)
{
  auto emitter = region->GetDataInteractor<Orvek::BoundingObject::InteractorEmitter>();
  if (emitter.IsNull())
    return;
  disconnect(emitter.GetPointer(), &Orvek::BoundingObject::InteractorEmitter::HasBeenChanged, this,
             &ZodizEZUDeza::SelectionObjectMoved);
  disconnect(emitter.GetPointer(), &Orvek::BoundingObject::InteractorEmitter::Unselected, this,
             &ZodizEZUDeza::SelectionObjectReleased);
}

void ZodizEZUDeza::SelectionObjectMoved(SelectionObject* object)
{
  // Moves track again without statistics; the release below also recomputes stats and text.
  const auto it = m_RTTData.find(m_DataManager.GetNodeContainingThis(object));
  if (it == m_RTTData.end())
    return;
  it->m_RTT.SeedFromSelectionObject(object);
  ApplyChangesToPolyData(*it);
}

void ZodizEZUDeza::SelectionObjectReleased(SelectionObject* object)
{
  const auto it = m_RTTData.find(m_DataManager.GetNodeContainingThis(object));
  if (it == m_RTTData.end())
    return;
  it->m_RTT.SeedFromSelectionObject(object);
  ApplyChangesToPolyData(*it);
  it->m_Bundle->CalculateStatsUsingVisibility();
  DisplayStats();
}

void ZodizEZUDeza::ApplyChangesToPolyData(RTTData& data)
{
  mitk::FilteredFiberBundle* bundle = data.m_Bundle;
  if (vtkUnsignedCharArray* colors = bundle->GetFiberColors())
    colors->Modified();
  bundle->RequestUpdate3D();
  vtkPolyData* polyData = bundle->GetFiberPolyData();
  // Rebuilds the cell structure from the line array that the engine rewrote, then marks points and
  // lines modified so the pipeline reads them again.
  polyData->DeleteCells();
  polyData->BuildCells();
  polyData->GetPoints()->Modified();
  polyData->GetLines()->Modified();
}

void ZodizEZUDeza::DisplayStats()
{
  QString text;
  for (const mitk::DataNode* region : m_SelectedROIs)
  {
    const auto it = m_RTTData.constFind(region);
    if (it == m_RTTData.cend())
    {
      // Any selected region without a result yet blanks the whole text.
      text.clear();
      break;
    }
    const mitk::FilteredFiberBundle* bundle = it->m_Bundle;
    text += QString::fromStdString(region->GetName()) + "\n";
    text += "Num. of fibers: " + QString::number(bundle->GetNumFibers()) + "\n";
    text += "Min. length:    " + Millimetres(bundle->GetMinFiberLength()) + " mm\n";
    text += "Max. length:    " + Millimetres(bundle->GetMaxFiberLength()) + " mm\n";
    text += "Mean length:    " + Millimetres(bundle->GetMeanFiberLength()) + " mm\n";
    text += "Median length:  " + Millimetres(bundle->GetMedianFiberLength()) + " mm\n";
    text += "Std. deviation: ";
    // The deviation is left blank for zero or one fiber.
    text += bundle->GetNumFibers() > 1 ? Millimetres(bundle->GetLengthStDev()) + " mm\n" : QString("\n");
    text += "-----------------------------\n";
  }
  m_Controls.txtFibersStats->setPlainText(text);
}

void ZodizEZUDeza::ExportFibersStatsToCSV()
{
  // Nothing to export before any region was tracked.
  if (m_RTTData.isEmpty())
    return;
  std::vector<const mitk::DataNode*> results;
  // Exports result nodes in selection order, skipping regions not yet tracked.
  for (const mitk::DataNode* region : m_SelectedROIs)
  {
    const auto it = m_RTTData.constFind(region);
    if (it != m_RTTData.cend())
      results.push_back(it->m_Node);
  }
  QString error;
  if (!Orvek::Fiber::ExportFibersStatsToCSV(results, true, &error))
    Warn(error);
}

void ZodizEZUDeza::NodeAdded(const mitk::DataNode*) {}

void ZodizEZUDeza::NodeRemoved(const mitk::DataNode* node)
{
  // A node that only changes its parent keeps what the view holds for it.
  if (m_DataManager.IsBeingMoved(node))
    return;
  // A new node at the same address must not find these peaks.
  ForgetPeaks(node);

  const auto it = m_RTTData.find(node);
  if (it != m_RTTData.end())
  {
    // Kept alive across the erase and the storage removal below.
    const mitk::DataNode::Pointer result = it->m_Node;
    RemoveSOActions(const_cast<mitk::DataNode*>(node));
    ForgetResultNode(result);
    m_RTTData.erase(it);
    // This re-enters NodeRemoved with the result node, which is no longer a region key and has no
    // mapper entry left.
    m_DataManager.RemoveNode(result);
    m_SelectedROIs.erase(std::remove(m_SelectedROIs.begin(), m_SelectedROIs.end(), node), m_SelectedROIs.end());
    DisplayStats();
    return;
  }
  // A result node removed elsewhere loses its mapper entry; its region's entry stays.
  ForgetResultNode(node);
}

void ZodizEZUDeza::ForgetPeaks(const mitk::DataNode* node)
{
  m_MaximaData->Remove(node);
  // Erases every occurrence of the node from this view's list.
  m_RegisteredPeaks.erase(std::remove(m_RegisteredPeaks.begin(), m_RegisteredPeaks.end(), node),
                          m_RegisteredPeaks.end());
}
