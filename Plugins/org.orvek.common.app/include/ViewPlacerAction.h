#pragma once

#include <QAction>

// Turns the 3D camera to look from one anatomical side.
class ViewPlacerAction : public QAction
{
  Q_OBJECT

public:
  enum ViewPosition
  {
    Left = 0,
    Right = 1,
    Superior = 2,
    Inferior = 3,
    Anterior = 4,
    Posterior = 5
  };

  ViewPlacerAction(ViewPosition position, QWidget* parent);

  ViewPosition GetPosition() const { return m_Position; }

public slots:
  virtual void Run();

private:
  ViewPosition m_Position;
};
