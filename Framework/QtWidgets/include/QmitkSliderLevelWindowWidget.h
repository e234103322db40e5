#pragma once

#include <mitkLevelWindow.h>

#include <QWidget>

// A vertical bar of the level window's range (maximum at the top) with the window drawn as
// a block. Dragging the block moves the level; dragging its top or bottom edge moves that
// window bound. A drag emits DragStarted, LevelWindowChanged on every move and DragEnded.
class QmitkSliderLevelWindowWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QmitkSliderLevelWindowWidget(QWidget* parent = nullptr);

  void SetLevelWindow(const mitk::LevelWindow& levelWindow);
  const mitk::LevelWindow& GetLevelWindow() const { return m_LevelWindow; }
  bool IsDragging() const { return m_Drag != Drag::None; }

  // Pixel rows of the window's upper and lower bound.
  int ValueToY(double value) const;
  double YToValue(int y) const;

  QSize sizeHint() const override { return QSize(24, 200); }
  QSize minimumSizeHint() const override { return QSize(16, 40); }

signals:
  void DragStarted();
  void LevelWindowChanged(const mitk::LevelWindow& levelWindow);
  void DragEnded();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  enum class Drag
  {
    None,
    Level,
    Upper,
    Lower
  };

  static constexpr int EdgeTolerance = 4;

  mitk::LevelWindow m_LevelWindow;
  Drag m_Drag = Drag::None;
  int m_DragStartY = 0;
  mitk::LevelWindow m_DragStartLevelWindow;
};
