/*
 * Wraps one LevelWindow by value as a node property. GetValue, SetValue and ValueType repeat
 * GetLevelWindow and SetLevelWindow under generic names. The getters return a const reference, so
 * the stored window changes only through the setters or Assign, and the defaulted copy constructor
 * copies the whole window.
 */
#pragma once

#include "mitkBaseProperty.h"
#include "mitkLevelWindow.h"

namespace mitk
{
  class LevelWindowProperty : public BaseProperty
  {
  public:
    mitkClassMacro(LevelWindowProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    mitkNewMacro1Param(LevelWindowProperty, const LevelWindow&);
    mitkCloneMacro(Self);
    using ValueType = LevelWindow;
    using BaseProperty::operator=;

    const LevelWindow& GetLevelWindow() const { return m_LevWin; }
    const LevelWindow& GetValue() const { return m_LevWin; }
    void SetLevelWindow(const LevelWindow& levWin);
    void SetValue(const LevelWindow& levWin) { SetLevelWindow(levWin); }
    std::string GetValueAsString() const override;

  protected:
    LevelWindowProperty() = default;
    LevelWindowProperty(const LevelWindow& levWin) : m_LevWin(levWin) {}
    LevelWindowProperty(const LevelWindowProperty& other) = default;

  private:
    bool IsEqual(const BaseProperty& other) const override;
    bool Assign(const BaseProperty& other) override;
    mitkPropertyInternalClone

    LevelWindow m_LevWin;
  };
}
