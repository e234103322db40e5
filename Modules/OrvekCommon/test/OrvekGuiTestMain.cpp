#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Widget tests need an application object. Settings go to a temporary folder under a test
// organisation, never to the user's own.
int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests must not need a display.
  if (testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("AxonelTests");
  QCoreApplication::setApplicationName("OrvekCommonGuiTests");
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  return RUN_ALL_TESTS();
}
