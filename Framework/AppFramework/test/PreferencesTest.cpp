/*
 * Checks the preferences tree, its change notices, saving to and loading from a file, and the
 * service's registration.
 */
#include <mitkIPreferences.h>

#include <usModule.h>
#include <usModuleContext.h>
#include <usModuleRegistry.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Preferences, NodesByPathAndTypedValues)
{
  mitk::IPreferences root("");
  mitk::IPreferences* node = root.Node("/org.mitk.editors.stdmultiwidget");
  EXPECT_EQ(node, root.Node("org.mitk.editors.stdmultiwidget"));
  EXPECT_EQ(node->AbsolutePath(), "/org.mitk.editors.stdmultiwidget");
  EXPECT_EQ(node->GetInt("crosshair gap size", 32), 32);
  node->PutInt("crosshair gap size", 0);
  EXPECT_EQ(node->GetInt("crosshair gap size", 32), 0);
  node->PutBool("flag", true);
  EXPECT_TRUE(node->GetBool("flag", false));
  node->Put("flag", "not a bool");
  EXPECT_FALSE(node->GetBool("flag", false));
  node->Put("number", "12x");
  EXPECT_EQ(node->GetInt("number", 7), 7);
  EXPECT_TRUE(root.NodeExists("/org.mitk.editors.stdmultiwidget"));
  EXPECT_FALSE(root.NodeExists("/missing"));
  // Repeated and trailing slashes are ignored when nodes are made.
  EXPECT_EQ(root.Node("a//b/")->AbsolutePath(), "/a/b");
}

namespace
{
  struct ChangeCounter
  {
    int count = 0;
    void Changed(const mitk::IPreferences*) { ++count; }
  };
}

TEST(Preferences, ChangesAreSentOnlyWhenAValueChanges)
{
  mitk::IPreferences root("");
  ChangeCounter counter;
  auto* node = root.Node("view");
  node->OnChanged.AddListener(mitk::MessageDelegate1<ChangeCounter, const mitk::IPreferences*>(&counter, &ChangeCounter::Changed));
  node->PutInt("a", 1);
  node->PutInt("a", 1);
  node->PutInt("a", 2);
  node->Remove("a");
  node->Remove("a");
  // Three notices: the first put, the change from 1 to 2 and the first remove; the repeated put
  // and the second remove send nothing.
  EXPECT_EQ(counter.count, 3);
  node->OnChanged.RemoveListener(mitk::MessageDelegate1<ChangeCounter, const mitk::IPreferences*>(&counter, &ChangeCounter::Changed));
}

TEST(Preferences, ServiceWritesAndReadsItsFile)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = QDir(dir.path()).filePath("preferences.ini").toStdString();
  // The service is shared with the whole process, so storage is set back to an empty path at the
  // end, and later flushes do not write into the deleted temporary folder.
  auto* service = mitk::CoreServices::GetPreferencesService();
  service->SetStorageFile(file);
  auto* node = service->GetSystemPreferences()->Node("/org.mitk.views.datamanager");
  node->PutBool("Call global reinit if node is deleted", true);
  service->GetSystemPreferences()->Node("/a/b")->PutDouble("x", 0.25);
  ASSERT_TRUE(service->Flush());

  node->PutBool("Call global reinit if node is deleted", false);
  // Reloading replaces the in-memory false with the true that was saved.
  service->SetStorageFile(file);
  EXPECT_TRUE(node->GetBool("Call global reinit if node is deleted", false));
  EXPECT_DOUBLE_EQ(service->GetSystemPreferences()->Node("/a/b")->GetDouble("x", 0), 0.25);
  service->SetStorageFile("");
}

TEST(Preferences, ServiceIsFoundThroughTheModuleRegistry)
{
  auto* service = mitk::CoreServices::GetPreferencesService();
  us::Module* core = us::ModuleRegistry::GetModule("MitkCore");
  ASSERT_NE(core, nullptr);
  us::ModuleContext* context = core->GetModuleContext();
  auto reference = context->GetServiceReference<mitk::IPreferencesService>();
  ASSERT_TRUE(reference);
  // The service found through the registry is the same instance CoreServices returns.
  EXPECT_EQ(context->GetService(reference), service);
}
