#include <QmitkVtkOpenGLWidget.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// Listing the tests must work without a display; running them needs one with OpenGL.
int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = false;
  for (int i = 0; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
      listing = true;
  std::unique_ptr<QApplication> app;
  if (!listing)
  {
    QmitkVtkOpenGLWidget::PrepareApplication();
    app = std::make_unique<QApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
