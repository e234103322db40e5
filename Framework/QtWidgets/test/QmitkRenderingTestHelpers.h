/*
 * Helpers for the widget rendering tests: a node holding a unit box, a grab of what an OpenGL
 * widget draws, and a colour match with a per-channel tolerance. Grab shows the widget and runs
 * pending events before reading its framebuffer.
 */
#pragma once

#include <mitkTestingVtkData.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QOpenGLWidget>

#include <cstdlib>

namespace qmitk::test
{
  using mitk::test::MakeBox;
  using mitk::test::MakeImage;
  using mitk::test::MakeNode;

  // A node holding the unit box.
  inline mitk::DataNode::Pointer SurfaceNode(const char* name) { return MakeNode(MakeBox(0, 1, 0, 1, 0, 1), name); }

  // Shows the widget and returns what it draws now.
  inline QImage Grab(QOpenGLWidget* widget)
  {
    if (!widget->isVisible())
      widget->show();
    QApplication::processEvents();
    return widget->grabFramebuffer();
  }

  // Each channel may differ by at most tolerance, e.g. (201, 198, 200) is near (200, 200, 200)
  // with the default 2.
  inline bool Near(QRgb pixel, int r, int g, int b, int tolerance = 2)
  {
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
  }
}
