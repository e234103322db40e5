#pragma once

#include <berrySmartPointer.h>

#include <QIcon>
#include <QList>
#include <QString>

namespace berry
{
  class IPerspectiveFactory;

  // A perspective declared under "org.blueberry.ui.perspectives".
  class IPerspectiveDescriptor
  {
  public:
    using Pointer = SmartPointer<IPerspectiveDescriptor>;
    virtual ~IPerspectiveDescriptor() = default;
    virtual QString GetId() const = 0;
    virtual QString GetLabel() const = 0;
    virtual QString GetDescription() const = 0;
    virtual QIcon GetImageDescriptor() const = 0;
    // A new factory (the caller owns it), or null when its class cannot be created.
    virtual IPerspectiveFactory* CreateFactory() const = 0;
  };

  class IPerspectiveRegistry
  {
  public:
    virtual ~IPerspectiveRegistry() = default;
    // Null when there is none of that id.
    virtual IPerspectiveDescriptor::Pointer FindPerspectiveWithId(const QString& id) const = 0;
    // In declaration order.
    virtual QList<IPerspectiveDescriptor::Pointer> GetPerspectives() const = 0;
    virtual QString GetDefaultPerspective() const = 0;
    virtual void SetDefaultPerspective(const QString& id) = 0;
  };
}
