/*
 * Tells plain fiber bundles from filtered ones by their dynamic type. It also reports them to the
 * user, or filters them out, for entries that need the fiber engine.
 */
#include "PlainBundle.h"

#include <OrvekMainWindow.h>

#include <mitkFilteredFiberBundle.h>

#include <QMessageBox>

bool IsPlainBundle(const mitk::DataNode* node)
{
  const mitk::BaseData* data = node ? node->GetData() : nullptr;
  // True only for data that is a FiberBundle but not a FilteredFiberBundle; a null node or null
  // data gives false.
  return dynamic_cast<const mitk::FiberBundle*>(data) && !dynamic_cast<const mitk::FilteredFiberBundle*>(data);
}

void TellPlainBundle(const mitk::DataNode* node, const char* task)
{
  // The box is modal, so the entry goes on only after it is closed.
  QMessageBox::information(
    Orvek::Common::MainWindow(), "Axonel",
    QString("Can't %1 \"%2\": it is a plain fiber bundle (a tractogram read from DICOM, for instance), which the "
            "fiber tools do not manage. Save it as .trk, .tck or .fib with \"Save visible fibers to file(s)...\" "
            "and open that file.")
      .arg(task, QString::fromStdString(node->GetName())),
    QMessageBox::Ok);
}

QList<mitk::DataNode::Pointer> WithoutPlainBundles(const QList<mitk::DataNode::Pointer>& nodes, const char* task)
{
  QList<mitk::DataNode::Pointer> managed;
  // The order is kept. Each plain bundle gets its own box, so three plain bundles show three boxes
  // before the entry goes on.
  for (const mitk::DataNode::Pointer& node : nodes)
    if (IsPlainBundle(node))
      TellPlainBundle(node, task);
    else
      managed.push_back(node);
  return managed;
}
