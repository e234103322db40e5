/*
 * Runs every test in the process under one QApplication, which the widget tests need, with names
 * that scope QSettings.
 */
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Dravo");
  QApplication::setApplicationName("Axonel");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
