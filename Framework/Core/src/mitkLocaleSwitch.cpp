#include "mitkLocaleSwitch.h"

#include "mitkLog.h"

#include <cerrno>
#include <clocale>

namespace mitk
{
  LocaleSwitch::LocaleSwitch(const char* newLocale) : m_OldGlobalLocale(std::locale())
  {
    // setlocale() returns a pointer into a buffer that the next call overwrites: copy first.
    const char* old = std::setlocale(LC_ALL, nullptr);
    m_OldCLocale = old ? old : "C";
    try
    {
      // A named C++ global locale also sets every C category (setlocale(LC_ALL, name)).
      std::locale::global(std::locale(m_OldGlobalLocale, std::locale(newLocale), std::locale::numeric));
    }
    catch (const std::runtime_error&)
    {
      MITK_WARN << "Could not switch the C++ locale to " << newLocale;
    }
    std::setlocale(LC_ALL, m_OldCLocale.c_str());
    if (!std::setlocale(LC_NUMERIC, newLocale))
      MITK_WARN << "Could not switch to locale " << newLocale;
  }

  // errno stays as it was: a switch that ends while a failed write unwinds leaves the
  // write's error to its caller.
  LocaleSwitch::~LocaleSwitch()
  {
    const int error = errno;
    std::locale::global(m_OldGlobalLocale);
    std::setlocale(LC_ALL, m_OldCLocale.c_str());
    errno = error;
  }
}
