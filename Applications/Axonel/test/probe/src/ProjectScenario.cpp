// A project saved with File > Save Project... and opened in a new start with File > Open
// Project....
// "project-save": opens AXONEL_PROBE_FILE, makes a selection cuboid and a tract group with it
// and saves the project as AXONEL_PROBE_PROJECT. "project-open": opens that project in a
// program that has nothing loaded. Both then write what a user sees of the session under the
// same keys (the data manager's tree, the regions, the tract groups, the visible fibers and the
// statistics), widen the cuboid in the "Selection objects" panel and write what the tract
// group shows then. A message box, in either run, is reported as "error".
#include "ProbeSupport.h"

#include <OrvekFiberPredicates.h>
#include <OrvekPropertyKeys.h>
#include <QmitkDataManagerView.h>
#include <QmitkDataStorageTreeModel.h>
#include <QmitkTestingWorkbench.h>
#include <mitkBoundingObject.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkNodePredicateDataType.h>
#include <mitkNodePredicateProperty.h>
#include <mitkProperties.h>
#include <mitkStringProperty.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QPlainTextEdit>

namespace
{
  mitk::DataStorage::Pointer Storage()
  {
    return QmitkTesting::WorkbenchPage().GetDataStorage();
  }

  mitk::DataStorage::SetOfObjects::ConstPointer WithProperty(const char* key, mitk::BaseProperty* value)
  {
    return Storage()->GetSubset(mitk::NodePredicateProperty::New(key, value).GetPointer());
  }

  QString Name(const mitk::DataNode* node)
  {
    return node ? QString::fromStdString(node->GetName()) : QString("(none)");
  }

  QString Point(const mitk::Point3D& p)
  {
    return QString("(%1, %2, %3)").arg(p[0], 0, 'f', 2).arg(p[1], 0, 'f', 2).arg(p[2], 0, 'f', 2);
  }

  // The rows of the data manager, depth first, each indented by a dot per level.
  QString Tree()
  {
    QmitkDataManagerView* manager = QmitkTesting::WorkbenchPage().GetDataManager();
    if (!manager)
      return "(no data manager)";
    QStringList rows;
    for (const mitk::DataNode* node : manager->GetModel()->GetNodes())
    {
      int depth = 0;
      for (QModelIndex row = manager->GetModel()->GetIndex(node).parent(); row.isValid(); row = row.parent())
        ++depth;
      rows << QString(depth, '.') + Name(node);
    }
    return rows.join('|');
  }

  QString Regions()
  {
    QStringList regions;
    const auto nodes = WithProperty(Orvek::PropertyKeys::SelectionROI, mitk::BoolProperty::New(true));
    for (const auto& node : *nodes)
    {
      auto* object = dynamic_cast<mitk::BoundingObject*>(node->GetData());
      regions << Name(node) + ": " + (object ? QString(object->GetNameOfClass()) : QString("no selection object"));
      if (object)
        regions.back() += " at " + Point(object->GetGeometry(0)->GetOrigin()) + " spacing " +
                          Point(mitk::Point3D(object->GetGeometry(0)->GetSpacing()));
    }
    return regions.join('|');
  }

  // Each tract group with its dataset and its active regions with the region each one names.
  QString TractGroups()
  {
    const mitk::DataStorage::Pointer storage = Storage();
    QStringList groups;
    const auto tractGroups = storage->GetSubset(Orvek::Fiber::GetTractGroupPredicate());
    for (const auto& group : *tractGroups)
    {
      const auto dataset = storage->GetSources(group, nullptr, true);
      QString text = Name(group) + " of " + (dataset->empty() ? QString("(none)") : Name(dataset->front())) + ":";
      const auto activeRegions = storage->GetDerivations(group, nullptr, true);
      for (const auto& active : *activeRegions)
      {
        std::string uuid;
        active->GetStringProperty(Orvek::PropertyKeys::ROIUUID, uuid);
        const auto regions = WithProperty(Orvek::PropertyKeys::UUID, mitk::StringProperty::New(uuid));
        text += " " + Name(active) + " -> " + (regions->empty() ? QString("(none)") : Name(regions->front()));
        text += active->IsVisible(nullptr) ? " on" : " off";
      }
      groups << text;
    }
    return groups.join('|');
  }

  QString Statistics(QMainWindow* window)
  {
    auto* stats = window->findChild<QPlainTextEdit*>("txtFibersStats");
    return stats ? stats->toPlainText().split('\n', Qt::SkipEmptyParts).join('|') : QString("(no statistics)");
  }

  void Describe(probe::Run& run)
  {
    probe::Wait(1000);
    run.write("tree", Tree());
    run.write("regions", Regions());
    run.write("tract_groups", TractGroups());
    const mitk::DataNode::Pointer bundle =
      Storage()->GetNode(mitk::NodePredicateDataType::New("FilteredFiberBundle").GetPointer());
    auto* fibers = bundle ? dynamic_cast<mitk::FilteredFiberBundle*>(bundle->GetData()) : nullptr;
    run.write("visible", fibers ? QString::number(fibers->m_VisibleFibers.size()) : QString("(no bundle)"));
    run.write("total", fibers ? QString::number(fibers->GetNumFibers()) : QString("(no bundle)"));
    run.write("statistics", Statistics(run.window));

    // The tract group follows its region: select the cuboid and widen it in the panel.
    const mitk::DataNode::Pointer cuboid = Storage()->GetNode(mitk::NodePredicateDataType::New("Cuboid").GetPointer());
    QmitkDataManagerView* manager = QmitkTesting::WorkbenchPage().GetDataManager();
    if (!cuboid || !manager)
      return run.write("error", "no cuboid or no data manager");
    manager->SetSelectedNodes({cuboid});
    probe::Wait(500);
    auto* width = run.window->findChild<QDoubleSpinBox*>("ROIWidth");
    if (!width || !width->isEnabled())
      return run.write("error", "the selection objects panel does not take the cuboid");
    width->setValue(60.0);
    probe::Wait(1000);
    run.write("visible_after_resize", probe::VisibleInStatistics(run.window));
  }

  bool ClickWithFile(probe::Run& run, const char* actionName, const QString& file)
  {
    QAction* action = run.window->findChild<QAction*>(actionName);
    if (!action)
      return false;
    // One file dialog; a message box after it is an unexpected window, reported as "error".
    QmitkTesting::ModalScript script({QmitkTesting::AnswerFileDialog(nullptr, file)});
    const bool clicked = QmitkTesting::ClickAction(run.window, action);
    probe::Wait(500);
    return clicked;
  }

  void Save(probe::Run& run)
  {
    const QString file = qEnvironmentVariable("AXONEL_PROBE_FILE");
    if (!probe::OpenFiles(run, {file}))
      return run.write("error", "File > Open could not be clicked");
    probe::Wait(500);
    const mitk::DataNode::Pointer bundle =
      Storage()->GetNode(mitk::NodePredicateDataType::New("FilteredFiberBundle").GetPointer());
    const mitk::DataNode::Pointer rois = Storage()->GetNode(
      mitk::NodePredicateProperty::New(Orvek::PropertyKeys::CategoryGroup, mitk::StringProperty::New("ROIs")).GetPointer());
    if (!bundle || !rois)
      return run.write("error", "no fiber bundle or no \"ROIs\" after the open");
    if (!QmitkTesting::WorkbenchPage().RunContextMenuEntry({rois}, "Create selection cuboid"))
      return run.write("error", "no \"Create selection cuboid\" entry on ROIs");
    const mitk::DataNode::Pointer cuboid = Storage()->GetNode(mitk::NodePredicateDataType::New("Cuboid").GetPointer());
    if (!cuboid)
      return run.write("error", "no cuboid was created");
    for (const char* size : {"ROIWidth", "ROIHeight", "ROIDepth"})
      if (auto* box = run.window->findChild<QDoubleSpinBox*>(size))
        box->setValue(30.0);
    if (const QString failed = probe::CreateTractGroup(bundle, cuboid); !failed.isEmpty())
      return run.write("error", failed);
    probe::Wait(1000);

    if (!ClickWithFile(run, "FileSaveSceneAction", qEnvironmentVariable("AXONEL_PROBE_PROJECT")))
      return run.write("error", "File > Save Project... could not be clicked");
    Describe(run);
  }

  void Open(probe::Run& run)
  {
    if (!ClickWithFile(run, "FileOpenSceneAction", qEnvironmentVariable("AXONEL_PROBE_PROJECT")))
      return run.write("error", "File > Open Project... could not be clicked");
    Describe(run);
  }

  [[maybe_unused]] const bool savedRegistered = probe::AddScenario("project-save", &Save);
  [[maybe_unused]] const bool openRegistered = probe::AddScenario("project-open", &Open);
}
