#include <gtest/gtest.h>

#include <QGuiApplication>

// Image operations take pixmaps, which need a GUI application.
int main(int argc, char** argv)
{
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
