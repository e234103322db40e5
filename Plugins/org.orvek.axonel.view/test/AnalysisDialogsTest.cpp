// The dialogs and message boxes of the fiber analysis view and of its entries belong to the
// workbench's main window, whichever window is active; a dialog closing never leaves the next
// entry without its dialog.
#include "LoadTextActionDialog.h"

#include <OrvekActiveROIsDialogBox.h>
#include <OrvekFiberTestBundles.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingWorkbench.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using namespace QmitkTesting;
using namespace OrvekFiberTest;

namespace
{
  const QString ViewId = "org.orvek.views.rizizorudoverurid";

  // Checks that the window belongs to the main window, then answers it.
  ModalScript::Step OverMainWindow(const QMainWindow* main, const char* expected, ModalScript::Step answer)
  {
    return [=](QWidget* window) {
      EXPECT_TRUE(window->inherits(expected)) << expected << " expected, got " << ClassOf(window);
      EXPECT_EQ(window->parentWidget(), main) << ClassOf(window) << " \"" << window->windowTitle().toStdString() << "\"";
      answer(window);
    };
  }

  void Reject(QWidget* window) { static_cast<QDialog*>(window)->reject(); }

  // Ticks every region row of the active-regions dialog and confirms.
  void TickAllAndConfirm(QWidget* window)
  {
    auto* dialog = dynamic_cast<Orvek::Fiber::ActiveROIsDialogBox*>(window);
    if (!dialog)
      return RejectUnexpected(window, "the active regions dialog");
    for (const auto& row : dialog->GetUILines())
      row.second.m_Active->setChecked(true);
    dialog->findChild<QPushButton*>()->click();
  }

  mitk::DataNode::Pointer Tracts()
  {
    std::vector<Polyline> fibers;
    for (int i = 0; i < 3; ++i)
      fibers.push_back(Line({0, 2.0 * i, 0}, {20, 2.0 * i, 0}, 3));
    return MakeNode(MakeBundle(fibers), "tracts");
  }
}

TEST(AnalysisDialogs, BelongToTheMainWindowAndTheTractGroupDialogStillAsksAfterTheExportOne)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString values = folder.filePath("values.txt");
  {
    QFile file(values);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0.1 0.5 0.9\n");
  }
  const int code = RunWorkbench(
    [&](WorkbenchPage& page) {
      mitk::DataStorage::Pointer storage = page.GetDataStorage();
      ASSERT_NE(page.GetEditor(), nullptr) << PluginErrors().join("\n").toStdString();
      ASSERT_NE(page.ShowView(ViewId), nullptr);
      QMainWindow* main = page.GetMainWindow();
      ASSERT_NE(main, nullptr);
      const mitk::DataNode::Pointer tracts = Tracts();
      storage->Add(tracts);
      storage->Add(MakeNode(MakeObject<mitk::Cuboid>({10, 2, 0}, {2, 2, 2}), "cube"));

      // The statistics export's save dialog, cancelled: afterwards no window may be active.
      {
        ModalScript script({OverMainWindow(main, "QFileDialog", Reject)});
        auto* exportButton = main->findChild<QPushButton*>("exportFibersStatsToCSV");
        ASSERT_NE(exportButton, nullptr);
        exportButton->click();
      }
      {
        ModalScript script({OverMainWindow(main, "Orvek::Fiber::ActiveROIsDialogBox", TickAllAndConfirm)});
        EXPECT_TRUE(page.RunContextMenuEntry({tracts}, "Create new tract group..."));
      }
      EXPECT_EQ(storage->GetDerivations(tracts)->Size(), 1u) << "the new tract group";

      // A plain bundle, as DICOM tractograms are read: the engine does not manage it.
      const mitk::DataNode::Pointer plain =
        MakeNode(mitk::FiberBundle::New(TestFibers::Make({Line({0, 0, 0}, {9, 0, 0}, 4)})), "plain");
      storage->Add(plain);

      struct Case
      {
        QString entry;
        mitk::DataNode::Pointer node;
        std::vector<ModalScript::Step> steps;
      };
      const Case cases[] = {
        {"Uniform Coloring...", tracts, {OverMainWindow(main, "QColorDialog", Reject)}},
        {"Save visible fibers to file(s)...", tracts, {OverMainWindow(main, "QFileDialog", Reject)}},
        {"Load colors from text file...", tracts,
         {OverMainWindow(main, "QFileDialog", AnswerFileDialog(nullptr, values)),
          OverMainWindow(main, "LoadTextActionDialog", Reject)}},
        // No reference anatomy: the entry says why it cannot mirror.
        {"Mirror fibers Left-Right", tracts, {OverMainWindow(main, "QMessageBox", AnswerMessageBox("OK"))}},
        {"Save visible fibers to file(s)...", plain, {OverMainWindow(main, "QFileDialog", Reject)}},
        {"Shuffle streamlines", plain, {OverMainWindow(main, "QMessageBox", AnswerMessageBox("OK"))}},
      };
      for (const Case& c : cases)
      {
        SCOPED_TRACE(c.entry.toStdString() + " on " + c.node->GetName());
        ModalScript script(c.steps);
        EXPECT_TRUE(page.RunContextMenuEntry({c.node}, c.entry));
      }
    },
    {ViewId});
  EXPECT_EQ(code, 0);
}
