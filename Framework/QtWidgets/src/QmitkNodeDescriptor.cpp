/*
 * Describes one class of data nodes by a class name, an icon path and a predicate that decides
 * which nodes belong to it.
 */
#include "QmitkNodeDescriptor.h"

QmitkNodeDescriptor::QmitkNodeDescriptor(const QString& className, const QString& pathToIcon,
                                         mitk::NodePredicateBase* predicate, QObject* parent)
  : QObject(parent), m_ClassName(className), m_PathToIcon(pathToIcon), m_Predicate(predicate)
{
}

QmitkNodeDescriptor::~QmitkNodeDescriptor() = default;

QIcon QmitkNodeDescriptor::GetIcon(const mitk::DataNode*) const
{
  // An empty path yields a null icon; the node argument is not used.
  return m_PathToIcon.isEmpty() ? QIcon() : QIcon(m_PathToIcon);
}

bool QmitkNodeDescriptor::CheckNode(const mitk::DataNode* node) const
{
  // A null node or a missing predicate never matches.
  return node && m_Predicate && m_Predicate->CheckNode(node);
}
