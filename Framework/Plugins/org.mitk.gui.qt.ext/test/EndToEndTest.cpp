/*
 * Builds a synthetic image, hands its path and a screenshot path to the started application
 * through the environment, runs the application with the test product's plug-in directory, and
 * then checks the screenshot it left behind.
 */
#include <mitkBaseApplication.h>
#include <mitkIOUtil.h>
#include <mitkTestingVtkData.h>

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// Starts the application with a test product, which opens a NIfTI file from the File menu,
// checks that the four render windows show it and saves a screenshot.
TEST(EndToEnd, OpenAnImageFromTheFileMenuAndShowItInTheFourWindows)
{
  const std::string image = std::string(AXONEL_TEST_BINARY_DIR) + "/e2e.nii";
  const std::string screenshot = std::string(AXONEL_TEST_BINARY_DIR) + "/e2e-screenshot.png";
  const int size[3] = {40, 32, 24};
  const double spacing[3] = {1, 1, 1.5};
  const double origin[3] = {-20, -16, -18};
  mitk::IOUtil::Save(mitk::test::MakeImage(size, spacing, origin,
                                           [](int x, int y, int z) {
                                             // The z offset is scaled by the z spacing 1.5, so r
                                             // is a distance in world units: a ball of radius 12
                                             // around voxel (20, 16, 12), 255 at its centre, 255 -
                                             // 10 * 5 = 205 at r = 5, and 20 outside it.
                                             const double r = std::hypot(x - 20, y - 16, (z - 12) * 1.5);
                                             return static_cast<unsigned char>(r < 12 ? 255 - 10 * r : 20);
                                           }),
                     image);
  // Removed first so that a screenshot from an earlier run cannot pass the checks below.
  std::remove(screenshot.c_str());
  setenv("AXONEL_E2E_FILE", image.c_str(), 1);
  setenv("AXONEL_E2E_SCREENSHOT", screenshot.c_str(), 1);

  std::string pluginDirs = std::string("--BlueBerry.plugin_dirs=") + AXONEL_PLUGIN_DIR + ";" + AXONEL_PRODUCT_TEST_PLUGIN_DIR;
  std::string program = "e2e";
  std::vector<char*> argv{program.data(), pluginDirs.data()};
  mitk::BaseApplication application(static_cast<int>(argv.size()), argv.data());
  application.setApplicationName("AxonelEndToEnd");
  application.setOrganizationName("AxonelTests");
  application.setPreloadLibraries({"liborg_mitk_gui_qt_ext"});
  application.setProperty(mitk::BaseApplication::PROP_APPLICATION, QString("org.example.test.product"));
  EXPECT_EQ(application.run(), 0);

  QImage shot(QString::fromStdString(screenshot));
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(shot.width(), 200);
}
