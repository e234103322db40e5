#pragma once

#include <berrySmartPointer.h>

#include <QString>

class QWidget;

namespace berry
{
  // The top-level widget of a workbench window.
  class Shell
  {
  public:
    using Pointer = SmartPointer<Shell>;
    virtual ~Shell() = default;
    // The window's QMainWindow.
    virtual QWidget* GetControl() const = 0;
    virtual void SetText(const QString& text) = 0;
    virtual QString GetText() const = 0;
  };
}
