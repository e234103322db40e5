#pragma once

#include <berrySmartPointer.h>

#include <QString>

class QWidget;

namespace berry
{
  class IWorkbenchPage;
  class IWorkbenchWindow;
  class IWorkbenchPart;

  // Where a part lives: its id, page and window.
  class IWorkbenchPartSite
  {
  public:
    using Pointer = SmartPointer<IWorkbenchPartSite>;
    virtual ~IWorkbenchPartSite() = default;
    virtual QString GetId() const = 0;
    virtual SmartPointer<IWorkbenchPage> GetPage() const = 0;
    virtual SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const = 0;
    // The part of this site (not owned).
    virtual IWorkbenchPart* GetPart() const = 0;
  };

  // A view or an editor. The page creates it by class name, gives it its site, then calls
  // CreatePartControl once with the widget that holds its controls.
  class IWorkbenchPart
  {
  public:
    using Pointer = SmartPointer<IWorkbenchPart>;
    virtual ~IWorkbenchPart() = default;

    virtual void CreatePartControl(QWidget* parent) = 0;
    virtual void SetFocus() = 0;
    virtual IWorkbenchPartSite::Pointer GetSite() const = 0;
    virtual QString GetPartName() const = 0;

    // Called by the page before CreatePartControl.
    virtual void InitSite(IWorkbenchPartSite::Pointer site) = 0;
  };
}
