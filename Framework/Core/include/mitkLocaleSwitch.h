#pragma once

#include <locale>
#include <string>

namespace mitk
{
  // Switches the process's numeric locale (C library and C++ global) for its lifetime.
  class LocaleSwitch
  {
  public:
    explicit LocaleSwitch(const char* newLocale);
    explicit LocaleSwitch(const std::string& newLocale) : LocaleSwitch(newLocale.c_str()) {}
    ~LocaleSwitch();
    LocaleSwitch(const LocaleSwitch&) = delete;
    LocaleSwitch& operator=(const LocaleSwitch&) = delete;

  private:
    std::string m_OldCLocale;
    std::locale m_OldGlobalLocale;
  };
}
