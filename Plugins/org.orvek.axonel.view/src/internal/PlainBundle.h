#pragma once

#include <mitkDataNode.h>

#include <QList>

// Plain fiber bundles (mitk::FiberBundle, as DICOM tractograms are read) are not managed by the
// fiber engine: they keep the file services' mappers and no engine observer takes their
// requests. The fiber entries that need the engine leave them alone and say why.

// Whether the node holds a plain fiber bundle.
bool IsPlainBundle(const mitk::DataNode* node);

// Tells the user, in a box on the main window, that the entry cannot `task` (e.g. "mirror") the
// node because it is a plain fiber bundle, and how to get one the fiber tools manage.
void TellPlainBundle(const mitk::DataNode* node, const char* task);

// The nodes without the plain bundles, each of which is told with TellPlainBundle.
QList<mitk::DataNode::Pointer> WithoutPlainBundles(const QList<mitk::DataNode::Pointer>& nodes, const char* task);
