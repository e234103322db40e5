/*
 * Tests the extension registry on XML contributions. Element order, attribute order, nested
 * children and text values must survive parsing, and a malformed document must add nothing.
 * Executable extensions are built only from registered class names, and the typed form returns
 * null when the built object is not of the requested type.
 */
#include <berryExtensionType.h>
#include <berryIExtensionRegistry.h>

#include <QIODevice>

#include <gtest/gtest.h>

namespace
{
  // Three extension points; only the applications extension has an id, which GetExtension looks
  // up.
  const char* const Xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<?BlueBerry version="0.1"?>
<plugin>
  <extension point="org.mitk.gui.qt.datamanager.contextMenuActions">
    <subMenu label="Coloring" icon="resources/ColorLocal.png"/>
    <contextMenuAction nodeDescriptorName="TractsCategory2" label="Local Coloring" class="ColorLocalAction"
                       subMenu="Coloring" condition="HasChildren"/>
    <contextMenuAction nodeDescriptorName="Unknown" label="Toggle" class="Toggle2DAction"/>
  </extension>
  <extension point="org.blueberry.ui.views">
    <view id="org.test.view" name="Test View" class="RegistryTestObject">
      <description> A view
        for tests </description>
    </view>
  </extension>
  <extension id="app" point="org.blueberry.osgi.applications">
    <application>
      <run class="RegistryTestObject"/>
    </application>
  </extension>
</plugin>
)";

  class RegistryTestObject : public QObject
  {
    Q_OBJECT
  };
}

TEST(ExtensionRegistry, ElementsKeepDeclarationOrderAttributesAndChildren)
{
  berry::IExtensionRegistry registry;
  QString error;
  // The second argument becomes each element's contributor; on failure the error text is filled
  // in.
  ASSERT_TRUE(registry.AddContribution(Xml, "org.test.plugin", &error)) << error.toStdString();

  const auto actions = registry.GetConfigurationElementsFor("org.mitk.gui.qt.datamanager.contextMenuActions");
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->GetName(), "subMenu");
  EXPECT_EQ(actions[1]->GetName(), "contextMenuAction");
  // Attribute names come back in the order they were written, not sorted.
  EXPECT_EQ(actions[1]->GetAttributeNames(),
            (QStringList{"nodeDescriptorName", "label", "class", "subMenu", "condition"}));
  EXPECT_EQ(actions[1]->GetAttribute("condition"), "HasChildren");
  // An attribute that is absent reads as a null string.
  EXPECT_TRUE(actions[2]->GetAttribute("condition").isNull());
  EXPECT_EQ(actions[2]->GetContributor(), "org.test.plugin");

  const auto views = registry.GetConfigurationElementsFor("org.blueberry.ui.views");
  ASSERT_EQ(views.size(), 1);
  const auto descriptions = views[0]->GetChildren("description");
  ASSERT_EQ(descriptions.size(), 1);
  // Surrounding whitespace is trimmed, while the inner line break and indentation stay.
  EXPECT_EQ(descriptions[0]->GetValue(), "A view\n        for tests");
  EXPECT_EQ(descriptions[0]->GetParent(), views[0].get());

  const auto app = registry.GetExtension("org.blueberry.osgi.applications", "app");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->GetConfigurationElements()[0]->GetChildren("run")[0]->GetAttribute("class"), "RegistryTestObject");
  // One id per extension point in the document.
  EXPECT_EQ(registry.GetExtensionPointIds().size(), 3);

  // Removing by contributor drops every extension that contribution added.
  registry.RemoveContributions("org.test.plugin");
  EXPECT_TRUE(registry.GetConfigurationElementsFor("org.blueberry.ui.views").isEmpty());
}

TEST(ExtensionRegistry, BadDocumentsAddNothing)
{
  const struct
  {
    const char* name;
    const char* xml;
  } cases[] = {
    {"truncated", "<plugin><extension point=\"a\"><x>"},
    {"wrong root", "<plugins><extension point=\"a\"/></plugins>"},
    {"extension without point", "<plugin><extension id=\"x\"/></plugin>"},
    {"empty", ""},
    {"not xml", "Plugin-SymbolicName: x"},
  };
  for (const auto& c : cases)
  {
    berry::IExtensionRegistry registry;
    // A valid contribution is added first, so each case also checks that a failed one leaves the
    // earlier content intact.
    ASSERT_TRUE(registry.AddContribution("<plugin><extension point=\"keep\"><k/></extension></plugin>", "p"));
    QString error;
    EXPECT_FALSE(registry.AddContribution(c.xml, "bad", &error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
    EXPECT_EQ(registry.GetExtensionPointIds(), QStringList{"keep"}) << c.name;
  }
}

TEST(ExtensionRegistry, ExecutableExtensionsByRegisteredClassName)
{
  berry::IExtensionRegistry registry;
  ASSERT_TRUE(registry.AddContribution(Xml, "org.unknown.plugin"));
  const auto view = registry.GetConfigurationElementsFor("org.blueberry.ui.views").front();

  // Before the class is registered, creation throws, as it also does for an attribute that is
  // absent.
  EXPECT_THROW(view->CreateExecutableExtension("class"), std::runtime_error);
  EXPECT_THROW(view->CreateExecutableExtension("missing"), std::runtime_error);

  int dummy = 0;
  BERRY_REGISTER_EXTENSION_CLASS(RegistryTestObject, &dummy)
  EXPECT_TRUE(berry::ExtensionType::isRegistered("RegistryTestObject"));
  std::unique_ptr<QObject> object(view->CreateExecutableExtension("class"));
  ASSERT_NE(object, nullptr);
  EXPECT_NE(dynamic_cast<RegistryTestObject*>(object.get()), nullptr);
  // The typed form returns null when the built object is not of that type.
  EXPECT_EQ(view->CreateExecutableExtension<QIODevice>("class"), nullptr);
  berry::ExtensionType::unregisterType("RegistryTestObject");
  // After unregistering, constructing by that name yields null.
  EXPECT_EQ(berry::ExtensionType::construct("RegistryTestObject"), nullptr);
}

#include "ExtensionRegistryTest.moc"
