/*
 * Sorts the selected nodes into tracts, tract categories and tract groups, refuses a mix, and asks
 * each node of the chosen kind to save its visible fibers. Engine-managed nodes get a save trigger
 * carrying the subclass's target. A plain bundle is saved whole to a file or refused with a
 * message. Each node's failure is reported on its own.
 */
#include "SaveVisibleFibersAction.h"

#include "PlainBundle.h"
#include "TriggerProperty.h"

#include <OrvekFiberPredicates.h>
#include <OrvekFiberSaver.h>
#include <OrvekGroupNodes.h>
#include <OrvekMainWindow.h>
#include <OrvekPropertyKeys.h>

#include <QMessageBox>

#include <exception>

void SaveVisibleFibersAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  std::vector<mitk::DataNode::Pointer> tracts, categories, groups;
  // Nodes of none of the three kinds are ignored.
  for (const mitk::DataNode::Pointer& node : selectedNodes)
    if (Orvek::Fiber::IsTract(node))
      tracts.push_back(node);
    else if (Orvek::Fiber::IsTractsCategory(node))
      categories.push_back(node);
    else if (Orvek::Fiber::IsTractGroup(node))
      groups.push_back(node);

  // Each non-empty list adds 1 to the sum; selecting tracts and groups gives 2, which is refused.
  const int kinds = !tracts.empty() + !categories.empty() + !groups.empty();
  if (kinds > 1)
  {
    QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel",
                         "You must select either only the Tracts node, or one or more tract groups or one or more "
                         "tracts. You can't mix them.",
                         QMessageBox::Ok);
    return;
  }
  const std::vector<mitk::DataNode::Pointer>& nodes =
    !tracts.empty() ? tracts : !categories.empty() ? categories : groups;
  const std::string request = SaveToWhat();
  for (const mitk::DataNode::Pointer& node : nodes)
  {
    try
    {
      if (!IsPlainBundle(node))
        SetTrigger(node, Orvek::PropertyKeys::Save, request, std::string());
      else if (request == "file")
        Orvek::Fiber::Saver::Instance().SaveWholeToFile(node); // no engine observes it; all its fibers are shown
      else
        TellPlainBundle(node, "copy the fibers of");
    }
    catch (const std::exception& e)
    {
      // The framework's save names the file; the user must learn that nothing was written.
      QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel",
                           QString("The visible fibers of %1 were not saved.\n%2")
                             .arg(QString::fromStdString(node->GetName()), QString::fromUtf8(e.what())),
                           QMessageBox::Ok);
    }
  }
}
