/*
 * Defines the static fields shared by the test classes and two helpers. The first registers the
 * test classes once, together with an XML contribution that declares the views, perspectives and
 * editor. The second lists a page's view ids.
 */
#include "WorkbenchTestHelpers.h"

#include <berryExtensionType.h>
#include <berryPlatform.h>

// Incremented by each TestView constructor and decremented by each destructor; tests expect it to
// be zero after Run.
int TestView::Alive = 0;
QString TestPerspective::EditorAreaSeen;

void RegisterTestExtensions()
{
  // SetUp calls this before every test, but the flag lets the classes and the contribution be
  // added only on the first call.
  static bool done = false;
  if (done)
    return;
  done = true;
  BERRY_REGISTER_EXTENSION_CLASS(TestView, nullptr)
  BERRY_REGISTER_EXTENSION_CLASS(TestEditor, nullptr)
  BERRY_REGISTER_EXTENSION_CLASS(TestPerspective, nullptr)
  BERRY_REGISTER_EXTENSION_CLASS(OtherPerspective, nullptr)
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plugin>
  <extension point="org.blueberry.ui.views">
    <view id="test.left" name="Left" class="TestView"/>
    <view id="test.right" name="Right" class="TestView"/>
    <view id="test.bottom" name="Bottom" class="TestView"/>
    <view id="org.mitk.views.datamanager" name="Data Manager" class="TestView"/>
    <view id="test.broken" name="Broken" class="NoSuchClass"/>
  </extension>
  <extension point="org.blueberry.ui.perspectives">
    <perspective id="test.perspective" name="Test Perspective" class="TestPerspective"/>
    <perspective id="test.other" name="Other" class="OtherPerspective"/>
  </extension>
  <extension point="org.blueberry.ui.editors">
    <editor id="test.editor" name="Editor" class="TestEditor" default="true"/>
  </extension>
</plugin>)";
  // test.broken refers to NoSuchClass, which is never registered, giving a declared view that
  // cannot be created.
  berry::Platform::GetExtensionRegistry()->AddContribution(xml, "org.example.test.workbench");
}

QStringList ViewIds(const berry::IWorkbenchPage::Pointer& page)
{
  QStringList ids;
  // Keeps the order in which the page returns its views.
  for (const auto& view : page->GetViews())
    ids.push_back(view->GetSite()->GetId());
  return ids;
}
