#pragma once

#include <berrySmartPointer.h>

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

namespace berry
{
  class IViewPart;

  // A view declared under "org.blueberry.ui.views" (attributes id, name, class, icon,
  // category).
  class IViewDescriptor
  {
  public:
    using Pointer = SmartPointer<IViewDescriptor>;
    virtual ~IViewDescriptor() = default;
    virtual QString GetId() const = 0;
    virtual QString GetLabel() const = 0;
    virtual QString GetDescription() const = 0;
    virtual QStringList GetCategoryPath() const = 0;
    virtual QIcon GetImageDescriptor() const = 0;
    virtual bool GetAllowMultiple() const = 0;
    // A new, uninitialised view; the caller owns it. Throws std::runtime_error when the class
    // cannot be created.
    virtual IViewPart* CreateView() const = 0;
  };

  class IViewRegistry
  {
  public:
    virtual ~IViewRegistry() = default;
    // Null when there is none of that id.
    virtual IViewDescriptor::Pointer Find(const QString& id) const = 0;
    // In declaration order.
    virtual QList<IViewDescriptor::Pointer> GetViews() const = 0;
  };
}
