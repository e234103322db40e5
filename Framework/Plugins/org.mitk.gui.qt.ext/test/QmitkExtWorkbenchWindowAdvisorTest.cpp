/*
 * Runs a real workbench for each test to exercise the extended window advisor: the menus, tool
 * bars and title; opening and saving files and projects, and the error boxes they show; dropped
 * files and command-line files; and the status bar's progress bar with its busy state. ExtAdvisor
 * builds the window advisor and, once the window is up, hands it and the main window to the test's
 * body, then closes the workbench so Run returns. The fixture registers a test view and
 * perspective the first time, starts each test with a storage holding one node "kept", and writes
 * a file no reader accepts. Modal dialogs are answered either by DialogAnswerer, which polls for
 * them, or by QmitkTesting::ModalScript, which lives for one click.
 */
#include <QmitkAbstractView.h>
#include <QmitkExtWorkbenchWindowAdvisor.h>
#include <QmitkTestingFileDialog.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingModalScript.h>
#include <QmitkTestingWorkbench.h>
#include <berryExtensionType.h>
#include <berryIPerspectiveFactory.h>
#include <berryPlatform.h>
#include <berryPlatformUI.h>
#include <berryQtWorkbenchAdvisor.h>
#include <mitkBaseData.h>
#include <mitkIDataStorageService.h>
#include <mitkIOUtil.h>
#include <mitkProgressBar.h>
#include <mitkPropertyKeys.h>
#include <mitkTestingVtkData.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
  // An empty view, enough for the workbench to create it under both ids the contribution in SetUp
  // declares.
  class ExtTestView : public QmitkAbstractView
  {
    Q_OBJECT

  public:
    void SetFocus() override {}

  protected:
    void CreateQtPartControl(QWidget*) override {}
  };

  // The perspective the window opens with; it places only "ext.shown", so "ext.hidden" is never
  // part of the layout.
  class ExtTestPerspective : public QObject, public berry::IPerspectiveFactory
  {
    Q_OBJECT
    Q_INTERFACES(berry::IPerspectiveFactory)

  public:
    void CreateInitialLayout(berry::IPageLayout::Pointer layout) override
    {
      layout->AddView("ext.shown", berry::IPageLayout::LEFT, 0.3f, layout->GetEditorArea());
    }
  };

  // Runs the test body inside the workbench's own event loop, with the window advisor it created
  // and the window that advisor built.
  class ExtAdvisor : public berry::QtWorkbenchAdvisor
  {
  public:
    // Must be set before Run; PostStartup calls it unchecked, and an empty std::function throws
    // there.
    std::function<void(QmitkExtWorkbenchWindowAdvisor*, QMainWindow*)> body;
    // Null until the workbench asks for the window advisor; kept so that PostStartup can pass it
    // to body.
    QmitkExtWorkbenchWindowAdvisor* windowAdvisor = nullptr;

    berry::WorkbenchWindowAdvisor* CreateWorkbenchWindowAdvisor(berry::IWorkbenchWindowConfigurer::Pointer configurer) override
    {
      configurer->SetTitle("Test");
      windowAdvisor = new QmitkExtWorkbenchWindowAdvisor(this, configurer);
      // MenusToolbarsAndTitle expects "Hidden" to be missing from both the Show View menu and the
      // view tool bar, while "Shown" stays.
      windowAdvisor->SetViewExcludeList({"ext.hidden"});
      // With both off, MenusToolbarsAndTitle expects the window title to be exactly "Test - Ext
      // Perspective".
      windowAdvisor->ShowVersionInfo(false);
      windowAdvisor->ShowMitkVersionInfo(false);
      return windowAdvisor;
    }
    // Must match the perspective id contributed in SetUp.
    QString GetInitialWindowPerspectiveId() override { return "ext.perspective"; }
    // Close runs after body returns, however body ends; a failed ASSERT_* inside the lambda
    // returns only from the lambda, so the workbench still closes and Run returns.
    void PostStartup() override
    {
      auto window = berry::PlatformUI::GetWorkbench()->GetActiveWorkbenchWindow();
      // qobject_cast gives null if the shell's control is not a QMainWindow; every body here uses
      // the window without checking it.
      body(windowAdvisor, qobject_cast<QMainWindow*>(window->GetShell()->GetControl()));
      berry::PlatformUI::GetWorkbench()->Close();
    }
  };

  // Answers the modal dialogs that come up: file dialogs with the file, message boxes with
  // their default button, recording each message box's text.
  class DialogAnswerer : public QObject
  {
  public:
    // Polls every 20 ms; the timer fires only while an event loop runs, which includes the nested
    // loop of a modal dialog's exec, so a dialog opened in the middle of the code under test is
    // answered from inside it.
    explicit DialogAnswerer(QString file) : m_File(std::move(file))
    {
      connect(&m_Timer, &QTimer::timeout, this, [this]() { Answer(); });
      m_Timer.start(20);
    }
    // The message boxes' texts in the order the boxes came up.
    QStringList messages;
    int fileDialogs = 0;

  private:
    // Looks only at the active modal widget. Any other widget is left alone, and a dialog that is
    // still open is looked at again on the next tick.
    void Answer()
    {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dialog = qobject_cast<QFileDialog*>(modal))
      {
        ++fileDialogs;
        QmitkTesting::ChooseInFileDialog(dialog, m_File);
      }
      else if (auto* box = qobject_cast<QMessageBox*>(modal))
      {
        // The text is read before accept closes the box.
        messages.push_back(box->text());
        box->accept();
      }
    }

    QString m_File;
    QTimer m_Timer;
  };

  // Separators are dropped so that the comparisons see only entry texts; mnemonic marks stay as in
  // the action text, for example "&File".
  QStringList MenuTexts(const QList<QAction*>& actions)
  {
    QStringList texts;
    for (QAction* action : actions)
      if (!action->isSeparator())
        texts.push_back(action->text());
    return texts;
  }

  // Matches the whole text, mnemonic marks included. Gives null when no action matches, or when
  // the matching action has no menu.
  QMenu* SubMenu(QMenu* menu, const QString& text)
  {
    for (QAction* action : menu->actions())
      if (action->text() == text)
        return action->menu();
    return nullptr;
  }

  // Data that no serializer stores.
  class UnstorableTestData : public mitk::BaseData
  {
  public:
    mitkClassMacro(UnstorableTestData, mitk::BaseData);
    itkFactorylessNewMacro(Self);

  protected:
    // Protected, so instances come only from New.
    UnstorableTestData() = default;
  };

  // A button that counts its clicks and a line edit, in a window of their own.
  struct InputPanel
  {
    // window is declared before button and edit, so it is built first and can be their parent;
    // both are deleted with it.
    InputPanel() : button(new QPushButton("Do", &window)), edit(new QLineEdit(&window))
    {
      // Moves the edit below the button, which sits at (0, 0), so a click on the button is not
      // taken by the edit.
      edit->move(0, 40);
      // The lambda captures this, so the panel must stay where it was built while the button can
      // be clicked.
      QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
      window.show();
    }
    QWidget window;
    QPushButton* button;
    QLineEdit* edit;
    int clicks = 0;
  };

  // Each test gets a fresh temporary directory, the file in it that no reader accepts, and a
  // storage holding "kept".
  class ExtWorkbench : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The class registrations and the extension registry outlive a single test, so they are made
      // in the first SetUp only.
      static bool registered = false;
      if (!registered)
      {
        registered = true;
        BERRY_REGISTER_EXTENSION_CLASS(ExtTestView, nullptr)
        BERRY_REGISTER_EXTENSION_CLASS(ExtTestPerspective, nullptr)
        berry::Platform::GetExtensionRegistry()->AddContribution(R"(<plugin>
  <extension point="org.blueberry.ui.views">
    <view id="ext.shown" name="Shown" class="ExtTestView"/>
    <view id="ext.hidden" name="Hidden" class="ExtTestView"/>
  </extension>
  <extension point="org.blueberry.ui.perspectives">
    <perspective id="ext.perspective" name="Ext Perspective" class="ExtTestPerspective"/>
  </extension>
</plugin>)", "org.example.test.ext");
      }
      // The default storage is cleared before it is fetched, so that the node lists the tests
      // expect start from "kept" alone and not from what an earlier test left.
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
      storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
      auto kept = mitk::DataNode::New();
      kept->SetName("kept");
      storage->Add(kept);
      ASSERT_TRUE(dir.isValid());
      // 100 filler bytes, which every test that uses this file expects to be refused as an image
      // and as a project.
      broken = dir.filePath("broken.nii");
      // The QFile is closed when SetUp returns, so the bytes are on disk before any test opens the
      // file.
      QFile file(broken);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(100, '\x5a'));
    }

    // Blocks until the workbench closes, which ExtAdvisor::PostStartup triggers once the body has
    // run; the tests ignore the exit code.
    int Run(ExtAdvisor& advisor)
    {
      return berry::PlatformUI::CreateAndRunWorkbench(berry::PlatformUI::CreateDisplay(), &advisor);
    }

    // Lists the names in the order GetAll gives them; tests that compare ordered lists rely on
    // that order following the order the nodes were added.
    QStringList NodeNames() const
    {
      QStringList names;
      const auto all = storage->GetAll();
      for (const auto& node : *all)
        names.push_back(QString::fromStdString(node->GetName()));
      return names;
    }

    QTemporaryDir dir;
    QString broken;
    mitk::DataStorage::Pointer storage;
  };
}

TEST_F(ExtWorkbench, MenusToolbarsAndTitle)
{
  ExtAdvisor advisor;
  advisor.body = [](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    EXPECT_EQ(MenuTexts(window->menuBar()->actions()), (QStringList{"&File", "&Edit", "Window", "&Help"}));
    QMenu* windowMenu = window->menuBar()->actions()[2]->menu();
    QMenu* perspectives = SubMenu(windowMenu, "&Open Perspective");
    QMenu* views = SubMenu(windowMenu, "Show &View");
    ASSERT_TRUE(perspectives && views);
    EXPECT_TRUE(MenuTexts(perspectives->actions()).contains("Ext Perspective"));
    EXPECT_TRUE(MenuTexts(views->actions()).contains("Shown"));
    EXPECT_FALSE(MenuTexts(views->actions()).contains("Hidden"));
    auto* viewBar = window->findChild<QToolBar*>("ViewToolBar");
    ASSERT_NE(viewBar, nullptr);
    EXPECT_TRUE(MenuTexts(viewBar->actions()).contains("Shown"));
    EXPECT_FALSE(MenuTexts(viewBar->actions()).contains("Hidden"));
    EXPECT_EQ(window->findChild<QToolBar*>("PerspectiveToolBar"), nullptr);
    EXPECT_EQ(window->windowTitle(), "Test - Ext Perspective");
    auto* memory = window->findChild<QLabel*>("MemoryIndicator");
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->text().startsWith("Memory:"));

    // A view from the menu opens as a dock.
    for (QAction* action : views->actions())
      if (action->text() == "Shown")
        action->trigger();
    EXPECT_NE(window->findChild<QDockWidget*>("ext.shown"), nullptr);
  };
  Run(advisor);
}

TEST_F(ExtWorkbench, DamagedFileOpenedFromTheMenuShowsItsErrorAndLosesNothing)
{
  ExtAdvisor advisor;
  // Built before Run, so its timer is already running when the Open dialog and the error box come
  // up; the dialog gets the broken file.
  DialogAnswerer answerer(broken);
  advisor.body = [](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    auto* open = window->findChild<QAction*>("FileOpenAction");
    ASSERT_NE(open, nullptr);
    open->trigger();
  };
  Run(advisor);
  EXPECT_EQ(answerer.fileDialogs, 1);
  ASSERT_EQ(answerer.messages.size(), 1);
  EXPECT_TRUE(answerer.messages[0].contains("broken.nii")) << answerer.messages[0].toStdString();
  // A newline means the box holds more than the file name: the reader's message follows it.
  EXPECT_GT(answerer.messages[0].count('\n'), 0) << "the reader's message follows the file name";
  // Refusing the file must add nothing and remove nothing.
  EXPECT_EQ(NodeNames(), QStringList{"kept"});
}

TEST_F(ExtWorkbench, GoodFilesLoadBesideFailingOnesAndScenesRoundTrip)
{
  const int size[3] = {4, 3, 2};
  const double spacing[3] = {1, 1, 2};
  const double origin[3] = {0, 0, 0};
  const QString good = dir.filePath("good.nii");
  // A 4 x 3 x 2 image whose voxel values are x, that is 0 to 3.
  mitk::IOUtil::Save(mitk::test::MakeImage(size, spacing, origin, [](int x, int, int) { return x; }), good.toStdString());

  ExtAdvisor advisor;
  // No file dialog is expected here; the answerer is there to accept and record the two error
  // boxes.
  DialogAnswerer answerer(QString{});
  const QString scene = dir.filePath("scene.mitk");
  advisor.body = [&](QmitkExtWorkbenchWindowAdvisor* windowAdvisor, QMainWindow*) {
    // The broken file is named first, so the good one must still load after it fails; the new node
    // is named after the file.
    windowAdvisor->OpenFiles({broken, good});
    EXPECT_EQ(NodeNames(), (QStringList{"kept", "good"}));
    EXPECT_TRUE(windowAdvisor->SaveScene(scene));

    // A damaged scene changes nothing.
    EXPECT_FALSE(windowAdvisor->OpenScene(broken));
    EXPECT_EQ(NodeNames(), (QStringList{"kept", "good"}));
    // Opening a project adds its nodes next to the ones already there: two nodes become four, with
    // names repeated.
    EXPECT_TRUE(windowAdvisor->OpenScene(scene));
    EXPECT_EQ(NodeNames(), (QStringList{"kept", "good", "kept", "good"}));
  };
  Run(advisor);
  ASSERT_EQ(answerer.messages.size(), 2);
  EXPECT_TRUE(answerer.messages[0].contains("broken.nii"));
  EXPECT_TRUE(answerer.messages[1].contains("broken.nii"));
}

// Helper objects (the render windows' planes, say) and what derives from them are not the
// user's: the project leaves them out, with no message box on saving or opening.
TEST_F(ExtWorkbench, AProjectSavedFromTheMenuHoldsTheUsersNodesOnly)
{
  const int size[3] = {2, 2, 2};
  const double spacing[3] = {1, 1, 1};
  const double origin[3] = {0, 0, 0};
  // Adds a 2 x 2 x 2 image node under parent (or at the top level if parent is null), marked as a
  // helper object when helper is true.
  const auto image = [&](const char* name, mitk::DataNode* parent, bool helper) {
    auto node = mitk::DataNode::New();
    node->SetName(name);
    node->SetData(mitk::test::MakeImage(size, spacing, origin, [](int x, int, int) { return x; }));
    if (helper)
      node->SetBoolProperty(mitk::PropertyKeys::HelperObject, true);
    storage->Add(node, parent);
    return node;
  };
  const auto user = image("user", nullptr, false);
  image("user's child", user, false);
  const auto helper = image("helper", nullptr, true);
  // This child is not marked itself, yet it is expected to be left out of the project because it
  // derives from a helper.
  image("helper's child", helper, false);
  // Explicitly false counts as a user's node, so it is stored.
  image("explicitly not a helper", nullptr, false)->SetBoolProperty(mitk::PropertyKeys::HelperObject, false);

  ExtAdvisor advisor;
  const QString scene = dir.filePath("project.mitk");
  QStringList opened;
  advisor.body = [&](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    auto* save = window->findChild<QAction*>("FileSaveSceneAction");
    auto* open = window->findChild<QAction*>("FileOpenSceneAction");
    ASSERT_TRUE(save && open);
    {
      // Each script is scoped to one click, so the save's file dialog and the open's file dialog
      // each get their own answer with the same path.
      QmitkTesting::ModalScript script({QmitkTesting::AnswerFileDialog(nullptr, scene)});
      ASSERT_TRUE(QmitkTesting::ClickAction(window, save));
    }
    // Empties the storage, so whatever appears after opening comes from the project.
    storage->Remove(storage->GetAll());
    {
      QmitkTesting::ModalScript script({QmitkTesting::AnswerFileDialog(nullptr, scene)});
      ASSERT_TRUE(QmitkTesting::ClickAction(window, open));
    }
    // Read inside body, while the workbench still runs; the names are checked after Run returns.
    opened = NodeNames();
  };
  Run(advisor);
  opened.sort();
  // Six nodes were saved; the helper and its child are missing, and so are any message boxes,
  // since the script answers only the file dialog.
  EXPECT_EQ(opened, (QStringList{"explicitly not a helper", "kept", "user", "user's child"}));
  const mitk::DataNode* child = storage->GetNamedNode("user's child");
  ASSERT_NE(child, nullptr);
  // The parent link is restored on opening: the child has exactly one source, "user".
  const auto sources = storage->GetSources(child);
  ASSERT_EQ(sources->Size(), 1u);
  EXPECT_EQ(sources->front()->GetName(), "user");
}

// A damaged project opened from the menu is refused in a box that names it once (the error
// already does), and the session keeps what it had.
TEST_F(ExtWorkbench, ADamagedProjectOpenedFromTheMenuIsNamedOnceInItsBox)
{
  const QString scene = dir.filePath("damaged.mitk");
  {
    QFile file(scene);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Plain text, not a project file, so opening it must fail.
    file.write("not a project");
  }
  ExtAdvisor advisor;
  QString text;
  advisor.body = [&](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    auto* open = window->findChild<QAction*>("FileOpenSceneAction");
    ASSERT_NE(open, nullptr);
    QmitkTesting::ModalScript script(
      {QmitkTesting::AnswerFileDialog(nullptr, scene), QmitkTesting::AnswerMessageBox(QString(), &text)});
    ASSERT_TRUE(QmitkTesting::ClickAction(window, open));
  };
  Run(advisor);
  // The path must appear exactly once, which counts every repetition of it in the box.
  EXPECT_EQ(text.count(scene), 1) << text.toStdString();
  EXPECT_FALSE(text.startsWith("Could not open")) << text.toStdString();
  EXPECT_EQ(NodeNames(), QStringList{"kept"});
}

// A project that could not store every object says in its box which ones and why (the first ten
// by name), not only in the log.
TEST_F(ExtWorkbench, AProjectSavedWithErrorsNamesEachObjectStoredWithoutDataAndWhy)
{
  for (int i = 1; i <= 12; ++i)
  {
    auto node = mitk::DataNode::New();
    // Zero-padded to two digits, giving "object 01" to "object 12", so "object 1" is not found
    // inside "object 11".
    node->SetName(QString("object %1").arg(i, 2, 10, QChar('0')).toStdString());
    node->SetData(UnstorableTestData::New());
    storage->Add(node);
  }
  ExtAdvisor advisor;
  const QString scene = dir.filePath("project.mitk");
  QString text;
  advisor.body = [&](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    auto* save = window->findChild<QAction*>("FileSaveSceneAction");
    ASSERT_NE(save, nullptr);
    QmitkTesting::ModalScript script(
      {QmitkTesting::AnswerFileDialog(nullptr, scene), QmitkTesting::AnswerMessageBox(QString(), &text)});
    ASSERT_TRUE(QmitkTesting::ClickAction(window, save));
  };
  Run(advisor);
  EXPECT_TRUE(QFile::exists(scene)) << "the rest is stored";
  EXPECT_TRUE(text.startsWith("Some objects or properties could not be stored in \"" + scene + "\".")) << text.toStdString();
  // Only the first ten objects are named; the other 12 - 10 = 2 are counted in the closing line
  // instead.
  for (int i = 1; i <= 10; ++i)
    EXPECT_TRUE(text.contains(QString("The data of \"object %1\" was not stored: no serializer for UnstorableTestData data")
                                .arg(i, 2, 10, QChar('0'))))
      << text.toStdString();
  // "object 11" is the first one past the ten named ones, so it must not appear.
  EXPECT_FALSE(text.contains("object 11")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("The data of 2 more objects was not stored (see the log).")) << text.toStdString();
}

TEST_F(ExtWorkbench, FilesDroppedOnTheWindowAreOpened)
{
  const int size[3] = {2, 2, 2};
  const double spacing[3] = {1, 1, 1};
  const double origin[3] = {0, 0, 0};
  const QString good = dir.filePath("dropped.nii");
  mitk::IOUtil::Save(mitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 1; }), good.toStdString());

  ExtAdvisor advisor;
  advisor.body = [&](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(good)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // The window must accept the drag on entry, otherwise the drop below would not be expected to
    // open anything.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    // Loading runs with the event loop spinning, waiting up to 5000 ms for "kept" and the dropped
    // file to make two nodes.
    QTRY_COMPARE_WITH_TIMEOUT(NodeNames().size(), 2, 5000);
    EXPECT_EQ(NodeNames().back(), "dropped");
  };
  Run(advisor);
}

TEST_F(ExtWorkbench, StatusBarShowsTheFrameworksProgressSteps)
{
  ExtAdvisor advisor;
  advisor.body = [](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    // The first QProgressBar among the status bar's children, which is taken to be the one
    // QmitkProgressBar registers.
    auto* bar = window->statusBar()->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    InputPanel panel;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.window));
    auto* progress = mitk::ProgressBar::GetInstance();
    // 4 steps to do with 1 done gives a range of 0 to 4 and a value of 1.
    progress->AddStepsToDo(4);
    progress->Progress(1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 1);
    // Steps outside of work the user waits for do not make the window busy.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // No busy scope exists, so the click reaches the button.
    QTest::mouseClick(panel.button, Qt::LeftButton);
    EXPECT_EQ(panel.clicks, 1);
    // Done becomes 1 + 3 = 4, which is not below the total of 4, so the bar resets and hides.
    progress->Progress(3);
    EXPECT_FALSE(bar->isVisible());
  };
  Run(advisor);
}

// Work the user waits for, in stages that count their own steps: the window shows it through
// every stage, and what the user clicks or types meanwhile is dropped, not done afterwards.
TEST_F(ExtWorkbench, WhileWorkRunsTheWindowShowsItAndDropsClicksAndKeys)
{
  ExtAdvisor advisor;
  advisor.body = [](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    auto* bar = window->statusBar()->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    InputPanel panel;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.window));

    auto* progress = mitk::ProgressBar::GetInstance();
    auto waitCursor = [] {
      const QCursor* cursor = QApplication::overrideCursor();
      return cursor && cursor->shape() == Qt::WaitCursor;
    };
    {
      // Before any step the bar shows the range 0 to 0, which marks work of unknown length.
      const mitk::ProgressBar::BusyScope busy;
      EXPECT_TRUE(bar->isVisible()) << "shown before the first step";
      EXPECT_EQ(bar->maximum(), 0) << "as work of unknown length";
      EXPECT_TRUE(waitCursor());
      // The user clicks and types while the first stage runs: the stage's step lets the window
      // repaint, and the input arrives then.
      QTimer::singleShot(0, [&] {
        QTest::mouseClick(panel.button, Qt::LeftButton);
        panel.edit->setFocus();
        QTest::keyClicks(panel.edit, "abc");
        QTest::keyClick(panel.edit, Qt::Key_Return);
      });
      // 2 steps with 1 done change the range to 0 to 2.
      progress->AddStepsToDo(2);
      progress->Progress(1);
      EXPECT_EQ(bar->maximum(), 2);
      // The second step completes the stage: the steps reset, but the scope still lives, so the
      // range goes back to 0 to 0 and the bar stays shown.
      progress->Progress(1);
      EXPECT_TRUE(bar->isVisible()) << "between two stages";
      EXPECT_EQ(bar->maximum(), 0);
      EXPECT_TRUE(waitCursor());
    }
    // Ending the scope runs the event loop once more before the filter is removed and the cursor
    // is restored, so nothing queued during the work reaches the panel afterwards.
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(waitCursor());
    EXPECT_EQ(panel.clicks, 0);
    EXPECT_EQ(panel.edit->text(), "");

    // The filter is gone, so the same click now reaches the button.
    QTest::mouseClick(panel.button, Qt::LeftButton);
    EXPECT_EQ(panel.clicks, 1) << "the window takes input again";
  };
  Run(advisor);
}

// Keys bound to actions fire none while work runs: an entry of a menu of the menu bar and of its
// submenu, an action of the window and a shortcut object; a window the work opens keeps its own,
// also those of its menus (each a window of its own). Once the work is done the same keys fire
// again.
TEST_F(ExtWorkbench, WhileWorkRunsNoKeyBoundToAnActionFires)
{
  ExtAdvisor advisor;
  advisor.body = [](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    // Counts how often each action fired, by name; an action that never fired has no entry, which
    // the map comparisons below rely on.
    std::map<std::string, int> fired;
    QMenu* menu = window->menuBar()->addMenu("Keys");
    QAction* entry = menu->addAction("Entry", [&] { ++fired["entry"]; });
    entry->setShortcut(QKeySequence("Ctrl+K"));
    QAction* subEntry = menu->addMenu("More")->addAction("Sub entry", [&] { ++fired["submenu entry"]; });
    subEntry->setShortcut(QKeySequence("Ctrl+M"));
    auto* windowAction = new QAction("Window action", window);
    windowAction->setShortcut(QKeySequence("L"));
    QObject::connect(windowAction, &QAction::triggered, [&] { ++fired["window action"]; });
    window->addAction(windowAction);
    auto* shortcut = new QShortcut(QKeySequence("Ctrl+J"), window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired["shortcut"]; });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Presses one key for each of the four bindings: the menu entry, the submenu entry, the
    // window's action and the shortcut object.
    auto pressAll = [window] {
      QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
      QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
      QTest::keyClick(window, Qt::Key_L);
      QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier);
    };

    auto* progress = mitk::ProgressBar::GetInstance();
    int dialogKeys = 0;
    {
      const mitk::ProgressBar::BusyScope busy;
      // Runs inside the Progress call below, while the work is busy, so all four keys arrive
      // during the work.
      QTimer::singleShot(0, pressAll);
      progress->AddStepsToDo(2);
      progress->Progress(1);

      // A dialog the work opens: its own key's action fires, the window's do not. (The key's
      // event is given to the actions as the shortcut map gives it: the offscreen platform does not
      // make a dialog the active window.)
      QDialog dialog(window);
      // Uses Ctrl+K, the same key as the window's menu entry; only the dialog's action may fire.
      auto* accept = new QAction("Accept", &dialog);
      accept->setShortcut(QKeySequence("Ctrl+K"));
      dialog.addAction(accept);
      QObject::connect(accept, &QAction::triggered, [&] {
        ++dialogKeys;
        dialog.accept();
      });
      // The dialog's menus: one of its menu bar, a submenu of it, and a context menu made with
      // the dialog as its parent.
      QMenu* dialogMenu = (new QMenuBar(&dialog))->addMenu("Edit");
      const std::pair<std::string, QMenu*> dialogMenus[] = {
        {"dialog menu", dialogMenu},
        {"dialog submenu", dialogMenu->addMenu("More")},
        {"dialog context menu", new QMenu(&dialog)}};
      std::vector<QAction*> dialogEntries;
      // Each dialog popup is a window of its own; its entry gets Ctrl+1, Ctrl+2 and Ctrl+3 in
      // turn, from the list's size right after each push.
      for (const auto& [name, dialogPopup] : dialogMenus)
      {
        EXPECT_TRUE(dialogPopup->isWindow()) << name;
        dialogEntries.push_back(
          dialogPopup->addAction(QString::fromStdString(name), [&, name = name] { ++fired[name]; }));
        dialogEntries.back()->setShortcut(QKeySequence(QString("Ctrl+%1").arg(dialogEntries.size())));
      }
      // Sends a shortcut event straight to each action, as the shortcut map would. The window's
      // three actions are dropped, because their owners lie outside the dialog; the dialog menus'
      // entries pass, because each popup leads back to the dialog through its parents.
      QTimer::singleShot(0, [&] {
        std::vector<QAction*> keyed{entry, subEntry, windowAction};
        keyed.insert(keyed.end(), dialogEntries.begin(), dialogEntries.end());
        // The dialog's accept goes last, so the menu entries receive their events before the
        // dialog closes.
        keyed.push_back(accept);
        for (QAction* action : keyed)
        {
          QShortcutEvent key(action->shortcut(), 0);
          QApplication::sendEvent(action, &key);
        }
      });
      // A fallback so that the test cannot hang; if it fires, exec returns Rejected and the
      // expectation below fails.
      QTimer::singleShot(5000, &dialog, &QDialog::reject);
      EXPECT_EQ(dialog.exec(), QDialog::Accepted) << "the dialog's own key did not reach it";
      // The second step completes the steps before the scope ends.
      progress->Progress(1);
    }
    EXPECT_EQ(dialogKeys, 1);
    EXPECT_EQ(fired,
              (std::map<std::string, int>{{"dialog context menu", 1}, {"dialog menu", 1}, {"dialog submenu", 1}}))
      << "keys fired actions of the window in the middle of the work, or the dialog's menus lost theirs";
    fired.clear();

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // With the work over and the filter removed, each of the four keys fires its action once.
    pressAll();
    EXPECT_EQ(fired,
              (std::map<std::string, int>{{"entry", 1}, {"shortcut", 1}, {"submenu entry", 1}, {"window action", 1}}));
  };
  Run(advisor);
}

// However the work ends (steps left by an error, an exception, an error box after it), the
// window is idle again: no bar, no busy cursor, and clicks and keys reach their widgets.
TEST_F(ExtWorkbench, WorkThatEndsWithAnErrorGivesTheWindowBack)
{
  ExtAdvisor advisor;
  advisor.body = [](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    auto* bar = window->statusBar()->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    InputPanel panel;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.window));
    auto* progress = mitk::ProgressBar::GetInstance();
    // True only if the click and the typed text both reach the panel; the edit is cleared first,
    // so every check starts from an empty text.
    auto takesInput = [&] {
      const int before = panel.clicks;
      QTest::mouseClick(panel.button, Qt::LeftButton);
      panel.edit->clear();
      panel.edit->setFocus();
      QTest::keyClicks(panel.edit, "ok");
      return panel.clicks == before + 1 && panel.edit->text() == "ok";
    };

    struct Ending
    {
      const char* name;
      std::function<void()> work;
    };
    const Ending endings[] = {
      {"steps left by a refused file",
       [&] {
         const mitk::ProgressBar::BusyScope busy;
         // Leaves 2 of 102 steps open; the loop still expects no steps to remain once the scope
         // ends.
         progress->AddStepsToDo(102);
         progress->Progress(100);
       }},
      {"thrown out",
       [&] {
         try
         {
           // The exception leaves through the scope's destructor, which must end the busy state
           // too.
           const mitk::ProgressBar::BusyScope busy;
           progress->AddStepsToDo(5);
           progress->Progress(1);
           throw std::runtime_error("damaged");
         }
         catch (const std::runtime_error&)
         {
         }
       }},
      {"an error box after the work",
       [&] {
         {
           const mitk::ProgressBar::BusyScope busy;
           // Steps are announced but none is done, and the box then opens only after the scope has
           // ended.
           progress->AddStepsToDo(3);
         }
         QmitkTesting::ModalScript script({QmitkTesting::AnswerMessageBox("OK")});
         QMessageBox::critical(window, "Error opening file", "Could not open");
       }},
    };
    // All endings run in turn in the same window, so each one also checks that the one before it
    // left nothing behind.
    for (const Ending& ending : endings)
    {
      SCOPED_TRACE(ending.name);
      ending.work();
      EXPECT_FALSE(bar->isVisible());
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(progress->GetStepsToDo(), 0u);
      EXPECT_TRUE(takesInput());
    }
  };
  Run(advisor);
}

// The title bar's close panel.button while work runs: the window manager's request is ignored, so the
// work is not ended under it by the exit; a box the work opens still closes; once the work is
// done, the window closes as ever.
TEST_F(ExtWorkbench, ACloseFromTheWindowManagerWaitsForNoWork)
{
  ExtAdvisor advisor;
  advisor.body = [](QmitkExtWorkbenchWindowAdvisor*, QMainWindow* window) {
    // A close event marked as spontaneous stands for the window manager's request; it is sent to
    // the QWindow, not the widget, and the function returns whether it was accepted.
    auto closeFromTitleBar = [](QWindow* target) {
      QCloseEvent close;
      QSpontaneKeyEvent::setSpontaneous(&close);
      QApplication::sendEvent(target, &close);
      return close.isAccepted();
    };
    auto* workbench = berry::PlatformUI::GetWorkbench();
    auto* progress = mitk::ProgressBar::GetInstance();
    {
      const mitk::ProgressBar::BusyScope busy;
      bool accepted = true;
      // Runs inside the next Progress call, during the work, where the filter ignores the close
      // event and so leaves it unaccepted.
      QTimer::singleShot(0, [&] { accepted = closeFromTitleBar(window->windowHandle()); });
      progress->AddStepsToDo(2);
      progress->Progress(1);
      EXPECT_FALSE(accepted);
      EXPECT_FALSE(workbench->IsClosing());

      QMessageBox box(QMessageBox::Question, "Go on?", "Go on?", QMessageBox::Ok | QMessageBox::Cancel, window);
      // The box is the active modal widget and the event targets its own window handle, so the
      // filter lets it through; a close on a box with a Cancel button ends exec with Cancel.
      QTimer::singleShot(0, [&] { closeFromTitleBar(box.windowHandle()); });
      // A fallback that ends the box with Ok after 5 s, which makes the check below fail instead
      // of hanging.
      QTimer::singleShot(5000, &box, [&] { box.done(QMessageBox::Ok); });
      EXPECT_EQ(box.exec(), QMessageBox::Cancel) << "the box did not close";
      progress->Progress(1);
    }
    EXPECT_FALSE(workbench->IsClosing());
    EXPECT_TRUE(window->isVisible());
    // After the work the same request is accepted, and the workbench starts closing.
    closeFromTitleBar(window->windowHandle());
    EXPECT_TRUE(workbench->IsClosing());
  };
  Run(advisor);
}

// Work that starts and ends while the busy state winds down (a queued call) restores the cursor
// the busy state set, and no other tool's.
TEST_F(ExtWorkbench, TheBusyStateRestoresOnlyItsOwnCursor)
{
  ExtAdvisor advisor;
  advisor.body = [](QmitkExtWorkbenchWindowAdvisor*, QMainWindow*) {
    // Stands for a cursor that another tool set before the work began.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    bool ran = false;
    {
      const mitk::ProgressBar::BusyScope busy;
      // Queued, so it runs first in the event-loop pass the outer scope's end makes while the busy
      // state winds down. The inner scope finds the state still entered and does not push another
      // wait cursor; its end leaves the state and restores the wait cursor. The outer pass then
      // finds the state already left and restores nothing, so the CrossCursor stays.
      QMetaObject::invokeMethod(
        qApp,
        [&ran] {
          const mitk::ProgressBar::BusyScope again;
          ran = true;
        },
        Qt::QueuedConnection);
    }
    EXPECT_TRUE(ran);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Removes the cursor this test set, so that later tests start with no override cursor.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  };
  Run(advisor);
}

TEST_F(ExtWorkbench, FilesNamedOnTheCommandLineAreOpenedWithTheWindow)
{
  const int size[3] = {2, 2, 2};
  const double spacing[3] = {1, 1, 1};
  const double origin[3] = {0, 0, 0};
  const QString good = dir.filePath("argument.nii");
  mitk::IOUtil::Save(mitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 2; }), good.toStdString());
  // The unknown option is expected to be passed over; only the path is opened.
  berry::Platform::SetApplicationArgs({"-unknownOption", good});

  ExtAdvisor advisor;
  QStringList seen;
  // The names are read when the window is up, so the file must already have been loaded by then.
  advisor.body = [&](QmitkExtWorkbenchWindowAdvisor*, QMainWindow*) { seen = NodeNames(); };
  Run(advisor);
  // Cleared so that later tests do not open the file too.
  berry::Platform::SetApplicationArgs({});
  EXPECT_EQ(seen, (QStringList{"kept", "argument"}));
}

int main(int argc, char** argv)
{
  QApplication::setOrganizationName("AxonelTests");
  QApplication::setApplicationName("ExtWorkbenchTests");
  // QApplication removes the arguments Qt knows from argv and argc before Google Test reads the
  // rest.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "QmitkExtWorkbenchWindowAdvisorTest.moc"
