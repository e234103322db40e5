#pragma once

#include <berryIPerspectiveFactory.h>

#include <QObject>

// Data manager on the left, image navigator under it.
class CommonPerspective : public QObject, public berry::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(berry::IPerspectiveFactory)

public:
  void CreateInitialLayout(berry::IPageLayout::Pointer layout) override;
};
