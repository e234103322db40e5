#pragma once

#include "berryIEditorPart.h"
#include "berryIPerspectiveRegistry.h"
#include "berryIViewPart.h"

#include <QList>

namespace berry
{
  class IWorkbenchWindow;

  // The views and editors of a window, arranged by the current perspective.
  class IWorkbenchPage
  {
  public:
    using Pointer = SmartPointer<IWorkbenchPage>;
    virtual ~IWorkbenchPage() = default;

    // Opens the view when it is not open, brings it to the front and makes it the active part.
    // Null (with the reason logged) when no view of that id is registered or it cannot be
    // created.
    virtual IViewPart::Pointer ShowView(const QString& viewId) = 0;
    // The open view of that id, or null.
    virtual IViewPart::Pointer FindView(const QString& viewId) const = 0;
    // Closes the view.
    virtual void HideView(const IViewPart::Pointer& view) = 0;
    // The open views, in the order they were opened.
    virtual QList<IViewPart::Pointer> GetViews() const = 0;

    // Opens (or activates, when one with an equal input is open) the editor of that id in
    // the editor area.
    virtual IEditorPart::Pointer OpenEditor(const IEditorInput::Pointer& input, const QString& editorId,
                                            bool activate = true) = 0;
    virtual bool CloseEditor(const IEditorPart::Pointer& editor, bool save) = 0;
    virtual QList<IEditorPart::Pointer> GetEditors() const = 0;
    virtual IEditorPart::Pointer GetActiveEditor() const = 0;

    virtual IWorkbenchPart::Pointer GetActivePart() const = 0;
    virtual void Activate(const IWorkbenchPart::Pointer& part) = 0;
    virtual void BringToTop(const IWorkbenchPart::Pointer& part) = 0;
    virtual bool IsPartVisible(const IWorkbenchPart::Pointer& part) const = 0;

    virtual IPerspectiveDescriptor::Pointer GetPerspective() const = 0;
    // Closes the views of the current perspective and lays out the new one.
    virtual void SetPerspective(const IPerspectiveDescriptor::Pointer& perspective) = 0;
    // Closes every view and lays out the current perspective anew.
    virtual void ResetPerspective() = 0;

    virtual SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const = 0;
  };
}
