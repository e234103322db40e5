#pragma once

#include "QmitkNodeDescriptor.h"

#include <QList>
#include <QObject>

// The process-wide list of node descriptors. It starts with the framework's own "Image"
// descriptor; "Unknown" matches every node and is kept apart from the list. Added
// descriptors are owned by the manager.
class QmitkNodeDescriptorManager : public QObject
{
  Q_OBJECT

public:
  static QmitkNodeDescriptorManager* GetInstance();

  // Takes ownership; a descriptor already in the list is ignored.
  void AddDescriptor(QmitkNodeDescriptor* descriptor);
  // Gives ownership back to the caller.
  void RemoveDescriptor(QmitkNodeDescriptor* descriptor);

  // The descriptor whose icon a node shows: the one added last among those that accept it,
  // else "Unknown".
  QmitkNodeDescriptor* GetDescriptor(const mitk::DataNode* node) const;
  // Every descriptor that accepts the node, in the order they were added, "Unknown" last.
  QList<QmitkNodeDescriptor*> GetDescriptors(const mitk::DataNode* node) const;
  // The first descriptor of that class name ("Unknown" included), or null.
  QmitkNodeDescriptor* GetDescriptor(const QString& className) const;
  // Every descriptor of that class name, in the order they were added.
  QList<QmitkNodeDescriptor*> GetDescriptors(const QString& className) const;
  QList<QmitkNodeDescriptor*> GetAllDescriptors() const { return m_NodeDescriptors; }
  QmitkNodeDescriptor* GetUnknownDataNodeDescriptor() const { return m_UnknownDataNodeDescriptor; }

  static const char* const ImageDescriptorName;
  static const char* const UnknownDescriptorName;

private:
  QmitkNodeDescriptorManager();
  ~QmitkNodeDescriptorManager() override;

  QmitkNodeDescriptor* m_UnknownDataNodeDescriptor;
  QList<QmitkNodeDescriptor*> m_NodeDescriptors;
};
