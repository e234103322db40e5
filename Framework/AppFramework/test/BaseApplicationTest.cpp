/*
 * Runs the application launcher with fixed names, a preload library and an application id, and
 * checks the exit code it returns.
 */
#include <mitkBaseApplication.h>

#include <gtest/gtest.h>

namespace
{
  int RunWith(std::vector<std::string> args, const QString& applicationId)
  {
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    mitk::BaseApplication application(static_cast<int>(argv.size()), argv.data());
    application.setApplicationName("AxonelTestApp");
    application.setOrganizationName("AxonelTests");
    application.setPreloadLibraries({"liborg_example_test_appeager"});
    application.setProperty(mitk::BaseApplication::PROP_APPLICATION, applicationId);
    return application.run();
  }

  // The test plugin folder comes from a build-time definition.
  const std::string PluginDirs = std::string("--BlueBerry.plugin_dirs=") + AXONEL_APP_TEST_PLUGIN_DIR;
}

TEST(BaseApplication, RunsTheDeclaredApplicationWithTheRemainingArguments)
{
  // Qt takes "-platform offscreen", the framework its own option; two arguments remain.
  EXPECT_EQ(RunWith({"prog", "-platform", "offscreen", PluginDirs, "image.nii", "second"}, "org.example.test.app"), 42);
}

TEST(BaseApplication, UnknownApplicationIdIsReportedInTheExitCode)
{
  EXPECT_EQ(RunWith({"prog", "-platform", "offscreen", PluginDirs}, "org.example.test.none"),
            mitk::BaseApplication::EXIT_NO_APPLICATION);
  // The command line overrides the configured id.
  EXPECT_EQ(RunWith({"prog", "-platform", "offscreen", PluginDirs, "--BlueBerry.application=org.example.test.none"},
                    "org.example.test.app"),
            mitk::BaseApplication::EXIT_NO_APPLICATION);
  // With a folder that holds no plugins, no application is declared, so even the otherwise valid
  // id is reported as missing.
  EXPECT_EQ(RunWith({"prog", "-platform", "offscreen", "--BlueBerry.plugin_dirs=/nonexistent"}, "org.example.test.app"),
            mitk::BaseApplication::EXIT_NO_APPLICATION);
}
