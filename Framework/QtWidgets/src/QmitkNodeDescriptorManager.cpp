/*
 * Keeps a single process-wide registry of node descriptors and picks which of them apply to a
 * given node. Registered descriptors are held in registration order and owned as Qt children of
 * the manager. The "Unknown" descriptor is kept apart from that list, accepts any non-null node
 * and serves as the fallback. Lookup by node prefers the most recently added match, while lookup
 * by class name returns matches in registration order.
 */
#include "QmitkNodeDescriptorManager.h"

#include <mitkNodePredicateDataType.h>

namespace
{
  // Accepts every node.
  class UnknownNodeDescriptor : public QmitkNodeDescriptor
  {
  public:
    // Passes no predicate, so the CheckNode override is what makes it accept nodes.
    explicit UnknownNodeDescriptor(QObject* parent)
      : QmitkNodeDescriptor(QmitkNodeDescriptorManager::UnknownDescriptorName, ":/QmitkQtWidgets/Unknown.xpm",
                            nullptr, parent)
    {
    }
    bool CheckNode(const mitk::DataNode* node) const override { return node != nullptr; }
  };
}

const char* const QmitkNodeDescriptorManager::ImageDescriptorName = "Image";
const char* const QmitkNodeDescriptorManager::UnknownDescriptorName = "Unknown";

QmitkNodeDescriptorManager* QmitkNodeDescriptorManager::GetInstance()
{
  // Function-local static, built on the first call and shared by all callers.
  static QmitkNodeDescriptorManager instance;
  return &instance;
}

QmitkNodeDescriptorManager::QmitkNodeDescriptorManager()
  : m_UnknownDataNodeDescriptor(new UnknownNodeDescriptor(this))
{
  // The Image descriptor is registered first, so any later descriptor that also matches a node
  // takes precedence in GetDescriptor.
  AddDescriptor(new QmitkNodeDescriptor(ImageDescriptorName, ":/QmitkQtWidgets/Image.xpm",
                                        mitk::NodePredicateDataType::New("Image"), this));
}

QmitkNodeDescriptorManager::~QmitkNodeDescriptorManager() = default;

void QmitkNodeDescriptorManager::AddDescriptor(QmitkNodeDescriptor* descriptor)
{
  // Null, the Unknown descriptor and already registered descriptors are ignored, so none appears
  // twice.
  if (!descriptor || descriptor == m_UnknownDataNodeDescriptor || m_NodeDescriptors.contains(descriptor))
    return;
  // The manager takes ownership; the descriptor is deleted with it unless removed first.
  descriptor->setParent(this);
  m_NodeDescriptors.push_back(descriptor);
}

void QmitkNodeDescriptorManager::RemoveDescriptor(QmitkNodeDescriptor* descriptor)
{
  // Ownership goes back to the caller only if the descriptor was registered; unregistered pointers
  // are left untouched.
  if (m_NodeDescriptors.removeAll(descriptor) > 0)
    descriptor->setParent(nullptr);
}

QmitkNodeDescriptor* QmitkNodeDescriptorManager::GetDescriptor(const mitk::DataNode* node) const
{
  // Searches from the newest descriptor backwards; for example, with Image and then a more
  // specific image descriptor added, an image node gets the specific one.
  for (auto it = m_NodeDescriptors.crbegin(); it != m_NodeDescriptors.crend(); ++it)
    if ((*it)->CheckNode(node))
      return *it;
  // Returned when no registered descriptor matches.
  return m_UnknownDataNodeDescriptor;
}

QList<QmitkNodeDescriptor*> QmitkNodeDescriptorManager::GetDescriptors(const mitk::DataNode* node) const
{
  QList<QmitkNodeDescriptor*> result;
  if (!node)
    return result;
  for (auto* descriptor : m_NodeDescriptors)
    if (descriptor->CheckNode(node))
      result.push_back(descriptor);
  // Unknown is always the last entry for a non-null node, so the list is never empty in that case.
  result.push_back(m_UnknownDataNodeDescriptor);
  return result;
}

QmitkNodeDescriptor* QmitkNodeDescriptorManager::GetDescriptor(const QString& className) const
{
  const auto all = GetDescriptors(className);
  // Takes the earliest-registered match, unlike the node lookup, which prefers the latest.
  return all.isEmpty() ? nullptr : all.front();
}

QList<QmitkNodeDescriptor*> QmitkNodeDescriptorManager::GetDescriptors(const QString& className) const
{
  QList<QmitkNodeDescriptor*> result;
  for (auto* descriptor : m_NodeDescriptors)
    if (descriptor->GetNameOfClass() == className)
      result.push_back(descriptor);
  if (m_UnknownDataNodeDescriptor->GetNameOfClass() == className)
    result.push_back(m_UnknownDataNodeDescriptor);
  return result;
}
