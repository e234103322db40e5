#pragma once

#include <berryIPerspectiveFactory.h>

#include <QObject>

namespace QmitkTesting
{
  // The data manager left of the editor area, the views RunWorkbench was given right of it.
  class WorkbenchPagePerspective : public QObject, public berry::IPerspectiveFactory
  {
    Q_OBJECT
    Q_INTERFACES(berry::IPerspectiveFactory)

  public:
    void CreateInitialLayout(berry::IPageLayout::Pointer layout) override;
  };
}
