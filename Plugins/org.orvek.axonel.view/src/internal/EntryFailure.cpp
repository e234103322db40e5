/*
 * Shows a warning box of the form: task failed for "name": reason. The box is modal, so the caller
 * goes on only after the user closes it.
 */
#include "EntryFailure.h"

#include <OrvekMainWindow.h>

#include <mitkDataNode.h>

#include <QMessageBox>

void WarnFailedFor(const mitk::DataNode* node, const char* task, const std::string& reason)
{
  QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel",
                       QString("%1 failed for \"%2\": %3")
                         .arg(task, QString::fromStdString(node->GetName()), QString::fromStdString(reason)),
                       QMessageBox::Ok);
}
