#pragma once

#include <QVariant>

namespace mitk
{
  class BaseProperty;
}

namespace Orvek
{
  namespace Common
  {
    // A property's value for item models: colours as QColor, bools as check states (2 or 0),
    // strings, ints and floats as themselves, anything else as its text.
    QVariant BasePropertyToQVariant(mitk::BaseProperty* property);
  }
}
