#pragma once

#include <mitkPoint.h>

#include <QHash>
#include <QString>

class QmitkRenderWindow;

namespace mitk
{
  class TimeNavigationController;

  // A workbench part (the multi-widget editor) that holds the render windows. Views find it
  // with QmitkAbstractView::GetRenderWindowPart.
  class IRenderWindowPart
  {
  public:
    virtual ~IRenderWindowPart() = default;

    // The window with the focus, or null.
    virtual QmitkRenderWindow* GetActiveQmitkRenderWindow() const = 0;
    // Every window by its id.
    virtual QHash<QString, QmitkRenderWindow*> GetQmitkRenderWindows() const = 0;
    // Null when there is none of that id.
    virtual QmitkRenderWindow* GetQmitkRenderWindow(const QString& id) const = 0;
    // The crosshair position (of one window when an id is given).
    virtual Point3D GetSelectedPosition(const QString& id = QString()) const = 0;
    virtual void SetSelectedPosition(const Point3D& position, const QString& id = QString()) = 0;
    virtual TimeNavigationController* GetTimeNavigationController() const = 0;
    virtual void RequestUpdate() = 0;
    virtual void ForceImmediateUpdate() = 0;
  };
}
