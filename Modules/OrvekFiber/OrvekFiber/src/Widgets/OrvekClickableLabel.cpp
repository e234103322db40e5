#include "OrvekClickableLabel.h"

namespace Orvek
{
  namespace Fiber
  {
    void ClickableLabel::mouseReleaseEvent(QMouseEvent*) { emit clicked(); }
  } // namespace Fiber
} // namespace Orvek
