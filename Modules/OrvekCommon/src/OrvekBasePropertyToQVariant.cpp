/*
 * Converts a property into a QVariant by testing its concrete type in a fixed order: colour, bool,
 * string, int, float, then the property's own string form for any other type. The first match
 * wins, and a null property yields an invalid QVariant.
 */
#include "OrvekBasePropertyToQVariant.h"

#include <mitkColorProperty.h>
#include <mitkProperties.h>
#include <mitkStringProperty.h>

#include <QColor>
#include <QString>

#include <cmath>

namespace Orvek
{
  namespace Common
  {
    QVariant BasePropertyToQVariant(mitk::BaseProperty* property)
    {
      if (!property)
        return QVariant();

      if (auto* color = dynamic_cast<mitk::ColorProperty*>(property))
      {
        const mitk::Color& c = color->GetColor();
        // Each component times 255, truncated toward zero; out of range gives an invalid colour.
        int rgb[3];
        for (int i = 0; i < 3; ++i)
        {
          // For example, 0.5 gives 127.5, which is kept as 127, while 1.2 gives 306 and fails the
          // range test.
          const double v = std::trunc(static_cast<double>(c[i] * 255));
          if (!(v >= 0 && v <= 255))
            return QColor();
          rgb[i] = static_cast<int>(v);
        }
        return QColor(rgb[0], rgb[1], rgb[2]);
      }
      if (auto* boolean = dynamic_cast<mitk::BoolProperty*>(property))
        return QVariant(boolean->GetValue() ? int(Qt::Checked) : int(Qt::Unchecked));
      if (auto* text = dynamic_cast<mitk::StringProperty*>(property))
        return QString::fromUtf8(text->GetValue());
      if (auto* integer = dynamic_cast<mitk::IntProperty*>(property))
        return QVariant(integer->GetValue());
      if (auto* real = dynamic_cast<mitk::FloatProperty*>(property))
        return QVariant(real->GetValue());
      return QString::fromStdString(property->GetValueAsString());
    }
  }
}
