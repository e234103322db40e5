#pragma once

#include <locale>
#include <string>

namespace mitk
{
  // Switches the number format of the process (C library and C++ global locale) to the given
  // locale for its lifetime; every other locale setting stays as it was. The destructor
  // restores exactly what was there before: every C category and the C++ global locale, and
  // leaves errno as it was. Not thread-safe: the locale is process-wide.
  class LocaleSwitch
  {
  public:
    explicit LocaleSwitch(const char* newLocale);
    explicit LocaleSwitch(const std::string& newLocale) : LocaleSwitch(newLocale.c_str()) {}
    ~LocaleSwitch();
    LocaleSwitch(const LocaleSwitch&) = delete;
    LocaleSwitch& operator=(const LocaleSwitch&) = delete;

  private:
    // setlocale(LC_ALL) text: one name, or every category's name when they differ.
    std::string m_OldCLocale;
    std::locale m_OldGlobalLocale;
  };
}
