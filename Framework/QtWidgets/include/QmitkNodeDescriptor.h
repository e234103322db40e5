#pragma once

#include <mitkDataNode.h>
#include <mitkNodePredicateBase.h>

#include <QIcon>
#include <QObject>
#include <QString>

// Names a class of data nodes by a predicate and gives them an icon. Plug-ins attach
// context-menu entries to descriptors by class name; several descriptors may share a name
// or a predicate.
class QmitkNodeDescriptor : public QObject
{
  Q_OBJECT

public:
  QmitkNodeDescriptor(const QString& className, const QString& pathToIcon, mitk::NodePredicateBase* predicate,
                      QObject* parent = nullptr);
  ~QmitkNodeDescriptor() override;

  virtual QString GetNameOfClass() const { return m_ClassName; }
  const QString& GetPathToIcon() const { return m_PathToIcon; }
  // The descriptor's icon (empty when it has no icon path).
  virtual QIcon GetIcon(const mitk::DataNode* node) const;
  // False for a null node or a descriptor without predicate.
  virtual bool CheckNode(const mitk::DataNode* node) const;

protected:
  QString m_ClassName;
  QString m_PathToIcon;
  mitk::NodePredicateBase::Pointer m_Predicate;
};
