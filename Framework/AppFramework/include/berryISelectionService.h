#pragma once

#include "berryIWorkbenchPart.h"

namespace berry
{
  // What a part has selected.
  class ISelection
  {
  public:
    using Pointer = SmartPointer<const ISelection>;
    virtual ~ISelection() = default;
    virtual bool IsEmpty() const = 0;
  };

  class ISelectionListener
  {
  public:
    virtual ~ISelectionListener() = default;
    virtual void SelectionChanged(const IWorkbenchPart::Pointer& sourcePart, const ISelection::Pointer& selection) = 0;
  };

  // The selections of the parts of one window. Each published selection goes to every
  // listener (listeners are not owned), in the order they were added.
  class ISelectionService
  {
  public:
    virtual ~ISelectionService() = default;
    virtual void AddSelectionListener(ISelectionListener* listener) = 0;
    virtual void RemoveSelectionListener(ISelectionListener* listener) = 0;
    // Sets the part's selection and tells every listener.
    virtual void Publish(const IWorkbenchPart::Pointer& sourcePart, const ISelection::Pointer& selection) = 0;
    // The last selection the part published, or null.
    virtual ISelection::Pointer GetSelection(const QString& partId) const = 0;
    // The last selection published by any part, or null.
    virtual ISelection::Pointer GetSelection() const = 0;
  };
}
