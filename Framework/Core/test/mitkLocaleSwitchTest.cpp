/*
 * Checks that mitk::LocaleSwitch changes only number formatting in the C library and the C++
 * global locale while it lives, and restores both exactly, including mixed per-category settings
 * and nested switches. It also checks that an unknown locale name only logs a warning. The fixture
 * moves the process into a decimal-comma locale before each test and restores it afterwards.
 * PrintfNumber and StreamNumber show which separator the C side and the C++ side currently use.
 */
#include "mitkLocaleSwitch.h"
#include "mitkLog.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

namespace
{
  // In this locale the decimal separator is a comma, so 1.5 prints as "1,5". The tests are skipped
  // where it is not installed.
  const char* const Comma = "de_DE.UTF-8";

  std::string CLocale(int category)
  {
    // A nullptr argument only queries the locale, and a null result becomes an empty string.
    const char* name = std::setlocale(category, nullptr);
    return name ? name : "";
  }

  std::string PrintfNumber()
  {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", 1.5);
    return text;
  }

  std::string StreamNumber()
  {
    std::ostringstream out;  // takes the C++ global locale
    out << 1.5;
    return out.str();
  }

  // Runs each test under a decimal-comma locale and puts the process back afterwards.
  class LocaleSwitchTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      m_SavedC = CLocale(LC_ALL);
      m_SavedGlobal = std::locale();
      if (!std::setlocale(LC_ALL, Comma))
        GTEST_SKIP() << "the locale " << Comma << " is not installed (scripts/setup generates it)";
    }
    // The C++ global locale goes back first because std::locale::global with a named locale also
    // resets the C locale. The setlocale after it restores the exact, possibly mixed, C categories
    // saved in SetUp.
    void TearDown() override
    {
      std::locale::global(m_SavedGlobal);
      std::setlocale(LC_ALL, m_SavedC.c_str());
    }

    std::string m_SavedC;
    std::locale m_SavedGlobal;
  };
}

// A Qt application runs with the user's C locale and the classic C++ global locale.
TEST_F(LocaleSwitchTest, OnlyTheNumberFormatChangesAndEverythingComesBack)
{
  // These categories must keep the comma locale while the switch changes only LC_NUMERIC.
  const int others[] = {LC_CTYPE, LC_COLLATE, LC_TIME, LC_MONETARY, LC_MESSAGES};
  const struct
  {
    const char* name;
    bool cppGlobalToo;
  } cases[] = {{"C library locale only", false}, {"C++ global locale too", true}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // In the second case the C++ global locale changes too, so the stream prints "1,5" after the
    // switch ends. In the first case only the C library prints a comma.
    if (c.cppGlobalToo)
      std::locale::global(std::locale(Comma));  // also sets every C category
    const std::string beforeC = CLocale(LC_ALL);
    const std::string beforeGlobal = std::locale().name();
    ASSERT_EQ(PrintfNumber(), "1,5");
    {
      mitk::LocaleSwitch numbers("C");
      EXPECT_EQ(PrintfNumber(), "1.5");
      EXPECT_EQ(StreamNumber(), "1.5");
      EXPECT_EQ(CLocale(LC_NUMERIC), "C");
      for (int category : others)
        EXPECT_EQ(CLocale(category), Comma) << "category " << category;
      if (c.cppGlobalToo)
      {
        EXPECT_NE(std::locale().name().find(std::string("LC_CTYPE=") + Comma), std::string::npos)
          << std::locale().name();
      }
    }
    EXPECT_EQ(CLocale(LC_ALL), beforeC);
    EXPECT_EQ(std::locale().name(), beforeGlobal);
    EXPECT_EQ(PrintfNumber(), "1,5");
    EXPECT_EQ(StreamNumber(), c.cppGlobalToo ? "1,5" : "1.5");
  }
}

TEST_F(LocaleSwitchTest, MixedCategoriesAndNestedSwitchesAreRestoredExactly)
{
  // Builds a mixed C locale: C.UTF-8 with comma numbers and times. The LC_ALL query then returns a
  // composite name that must come back unchanged after both switches.
  std::setlocale(LC_ALL, "C.UTF-8");
  std::setlocale(LC_NUMERIC, Comma);
  std::setlocale(LC_TIME, Comma);
  const std::string mixed = CLocale(LC_ALL);
  {
    mitk::LocaleSwitch outer("C");
    EXPECT_EQ(PrintfNumber(), "1.5");
    EXPECT_EQ(CLocale(LC_TIME), Comma);
    {
      // The inner switch applies the comma locale to numbers only, so LC_CTYPE stays C.UTF-8. Once
      // it ends, the outer switch's "C" numbers are back.
      mitk::LocaleSwitch inner(Comma);
      EXPECT_EQ(PrintfNumber(), "1,5");
      EXPECT_EQ(CLocale(LC_CTYPE), "C.UTF-8");
    }
    EXPECT_EQ(PrintfNumber(), "1.5");
    EXPECT_EQ(CLocale(LC_CTYPE), "C.UTF-8");
  }
  EXPECT_EQ(CLocale(LC_ALL), mixed);
  EXPECT_EQ(PrintfNumber(), "1,5");
}

TEST_F(LocaleSwitchTest, AnUnknownLocaleIsLoggedAndChangesNothing)
{
  const std::string beforeC = CLocale(LC_ALL);
  const std::string beforeGlobal = std::locale().name();
  mitk::ScopedLogCapture log;
  {
    // This name cannot be applied, so both locales must stay as they were and at least one warning
    // must reach the captured log.
    mitk::LocaleSwitch unknown("xx_NO.SUCH-LOCALE");
    EXPECT_EQ(CLocale(LC_ALL), beforeC);
    EXPECT_EQ(std::locale().name(), beforeGlobal);
  }
  EXPECT_FALSE(log.Lines(mitk::LogLevel::Warn).empty());
  EXPECT_EQ(CLocale(LC_ALL), beforeC);
  EXPECT_EQ(std::locale().name(), beforeGlobal);
}
