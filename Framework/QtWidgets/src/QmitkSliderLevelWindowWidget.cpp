/*
 * Draws a level/window as a vertical bar spanning its full value range: a white-to-black gradient
 * from the upper to the lower window bound and a red line at the level. A left-button drag on
 * either window edge moves that bound, and a drag inside the window moves both bounds. Each change
 * emits LevelWindowChanged, and the drag is framed by DragStarted and DragEnded. Values map
 * linearly to y with the range maximum at the top.
 */
#include "QmitkSliderLevelWindowWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

QmitkSliderLevelWindowWidget::QmitkSliderLevelWindowWidget(QWidget* parent) : QWidget(parent)
{
  setMouseTracking(true);
  // Fixed width, but it stretches to all the height it is given.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void QmitkSliderLevelWindowWidget::SetLevelWindow(const mitk::LevelWindow& levelWindow)
{
  m_LevelWindow = levelWindow;
  update();
}

// For height 101 (h 100) and range 0..200, value 50 gives fraction 0.25 and y 75; out-of-range
// values are clamped to the edges and an empty range maps to the bottom.
int QmitkSliderLevelWindowWidget::ValueToY(double value) const
{
  const double range = m_LevelWindow.GetRange();
  const int h = std::max(1, height() - 1);
  if (range <= 0)
    return h;
  const double fraction = (value - m_LevelWindow.GetRangeMin()) / range;
  return static_cast<int>(std::lround((1.0 - std::clamp(fraction, 0.0, 1.0)) * h));
}

double QmitkSliderLevelWindowWidget::YToValue(int y) const
{
  const int h = std::max(1, height() - 1);
  // Inverse of ValueToY without clamping; y 75 gives 200 - 0.75 * 200 = 50.
  return m_LevelWindow.GetRangeMax() - static_cast<double>(y) / h * m_LevelWindow.GetRange();
}

void QmitkSliderLevelWindowWidget::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const int top = ValueToY(m_LevelWindow.GetUpperWindowBound());
  const int bottom = ValueToY(m_LevelWindow.GetLowerWindowBound());
  QLinearGradient gradient(0, top, 0, bottom);
  gradient.setColorAt(0, Qt::white);
  gradient.setColorAt(1, Qt::black);
  // At least one pixel tall, so a zero-width window stays visible.
  painter.fillRect(QRect(1, top, width() - 2, std::max(1, bottom - top)), gradient);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const int level = ValueToY(m_LevelWindow.GetLevel());
  painter.setPen(Qt::red);
  painter.drawLine(1, level, width() - 2, level);
}

void QmitkSliderLevelWindowWidget::mousePressEvent(QMouseEvent* event)
{
  // Ignores presses when disabled or when the range is empty, since y cannot be mapped to values
  // then.
  if (event->button() != Qt::LeftButton || !isEnabled() || m_LevelWindow.GetRange() <= 0)
    return;
  const int y = static_cast<int>(event->position().y());
  const int top = ValueToY(m_LevelWindow.GetUpperWindowBound());
  const int bottom = ValueToY(m_LevelWindow.GetLowerWindowBound());
  // Edges are tested before the interior and the upper edge first, so when both edges lie within
  // the tolerance the upper bound is dragged.
  if (std::abs(y - top) <= EdgeTolerance)
    m_Drag = Drag::Upper;
  else if (std::abs(y - bottom) <= EdgeTolerance)
    m_Drag = Drag::Lower;
  else if (y > top && y < bottom)
    m_Drag = Drag::Level;
  else
    return;
  // The start state is saved so each move is computed from it rather than from the last move, and
  // rounding does not add up.
  m_DragStartY = y;
  m_DragStartLevelWindow = m_LevelWindow;
  emit DragStarted();
}

void QmitkSliderLevelWindowWidget::mouseMoveEvent(QMouseEvent* event)
{
  const int y = static_cast<int>(event->position().y());
  if (m_Drag == Drag::None)
  {
    const int top = ValueToY(m_LevelWindow.GetUpperWindowBound());
    const int bottom = ValueToY(m_LevelWindow.GetLowerWindowBound());
    const bool onEdge = std::abs(y - top) <= EdgeTolerance || std::abs(y - bottom) <= EdgeTolerance;
    setCursor(onEdge ? Qt::SizeVerCursor : Qt::ArrowCursor);
    return;
  }
  const mitk::LevelWindow& start = m_DragStartLevelWindow;
  // Mouse movement converted to value units; moving up gives a positive delta.
  const double delta = YToValue(y) - YToValue(m_DragStartY);
  mitk::LevelWindow changed = start;
  switch (m_Drag)
  {
    case Drag::Level:
    {
      // Move the whole window, keeping its width inside the range.
      const double lower = std::clamp(start.GetLowerWindowBound() + delta, start.GetRangeMin(),
                                      start.GetRangeMax() - start.GetWindow());
      changed.SetWindowBounds(lower, lower + start.GetWindow(), false);
      break;
    }
    case Drag::Upper:
      // The upper bound is never dragged below the lower bound.
      changed.SetWindowBounds(start.GetLowerWindowBound(),
                              std::max(start.GetLowerWindowBound(), start.GetUpperWindowBound() + delta), false);
      break;
    case Drag::Lower:
      // The lower bound is never dragged above the upper bound.
      changed.SetWindowBounds(std::min(start.GetUpperWindowBound(), start.GetLowerWindowBound() + delta),
                              start.GetUpperWindowBound(), false);
      break;
    case Drag::None:
      break;
  }
  // Unchanged results emit nothing, so moves within one pixel cause no property writes.
  if (changed == m_LevelWindow)
    return;
  SetLevelWindow(changed);
  emit LevelWindowChanged(m_LevelWindow);
}

void QmitkSliderLevelWindowWidget::mouseReleaseEvent(QMouseEvent* event)
{
  // Releases of other buttons, or without an active drag, do not end anything.
  if (event->button() != Qt::LeftButton || m_Drag == Drag::None)
    return;
  m_Drag = Drag::None;
  emit DragEnded();
}
