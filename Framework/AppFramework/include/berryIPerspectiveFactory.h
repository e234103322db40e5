#pragma once

#include "berryIPageLayout.h"

#include <QtPlugin>

namespace berry
{
  // Builds the initial layout of a page in a perspective ("org.blueberry.ui.perspectives",
  // attribute class).
  class IPerspectiveFactory
  {
  public:
    virtual ~IPerspectiveFactory() = default;
    virtual void CreateInitialLayout(IPageLayout::Pointer layout) = 0;
  };
}

Q_DECLARE_INTERFACE(berry::IPerspectiveFactory, "org.blueberry.ui.IPerspectiveFactory")
