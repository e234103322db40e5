#pragma once

#include "berryIWorkbenchPart.h"

#include <QList>

namespace berry
{
  class IWorkbenchPage;

  // A handle on a part of a page (the part exists while the reference is open).
  class IWorkbenchPartReference
  {
  public:
    using Pointer = SmartPointer<IWorkbenchPartReference>;
    virtual ~IWorkbenchPartReference() = default;
    virtual QString GetId() const = 0;
    virtual QString GetPartName() const = 0;
    // Null when the part is not created.
    virtual IWorkbenchPart::Pointer GetPart(bool restore = false) = 0;
    virtual SmartPointer<IWorkbenchPage> GetPage() const = 0;
  };

  // Told about the life of the parts of a window.
  class IPartListener
  {
  public:
    struct Events
    {
      enum Type
      {
        NONE = 0x00000000,
        ACTIVATED = 0x00000001,
        BROUGHT_TO_TOP = 0x00000002,
        CLOSED = 0x00000004,
        DEACTIVATED = 0x00000008,
        OPENED = 0x00000010,
        HIDDEN = 0x00000020,
        VISIBLE = 0x00000040,
        INPUT_CHANGED = 0x00000080,
        ALL = 0xffffffff
      };
      Q_DECLARE_FLAGS(Types, Type)
    };

    virtual ~IPartListener() = default;
    // The events this listener wants.
    virtual Events::Types GetPartEventTypes() const = 0;

    virtual void PartActivated(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartBroughtToTop(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartClosed(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartDeactivated(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartOpened(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartHidden(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartVisible(const IWorkbenchPartReference::Pointer&) {}
    virtual void PartInputChanged(const IWorkbenchPartReference::Pointer&) {}
  };

  // Part events of one window. Listeners are not owned.
  class IPartService
  {
  public:
    virtual ~IPartService() = default;
    virtual void AddPartListener(IPartListener* listener) = 0;
    virtual void RemovePartListener(IPartListener* listener) = 0;
    virtual IWorkbenchPart::Pointer GetActivePart() const = 0;
    virtual IWorkbenchPartReference::Pointer GetActivePartReference() const = 0;
  };
}

Q_DECLARE_OPERATORS_FOR_FLAGS(berry::IPartListener::Events::Types)
