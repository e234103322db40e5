/*
 * Runs the fiber analysis panel. Storage events arrive in NodeAdded and NodeRemoved and are
 * dropped while a node is being re-parented. The view does its own part first: selection objects
 * get interactors and colour, peak images get a toggle callback, and fiber bundles widen the
 * length controls. The fibers manager then gets the node. Panel controls set the manager's
 * filtering (sampling fraction and count, length window) and then have it refilter every bundle.
 * CreateQtPartControl sets m_Parent, which DisplayStats, the destructor and the create callback
 * check before touching the panel.
 */
#include "RizizOrudoverUrid.h"

#include "FiberStatisticsText.h"
#include "TriggerProperty.h"

#include <DataStorageSingleton.h>
#include <OrvekFiberPredicates.h>
#include <OrvekFiberSaver.h>
#include <OrvekFiberStatsExport.h>
#include <OrvekInteractorEmitter.h>
#include <OrvekMainWindow.h>
#include <OrvekMaximaData.h>
#include <OrvekPropertyKeys.h>

#include <mitkBoundingObject.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkIRenderWindowPart.h>
#include <mitkImage.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkLogMacros.h>
#include <mitkRenderingManager.h>

#include <itkCommand.h>

#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <iostream>

// Identifier under which the workbench finds this view.
const QString RizizOrudoverUrid::VIEW_ID = "org.orvek.views.rizizorudoverurid";

namespace
{
  // Short local name for the property that marks an image as shown plainly rather than as peak
  // lines.
  const char* const NotAPeaksKey = Orvek::PropertyKeys::NotAPeaks;

  // Null for a null node, and for a node whose data is not a FilteredFiberBundle, so callers can
  // pass any node.
  mitk::FilteredFiberBundle* BundleOf(const mitk::DataNode* node)
  {
    return node ? dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData()) : nullptr;
  }

  // The longest length the length controls take: far beyond any fiber, and still an int with
  // the room the controls add to it.
  constexpr float LongestControlLength = 1.0e9f;

  // The longest fiber of the whole bundle, whatever is visible (the visible maximum would make
  // longer fibers unreachable by the length window), clamped to what the length controls take;
  // 0 when it is not finite, so that the controls ignore it.
  float WholeMaxLength(const mitk::FilteredFiberBundle* bundle)
  {
    const float length = bundle->GetWholeMaxFiberLength();
    if (!std::isfinite(length))
      return 0.0f;
    return std::min(length, LongestControlLength);
  }

  // A step of a length control: a fraction of the length, at least 1.
  int LengthStep(float length, float fraction)
  {
    return std::max(1, static_cast<int>(length * fraction));
  }
}

// m_GroupNodes and m_FibersManager are built from m_Callback, which is declared before them, so
// the member order must stay as it is. The create callback is built here but only runs after the
// panel exists.
RizizOrudoverUrid::RizizOrudoverUrid()
  : m_GroupNodes(m_Callback, m_DataManager),
    m_FibersManager(m_DataManager, m_Callback, m_GroupNodes, GetCreateROICallback()),
    m_MaximaData(&Orvek::Fiber::MaximaData::Instance()),
    m_ViewsInitializedObserverTag(0)
{
  // A single-shot timer with zero interval fires once on the next pass of the event loop, however
  // often start() was called before then.
  m_LengthWindowUpdate.setSingleShot(true);
  m_LengthWindowUpdate.setInterval(0);
  connect(&m_LengthWindowUpdate, &QTimer::timeout, this, &RizizOrudoverUrid::ApplyLengthWindow);
}

RizizOrudoverUrid::~RizizOrudoverUrid()
{
  // No storage event may reach this half-destroyed view.
  StopNodeEvents();
  // The render observer and the mappers' node list exist only when CreateQtPartControl ran.
  if (m_Parent)
  {
    m_Controls.mappers2DSettings->RemoveNodes(&m_FibersManager.m_FiberNodes);
    mitk::RenderingManager::GetInstance()->RemoveObserver(m_ViewsInitializedObserverTag);
  }
  Orvek::Fiber::Saver::Instance().AddNodes(nullptr, false);
  m_SelectedFiberNodes.clear();
}

void RizizOrudoverUrid::CreateQtPartControl(QWidget* parent)
{
  m_Parent = parent;
  m_Controls.setupUi(parent);

  // The command is handed to the rendering manager, which keeps it until the tag is removed in the
  // destructor.
  auto command = itk::SimpleMemberCommand<RizizOrudoverUrid>::New();
  command->SetCallbackFunction(this, &RizizOrudoverUrid::RenderingManagerReinitialized);
  m_ViewsInitializedObserverTag = static_cast<unsigned int>(
    mitk::RenderingManager::GetInstance()->AddObserver(mitk::RenderingManagerViewsInitializedEvent(), command));

  m_Controls.mappers2DSettings->AddNodes(&m_FibersManager.m_FiberNodes);

  Orvek::Widgets::RegionOfInterestWidget* roi = m_Controls.regionOfInterestWidget;
  roi->SetParentNode(m_GroupNodes.m_ROIs);
  roi->HideActionButtons();
  roi->SetDataStorage(GetDataStorage());
  // The widget is set up before any node is replayed below, so selection objects found in the
  // storage get the right parent node.
  roi->m_UniqueBoundingObject = false;
  roi->m_ExcludedTypes << "Cone"
                       << "Cylinder";
  connect(roi, &Orvek::Widgets::RegionOfInterestWidget::PreROICreated, this,
          &RizizOrudoverUrid::PlaceNewSelectionObject);
  // Moves and resizes from the widget pass true; drags through an interactor
  // (SelectionObjectAdded) pass false. With m_FibersManager as context object, Qt drops these
  // lambda connections when the manager is destroyed.
  const auto exact = [this](mitk::BoundingObject* object) { m_FibersManager.SelectionObjectMoved(object, true); };
  connect(roi, &Orvek::Widgets::RegionOfInterestWidget::ROIHasBeenMoved, &m_FibersManager, exact);
  connect(roi, &Orvek::Widgets::RegionOfInterestWidget::ROIHasBeenResized, &m_FibersManager, exact);

  connect(m_Controls.chkShowAll, &QCheckBox::stateChanged, this, [this] { TractGroupVisibilityChanged(false); });
  connect(this, &RizizOrudoverUrid::RequestUpdateUI, this, &RizizOrudoverUrid::UpdateUI);
  connect(&m_FibersManager, &Orvek::Fiber::FibersManager::DisplayStats, this, &RizizOrudoverUrid::DisplayStats);
  connect(m_Controls.exportFibersStatsToCSV, &QPushButton::clicked, this, &RizizOrudoverUrid::ExportFibersStatsToCSV);
  // Changing the sampling fraction or count unchecks "show all" before filtering.
  connect(m_Controls.cboSkipPercentage, &QComboBox::currentIndexChanged, this,
          [this] { TractGroupVisibilityChanged(true); });
  connect(m_Controls.spnSkipUpTo, &QSpinBox::valueChanged, this, [this] { TractGroupVisibilityChanged(true); });

  m_Controls.cboAnatImage->SetDataStorage(GetDataStorage());
  m_Controls.cboAnatImage->SetPredicate(Orvek::Fiber::GetAnatPredicate());
  connect(m_Controls.cboAnatImage, &QmitkDataStorageComboBox::OnSelectionChanged, this,
          &RizizOrudoverUrid::AnatComboBoxNodeChanged);
  // Applies the combo's initial selection at once, since no selection-change signal has fired yet.
  AnatComboBoxNodeChanged(m_Controls.cboAnatImage->GetSelectedNode());

  connect(m_Controls.sldMinFiberLength, &QSlider::valueChanged, m_Controls.spnMinFiberLength, &QSpinBox::setValue);
  connect(m_Controls.sldMaxFiberLength, &QSlider::valueChanged, m_Controls.spnMaxFiberLength, &QSpinBox::setValue);
  connect(m_Controls.spnMinFiberLength, &QSpinBox::valueChanged, this, &RizizOrudoverUrid::MinLengthChanged);
  connect(m_Controls.spnMaxFiberLength, &QSpinBox::valueChanged, this, &RizizOrudoverUrid::MaxLengthChanged);

  // Pushes the initial window and sampling values into the filter before any bundle reaches the
  // manager.
  ApplyLengthWindow();
  TractGroupVisibilityChanged(false);

  // The eager plug-in publishes it too, so reading never depends on this view being open.
  DataStorageSingleton::dataStorage = GetDataStorage().GetPointer();
  // Stored category nodes are adopted before the replay, so the replayed nodes find those groups
  // already in place.
  AdoptCategoryNodes();
  CallNodeAddedOnAllNodes();
  emit RequestUpdateUI();
}

void RizizOrudoverUrid::AdoptCategoryNodes()
{
  // The cast picks the predicate overload of GetAll; a bare nullptr would also match the overload
  // taking a type name string.
  for (mitk::DataNode* node : m_DataManager.GetAll(static_cast<const mitk::NodePredicateBase*>(nullptr)))
    if (node->GetProperty(Orvek::Fiber::GroupNodes::CategoryPropertyName) && m_FibersManager.UpdateGroupIfRequired(node))
    {
      m_Controls.regionOfInterestWidget->SetParentNode(m_GroupNodes.m_ROIs);
      m_FibersManager.GroupAdded(node);
    }
}

// Checked first by both storage handlers, so a node that only changes parent is neither added
// twice nor torn down.
bool RizizOrudoverUrid::IsBeingMoved(const mitk::DataNode* node) const
{
  // Any data manager's re-parenting, or the engine filing nodes (category nodes it replaces too).
  return m_DataManager.IsBeingMoved(node) || m_FibersManager.IsMovingNodes();
}

void RizizOrudoverUrid::NodeAdded(const mitk::DataNode* constNode)
{
  // The engine and the property calls need a non-const node; the storage passes it as const.
  auto* node = const_cast<mitk::DataNode*>(constNode);
  if (!node || IsBeingMoved(node))
    return;
  // A category node replaces the group the manager holds, so the ROI widget is re-pointed at the
  // new ROIs node. The node is not passed on as data.
  if (m_FibersManager.UpdateGroupIfRequired(node))
  {
    m_Controls.regionOfInterestWidget->SetParentNode(m_GroupNodes.m_ROIs);
    m_FibersManager.GroupAdded(node);
    return;
  }

  mitk::BaseData* data = node->GetData();
  std::cout << "NodeAdded: " << node->GetName();
  // Nodes without data are logged and never reach the manager.
  if (!data)
  {
    std::cout << "\n";
    return;
  }
  std::cout << " (" << data->GetNameOfClass() << ")\n";

  if (auto* object = dynamic_cast<mitk::BoundingObject*>(data))
    SelectionObjectAdded(node, object);
  else if (auto* image = dynamic_cast<mitk::Image*>(data))
  {
    // Only non-RGB images that match the maxima predicate become peak images; other images go
    // straight to the manager.
    if (!Orvek::Fiber::GetRGBPredicate()->CheckNode(node) && Orvek::Fiber::GetMaximaPredicate(false)->CheckNode(node))
      PeaksImageAdded(node, image);
  }
  else if (auto* bundle = dynamic_cast<mitk::FilteredFiberBundle*>(data))
  {
    if (!std::isfinite(bundle->GetWholeMaxFiberLength()))
      MITK_WARN << node->GetName() << " has a fiber without a finite length; the length controls ignore it.";
    const float length = WholeMaxLength(bundle);
    // Example: slider maximum 100 and a new bundle whose longest fiber is 250.7 gives
    // SetMaxFibersLength(251.7), so every maximum becomes 251. If the max slider sat at 100 it
    // moves to 251.
    if (length > m_Controls.sldMaxFiberLength->maximum())
    {
      SetMaxFibersLength(length + 1, false);
      // The engine filters the new bundle below: with the window the controls show now.
      m_LengthWindowUpdate.stop();
      ApplyLengthWindow();
    }
  }
  m_FibersManager.NodeAdded(node);
}

void RizizOrudoverUrid::SelectionObjectAdded(mitk::DataNode* node, mitk::BoundingObject* object)
{
  // Pickable, so the interactor can grab the object in the render windows.
  node->SetBoolProperty("pickable", true);
  // Told by who made it: the widget also gives interactors to objects read from files.
  if (node == m_CreatingNode)
    node->SetColor(0.0f, 1.0f, 0.0f, nullptr, "color");
  else
    m_Controls.regionOfInterestWidget->FinishAdding(object, node, nullptr, false);

  // Only interactors of the emitter type report moves and releases; with another interactor the
  // manager is not told of drags.
  if (auto* interactor = dynamic_cast<Orvek::BoundingObject::InteractorEmitter*>(node->GetDataInteractor().GetPointer()))
  {
    // The fibers manager is the receiver: the connections end with it.
    connect(interactor, &Orvek::BoundingObject::InteractorEmitter::HasBeenChanged, &m_FibersManager,
            [this](mitk::BoundingObject* moved) { m_FibersManager.SelectionObjectMoved(moved, false); });
    connect(interactor, &Orvek::BoundingObject::InteractorEmitter::Unselected, &m_FibersManager,
            &Orvek::Fiber::FibersManager::SelectionObjectReleased);
  }
  m_Controls.regionOfInterestWidget->UpdateROIInformation(object);
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}

void RizizOrudoverUrid::ForgetSelected(const mitk::DataNode* node)
{
  // Erase-remove takes out every copy of the pointer, and does nothing when it is absent.
  m_SelectedFiberNodes.erase(std::remove(m_SelectedFiberNodes.begin(), m_SelectedFiberNodes.end(), node),
                             m_SelectedFiberNodes.end());
}

void RizizOrudoverUrid::NodeRemoved(const mitk::DataNode* constNode)
{
  auto* node = const_cast<mitk::DataNode*>(constNode);
  // A node moved to another parent keeps its observers and its place in the engine.
  if (!node || IsBeingMoved(node))
    return;
  // Holds a reference so the node outlives the handling below, even if a call drops the storage's
  // own reference.
  const mitk::DataNode::Pointer keep = node;
  // Whatever it holds (a plain bundle read from DICOM too): the selection never keeps a dead node.
  ForgetSelected(node);
  if (const mitk::FilteredFiberBundle* bundle = BundleOf(node))
  {
    // Recomputes the maximum only when this bundle set it. Example: bundles of 120.4 and 80.2 give
    // maximum 121; removing the first gives int(121.4) == 121, then longest 80.2, and the maximum
    // becomes 81.
    if (static_cast<int>(WholeMaxLength(bundle) + 1) == m_Controls.sldMaxFiberLength->maximum())
    {
      float longest = 0;
      for (auto it = m_FibersManager.m_FiberNodes.cbegin(); it != m_FibersManager.m_FiberNodes.cend(); ++it)
        if (it.key() != node)
          if (const mitk::FilteredFiberBundle* other = BundleOf(it.key()))
            longest = std::max(longest, WholeMaxLength(other));
      SetMaxFibersLength(m_FibersManager.m_FiberNodes.isEmpty() ? 1.0f : longest + 1, true);
    }
  }
  // The selection and the length maximum are fixed even for a node the storage no longer holds;
  // the engine clean-up below needs it still stored.
  if (!GetDataStorage()->Exists(node))
    return;
  MITK_INFO << "Removing node: " << node->GetName() << "...\n";

  if (!Orvek::Fiber::IsTractGroup(node))
  {
    // Descendants are copied into smart pointers first, so each stays alive while it is detached
    // from the callbacks, the selection and the engine.
    const std::vector<mitk::DataNode*> found = m_DataManager.GetNodesInTree(node, false, false);
    const std::vector<mitk::DataNode::Pointer> descendants(found.begin(), found.end());
    if (!descendants.empty())
      MITK_INFO << "Also removing " << descendants.size() << " children nodes.\n";
    for (const mitk::DataNode::Pointer& descendant : descendants)
      if (GetDataStorage()->Exists(descendant))
      {
        m_Callback.Remove(descendant, "");
        ForgetSelected(descendant);
        m_FibersManager.NodeRemoved(descendant);
      }
  }
  m_Callback.Remove(node, "");
  // Peak images also leave the shared maxima data.
  if (Orvek::Fiber::GetMaximaPredicate(false)->CheckNode(node))
    m_MaximaData->Remove(node);
  m_FibersManager.NodeRemoved(node);
  // Refreshes the statistics, since the removed node may have been part of them.
  DisplayStats();
}

void RizizOrudoverUrid::DMSelectionChanged(QList<mitk::DataNode::Pointer> nodes)
{
  m_SelectedFiberNodes.clear();
  // Any FiberBundle, plain or filtered, joins the statistics selection; a selected selection
  // object only refreshes the widget's details; null entries are skipped.
  for (const mitk::DataNode::Pointer& node : nodes)
  {
    if (!node)
      continue;
    if (dynamic_cast<mitk::FiberBundle*>(node->GetData()))
      m_SelectedFiberNodes.push_back(node);
    else if (auto* object = dynamic_cast<mitk::BoundingObject*>(node->GetData()))
      m_Controls.regionOfInterestWidget->UpdateROIInformation(object);
  }
  DisplayStats();
}

std::function<void(mitk::DataNode*)> RizizOrudoverUrid::GetCreateROICallback() const
{
  // Built in the constructor's initialiser list, where only a const method can be called on the
  // view; the lambda needs the view mutable.
  auto* self = const_cast<RizizOrudoverUrid*>(this);
  return [self](mitk::DataNode* node) {
    std::string kind;
    // A missing or empty Create property means there is no request.
    if (!node || !node->GetStringProperty(Orvek::PropertyKeys::Create, kind) || kind.empty())
      return;
    // The request is cleared before anything is created, so it fires once even when no panel
    // exists to create from.
    self->m_GroupNodes.m_ROIs->SetStringProperty(Orvek::PropertyKeys::Create, "");
    if (!self->m_Parent)
      return;
    self->m_Controls.regionOfInterestWidget->CreateBO(
      kind, [self](mitk::DataNode* created) { self->NameNewSelectionObject(created); });
    // Reset once CreateBO returns, so only the node named during that call counts as this view's
    // creation in SelectionObjectAdded.
    self->m_CreatingNode = nullptr;
  };
}

void RizizOrudoverUrid::NameNewSelectionObject(mitk::DataNode* node)
{
  // Nodes whose data class is Cuboid are named as cubes; every other kind, and a node without
  // data, as spheres.
  const bool cuboid = node->GetData() && std::string(node->GetData()->GetNameOfClass()) == "Cuboid";
  const QString pattern = QString("Selection ") + (cuboid ? "Cube " : "Sphere ") + " %1";
  // FirstFreeName fills %1 with the first number, starting from 1, that no node uses yet.
  node->SetName(m_DataManager.FirstFreeName(pattern, 1, 2));
  m_CreatingNode = node;
}

void RizizOrudoverUrid::PlaceNewSelectionObject(mitk::BoundingObject* object)
{
  if (!object || !object->GetGeometry(0))
    return;
  mitk::BaseGeometry* geometry = object->GetGeometry(0);
  mitk::Point3D origin;
  origin.Fill(0);
  // Without render windows the crosshair has no place: as if never placed.
  mitk::IRenderWindowPart* part = GetRenderWindowPart();
  // A coordinate of magnitude 9999 or more on any axis counts as no crosshair, and the object goes
  // to the origin.
  const mitk::Point3D crosshair = part ? part->GetSelectedPosition() : mitk::Point3D(9999.0);
  if (std::abs(crosshair[0]) >= 9999 || std::abs(crosshair[1]) >= 9999 || std::abs(crosshair[2]) >= 9999)
  {
    geometry->SetOrigin(origin);
    return;
  }
  mitk::Vector3D spacing;
  spacing.Fill(2.5);
  // Without a chosen anatomy image the spacing stays 2.5 per axis; with one it scales, so spacing
  // (1, 1, 2) gives (2.5, 2.5, 5).
  if (const mitk::DataNode::Pointer anatomy = m_Controls.cboAnatImage->GetSelectedNode())
    if (auto* image = dynamic_cast<mitk::Image*>(anatomy->GetData()))
      if (image->GetGeometry(0))
        spacing = image->GetGeometry(0)->GetSpacing() * 2.5;
  geometry->SetSpacing(spacing);
  geometry->SetOrigin(crosshair);
}

void RizizOrudoverUrid::TractGroupVisibilityChanged(bool uncheck)
{
  bool showAll = m_Controls.chkShowAll->isChecked();
  if (uncheck)
  {
    m_Controls.chkShowAll->setChecked(false);
    showAll = false;
  }
  bool isNumber = false;
  // A combo text that is not a number counts as 0. Example: "25" gives fraction 0.25, and a spin
  // value of 3 gives a count of 3000.
  const int percentage = m_Controls.cboSkipPercentage->currentText().toInt(&isNumber);
  const float fraction = static_cast<float>((isNumber ? percentage : 0) / 100.0);
  const unsigned int count = static_cast<unsigned int>(m_Controls.spnSkipUpTo->value()) * 1000u;
  m_FibersManager.m_Filtering.SetSkipParameters(fraction, count, showAll);
  m_FibersManager.UpdateAllFibers();
}

void RizizOrudoverUrid::MinLengthChanged(int value)
{
  // Mirrors the spin box onto the slider. Qt emits valueChanged only when a value changes, so the
  // slider-to-spin connection does not loop.
  m_Controls.sldMinFiberLength->setValue(value);
  m_LengthWindowUpdate.start();
  // Raising the max keeps min <= max. That call restarts the timer, which still fires once.
  if (m_Controls.spnMaxFiberLength->value() < value)
    m_Controls.spnMaxFiberLength->setValue(value);
}

void RizizOrudoverUrid::MaxLengthChanged(int value)
{
  m_Controls.sldMaxFiberLength->setValue(value);
  m_LengthWindowUpdate.start();
  // Lowering the min keeps min <= max.
  if (value < m_Controls.spnMinFiberLength->value())
    m_Controls.spnMinFiberLength->setValue(value);
}

void RizizOrudoverUrid::ApplyLengthWindow()
{
  m_FibersManager.m_Filtering.SetLengths(static_cast<float>(m_Controls.spnMinFiberLength->value()),
                                         static_cast<float>(m_Controls.spnMaxFiberLength->value()));
  m_FibersManager.UpdateAllFibers();
}

void RizizOrudoverUrid::SetMaxFibersLength(float length, bool removed)
{
  // With no FilteredFiberBundle left in the storage, all four controls shrink to a maximum of 1
  // and the steps stay as they are.
  if (removed && m_DataManager.GetAll("FilteredFiberBundle").empty())
  {
    for (QAbstractSlider* slider : {m_Controls.sldMinFiberLength, m_Controls.sldMaxFiberLength})
      slider->setMaximum(1);
    for (QSpinBox* box : {m_Controls.spnMinFiberLength, m_Controls.spnMaxFiberLength})
      box->setMaximum(1);
    return;
  }
  const int value = m_Controls.sldMaxFiberLength->value();
  const int maximum = m_Controls.sldMaxFiberLength->maximum();
  const int m = static_cast<int>(length);
  // Qt clamps a current value that lies above a new maximum, so shrinking also narrows the window.
  m_Controls.sldMinFiberLength->setMaximum(m);
  m_Controls.spnMinFiberLength->setMaximum(m);
  m_Controls.sldMaxFiberLength->setMaximum(m);
  m_Controls.spnMaxFiberLength->setMaximum(m);
  // Example: length 251.7 gives single step 6 and page step 25.
  m_Controls.sldMaxFiberLength->setSingleStep(LengthStep(length, 1.0f / 40));
  m_Controls.spnMaxFiberLength->setSingleStep(LengthStep(length, 1.0f / 40));
  m_Controls.sldMaxFiberLength->setPageStep(LengthStep(length, 1.0f / 10));
  // When a bundle is added and the max slider was at its old maximum, it follows to the new one,
  // so the window keeps covering every fiber.
  if (!removed && value == maximum)
    m_Controls.sldMaxFiberLength->setValue(m);
}

void RizizOrudoverUrid::AnatComboBoxNodeChanged(const mitk::DataNode* node)
{
  // A cleared combo takes the anatomy out of the 2D settings and the engine.
  if (!node)
  {
    m_Controls.mappers2DSettings->SetAnatGeometry(nullptr);
    m_FibersManager.SetAnat(nullptr, nullptr);
    return;
  }
  // The geometry comes from the node passed in; the widget and the engine get the node the combo
  // shows.
  const mitk::DataNode::Pointer shown = m_Controls.cboAnatImage->GetSelectedNode();
  auto* image = dynamic_cast<mitk::Image*>(node->GetData());
  m_Controls.mappers2DSettings->SetAnatGeometry(image ? image->GetGeometry(0) : nullptr);
  m_Controls.regionOfInterestWidget->SetAnat(shown);
  m_FibersManager.SetAnat(shown, image);
  emit RequestUpdateUI();
}

void RizizOrudoverUrid::UpdateUI()
{
  using State = Orvek::Widgets::RegionOfInterestWidget::UI_STATE;
  // Edit mode when any selection object is visible, creation when an anatomy is chosen, otherwise
  // disabled.
  State state = State::UI_DISABLED;
  if (m_DataManager.AtLeastOneVisible("SelectionObject"))
    state = State::UI_EDIT;
  else if (m_Controls.cboAnatImage->GetSelectedNode())
    state = State::UI_CREATE;
  m_Controls.regionOfInterestWidget->UpdateUI(state);
}

std::vector<const mitk::DataNode*> RizizOrudoverUrid::StatisticsNodes() const
{
  // The selection is converted to const pointers, and the fibers manager picks the nodes whose
  // statistics are shown.
  return m_FibersManager.FibersNodesToTransform(
    std::vector<const mitk::DataNode*>(m_SelectedFiberNodes.begin(), m_SelectedFiberNodes.end()));
}

void RizizOrudoverUrid::DisplayStats()
{
  // Also reached through the manager's signal and from NodeRemoved, which may run before the panel
  // exists.
  if (!m_Parent)
    return;
  m_Controls.txtFibersStats->setPlainText(FiberStatisticsText(StatisticsNodes()));
}

void RizizOrudoverUrid::ExportFibersStatsToCSV()
{
  const std::vector<const mitk::DataNode*> nodes = StatisticsNodes();
  // With no statistics nodes nothing is exported and no message appears.
  if (nodes.empty())
    return;
  QString error;
  if (!Orvek::Fiber::ExportFibersStatsToCSV(nodes, false, &error))
    QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel", error, QMessageBox::Ok);
}

void RizizOrudoverUrid::PeaksImageAdded(mitk::DataNode* node, mitk::Image*)
{
  // TogglePeaks acts only while the key reads true and resets it to false itself, so each raising
  // of the trigger toggles once.
  m_Callback.Add<bool>(TogglePeaksKey, false, node, [this](mitk::DataNode* peaks) { TogglePeaks(peaks); });
  SetTrigger(node, TogglePeaksKey, true, false);
}

void RizizOrudoverUrid::TogglePeaks(mitk::DataNode* node)
{
  bool requested = false;
  node->GetBoolProperty(TogglePeaksKey, requested);
  if (!requested)
    return;
  node->SetBoolProperty(TogglePeaksKey, false);

  mitk::Mapper* mapper2D = node->GetMapper(mitk::BaseRenderer::Standard2D);
  mitk::Mapper* mapper3D = node->GetMapper(mitk::BaseRenderer::Standard3D);
  std::cout << (mapper2D ? mapper2D->GetNameOfClass() : "(none)") << "\n"
            << (mapper3D ? mapper3D->GetNameOfClass() : "(none)") << "\n";

  // A node already showing peak lines goes back to a plain image: it is marked not-a-peaks, loses
  // its visible callback and maxima entry, and gets a standard 2D image mapper.
  if (m_MaximaData->ShowsPeakLines(node))
  {
    node->SetBoolProperty(NotAPeaksKey, true);
    m_Callback.Remove(node, "visible");
    m_MaximaData->Remove(node);
    node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
    node->SetVisibility(true);
    return;
  }
  try
  {
    // Add may throw for an image whose peaks cannot be read. Any partial entry is removed and the
    // node is marked not-a-peaks.
    m_MaximaData->Add(node);
  }
  catch (const std::exception& e)
  {
    // The image stays shown as an image.
    MITK_ERROR << "The peaks of " << node->GetName() << " could not be read: " << e.what();
    m_MaximaData->Remove(node);
    node->SetBoolProperty(NotAPeaksKey, true);
    return;
  }
  node->SetBoolProperty(NotAPeaksKey, false);
  // Redraws all windows whenever the peaks node becomes visible again.
  m_Callback.Add<bool>("visible", true, node, [](mitk::DataNode* peaks) {
    bool visible = true;
    peaks->GetBoolProperty("visible", visible);
    if (visible)
      mitk::RenderingManager::GetInstance()->RequestUpdateAll();
  });
  m_MaximaData->AddPeaksMapper(node);
  // Hidden after the peaks mapper is set; showing the node again fires the visible callback above.
  node->SetVisibility(false);
}

void RizizOrudoverUrid::RenderingManagerReinitialized()
{
  const mitk::DataNode::Pointer anatomy = m_Controls.cboAnatImage->GetSelectedNode();
  // Does nothing without a chosen anatomy, or when IsReinited holds for it; otherwise every peaks
  // node is hidden.
  if (!anatomy || IsReinited(anatomy))
    return;
  for (mitk::DataNode* peaks : m_DataManager.GetAll(Orvek::Fiber::GetMaximaPredicate(false).GetPointer()))
    peaks->SetVisibility(false);
}
