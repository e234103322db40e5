/*
 * Keeps a display window, a lower and an upper bound, inside a value range, and also keeps a pair
 * of default bounds; level and window are always derived from the bounds. Every window setter ends
 * in SetWindowBounds, which orders the bounds, can widen the range, and then clamps both bounds
 * into it through EnsureConsistency. While m_Fixed is set, SetLevelWindow and SetWindowBounds do
 * nothing. SetAuto lifts that flag while it applies an image's value range. SetRangeMinMax is not
 * blocked by the flag, yet it still clamps the window.
 */
#include "mitkLevelWindow.h"

#include "mitkImage.h"
#include "mitkImageStatistics.h"

#include <algorithm>
#include <ostream>

namespace mitk
{
  // The range starts at -2048..4096. Setting the window with expansion makes the range cover it:
  // level 5000 with window 2000 gives bounds 4000..6000 and a range maximum of 6000.
  LevelWindow::LevelWindow(ScalarType level, ScalarType window)
    : m_LowerWindowBound(0), m_UpperWindowBound(0), m_RangeMin(-2048.0), m_RangeMax(4096.0),
      m_DefaultLowerBound(-2048.0), m_DefaultUpperBound(4096.0)
  {
    SetDefaultLevelWindow(level, window);
    SetLevelWindow(level, window, true);
  }

  // This is the midpoint of the bounds: bounds 0..400 give level 200 and window 400.
  ScalarType LevelWindow::GetLevel() const { return (m_UpperWindowBound - m_LowerWindowBound) / 2.0 + m_LowerWindowBound; }
  ScalarType LevelWindow::GetWindow() const { return m_UpperWindowBound - m_LowerWindowBound; }
  ScalarType LevelWindow::GetDefaultLevel() const
  {
    return (m_DefaultUpperBound + m_DefaultLowerBound) / 2.0;
  }
  ScalarType LevelWindow::GetDefaultWindow() const { return m_DefaultUpperBound - m_DefaultLowerBound; }

  void LevelWindow::SetLevelWindow(ScalarType level, ScalarType window, bool expandRangesIfNecessary)
  {
    if (m_Fixed)
      return;
    // A negative window counts as its magnitude: level 50 with window -20 gives bounds 40..60.
    window = std::abs(window);
    SetWindowBounds(level - window / 2.0, level + window / 2.0, expandRangesIfNecessary);
  }

  void LevelWindow::SetWindowBounds(ScalarType lowerBound, ScalarType upperBound, bool expandRangesIfNecessary)
  {
    if (m_Fixed)
      return;
    if (lowerBound > upperBound)
      std::swap(lowerBound, upperBound);
    m_LowerWindowBound = lowerBound;
    m_UpperWindowBound = upperBound;
    // Without expansion, bounds outside the range are clipped: with range -2048..4096, bounds
    // 4000..5000 become 4000..4096.
    if (expandRangesIfNecessary)
    {
      m_RangeMin = std::min(m_RangeMin, lowerBound);
      m_RangeMax = std::max(m_RangeMax, upperBound);
    }
    EnsureConsistency();
  }

  void LevelWindow::SetRangeMinMax(ScalarType min, ScalarType max)
  {
    if (min > max)
      std::swap(min, max);
    m_RangeMin = min;
    m_RangeMax = max;
    EnsureConsistency();
  }

  // The defaults bypass EnsureConsistency, so they may lie outside the range until
  // ResetDefaultLevelWindow widens the range to hold them.
  void LevelWindow::SetDefaultBoundaries(ScalarType low, ScalarType up)
  {
    if (low > up)
      std::swap(low, up);
    m_DefaultLowerBound = low;
    m_DefaultUpperBound = up;
  }

  void LevelWindow::SetDefaultLevelWindow(ScalarType level, ScalarType window)
  {
    window = std::abs(window);
    SetDefaultBoundaries(level - window / 2.0, level + window / 2.0);
  }

  void LevelWindow::ResetDefaultLevelWindow()
  {
    SetWindowBounds(m_DefaultLowerBound, m_DefaultUpperBound, true);
  }

  void LevelWindow::SetToMaxWindowSize() { SetWindowBounds(m_RangeMin, m_RangeMax, false); }

  // Each bound is clamped on its own. A window that lies wholly outside the range collapses to
  // zero width: with range 0..100, bounds 150..200 become 100..100.
  void LevelWindow::EnsureConsistency()
  {
    // The window lies inside the range.
    m_LowerWindowBound = std::clamp(m_LowerWindowBound, m_RangeMin, m_RangeMax);
    m_UpperWindowBound = std::clamp(m_UpperWindowBound, m_RangeMin, m_RangeMax);
  }

  // The range is read over the whole image, or over its central slice when asked. A null image, an
  // uninitialized image or an invalid range leaves everything unchanged.
  void LevelWindow::SetAuto(const Image* image, bool /*tryPicTags*/, bool guessByCentralSlice,
                            unsigned int selectedComponent)
  {
    if (!image || !image->IsInitialized())
      return;
    const auto range = ComputeImageValueRange(image, 0, guessByCentralSlice, selectedComponent);
    if (!range.valid)
      return;
    ScalarType minValue = range.min;
    ScalarType maxValue = range.max;
    // A flat image still gets a window of width one: a min and max of 7 give 7..8.
    if (minValue == maxValue)
      maxValue = minValue + 1.0;
    m_IsFloatingImage = image->GetPixelType().IsFloatingPoint();
    // The flag is cleared so that the image's range reaches even a fixed window; it is restored
    // afterwards.
    const bool fixed = m_Fixed;
    m_Fixed = false;
    // The old range is replaced, not merged, so it can shrink to the image's values.
    m_RangeMin = minValue;
    m_RangeMax = maxValue;
    SetDefaultBoundaries(minValue, maxValue);
    SetWindowBounds(minValue, maxValue, true);
    m_Fixed = fixed;
  }

  // Every field is compared with exact floating-point equality, including both flags.
  bool LevelWindow::operator==(const LevelWindow& o) const
  {
    return m_LowerWindowBound == o.m_LowerWindowBound && m_UpperWindowBound == o.m_UpperWindowBound &&
           m_RangeMin == o.m_RangeMin && m_RangeMax == o.m_RangeMax &&
           m_DefaultLowerBound == o.m_DefaultLowerBound && m_DefaultUpperBound == o.m_DefaultUpperBound &&
           m_IsFloatingImage == o.m_IsFloatingImage && m_Fixed == o.m_Fixed;
  }

  // Prints bounds 0..400 as "L:200 W:400".
  std::ostream& operator<<(std::ostream& os, const LevelWindow& lw)
  {
    return os << "L:" << lw.GetLevel() << " W:" << lw.GetWindow();
  }
}
