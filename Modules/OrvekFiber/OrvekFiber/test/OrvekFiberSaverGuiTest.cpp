/*
 * Tests the fiber saver end to end through its dialogs. Each test scripts the modal windows a save
 * opens, either a file dialog or a message box, with ModalScript. It then calls a Saver entry
 * point and checks the written file, the remembered folder and the data storage. SetUp builds a
 * filtered dataset with a tract group and registers the node map with the Saver singleton, and
 * TearDown unregisters it. QSettings is cleared on both sides, so a remembered folder never
 * carries over from one test to the next.
 */
#include "OrvekFiberFiltering.h"
#include "OrvekFiberSaver.h"
#include "OrvekFiberTestBundles.h"
#include <QmitkTestingGTest.h>

#include <OrvekDataManager.h>

#include <mitkDataStorage.h>
#include <mitkException.h>
#include <mitkIOUtil.h>
#include <mitkRuntimeModuleLoader.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace Orvek::Fiber;
using namespace OrvekFiberTest;
using namespace QmitkTesting;

namespace
{
  // Records the title and text of a message box and presses its OK button.
  ModalScript::Step PressOk(QString* title, QString* text)
  {
    // The lambda copies the two pointers, so the caller's strings must still exist when the script
    // runs this step, which happens inside the test's ModalScript block.
    return [=](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      // An ASSERT in a void lambda only leaves the step; the failure is still recorded, and the
      // class name shows which window appeared instead of a message box.
      ASSERT_NE(box, nullptr) << window->metaObject()->className();
      *title = box->windowTitle();
      *text = box->text();
      ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
      // Clicking OK closes the modal box, which lets the save call that opened it return.
      box->button(QMessageBox::Ok)->click();
    };
  }

  // Dataset "A" of three fibers (2, 3 and 4 points) whose tract group "bundle" shows fibers 1
  // and 2, registered with the saver; the fiber file services loaded as the application does.
  class SaverGuiTest : public testing::Test
  {
  protected:
    void SetUp() override
    {
      // Loads the fiber file services, so that IOUtil can write and read back .tck files later in
      // the tests.
      mitk::RuntimeModuleLoader::SetModuleNames({"TractIO"});
      mitk::RuntimeModuleLoader::LoadFileServiceModules();
      // Starts with no remembered folder, so the value of Saver::DEFAULT_DIR checked later can
      // only come from the save under test.
      QSettings().clear();
      ASSERT_TRUE(m_Folder.isValid());
      // The canonical form keeps the comparison with the remembered folder independent of symbolic
      // links in the temporary path.
      m_Dir = QDir(m_Folder.path()).canonicalPath();

      // Fibers 0, 1 and 2 lie at y 0, 5 and 9 and have 2, 3 and 4 points, so the bundle holds 9
      // points.
      m_Bundle = MakeBundle({Line({0, 0, 0}, {1, 0, 0}, 2), Line({0, 5, 0}, {2, 5, 0}, 3), Line({0, 9, 0}, {3, 9, 0}, 4)});
      m_Dataset = MakeNode(m_Bundle, "A");
      m_Group = MakeNode(nullptr, "bundle");
      // The length range is wide enough that no fiber is dropped for its length.
      m_Filtering.SetLengths(0, 1e9f);
      m_Filtering.SetSkipParameters(1.0f, 0xFFFFFFFFu, true);
      m_Nodes[m_Dataset].m_MapperData->m_Bundle = m_Bundle;
      m_Filtering.AddDataset(m_Dataset, m_Bundle);
      m_Filtering.GetTractGroup(m_Dataset, m_Group);
      // The cuboid is centred at y 7 with half size 3, so it spans y 4 to 10. Fibers at y 5 and 9
      // fall inside it and the fiber at y 0 does not.
      m_Filtering.EnableROIInTractGroup(m_Dataset, m_Group, m_Cuboid);
      // Filtering runs after the region is enabled, so the group's visible fibers exist before any
      // save.
      m_Filtering.FilterDataset(m_Dataset, m_Bundle, true);
      Saver::Instance().AddNodes(&m_Nodes, false);
    }
    void TearDown() override
    {
      // Unregisters the map so the singleton keeps no pointer to m_Nodes, which is destroyed with
      // the fixture.
      Saver::Instance().AddNodes(nullptr, false);
      QSettings().clear();
    }

    QString Path(const char* name) const { return m_Dir + "/" + name; }

    QTemporaryDir m_Folder;
    QString m_Dir;
    mitk::FilteredFiberBundle::Pointer m_Bundle;
    mitk::DataNode::Pointer m_Dataset, m_Group;
    mitk::Cuboid::Pointer m_Cuboid = MakeObject<mitk::Cuboid>({1, 7, 0}, {5, 3, 1});
    FiberNodeMap m_Nodes;
    // m_Nodes is declared before m_Filtering, so it is built first and can be passed to the
    // constructor.
    Filtering m_Filtering{m_Nodes};
    mitk::DataStorage::Pointer m_Storage = mitk::DataStorage::New();
    // m_Storage is declared before m_Manager, so it is already created when the manager receives
    // it.
    Orvek::DataManager m_Manager{m_Storage};
  };
} // namespace

TEST_F(SaverGuiTest, VisibleFibersAreWrittenWhereTheDialogSays)
{
  Saver& saver = Saver::Instance();
  struct Case
  {
    const char* name;
    std::function<void()> save;
    QString proposed; // file name the dialog proposes
  };
  // Each entry point proposes the name of what it saves, either the dataset or the tract group.
  const Case cases[] = {
    {"dataset", [&] { saver.Save(m_Dataset, false, m_Manager); }, "A"},
    {"tract group", [&] { saver.Save(m_Dataset, m_Group, false, m_Manager); }, "bundle"},
    {"everything, one dataset", [&] { saver.Save(false, m_Manager); }, "A"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const QString path = Path("picked.tck");
    // Deleting the file first means the existence check below proves this case wrote it.
    QFile::remove(path);
    Shown shown;
    {
      // The script lives only for the duration of this one save call.
      ModalScript script({AnswerFileDialog(&shown, path)});
      c.save();
    }
    EXPECT_EQ(QFileInfo(shown.selectedFile).fileName(), c.proposed);
    ASSERT_TRUE(QFileInfo::exists(path));
    const std::vector<mitk::BaseData::Pointer> loaded = mitk::IOUtil::Load(path.toStdString());
    ASSERT_EQ(loaded.size(), 1u);
    auto* written = dynamic_cast<mitk::FiberBundle*>(loaded.front().GetPointer());
    ASSERT_NE(written, nullptr);
    // Only fibers 1 and 2 pass the cuboid, which gives 2 cells with 3 + 4 = 7 points.
    EXPECT_EQ(written->GetFiberPolyData()->GetNumberOfCells(), 2) << "the two fibers the group shows";
    EXPECT_EQ(written->GetFiberPolyData()->GetNumberOfPoints(), 3 + 4);
    EXPECT_EQ(QSettings().value(Saver::DEFAULT_DIR).toString(), m_Dir) << "the folder is remembered";
  }
  EXPECT_EQ(m_Storage->GetAll()->Size(), 0u) << "a file save adds no node";
}

TEST_F(SaverGuiTest, CancelSavesNothingAndWriterErrorsReachTheCaller)
{
  Saver& saver = Saver::Instance();
  {
    // An empty answer stands for cancelling the dialog, so the folder must stay empty.
    ModalScript script({AnswerFileDialog(nullptr, QString())});
    saver.SaveToFile(m_Bundle, "A");
  }
  EXPECT_TRUE(QDir(m_Dir).entryList(QDir::Files).isEmpty());

  // No writer for the extension: the framework's error is not caught by the saver.
  {
    ModalScript script({AnswerFileDialog(nullptr, Path("picked.unknownformat"))});
    // The exception escapes SaveToFile, and no file may be left behind.
    EXPECT_ANY_THROW(saver.SaveToFile(m_Bundle, "A"));
  }
  EXPECT_FALSE(QFileInfo::exists(Path("picked.unknownformat")));

  // A writer's own message gets the path: no reference geometry for a .trk file.
  {
    ModalScript script({AnswerFileDialog(nullptr, Path("picked.trk"))});
    try
    {
      saver.SaveToFile(m_Bundle, "A");
      ADD_FAILURE() << "a .trk file without reference geometry was written";
    }
    catch (const mitk::Exception& e)
    {
      const std::string message = e.what();
      // The message must carry both the chosen path and the writer's own text.
      EXPECT_NE(message.find(Path("picked.trk").toStdString()), std::string::npos) << message;
      EXPECT_NE(message.find("reference anatomy"), std::string::npos) << message;
    }
  }
  EXPECT_FALSE(QFileInfo::exists(Path("picked.trk")));
}

TEST_F(SaverGuiTest, NothingVisibleWarnsWithoutAskingForAFile)
{
  Saver& saver = Saver::Instance();
  struct Case
  {
    const char* name;
    std::function<void()> hide;
    std::function<void()> save;
  };
  const Case cases[] = {
    {"hidden tract group", [&] { m_Group->SetBoolProperty("visible", false); },
     [&] { saver.Save(m_Dataset, m_Group, false, m_Manager); }},
    {"hidden dataset", [&] { m_Dataset->SetBoolProperty("visible", false); },
     [&] { saver.Save(m_Dataset, false, m_Manager); }},
    {"nothing registered", [&] { saver.AddNodes(nullptr, false); }, [&] { saver.Save(false, m_Manager); }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Hiding happens before the save, so the saver sees nothing visible when it starts.
    c.hide();
    QString title, text;
    {
      // Only a message box is scripted; if a file dialog opened instead, PressOk fails and names
      // its class.
      ModalScript script({PressOk(&title, &text)});
      c.save();
    }
    EXPECT_EQ(title, "Dadez Evuziduz");
    EXPECT_EQ(text, "There's no visible fiber on the screen.");
    EXPECT_TRUE(QDir(m_Dir).entryList(QDir::Files).isEmpty());
    // The warning path writes no file and adds no node.
    EXPECT_EQ(m_Storage->GetAll()->Size(), 0u);
  }
}
