/*
 * Tests a workbench test harness. RunWorkbench starts the workbench, passes a WorkbenchPage to a
 * callback and returns the exit code once the workbench has shut down. A context-menu action is
 * registered once through an XML contribution. It records the nodes it runs on in g_Runs and opens
 * a message box, which a ModalScript answers while RunContextMenuEntry selects nodes and triggers
 * an entry by its label. CapturedFailures swaps the global ModalFailureReport for a collector, so
 * script failures can be checked as text.
 */
#include <QmitkTestingGTest.h>
#include <QmitkTestingWorkbench.h>

#include <QmitkDataManagerView.h>
#include <QmitkDataStorageTreeModel.h>
#include <QmitkNodeDescriptorManager.h>
#include <QmitkStdMultiWidgetEditor.h>
#include <berryExtensionType.h>
#include <berryPlatform.h>
#include <berryPlatformUI.h>
#include <mitkIContextMenuAction.h>
#include <mitkNodePredicateDataType.h>
#include <mitkTestingData.h>

#include <QMainWindow>
#include <QMenu>

#include <gtest/gtest.h>

using namespace QmitkTesting;

namespace
{
  // Shared by every AskingAction run; the context-menu test clears it first and then compares
  // contents and order.
  std::vector<std::string> g_Runs;

  // Records the names of the nodes it runs on, and shows a message box.
  class AskingAction : public QObject, public mitk::IContextMenuAction
  {
    Q_OBJECT
    Q_INTERFACES(mitk::IContextMenuAction)

  public:
    // Names are appended in the order of the list passed in, so the test expects the order given
    // to RunContextMenuEntry ({other, image}), not the storage order.
    void Run(const QList<mitk::DataNode::Pointer>& nodes) override
    {
      for (const auto& node : nodes)
        g_Runs.push_back(node->GetName());
      // This modal box blocks until closed, so a running ModalScript must answer it; its text is
      // what the test reads back as "Ran on 2".
      QMessageBox::information(nullptr, "Asked", "Ran on " + QString::number(nodes.size()));
    }
    void SetDataStorage(mitk::DataStorage*) override {}
    void SetSmoothed(bool) override {}
    void SetDecimated(bool) override {}
    void SetFunctionality(berry::QtViewPart*) override {}
  };

  void RegisterAskingAction()
  {
    // The static flag makes registration happen once per process, so the contribution is not added
    // a second time when the function is called again.
    static bool done = false;
    if (done)
      return;
    done = true;
    berry::registerExtensionType<AskingAction>("AskingAction");
    // "Ask" is offered only for nodes matching the "Image" descriptor and sits in the "Tools"
    // submenu. "Hidden" names a descriptor no node matches, so it is never offered.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plugin>
  <extension point="org.mitk.gui.qt.datamanager.contextMenuActions">
    <subMenu label="Tools"/>
    <contextMenuAction nodeDescriptorName="Image" label="Ask" class="AskingAction" subMenu="Tools"/>
    <contextMenuAction nodeDescriptorName="NoSuchDescriptor" label="Hidden" class="AskingAction"/>
  </extension>
</plugin>)";
    // In a void function, a failed ASSERT only returns from this function; the calling test keeps
    // running.
    ASSERT_TRUE(berry::Platform::GetExtensionRegistry()->AddContribution(xml, "org.test.workbenchtesting"));
  }

  // Keeps what the scripts report instead of failing the test.
  class CapturedFailures
  {
  public:
    CapturedFailures() : m_Saved(ModalFailureReport())
    {
      // The lambda captures this, so the object must outlive any report; the destructor restores
      // the saved handler.
      ModalFailureReport() = [this](const std::string& message) { messages.push_back(message); };
    }
    ~CapturedFailures() { ModalFailureReport() = m_Saved; }
    std::vector<std::string> messages;

  private:
    FailureReport m_Saved;
  };
}

TEST(WorkbenchPage, ShowsTheDataManagerAndTheStandardDisplayOverAFreshStorage)
{
  // Two runs check that the workbench can start again after shutting down and that each run gets a
  // fresh storage.
  for (int run = 0; run < 2; ++run)
  {
    SCOPED_TRACE("run " + std::to_string(run));
    bool ran = false;
    const int code = RunWorkbench([&](WorkbenchPage& page) {
      ran = true;
      ASSERT_TRUE(berry::PlatformUI::IsWorkbenchRunning());
      ASSERT_NE(page.GetMainWindow(), nullptr);
      EXPECT_TRUE(page.GetMainWindow()->isVisible());
      // Only the standard display's own helper nodes (its planes) are there.
      const auto nodes = page.GetDataStorage()->GetAll();
      for (const auto& node : *nodes)
      {
        bool helper = false;
        EXPECT_TRUE(node->GetBoolProperty("helper object", helper) && helper) << node->GetName();
      }
      // The image is the only non-helper node, so the data manager's model shows exactly one row.
      mitk::test::AddOneVoxelImage(page.GetDataStorage(), 0, 1);

      QmitkDataManagerView* manager = page.GetDataManager();
      ASSERT_NE(manager, nullptr) << PluginErrors().join("\n").toStdString();
      EXPECT_EQ(page.GetPage()->FindView(QmitkDataManagerView::VIEW_ID).get(), manager);
      EXPECT_EQ(manager->GetModel()->rowCount(), 1);
      QmitkStdMultiWidgetEditor* editor = page.GetEditor();
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(page.GetPage()->GetEditors().size(), 1);
      EXPECT_EQ(editor->GetQmitkRenderWindows().size(), 4);
      EXPECT_EQ(WorkbenchPage().GetWindow(), page.GetWindow());
      EXPECT_EQ(page.ShowView("no.such.view"), nullptr);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, berry::PlatformUI::RETURN_OK);
    EXPECT_FALSE(berry::PlatformUI::IsWorkbenchRunning());
  }
}

TEST(WorkbenchPage, RunsContextMenuEntriesOfTheSelectedNodesWhileAScriptAnswersTheirWindows)
{
  RegisterAskingAction();
  g_Runs.clear();
  RunWorkbench([](WorkbenchPage& page) {
    mitk::DataStorage::Pointer storage = page.GetDataStorage();
    auto image = mitk::test::AddOneVoxelImage(storage, 0, 1);
    image->SetName("image");
    auto other = mitk::test::AddOneVoxelImage(storage, 0, 2);
    other->SetName("other");
    auto plain = mitk::DataNode::New();
    plain->SetName("plain");
    storage->Add(plain);

    QString text;
    {
      // The inner scope ends the script before the text is checked, so any report of unanswered
      // steps happens inside it.
      ModalScript script({AnswerMessageBox("OK", &text)});
      EXPECT_TRUE(page.RunContextMenuEntry({other, image}, "Ask"));
    }
    EXPECT_EQ(text, "Ran on 2");
    EXPECT_EQ(g_Runs, (std::vector<std::string>{"other", "image"}));
    EXPECT_EQ(page.GetDataManager()->GetSelectedNodes(), (QList<mitk::DataNode::Pointer>{other, image}));

    // Entries the selection is not offered, and texts no entry has, run nothing.
    EXPECT_FALSE(page.RunContextMenuEntry({image}, "Hidden"));
    EXPECT_FALSE(page.RunContextMenuEntry({plain}, "Ask"));
    // "Tools" is the submenu's label, not an entry, so nothing runs.
    EXPECT_FALSE(page.RunContextMenuEntry({image}, "Tools"));
    EXPECT_EQ(g_Runs.size(), 2u);
    auto menu = page.ContextMenu({image});
    ASSERT_NE(menu, nullptr);
  });
}

TEST(ModalScript, ReportsUnexpectedWindowsAndStepsLeftUnanswered)
{
  CapturedFailures failures;
  {
    ModalScript script({AnswerFileDialog(nullptr, "x"), AnswerMessageBox("OK")});
    // The first window is not what the step expects: reported and closed.
    QMessageBox::information(nullptr, "Title", "Not a file dialog");
    // The mismatched window still uses up the first step, so one of the two steps counts as
    // answered.
    EXPECT_EQ(script.Answered(), 1u);
  }
  // Two reports: the mismatch when the box opens, then the unanswered count when the script is
  // destroyed.
  ASSERT_EQ(failures.messages.size(), 2u);
  EXPECT_EQ(failures.messages[0], "expected a file dialog, got QMessageBox");
  EXPECT_EQ(failures.messages[1], "modal windows answered: 1 of 2");

  failures.messages.clear();
  {
    ModalScript script({});
    // With no steps, any modal window is reported as unexpected.
    QMessageBox::question(nullptr, "Question", "Nobody expects this");
  }
  ASSERT_EQ(failures.messages.size(), 1u);
  EXPECT_EQ(failures.messages[0], "unexpected modal window: QMessageBox \"Question\"");

  failures.messages.clear();
  {
    ModalScript script({AnswerMessageBox("Maybe")});
    // The box has only an OK button, so the step asking for "Maybe" cannot be carried out and is
    // reported.
    QMessageBox::information(nullptr, "Info", "Only OK here");
  }
  ASSERT_EQ(failures.messages.size(), 1u);
  EXPECT_EQ(failures.messages[0], "no button Maybe in the message box \"Only OK here\"");
}

TEST(MessageBoxAnswerer, AcceptsEveryBoxAndKeepsTitlesAndTexts)
{
  MessageBoxAnswerer boxes;
  QMessageBox::information(nullptr, "First", "one");
  QMessageBox::warning(nullptr, "Second", "two");
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"First: one", "Second: two"}));
}

#include "QmitkTestingWorkbenchTest.moc"
