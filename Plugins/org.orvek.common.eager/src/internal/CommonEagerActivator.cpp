/*
 * Plug-in activator that keeps the plug-in context in a static member from start until stop and,
 * on start, registers four node descriptors with the global QmitkNodeDescriptorManager, in the
 * order the table lists them.
 */
#include "CommonEagerActivator.h"

#include <mitkPropertyKeys.h>
#include <OrvekPredicate.h>
#include <QmitkNodeDescriptor.h>
#include <QmitkNodeDescriptorManager.h>
#include <mitkNodePredicateDataType.h>
#include <mitkNodePredicateProperty.h>

ctkPluginContext* PluginActivator::m_Context = nullptr;

void PluginActivator::start(ctkPluginContext* context)
{
  // Set before registering so GetContext already returns it while the descriptors are created.
  m_Context = context;
  RegisterDescriptors();
}

void PluginActivator::stop(ctkPluginContext*)
{
  m_Context = nullptr;
}

void PluginActivator::RegisterDescriptors()
{
  // Each entry pairs a translated class name with the predicate that decides which nodes the
  // descriptor applies to.
  const struct
  {
    QString className;
    mitk::NodePredicateBase::Pointer predicate;
  } descriptors[] = {
    {tr("Surface"), mitk::NodePredicateDataType::New("Surface").GetPointer()},
    {tr("RGBImage"), Orvek::Predicate::GetRGBPredicate().GetPointer()},
    {tr("BoundingObject"), Orvek::Predicate::IsBoundingObjectPredicate().GetPointer()},
    {tr("DataLoadedFromDisk"), mitk::NodePredicateProperty::New(mitk::PropertyKeys::FullPath).GetPointer()},
  };

  QmitkNodeDescriptorManager* manager = QmitkNodeDescriptorManager::GetInstance();
  // Each descriptor gets an empty second argument and the manager as its parent object.
  for (const auto& entry : descriptors)
    manager->AddDescriptor(new QmitkNodeDescriptor(entry.className, QString(), entry.predicate, manager));
}
