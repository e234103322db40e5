#pragma once

#include <QLabel>

namespace Orvek
{
  namespace Fiber
  {
    // A label that reports a click (mouse release) and does nothing else with it.
    class ClickableLabel : public QLabel
    {
      Q_OBJECT

    public:
      using QLabel::QLabel;

    signals:
      void clicked();

    protected:
      void mouseReleaseEvent(QMouseEvent* event) override;
    };
  } // namespace Fiber
} // namespace Orvek
