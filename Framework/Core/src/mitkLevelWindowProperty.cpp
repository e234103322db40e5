/*
 * Wraps one LevelWindow as a property. The setter signals Modified only when the value changes.
 * The string form is the stream output of LevelWindow.
 */
#include "mitkLevelWindowProperty.h"

#include <sstream>

namespace mitk
{
  void LevelWindowProperty::SetLevelWindow(const LevelWindow& levWin)
  {
    if (m_LevWin != levWin)
    {
      m_LevWin = levWin;
      Modified();
    }
  }

  std::string LevelWindowProperty::GetValueAsString() const
  {
    std::ostringstream ss;
    ss << m_LevWin;
    return ss.str();
  }

  bool LevelWindowProperty::IsEqual(const BaseProperty& other) const
  {
    // The other property must really be a LevelWindowProperty; the cast does not check this.
    return m_LevWin == static_cast<const Self&>(other).m_LevWin;
  }

  bool LevelWindowProperty::Assign(const BaseProperty& other)
  {
    m_LevWin = static_cast<const Self&>(other).m_LevWin;
    return true;
  }
}
