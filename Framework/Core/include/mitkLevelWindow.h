/*
 * Keeps a grey-value window as its two bounds, inside a range of possible values and beside a
 * default window. Setters take either level and window or the two bounds, and by default may widen
 * the range to fit. SetAuto fills the range, the default and the window from an image. SetFixed
 * and SetFloatingValues only store their flags.
 */
#pragma once

#include "mitkNumericTypes.h"

#include <iosfwd>

namespace mitk
{
  class Image;

  // A grey-value window (level = centre, window = width) inside a range of possible values.
  class LevelWindow
  {
  public:
    // With the defaults, level 127.5 and window 255 give the bounds 127.5 − 127.5 = 0 and 127.5 +
    // 127.5 = 255.
    LevelWindow(ScalarType level = 127.5, ScalarType window = 255.0);

    ScalarType GetLevel() const;
    ScalarType GetWindow() const;
    ScalarType GetLowerWindowBound() const { return m_LowerWindowBound; }
    ScalarType GetUpperWindowBound() const { return m_UpperWindowBound; }
    ScalarType GetRangeMin() const { return m_RangeMin; }
    ScalarType GetRangeMax() const { return m_RangeMax; }
    // Width of the possible values; for example, the range 0 to 255 gives 255.
    ScalarType GetRange() const { return m_RangeMax - m_RangeMin; }
    ScalarType GetDefaultLevel() const;
    ScalarType GetDefaultWindow() const;
    ScalarType GetDefaultLowerBound() const { return m_DefaultLowerBound; }
    ScalarType GetDefaultUpperBound() const { return m_DefaultUpperBound; }

    void SetLevelWindow(ScalarType level, ScalarType window, bool expandRangesIfNecessary = true);
    void SetWindowBounds(ScalarType lowerBound, ScalarType upperBound, bool expandRangesIfNecessary = true);
    void SetRangeMinMax(ScalarType min, ScalarType max);
    void SetDefaultBoundaries(ScalarType low, ScalarType up);
    void SetDefaultLevelWindow(ScalarType level, ScalarType window);
    void ResetDefaultLevelWindow();
    void SetToMaxWindowSize();
    void SetFixed(bool fixed) { m_Fixed = fixed; }
    bool GetFixed() const { return m_Fixed; }
    // GetFixed and IsFixed read the same flag.
    bool IsFixed() const { return m_Fixed; }
    void SetFloatingValues(bool value) { m_IsFloatingImage = value; }
    bool IsFloatingValues() const { return m_IsFloatingImage; }

    // Sets range, default and window from the image's values (time step 0; the central
    // slice when guessByCentralSlice is set; the given component of multi-component pixels).
    void SetAuto(const Image* image, bool tryPicTags = true, bool guessByCentralSlice = true,
                 unsigned int selectedComponent = 0);

    bool operator==(const LevelWindow& other) const;
    bool operator!=(const LevelWindow& other) const { return !(*this == other); }

  private:
    void EnsureConsistency();

    // Only the bounds are stored; level and window are not kept as fields.
    ScalarType m_LowerWindowBound;
    ScalarType m_UpperWindowBound;
    ScalarType m_RangeMin;
    ScalarType m_RangeMax;
    ScalarType m_DefaultLowerBound;
    ScalarType m_DefaultUpperBound;
    bool m_IsFloatingImage = false;
    bool m_Fixed = false;
  };

  std::ostream& operator<<(std::ostream& os, const LevelWindow& levelWindow);
}
