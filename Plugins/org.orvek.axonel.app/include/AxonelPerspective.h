#pragma once

#include <berryIPerspectiveFactory.h>

#include <QObject>

// Data manager left, fiber analysis view right, image navigator under the data manager; none
// of them closeable.
class AxonelPerspective : public QObject, public berry::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(berry::IPerspectiveFactory)

public:
  void CreateInitialLayout(berry::IPageLayout::Pointer layout) override;
};
