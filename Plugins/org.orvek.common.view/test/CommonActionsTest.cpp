/*
 * Drives the common actions through a data manager view's context menu over the default data
 * storage. Scripted steps answer the modal dialogs and message boxes, and the tests then check the
 * storage contents, node properties, mappers and progress counters. The fixture starts the
 * plug-ins and resets the storage and progress counters; looping cases call Clear between rounds.
 * Where the menu does not offer an entry for some nodes, a test runs the action object directly to
 * check that it still refuses or skips them.
 */
#include "MakeTimedSequenceAction.h"
#include "ReloadFromDiskAction.h"
#include "ToggleRGBAction.h"

#include <OrvekRGBMapper.h>
#include <QmitkDataManagerView.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingWorkbench.h>
#include <berryTestingWorkbench.h>
#include <mitkCuboid.h>
#include <mitkIDataStorageService.h>
#include <mitkBaseRenderer.h>
#include <mitkIOUtil.h>
#include <mitkImageReadAccessor.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLookupTableProperty.h>
#include <mitkProgressBar.h>
#include <mitkRuntimeModuleLoader.h>
#include <mitkTestingVtkData.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QmitkTesting;

namespace
{
  // A cube with unit spacing at the origin whose voxel value is value plus x. For example,
  // Volume(4, 30) holds 30 at x=0 and 33 at x=3, which lets tests tell volumes and voxel order
  // apart.
  mitk::Image::Pointer Volume(int size, unsigned char value)
  {
    const int sizes[3] = {size, size, size};
    const double spacing[3] = {1, 1, 1};
    const double origin[3] = {0, 0, 0};
    return mitk::test::MakeImage(sizes, spacing, origin, [value](int x, int, int) { return value + x; });
  }

  // Makes a node with the given name holding data, which may be null, and adds it without a
  // parent.
  mitk::DataNode::Pointer Add(mitk::DataStorage* storage, const char* name, mitk::BaseData* data)
  {
    auto node = mitk::test::MakeNode(data, name);
    storage->Add(node);
    return node;
  }

  // Names in the order GetAll returns them; the tests expect that to be the order in which the
  // nodes were added.
  std::vector<std::string> Names(const mitk::DataStorage* storage)
  {
    std::vector<std::string> names;
    const auto nodes = storage->GetAll();
    for (const auto& node : *nodes)
      names.push_back(node->GetName());
    return names;
  }

  // Finds OK through the form's button box object name; returns null if either one is absent.
  QPushButton* OkOf(QDialog* dialog)
  {
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    return buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
  }

  // Types the name into the sequence dialog, sets its check box and clicks OK.
  ModalScript::Step AnswerSequenceDialog(const QString& name, bool removeSources)
  {
    // Runs on the modal window the script catches. An ASSERT failure inside this void lambda ends
    // only this step.
    return [=](QWidget* window) {
      auto* dialog = qobject_cast<QDialog*>(window);
      ASSERT_NE(dialog, nullptr) << ClassOf(window);
      EXPECT_EQ(dialog->windowTitle(), "Create time sequence");
      QTest::keyClicks(dialog->findChild<QLineEdit*>("EditName"), name);
      auto* remove = dialog->findChild<QCheckBox*>("chkEraseAll");
      EXPECT_FALSE(remove->isChecked());
      if (removeSources)
        QTest::mouseClick(remove, Qt::LeftButton, {}, QPoint(6, remove->height() / 2)); // on its box
      // OK accepts only once a non-blank name is typed, so the name must be entered first.
      QTest::mouseClick(OkOf(dialog), Qt::LeftButton);
    };
  }

  // The entries run as a user runs them: clicked in the context menu of a data manager over
  // the storage, with the program's plug-ins installed.
  class CommonActions : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Reset before anything runs, so step totals count only this test's work.
      mitk::ProgressBar::GetInstance()->ResetCounters();
      QmitkTesting::StartPlugins();
      // Dropping the default storage before fetching it keeps one test's nodes out of the next.
      // The view below must be made after this line to pick up the fetched storage.
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
      storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
      // A view takes the default storage when it is made.
      manager = std::make_shared<QmitkDataManagerView>();
      // Registers the view in the fixture window under the data manager's view id before its
      // controls are built.
      berry::test::AddView(manager, QmitkDataManagerView::VIEW_ID, window);
      parent.resize(300, 400);
      manager->CreatePartControl(&parent);
    }

    void TearDown() override
    {
      // The view goes first, so it is gone before the default storage is dropped.
      manager.reset();
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
    }

    // Empties the storage for the next case.
    void Clear()
    {
      // Works on a snapshot. Exists skips any node that is no longer in the storage when the loop
      // reaches it.
      const auto nodes = storage->GetAll();
      for (const auto& node : *nodes)
        if (storage->Exists(node))
          storage->Remove(node);
      // Step totals of the next case start again from zero.
      mitk::ProgressBar::GetInstance()->ResetCounters();
    }

    // True when these nodes' context menu offers the entry and it runs; false when the entry is
    // not offered.
    bool Click(const QList<mitk::DataNode::Pointer>& nodes, const QString& entry)
    {
      return RunContextMenuEntry(manager.get(), nodes, entry);
    }

    mitk::DataStorage::Pointer storage;
    // Made with the fixture, so SetUp can place the view in it.
    std::shared_ptr<berry::test::Window> window = berry::test::MakeWindow();
    std::shared_ptr<QmitkDataManagerView> manager;
    QWidget parent;
  };
}

TEST_F(CommonActions, SequenceOfThreeImagesKeepsOrRemovesItsSources)
{
  // The same three sources, once kept and once removed, each time in a freshly cleared storage.
  for (const bool remove : {false, true})
  {
    SCOPED_TRACE(remove ? "sources removed" : "sources kept");
    Clear();
    QList<mitk::DataNode::Pointer> selected;
    // Selected in the order 30, 10, 20, so a sequence sorted by name or by value would fail the
    // voxel check below.
    for (unsigned char value : {30, 10, 20})
      selected << Add(storage, ("t" + std::to_string(value)).c_str(), Volume(4, value));
    {
      ModalScript script({AnswerSequenceDialog("series", remove)});
      ASSERT_TRUE(Click(selected, "Create 4D sequence..."));
    }
    const auto names = Names(storage);
    const std::vector<std::string> expectedNames =
      remove ? std::vector<std::string>{"series"} : std::vector<std::string>{"t30", "t10", "t20", "series"};
    EXPECT_EQ(names, expectedNames);
    mitk::DataNode* node = storage->GetNamedNode("series");
    ASSERT_NE(node, nullptr);
    auto* sequence = dynamic_cast<mitk::Image*>(node->GetData());
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetDimension(), 4u);
    EXPECT_EQ(sequence->GetDimension(3), 3u);
    EXPECT_EQ(sequence->GetTimeGeometry()->CountTimeSteps(), 3u);
    // Time step i is the i-th selected volume.
    const unsigned char expected[] = {30, 10, 20};
    for (int t = 0; t < 3; ++t)
    {
      mitk::ImageReadAccessor volume(sequence, sequence->GetVolumeData(t));
      const auto* voxels = static_cast<const unsigned char*>(volume.GetData());
      EXPECT_EQ(voxels[0], expected[t]) << "time step " << t;
      // Voxels 0 and 3 of step t are expected[t] and expected[t]+3; for example, step 1 holds 10
      // and 13.
      EXPECT_EQ(voxels[3], expected[t] + 3) << "time step " << t;
    }
    bool included = false;
    EXPECT_TRUE(node->GetBoolProperty("includeInBoundingBox", included) && included);
    EXPECT_NE(dynamic_cast<mitk::LevelWindowProperty*>(node->GetProperty("levelwindow")), nullptr);
    EXPECT_NE(dynamic_cast<mitk::LookupTableProperty*>(node->GetProperty("LookupTable")), nullptr)
      << "the grey table an opened image gets";
    auto* progress = mitk::ProgressBar::GetInstance();
    // Four steps per image (1 for geometry, 2 for copying, 1 at the end), so 3 images give 12, all
    // of them reached.
    EXPECT_EQ(progress->GetTotalStepsAdded(), 12u);
    EXPECT_EQ(progress->GetTotalProgress(), 12u);
  }
}

// Each odd third node makes the whole run refuse: a wrong x size, a wrong pixel type, a surface,
// and a node without data.
TEST_F(CommonActions, SequenceIsRefusedUnlessEveryImageMatchesTheFirst)
{
  const int sevenWide[3] = {7, 4, 4};
  const double spacing[3] = {1, 1, 1};
  const double origin[3] = {0, 0, 0};
  // 7x4x4 differs from the 4x4x4 volumes only along x.
  auto wide = mitk::test::MakeImage(sevenWide, spacing, origin, [](int, int, int) { return 1; });
  auto floats = mitk::Image::New();
  const unsigned int dims[3] = {4, 4, 4};
  // The right size, but float pixels instead of the volumes' unsigned char.
  floats->Initialize(mitk::MakePixelType<float>(), 3, dims);
  struct
  {
    const char* name;
    mitk::BaseData::Pointer data;
  } const odd[] = {{"wide", wide.GetPointer()},
                   {"floats", floats.GetPointer()},
                   {"box", mitk::test::MakeBox(0, 1, 0, 1, 0, 1).GetPointer()},
                   {"empty", nullptr}};
  for (const auto& entry : odd)
  {
    SCOPED_TRACE(entry.name);
    Clear();
    QList<mitk::DataNode::Pointer> selected{Add(storage, "first", Volume(4, 1)), Add(storage, "second", Volume(4, 2)),
                                            Add(storage, entry.name, entry.data)};
    QString text;
    {
      ModalScript script({AnswerMessageBox("OK", &text)});
      // Only image nodes get the entry from the menu. For the box and the empty node the action
      // runs directly, and the same message box is answered.
      if (dynamic_cast<mitk::Image*>(entry.data.GetPointer()))
        ASSERT_TRUE(Click(selected, "Create 4D sequence..."));
      else
      {
        // The menu offers the entry only on images; the entry still refuses other nodes.
        ASSERT_FALSE(Click(selected, "Create 4D sequence..."));
        MakeTimedSequenceAction action;
        action.SetDataStorage(storage);
        action.Run(selected);
      }
    }
    // The message quotes the offending node's name.
    EXPECT_TRUE(text.contains(QString("\"%1\"").arg(entry.name))) << text.toStdString();
    // Nothing added or removed, and no progress steps, since the refusal comes before the progress
    // bar is set up.
    EXPECT_EQ(Names(storage), (std::vector<std::string>{"first", "second", entry.name}));
    EXPECT_EQ(mitk::ProgressBar::GetInstance()->GetTotalStepsAdded(), 0u);
  }
}

TEST_F(CommonActions, SequenceNeedsTwoNodesAndStopsWhenTheDialogIsCancelled)
{
  // A single node gets only the two-node message.
  auto only = Add(storage, "only", Volume(4, 1));
  QString text;
  {
    ModalScript script({AnswerMessageBox("OK", &text)});
    ASSERT_TRUE(Click({only}, "Create 4D sequence..."));
  }
  EXPECT_EQ(text, "You need to select at least two time slices to create a four dimensions sequence.");

  auto second = Add(storage, "second", Volume(4, 2));
  {
    // Rejecting ends Run before any progress step or node is made, so both sources stay and no
    // sequence appears.
    ModalScript script({[](QWidget* window) { qobject_cast<QDialog*>(window)->reject(); }});
    ASSERT_TRUE(Click({only, second}, "Create 4D sequence..."));
  }
  EXPECT_EQ(Names(storage), (std::vector<std::string>{"only", "second"}));

}

// A sequence needs a name: OK (or Enter) does nothing until one is typed, and blanks are none.
TEST_F(CommonActions, SequenceWaitsForATypedName)
{
  QList<mitk::DataNode::Pointer> selected{Add(storage, "first", Volume(4, 1)), Add(storage, "second", Volume(4, 2))};
  std::vector<bool> okEnabled;
  bool stillOpen = false;
  {
    ModalScript script({[&](QWidget* window) {
      auto* dialog = qobject_cast<QDialog*>(window);
      ASSERT_NE(dialog, nullptr) << ClassOf(window);
      auto* name = dialog->findChild<QLineEdit*>("EditName");
      QPushButton* ok = OkOf(dialog);
      ASSERT_TRUE(name && ok);
      // The name starts empty, so OK starts disabled.
      okEnabled.push_back(ok->isEnabled());
      // Neither a click on the disabled OK nor Return may close the dialog.
      QTest::mouseClick(ok, Qt::LeftButton);
      QTest::keyClick(name, Qt::Key_Return);
      // Three spaces are blank after trimming, so OK stays disabled.
      QTest::keyClicks(name, "   ");
      okEnabled.push_back(ok->isEnabled());
      QTest::mouseClick(ok, Qt::LeftButton);
      QTest::keyClick(name, Qt::Key_Return);
      // Still open after both tries with a blank name.
      stillOpen = dialog->isVisible();
      // Select all, so that the typed "series" replaces the blanks.
      QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(name, "series");
      okEnabled.push_back(ok->isEnabled());
      QTest::mouseClick(ok, Qt::LeftButton);
    }});
    ASSERT_TRUE(Click(selected, "Create 4D sequence..."));
  }
  // Empty, blank, then named: false, false, true.
  EXPECT_EQ(okEnabled, (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(Names(storage), (std::vector<std::string>{"first", "second", "series"}));
}

// One file deleted, one damaged, one good: the first two are reported by name and keep their
// nodes; the good one is replaced by a freshly read top-level node.
TEST_F(CommonActions, ReloadReplacesOnlyNodesWhoseFilesWereRead)
{
  mitk::RuntimeModuleLoader::SetModuleNames({});
  QTemporaryDir dir;
  const std::string good = dir.filePath("good.nrrd").toStdString();
  const std::string gone = dir.filePath("gone.nrrd").toStdString();
  const std::string damaged = dir.filePath("damaged.nrrd").toStdString();
  // All three files start as a valid cube of value 5; then "gone" is deleted and "damaged" is
  // overwritten.
  for (const auto& path : {good, gone, damaged})
    mitk::IOUtil::Save(Volume(3, 5), path);
  QFile::remove(QString::fromStdString(gone));
  {
    QFile file(QString::fromStdString(damaged));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The header claims 300x300x300 raw bytes, but only two follow, so reading the file fails.
    file.write("NRRD0004\ntype: uchar\ndimension: 3\nsizes: 300 300 300\nencoding: raw\n\n\1\2");
  }

  // A data-less parent, so the test can show that the reloaded node comes back with no parent.
  auto parent = Add(storage, "parent", nullptr);
  QList<mitk::DataNode::Pointer> selected;
  const std::vector<std::pair<const char*, std::string>> files = {{"gone", gone}, {"damaged", damaged}, {"good", good}};
  for (const auto& [name, path] : files)
  {
    // The nodes hold value 1 while the files hold 5, so the reloaded image can be told from the
    // old one.
    auto node = mitk::test::MakeNode(Volume(3, 1), name);
    node->SetStringProperty("full_path", path.c_str());
    storage->Add(node, parent);
    selected << node;
  }
  QString goneText, damagedText;
  {
    // Two boxes, in selection order: "gone", then "damaged"; the good file shows none.
    ModalScript script({AnswerMessageBox("OK", &goneText), AnswerMessageBox("OK", &damagedText)});
    ASSERT_TRUE(Click(selected, "Reload from disk"));
  }
  // A node without a file is not offered the entry; the entry skips it when it is given one.
  EXPECT_FALSE(Click({parent}, "Reload from disk"));
  ReloadFromDiskAction().Run({parent});
  EXPECT_EQ(goneText, QString("Can't reload from disk because the file has moved or you can't reach it with your "
                              "current setup. Original path was \"%1\".")
                        .arg(QString::fromStdString(gone)));
  EXPECT_TRUE(damagedText.contains(QString::fromStdString(damaged))) << damagedText.toStdString();

  // "gone" and "damaged" stay, the old "good" node leaves, and the parent is untouched.
  EXPECT_TRUE(storage->Exists(selected[0]));
  EXPECT_TRUE(storage->Exists(selected[1]));
  EXPECT_FALSE(storage->Exists(selected[2]));
  EXPECT_TRUE(storage->Exists(parent));
  mitk::DataNode* reloaded = storage->GetNamedNode("good");
  ASSERT_NE(reloaded, nullptr);
  // A different node object with the same name came from the file.
  EXPECT_NE(reloaded, selected[2].GetPointer());
  // It has no sources, so it was added at top level, not under the parent.
  EXPECT_EQ(storage->GetSources(reloaded)->Size(), 0u);
  std::string path;
  EXPECT_TRUE(reloaded->GetStringProperty("full_path", path));
  EXPECT_EQ(path, good);
  auto* image = dynamic_cast<mitk::Image*>(reloaded->GetData());
  ASSERT_NE(image, nullptr);
  // The first voxel is 5 from the file, not 1 from the old node.
  EXPECT_EQ(*static_cast<const unsigned char*>(mitk::ImageReadAccessor(image).GetData()), 5);
}

TEST_F(CommonActions, ToggleRGBSwitchesTheMapperOfThreeVolumeImagesOnly)
{
  auto rgb = mitk::Image::New();
  const unsigned int dims[4] = {2, 2, 2, 3};
  rgb->Initialize(mitk::MakePixelType<unsigned char>(), 4, dims);
  auto rgbNode = Add(storage, "rgb", rgb);
  // Starts with the plain image mapper, so the first toggle goes to RGB.
  rgbNode->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
  auto plain = Add(storage, "plain", Volume(2, 0));
  auto plainMapper = mitk::ImageVtkMapper2D::New();
  // Keeping this pointer lets the test check that the very same mapper object is still there
  // afterwards.
  plain->SetMapper(mitk::BaseRenderer::Standard2D, plainMapper);
  auto noData = Add(storage, "no data", nullptr);

  auto mapperOf = [](const mitk::DataNode* node) { return node->GetMapper(mitk::BaseRenderer::Standard2D); };
  // Offered only on three-volume images; given others too, the entry leaves them alone.
  EXPECT_FALSE(Click({noData, rgbNode, plain}, "Toggle RGB view"));
  // Run directly: the node without data is skipped, rgb switches to RGB, and plain is logged and
  // kept.
  ToggleRGBAction().Run({noData, rgbNode, plain});
  EXPECT_NE(dynamic_cast<Orvek::Mapper::OrvekRGBMapper*>(mapperOf(rgbNode)), nullptr);
  EXPECT_EQ(mapperOf(plain), plainMapper.GetPointer());

  // The second toggle, now through the menu, goes back to a new plain image mapper.
  ASSERT_TRUE(Click({rgbNode}, "Toggle RGB view"));
  auto* restored = mapperOf(rgbNode);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(std::string(restored->GetNameOfClass()), "ImageVtkMapper2D");
  EXPECT_EQ(dynamic_cast<Orvek::Mapper::OrvekRGBMapper*>(restored), nullptr);
}

// The entries as the data manager's context menu offers and runs them, with the program's
// plug-ins installed (their descriptors, plugin.xml and activators).
TEST_F(CommonActions, DataManagerContextMenuOffersAndRunsTheEntries)
{
  auto rgb = mitk::Image::New();
  const unsigned int dims[4] = {2, 2, 2, 3};
  rgb->Initialize(mitk::MakePixelType<unsigned char>(), 4, dims);
  auto rgbNode = Add(storage, "rgb", rgb);
  // A full path, even one to a missing file, makes Reload from disk offered.
  rgbNode->SetStringProperty("full_path", "/nowhere/rgb.nii");
  auto first = Add(storage, "first", Volume(4, 1));
  auto second = Add(storage, "second", Volume(4, 2));
  auto region = Add(storage, "region", mitk::Cuboid::New());
  auto surface = Add(storage, "surface", mitk::test::MakeBox(0, 1, 0, 1, 0, 1));

  // Entries each selection must and must not offer. A single rgb image is offered Create 4D
  // sequence, even though the action itself refuses fewer than two nodes.
  struct
  {
    QList<mitk::DataNode::Pointer> nodes;
    QStringList offered;
    QStringList absent;
  } const menus[] = {
    {{rgbNode}, {"Create 4D sequence...", "Reload from disk", "Toggle RGB view"}, {"Locate"}},
    {{first, second}, {"Create 4D sequence..."}, {"Reload from disk", "Toggle RGB view", "Locate"}},
    {{region}, {"Locate"}, {"Create 4D sequence..."}},
    {{surface}, {"Locate"}, {"Create 4D sequence..."}},
  };
  for (const auto& entry : menus)
  {
    auto menu = QmitkTesting::ContextMenu(manager.get(), entry.nodes);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
      texts << action->text();
    SCOPED_TRACE(texts.join(", ").toStdString());
    for (const QString& text : entry.offered)
      EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    for (const QString& text : entry.absent)
      EXPECT_FALSE(texts.contains(text)) << text.toStdString();
  }

  {
    // Through the menu with removal checked: first and second go, and series is added after the
    // rest.
    ModalScript script({AnswerSequenceDialog("series", true)});
    EXPECT_TRUE(QmitkTesting::RunContextMenuEntry(manager.get(), {first, second}, "Create 4D sequence..."));
  }
  EXPECT_EQ(Names(storage), (std::vector<std::string>{"rgb", "region", "surface", "series"}));

  // rgb started with no switched mapper, so one toggle gives it the RGB mapper.
  EXPECT_TRUE(QmitkTesting::RunContextMenuEntry(manager.get(), {rgbNode}, "Toggle RGB view"));
  EXPECT_NE(dynamic_cast<Orvek::Mapper::OrvekRGBMapper*>(rgbNode->GetMapper(mitk::BaseRenderer::Standard2D)), nullptr);

  QString text;
  {
    ModalScript script({AnswerMessageBox("OK", &text)});
    // The missing /nowhere file gives a message naming the path, and the node stays.
    EXPECT_TRUE(QmitkTesting::RunContextMenuEntry(manager.get(), {rgbNode}, "Reload from disk"));
  }
  EXPECT_TRUE(text.contains("\"/nowhere/rgb.nii\"")) << text.toStdString();
  EXPECT_TRUE(storage->Exists(rgbNode));
}
