#include "LocateSurfaceAction.h"

#include <OrvekRGBMapper.h>
#include <QmitkDataManagerView.h>
#include <QmitkExtWorkbenchWindowAdvisor.h>
#include <QmitkRenderWindow.h>
#include <QmitkStdMultiWidgetEditor.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingWorkbench.h>
#include <berryPlatformUI.h>
#include <mitkCuboid.h>
#include <mitkIOUtil.h>
#include <mitkRenderingManager.h>
#include <mitkRuntimeModuleLoader.h>
#include <mitkSmartPointerProperty.h>
#include <mitkTestingVtkData.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

  // A 40 x 40 x 40 x 3 NIfTI file written by Debian's python3-nibabel: volume 0 (red) is 200
  // where x < 20 and 40 elsewhere, volume 1 (green) 150 where y < 20 and 30 elsewhere, volume
  // 2 (blue) 90 everywhere; numpy's type names the voxel type ("uint8", "float32").
  QString WriteWithNibabel(const QTemporaryDir& dir, const QString& name, const char* type)
  {
    const QString path = dir.filePath(name);
    const QString script = dir.filePath("write.py");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
      return QString();
    file.write("import sys, numpy as np, nibabel as nib\n"
               "x, y, z = np.meshgrid(np.arange(40), np.arange(40), np.arange(40), indexing='ij')\n"
               "data = np.stack([np.where(x < 20, 200, 40), np.where(y < 20, 150, 30), np.full(x.shape, 90)], axis=3)\n"
               "nib.save(nib.Nifti1Image(data.astype(sys.argv[2]), np.eye(4)), sys.argv[1])\n");
    file.close();
    const std::string command = "/usr/bin/python3 '" + script.toStdString() + "' '" + path.toStdString() + "' " + type;
    return std::system(command.c_str()) == 0 ? path : QString();
  }

  // The window of the framework's window advisor, with its File menu.
  berry::WorkbenchWindowAdvisor* ExtWindowAdvisor(berry::WorkbenchAdvisor* workbench,
                                                  berry::IWorkbenchWindowConfigurer::Pointer configurer)
  {
    return new QmitkExtWorkbenchWindowAdvisor(workbench, configurer);
  }

  // Opens the file as a user does: File > Open, the file chosen in the dialog. The node read.
  mitk::DataNode::Pointer OpenFile(WorkbenchPage& page, const QString& path)
  {
    QMainWindow* window = page.GetMainWindow();
    auto* open = window ? window->findChild<QAction*>("FileOpenAction") : nullptr;
    if (!open)
      return nullptr;
    {
      ModalScript script({AnswerFileDialog(nullptr, path)});
      if (!ClickAction(window, open))
        return nullptr;
    }
    const auto all = page.GetDataStorage()->GetAll();
    for (const auto& node : *all)
    {
      std::string fullPath;
      if (node->GetStringProperty("full_path", fullPath) && fullPath == path.toStdString())
        return node;
    }
    return nullptr;
  }

  // What the window draws at the centre of the image's voxel (i, j, k).
  QColor ColorAtVoxel(QmitkRenderWindow* window, const mitk::Image* image, double i, double j, double k)
  {
    mitk::Point3D index;
    mitk::FillVector3D(index, i, j, k);
    mitk::Point3D world;
    image->GetGeometry(0)->IndexToWorld(index, world);
    mitk::Point2D display;
    window->GetRenderer()->WorldToDisplay(world, display);
    const QImage shot = window->grabFramebuffer();
    const QPoint at(static_cast<int>(display[0]), shot.height() - 1 - static_cast<int>(display[1]));
    return shot.rect().contains(at) ? shot.pixelColor(at) : QColor();
  }

  ::testing::AssertionResult Near(const QColor& color, int r, int g, int b)
  {
    const int tolerance = 2;
    if (std::abs(color.red() - r) <= tolerance && std::abs(color.green() - g) <= tolerance &&
        std::abs(color.blue() - b) <= tolerance)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "drawn (" << color.red() << ", " << color.green() << ", " << color.blue()
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
  }

  ::testing::AssertionResult Grey(const QColor& color)
  {
    if (color.isValid() && color.red() == color.green() && color.green() == color.blue())
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "drawn (" << color.red() << ", " << color.green() << ", " << color.blue()
                                         << "), not grey";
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

// A colour volume stored as a 4-D file of three unsigned 8-bit volumes (as nibabel writes it)
// opens through File > Open as the 4-D series, whose "Toggle RGB view" switches the slice
// windows between its colours and the plain grey view. A float file of three volumes is no
// colour volume: it is not offered the entry.
TEST(CommonViewWorkbench, ToggleRGBViewOnANiftiFileOpenedWithFileOpen)
{
  mitk::RuntimeModuleLoader::SetModuleNames({"OrvekIO"});
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString rgbPath = WriteWithNibabel(dir, "colours.nii.gz", "uint8");
  const QString floatPath = WriteWithNibabel(dir, "floats.nii.gz", "float32");
  ASSERT_FALSE(rgbPath.isEmpty()) << "nibabel could not write the file (is python3-nibabel installed?)";
  ASSERT_FALSE(floatPath.isEmpty());

  const int code = RunWorkbench(
    [&](WorkbenchPage& page) {
      QmitkStdMultiWidgetEditor* editor = page.GetEditor();
      ASSERT_NE(editor, nullptr) << PluginErrors().join("\n").toStdString();
      QmitkRenderWindow* axial = editor->GetQmitkRenderWindow("stdmulti.widget0");
      ASSERT_NE(axial, nullptr);

      mitk::DataNode::Pointer colours = OpenFile(page, rgbPath);
      ASSERT_NE(colours, nullptr) << "File > Open did not add the file";
      auto* series = dynamic_cast<mitk::Image*>(colours->GetData());
      ASSERT_NE(series, nullptr);
      EXPECT_EQ(series->GetDimension(), 4u);
      EXPECT_EQ(series->GetDimension(3), 3u);
      QmitkTesting::RenderAllAndSettle();
      // The plain view: the first volume in grey, brighter where it holds 200 than 40.
      const QColor plainHigh = ColorAtVoxel(axial, series, 10, 10, 20);
      const QColor plainLow = ColorAtVoxel(axial, series, 30, 30, 20);
      EXPECT_TRUE(Grey(plainHigh));
      EXPECT_TRUE(Grey(plainLow));
      EXPECT_GT(plainHigh.red(), plainLow.red());

      ASSERT_TRUE(page.RunContextMenuEntry({colours}, "Toggle RGB view"));
      EXPECT_NE(dynamic_cast<Orvek::Mapper::OrvekRGBMapper*>(colours->GetMapper(mitk::BaseRenderer::Standard2D)),
                nullptr);
      QmitkTesting::RenderAllAndSettle();
      const struct
      {
        double i, j;
        int r, g, b;
      } voxels[] = {{10, 10, 200, 150, 90}, {30, 10, 40, 150, 90}, {10, 30, 200, 30, 90}, {30, 30, 40, 30, 90}};
      for (const auto& voxel : voxels)
        EXPECT_TRUE(Near(ColorAtVoxel(axial, series, voxel.i, voxel.j, 20), voxel.r, voxel.g, voxel.b))
          << "voxel " << voxel.i << ", " << voxel.j;
      // What "Color from anatomy" reads of an anatomy in its RGB view.
      auto* cached = dynamic_cast<mitk::SmartPointerProperty*>(colours->GetProperty("Tessor RGB Image"));
      ASSERT_NE(cached, nullptr);
      auto* rgb = dynamic_cast<mitk::Image*>(cached->GetSmartPointer().GetPointer());
      ASSERT_NE(rgb, nullptr);
      EXPECT_EQ(rgb->GetPixelType(), mitk::MakePixelType<itk::RGBPixel<unsigned char>>());

      ASSERT_TRUE(page.RunContextMenuEntry({colours}, "Toggle RGB view"));
      EXPECT_EQ(dynamic_cast<Orvek::Mapper::OrvekRGBMapper*>(colours->GetMapper(mitk::BaseRenderer::Standard2D)),
                nullptr);
      QmitkTesting::RenderAllAndSettle();
      EXPECT_EQ(ColorAtVoxel(axial, series, 10, 10, 20), plainHigh);
      EXPECT_EQ(ColorAtVoxel(axial, series, 30, 30, 20), plainLow);

      mitk::DataNode::Pointer floats = OpenFile(page, floatPath);
      ASSERT_NE(floats, nullptr) << "File > Open did not add the float file";
      auto menu = page.ContextMenu({floats});
      ASSERT_NE(menu, nullptr);
      EXPECT_FALSE(Entries(menu.get()).contains("Toggle RGB view")) << Entries(menu.get()).join(", ").toStdString();
    },
    {}, ExtWindowAdvisor);
  EXPECT_EQ(code, 0);
}

namespace
{
  // Makes a folder one where this process may make no file while it lives: for the superuser,
  // who may write into any folder, a read-only bind mount in a mount namespace of the process's
  // own, as a share mounted read-only is; for any other user, the folder's permissions. `why`
  // is the error a file made there meets, "" when the folder could not be made so.
  struct ReadOnlyFolder
  {
    explicit ReadOnlyFolder(const QString& folder) : path(QFile::encodeName(folder))
    {
      if (::geteuid() != 0)
      {
        if (::chmod(path.constData(), 0555) == 0)
          why = std::strerror(EACCES);
        return;
      }
      mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0;
      mounted = mounted && ::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      if (mounted)
        why = std::strerror(EROFS);
    }
    ~ReadOnlyFolder()
    {
      if (mounted)
        ::umount2(path.constData(), MNT_DETACH);
      else if (!why.empty())
        ::chmod(path.constData(), 0755);
    }
    QByteArray path;
    bool mounted = false;
    std::string why;
  };
}

// File > Save of an image opened with File > Open, the image selected in the data manager:
// into a folder the user may not write (a read-only share), a message names the folder and
// nothing is written; through a link to an earlier image, the linked file takes the image and
// the link stays a link.
TEST(CommonViewWorkbench, FileSaveOfAnImageNamesAFolderItCannotWriteAndWritesThroughALink)
{
  mitk::RuntimeModuleLoader::SetModuleNames({"OrvekIO"});
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = WriteWithNibabel(dir, "floats.nii.gz", "float32");
  ASSERT_FALSE(source.isEmpty()) << "nibabel could not write the file (is python3-nibabel installed?)";
  ASSERT_TRUE(QDir(dir.path()).mkpath("data"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("share"));
  const QString linked = dir.filePath("data/earlier.nii");
  {
    QFile earlier(linked);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("the earlier image");
  }
  const QString link = dir.filePath("current.nii");
  ASSERT_TRUE(QFile::link("data/earlier.nii", link));
  const ReadOnlyFolder share(dir.filePath("share"));
  if (share.why.empty())
    GTEST_SKIP() << "a read-only folder for the superuser takes a mount of the process's own";
  const QString refused = dir.filePath("share/saved.nii");

  QString refusal;
  mitk::Image::Pointer opened;
  const int code = RunWorkbench(
    [&](WorkbenchPage& page) {
      const mitk::DataNode::Pointer node = OpenFile(page, source);
      ASSERT_NE(node, nullptr) << "File > Open did not add the file";
      opened = dynamic_cast<mitk::Image*>(node->GetData());
      // Selected in the data manager, as the menu's save takes it.
      (void)page.ContextMenu({node});
      QMainWindow* window = page.GetMainWindow();
      auto* save = window->findChild<QAction*>("FileSaveAction");
      ASSERT_NE(save, nullptr);
      {
        ModalScript script({AnswerFileDialog(nullptr, refused), AnswerMessageBox(QString(), &refusal)});
        ASSERT_TRUE(ClickAction(window, save));
      }
      {
        ModalScript script({AnswerFileDialog(nullptr, link), ConfirmReplace()});
        ASSERT_TRUE(ClickAction(window, save));
      }
    },
    {}, ExtWindowAdvisor);
  EXPECT_EQ(code, berry::PlatformUI::RETURN_OK);
  EXPECT_EQ(refusal.toStdString(), "Could not save \"" + refused.toStdString() + "\": no file can be made in the folder \"" +
                                     dir.filePath("share").toStdString() + "\" (" + share.why + ")");
  EXPECT_TRUE(QDir(dir.filePath("share")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(QFile::symLinkTarget(link), linked);
  ASSERT_NE(opened, nullptr);
  const auto saved = mitk::IOUtil::Load(linked.toStdString());
  ASSERT_EQ(saved.size(), 1u);
  auto* image = dynamic_cast<mitk::Image*>(saved.front().GetPointer());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetBufferSizeInBytes(), opened->GetBufferSizeInBytes());
  EXPECT_EQ(std::memcmp(image->GetData(), opened->GetData(), opened->GetBufferSizeInBytes()), 0);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString(),
            "current.nii data floats.nii.gz share write.py");
}
