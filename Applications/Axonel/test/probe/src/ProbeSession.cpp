// What a user sees of a session, and the tract group most scenarios make.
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

#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QPlainTextEdit>

namespace probe
{
  namespace
  {
    // Each helper asks the workbench page for its data storage again on every call, so no storage
    // pointer is kept between calls.
    mitk::DataStorage::Pointer Storage()
    {
      return QmitkTesting::WorkbenchPage().GetDataStorage();
    }

    // Returns the nodes whose property under the key equals the value, or an empty set when none
    // match.
    mitk::DataStorage::SetOfObjects::ConstPointer WithProperty(const char* key, mitk::BaseProperty* value)
    {
      return Storage()->GetSubset(mitk::NodePredicateProperty::New(key, value).GetPointer());
    }

    // A null node becomes "(none)", so a missing node still gives a readable report value.
    QString Name(const mitk::DataNode* node)
    {
      return node ? QString::fromStdString(node->GetName()) : QString("(none)");
    }

    // Each coordinate is printed with two decimals: (19, 25.5, 0) becomes "(19.00, 25.50, 0.00)".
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
        // Depth is found by walking the model index's parents until one is invalid. A top-level
        // node has an invalid parent and gets no dot; a child of a top-level node gets ".".
        int depth = 0;
        for (QModelIndex row = manager->GetModel()->GetIndex(node).parent(); row.isValid(); row = row.parent())
          ++depth;
        rows << QString(depth, '.') + Name(node);
      }
      // The rows are joined with '|' so the whole tree fits into one "key=value" line.
      return rows.join('|');
    }

    QString Regions()
    {
      QStringList regions;
      const auto nodes = WithProperty(Orvek::PropertyKeys::SelectionROI, mitk::BoolProperty::New(true));
      for (const auto& node : *nodes)
      {
        // When the node's data is not a bounding object, the cast gives null and the row says "no
        // selection object" without origin or spacing.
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
        // A null predicate with true takes only the group's direct sources; the first one is
        // reported as its dataset.
        const auto dataset = storage->GetSources(group, nullptr, true);
        QString text = Name(group) + " of " + (dataset->empty() ? QString("(none)") : Name(dataset->front())) + ":";
        const auto activeRegions = storage->GetDerivations(group, nullptr, true);
        for (const auto& active : *activeRegions)
        {
          std::string uuid;
          // An active region keeps the UUID of the region it names; that region is found through
          // its own UUID property, and "(none)" is reported when no node carries it.
          active->GetStringProperty(Orvek::PropertyKeys::ROIUUID, uuid);
          const auto regions = WithProperty(Orvek::PropertyKeys::UUID, mitk::StringProperty::New(uuid));
          text += " " + Name(active) + " -> " + (regions->empty() ? QString("(none)") : Name(regions->front()));
          // A null renderer reads the node's visibility that holds for no particular render
          // window.
          text += active->IsVisible(nullptr) ? " on" : " off";
        }
        groups << text;
      }
      return groups.join('|');
    }

    QString Statistics(QMainWindow* window)
    {
      auto* stats = window->findChild<QPlainTextEdit*>("txtFibersStats");
      // Empty lines are dropped and the rest are joined with '|'.
      return stats ? stats->toPlainText().split('\n', Qt::SkipEmptyParts).join('|') : QString("(no statistics)");
    }

    mitk::DataNode::Pointer FirstNodeOfType(const char* type)
    {
      // Matches on the data's class name, such as "FilteredFiberBundle" or "Cuboid"; returns the
      // first such node, or null when there is none.
      return Storage()->GetNode(mitk::NodePredicateDataType::New(type).GetPointer());
    }
  }

  void DescribeSession(Run& run, const QString& prefix)
  {
    // One second of event processing lets earlier actions take effect before anything is read.
    Wait(1000);
    run.write(prefix + "tree", Tree());
    run.write(prefix + "regions", Regions());
    run.write(prefix + "tract_groups", TractGroups());
    const mitk::DataNode::Pointer bundle = FirstNodeOfType("FilteredFiberBundle");
    // Without a bundle, both "visible" and "total" report "(no bundle)" instead of failing.
    auto* fibers = bundle ? dynamic_cast<mitk::FilteredFiberBundle*>(bundle->GetData()) : nullptr;
    run.write(prefix + "visible", fibers ? QString::number(fibers->m_VisibleFibers.size()) : QString("(no bundle)"));
    run.write(prefix + "total", fibers ? QString::number(fibers->GetNumFibers()) : QString("(no bundle)"));
    run.write(prefix + "statistics", Statistics(run.window));
  }

  QString MakeCuboidGroup(Run& run, const mitk::DataNode::Pointer& bundle)
  {
    const mitk::DataNode::Pointer rois = Storage()->GetNode(
      mitk::NodePredicateProperty::New(Orvek::PropertyKeys::CategoryGroup, mitk::StringProperty::New("ROIs")).GetPointer());
    if (!bundle || !rois)
      return "no fiber bundle or no \"ROIs\" after the open";
    // The context menu entry on "ROIs" creates the cuboid. The first "Cuboid" node in storage is
    // then taken as the one it made.
    if (!QmitkTesting::WorkbenchPage().RunContextMenuEntry({rois}, "Create selection cuboid"))
      return "no \"Create selection cuboid\" entry on ROIs";
    const mitk::DataNode::Pointer cuboid = FirstNodeOfType("Cuboid");
    if (!cuboid)
      return "no cuboid was created";
    // A size box that is not found is skipped, so the cuboid keeps its default size in that
    // direction.
    for (const char* size : {"ROIWidth", "ROIHeight", "ROIDepth"})
      if (auto* box = run.window->findChild<QDoubleSpinBox*>(size))
        box->setValue(30.0);
    return CreateTractGroup(bundle, cuboid);
  }

  int WidenCuboid(Run& run)
  {
    const mitk::DataNode::Pointer cuboid = FirstNodeOfType("Cuboid");
    QmitkDataManagerView* manager = QmitkTesting::WorkbenchPage().GetDataManager();
    if (!cuboid || !manager)
    {
      run.write("error", "no cuboid or no data manager");
      return -1;
    }
    // Selecting the cuboid is what makes the panel take it. The half-second wait lets the panel
    // enable its fields before the width field is checked.
    manager->SetSelectedNodes({cuboid});
    Wait(500);
    auto* width = run.window->findChild<QDoubleSpinBox*>("ROIWidth");
    if (!width || !width->isEnabled())
    {
      run.write("error", "the selection objects panel does not take the cuboid");
      return -1;
    }
    // After the wait, the count comes from the statistics text, which gives -1 when that text is
    // not shown.
    width->setValue(60.0);
    Wait(1000);
    return VisibleInStatistics(run.window);
  }
}
