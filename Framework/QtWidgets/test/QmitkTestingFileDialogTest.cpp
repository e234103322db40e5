/*
 * Tests QmitkTesting::ChooseInFileDialog on non-native dialogs. A parameterised test opens an
 * existing file, saves a new one and chooses a folder, each with the file name field holding the
 * keyboard focus. Each case checks that the dialog is accepted, hidden and reports exactly the
 * chosen path. A second test expects a missing file to be refused and the dialog to stay shown.
 */
#include <QmitkTestingFileDialog.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace
{
  // One dialog setup. Its name also names the test instance and is what GoogleTest prints for the
  // parameter.
  struct ChoiceCase
  {
    const char* name;
    QFileDialog::FileMode mode;
    QFileDialog::AcceptMode acceptMode;
    const char* chosen; // relative to the temporary folder
  };

  void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

  class QmitkTestingFileDialogChoice : public ::testing::TestWithParam<ChoiceCase>
  {
  };
}

// The choice must be taken however the window got the focus: here the file name field has it,
// as it has when the dialog's window is activated before the test answers it.
TEST_P(QmitkTestingFileDialogChoice, IsTakenWhileTheFileNameFieldHasTheFocus)
{
  const ChoiceCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir folder(dir.path());
  // The dialog starts in "start", so each choice must move it to another folder. An empty
  // bundle.trk gives the open case an existing file.
  ASSERT_TRUE(folder.mkdir("start"));
  ASSERT_TRUE(folder.mkdir("chosen folder"));
  QFile existing(folder.filePath("bundle.trk"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();

  QFileDialog dialog(nullptr, "Choose", folder.filePath("start"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(c.mode);
  dialog.setAcceptMode(c.acceptMode);
  dialog.show();
  dialog.activateWindow();
  // Focus can only be set reliably once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* nameEdit = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(nameEdit, nullptr);
  nameEdit->setFocus();
  ASSERT_TRUE(nameEdit->hasFocus());

  const QString chosen = folder.filePath(c.chosen);
  EXPECT_TRUE(QmitkTesting::ChooseInFileDialog(&dialog, chosen));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.selectedFiles(), QStringList{chosen});
}

INSTANTIATE_TEST_SUITE_P(
  Modes, QmitkTestingFileDialogChoice,
  ::testing::Values(ChoiceCase{"OpenExisting", QFileDialog::ExistingFiles, QFileDialog::AcceptOpen, "bundle.trk"},
                    ChoiceCase{"SaveNew", QFileDialog::AnyFile, QFileDialog::AcceptSave, "new.trk"},
                    ChoiceCase{"Folder", QFileDialog::Directory, QFileDialog::AcceptOpen, "chosen folder"}),
  [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(QmitkTestingFileDialog, AMissingFileLeavesTheDialogOpen)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFileDialog dialog(nullptr, "Open", dir.path());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.show();
  // Qt warns about the missing file in a message box of its own: close it.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&dialog]() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != &dialog)
      modal->close();
  });
  // The timer also fires inside the warning box's own event loop, so the box gets closed and the
  // call below can return.
  closer.start(10);
  EXPECT_FALSE(QmitkTesting::ChooseInFileDialog(&dialog, QDir(dir.path()).filePath("missing.trk")));
  EXPECT_TRUE(dialog.isVisible());
}
