#pragma once

#include "berryIViewRegistry.h"
#include "berryIWorkbenchWindow.h"

#include <QAction>

namespace berry
{
  // Shows a view in the window's active page when triggered; text and icon from the
  // descriptor.
  class QtShowViewAction : public QAction
  {
    Q_OBJECT

  public:
    QtShowViewAction(IWorkbenchWindow::Pointer window, IViewDescriptor::Pointer descriptor);
    QString GetViewId() const { return m_ViewId; }

  private:
    void Run();

    std::weak_ptr<IWorkbenchWindow> m_Window;
    QString m_ViewId;
  };
}
