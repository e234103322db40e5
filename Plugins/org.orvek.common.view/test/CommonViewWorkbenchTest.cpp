#include "LocateSurfaceAction.h"

#include <QmitkDataManagerView.h>
#include <QmitkStdMultiWidgetEditor.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingWorkbench.h>
#include <mitkCuboid.h>
#include <mitkRenderingManager.h>
#include <mitkTestingVtkData.h>

#include <QApplication>
#include <QMainWindow>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

using namespace QmitkTesting;

namespace
{
  QStringList Entries(const QMenu* menu)
  {
    QStringList texts;
    for (QAction* action : menu->actions())
      if (!action->isSeparator())
        texts << action->text();
    return texts;
  }

  mitk::Image::Pointer Volume(unsigned char value)
  {
    const int sizes[3] = {40, 40, 40};
    const double spacing[3] = {1, 1, 1};
    const double origin[3] = {0, 0, 0};
    return mitk::test::MakeImage(sizes, spacing, origin, [value](int, int, int) { return value; });
  }

  mitk::DataNode::Pointer Add(mitk::DataStorage* storage, const char* name, mitk::BaseData* data)
  {
    auto node = mitk::test::MakeNode(data, name);
    storage->Add(node);
    return node;
  }

  // The crosshair of each 2D window and of the editor as a whole.
  void ExpectCrosshairAt(QmitkStdMultiWidgetEditor* editor, const mitk::Point3D& point)
  {
    for (const char* window : {"stdmulti.widget0", "stdmulti.widget1", "stdmulti.widget2"})
    {
      const mitk::Point3D at = editor->GetSelectedPosition(window);
      SCOPED_TRACE(window);
      // Each window shows the slice through the point along its own normal.
      const int normal = std::string(window) == "stdmulti.widget0" ? 2 : std::string(window) == "stdmulti.widget1" ? 0 : 1;
      EXPECT_NEAR(at[normal], point[normal], 0.51);
    }
    const mitk::Point3D at = editor->GetSelectedPosition();
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(at[i], point[i], 0.51) << "axis " << i;
  }
}

// The common entries offered through the data manager's context menu, run as a user would.
TEST(CommonViewWorkbench, DataManagerContextMenuRunsTheCommonActions)
{
  const int code = RunWorkbench([](WorkbenchPage& page) {
    mitk::DataStorage::Pointer storage = page.GetDataStorage();
    QmitkStdMultiWidgetEditor* editor = page.GetEditor();
    ASSERT_NE(editor, nullptr) << PluginErrors().join("\n").toStdString();
    auto first = Add(storage, "first", Volume(1));
    auto second = Add(storage, "second", Volume(2));
    mitk::RenderingManager::GetInstance()->InitializeViews(first->GetData()->GetTimeGeometry());

    auto menu = page.ContextMenu({first, second});
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Entries(menu.get()).contains("Create 4D sequence...")) << Entries(menu.get()).join(", ").toStdString();
    EXPECT_FALSE(Entries(menu.get()).contains("Reload from disk"));
    // The dialog belongs to the main window, active or not.
    QApplication::setActiveWindow(nullptr);
    {
      ModalScript script({[&page](QWidget* window) {
        auto* dialog = qobject_cast<QDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), static_cast<QWidget*>(page.GetMainWindow()));
        dialog->findChild<QLineEdit*>("EditName")->setText("series");
        dialog->findChild<QCheckBox*>("chkEraseAll")->setChecked(true);
        dialog->accept();
      }});
      EXPECT_TRUE(page.RunContextMenuEntry({first, second}, "Create 4D sequence..."));
    }
    ASSERT_NE(storage->GetNamedNode("series"), nullptr);
    EXPECT_FALSE(storage->Exists(first));
    EXPECT_FALSE(storage->Exists(second));

    // Locate: a selection object's centre, then a surface's centre of mass.
    auto cuboid = mitk::Cuboid::New();
    mitk::Point3D centre;
    mitk::FillVector3D(centre, 12.0, 23.0, 31.0);
    cuboid->GetGeometry(0)->SetOrigin(centre);
    auto region = Add(storage, "region", cuboid);
    EXPECT_TRUE(page.RunContextMenuEntry({region}, "Locate"));
    ExpectCrosshairAt(editor, centre);

    auto surface = Add(storage, "surface", mitk::test::MakeBox(4, 8, 6, 10, 20, 30));
    EXPECT_TRUE(page.RunContextMenuEntry({surface}, "Locate"));
    mitk::Point3D massCentre;
    mitk::FillVector3D(massCentre, 6.0, 8.0, 25.0);
    ExpectCrosshairAt(editor, massCentre);

    // A surface without points leaves the crosshair where it is.
    auto empty = Add(storage, "empty surface", mitk::Surface::New());
    EXPECT_TRUE(page.RunContextMenuEntry({empty}, "Locate"));
    LocateSurfaceAction().Run({}); // the menu shows no entries without a selection
    ExpectCrosshairAt(editor, massCentre);
  });
  EXPECT_EQ(code, 0);
}
