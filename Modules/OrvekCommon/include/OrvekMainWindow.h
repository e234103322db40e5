#pragma once

class QWidget;

namespace Orvek
{
  namespace Common
  {
    // The workbench's main window: the parent of the product's dialogs and message boxes,
    // whether or not it is the active window (none is active after another top-level window
    // closed, and a window manager may not activate any). Null while no workbench runs; the
    // dialogs are then windows of their own.
    QWidget* MainWindow();
  }
}
