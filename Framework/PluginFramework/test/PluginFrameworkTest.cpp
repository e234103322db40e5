/*
 * Tests the plug-in framework against test plug-ins in AXONEL_TEST_PLUGIN_DIR. Install order must
 * follow requirements, only eager plug-ins start, a lazy one starts when its extension class is
 * first created, and stopping withdraws services. Further tests cover bad library paths, manifest
 * header parsing and the ordering of services by ranking and registration.
 */
#include <berryPlatform.h>
#include <ctkPluginFramework.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace
{
  // Object names of the services registered under the started-marker interface, in the registry's
  // order; without rankings that is registration order.
  QStringList StartedServices(ctkPluginContext* context)
  {
    QStringList names;
    for (const auto& reference : context->getServiceReferences("org.example.test.IStarted"))
      names.push_back(context->getService(reference)->objectName());
    return names;
  }
}

TEST(PluginFramework, InstallsInRequirementOrderAndStartsOnlyEagerPlugins)
{
  ctkPluginFramework framework;
  const auto installed = framework.installPlugins(AXONEL_TEST_PLUGIN_DIR);

  QStringList order;
  for (ctkPlugin* plugin : framework.getPlugins())
    order.push_back(plugin->getSymbolicName());
  ASSERT_EQ(order.size(), 4);
  // Each plug-in follows the plug-ins it requires.
  EXPECT_LT(order.indexOf("org.example.test.base"), order.indexOf("org.example.test.eager"));
  EXPECT_LT(order.indexOf("org.example.test.base"), order.indexOf("org.example.test.lazy"));
  EXPECT_EQ(installed.size(), 4);

  // This plug-in stays installed and unstarted, and the framework's errors mention
  // org.example.test.missing.
  ctkPlugin* orphan = framework.getPlugin("org.example.test.orphan");
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->getState(), ctkPlugin::INSTALLED);
  EXPECT_TRUE(framework.getErrors().join('\n').contains("org.example.test.missing"));

  framework.startEagerPlugins();
  // The eager plug-in started its requirement first; the orphan could not start; the lazy
  // one waits for first use.
  EXPECT_EQ(framework.getStartOrder(), (QStringList{"org.example.test.base", "org.example.test.eager"}));
  EXPECT_EQ(framework.getPlugin("org.example.test.lazy")->getState(), ctkPlugin::RESOLVED);
  EXPECT_EQ(orphan->getState(), ctkPlugin::INSTALLED);
  // Each started plug-in registered one marker service named after itself.
  EXPECT_EQ(StartedServices(framework.getPluginContext()),
            (QStringList{"org.example.test.base", "org.example.test.eager"}));

  // First use of the lazy plug-in's extension class starts it.
  const auto things = berry::Platform::GetExtensionRegistry()->GetConfigurationElementsFor("org.example.test.things");
  ASSERT_EQ(things.size(), 1);
  EXPECT_EQ(things.front()->GetContributor(), "org.example.test.lazy");
  // Creating the object from the lazy plug-in's class attribute starts that plug-in, which appends
  // it to the start order.
  std::unique_ptr<QObject> thing(things.front()->CreateExecutableExtension("class"));
  ASSERT_NE(thing, nullptr);
  EXPECT_STREQ(thing->metaObject()->className(), "LazyThing");
  EXPECT_EQ(framework.getPlugin("org.example.test.lazy")->getState(), ctkPlugin::ACTIVE);
  EXPECT_EQ(framework.getStartOrder().last(), "org.example.test.lazy");

  // Stopping goes in reverse start order and withdraws the plug-ins' services.
  framework.stop();
  // Each activator's stop unregistered its marker, so none remain.
  EXPECT_TRUE(StartedServices(framework.getPluginContext()).isEmpty());
  EXPECT_EQ(framework.getPlugin("org.example.test.base")->getState(), ctkPlugin::RESOLVED);
}

TEST(PluginFramework, SkipsLibrariesThatAreNoPlugins)
{
  ctkPluginFramework framework;
  EXPECT_EQ(framework.installPlugin(QString(AXONEL_TEST_PLUGIN_DIR) + "/libmissing.so"), nullptr);
  EXPECT_TRUE(framework.installPlugins(QString(AXONEL_TEST_PLUGIN_DIR) + "/no-such-folder").isEmpty());
  // The two calls together record exactly one error.
  EXPECT_EQ(framework.getErrors().size(), 1);
}

TEST(PluginFramework, ManifestParsing)
{
  // The input mixes CRLF and LF endings, a continuation line indented by spaces, a blank line, a
  // line without a colon, a header with no space after its colon and a value that holds colons
  // itself.
  const auto headers = ctkPluginFramework::parseManifest("Plugin-SymbolicName: org.a\r\n"
                                                         "Require-Plugin: org.b,\n"
                                                         "  org.c\n"
                                                         "\n"
                                                         "no colon here\n"
                                                         "Plugin-ActivationPolicy:eager\n"
                                                         "Plugin-ContactAddress: https://example.org/x\n");
  EXPECT_EQ(headers.value("Plugin-SymbolicName"), "org.a");
  // The continuation is appended with its leading spaces removed: "org.b," plus "org.c".
  EXPECT_EQ(headers.value("Require-Plugin"), "org.b,org.c");
  EXPECT_EQ(headers.value("Plugin-ActivationPolicy"), "eager");
  // Only the first colon splits the name from the value.
  EXPECT_EQ(headers.value("Plugin-ContactAddress"), "https://example.org/x");
  // The blank line and the line without a colon yield no header.
  EXPECT_EQ(headers.size(), 4);
}

TEST(PluginFramework, ServicesByRankingThenRegistrationOrder)
{
  // A context without a plug-in still registers into the shared registry.
  ctkPluginContext context(nullptr);
  QObject low, high, first;
  low.setObjectName("low");
  high.setObjectName("high");
  first.setObjectName("first");
  auto r1 = context.registerService("org.example.test.IRanked", &first);
  auto r2 = context.registerService("org.example.test.IRanked", &low);
  auto r3 = context.registerService("org.example.test.IRanked", &high, {{"service.ranking", 10}});
  // Ranking 10 beats the default 0 of the other two.
  EXPECT_EQ(context.getService(context.getServiceReference("org.example.test.IRanked"))->objectName(), "high");
  r3.unregister();
  const auto reference = context.getServiceReference("org.example.test.IRanked");
  // With equal rankings the lower id wins: first was registered before low.
  EXPECT_EQ(context.getService(reference)->objectName(), "first");
  r1.unregister();
  // A reference taken earlier turns false once its service is unregistered.
  EXPECT_FALSE(reference);
  EXPECT_EQ(context.getService(reference), nullptr);
  // An unknown interface gives an empty reference.
  EXPECT_FALSE(context.getServiceReference("org.example.test.INothing"));
  r2.unregister();
}

int main(int argc, char** argv)
{
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
