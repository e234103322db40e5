/*
 * Tests the save dialog and the save confirmation group by scripting their modal dialogs:
 * ModalScript steps answer file dialogs and message boxes and record what was shown.
 * SaveDialogTest clears QSettings around each test and works in a canonical temporary folder, and
 * Stored reads the folder remembered under key. The save dialog tests cover the extension taken
 * from a filter, the start folder (home first, then the last folder used for that key), cleaning
 * of default names, adding the filter's extension with an overwrite question, the remembered
 * filter and the empty key. The confirmation tests cover paths, the detection of existing files,
 * numbered renaming and the choice of base folder.
 */
#include "OrvekSaveConfirmation.h"
#include "OrvekSaveDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(" | ").toStdString(); }

#include <QmitkTestingGTest.h>

using namespace QmitkTesting;

namespace
{
  // Creates or truncates path and writes one byte so that the file exists. A failed open ends only
  // Touch, not the calling test.
  void Touch(const QString& path)
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
  }

  // The settings key under which SaveDialog remembers the last folder.
  const char* const key = "Orvek.RizizOrudoverUrid.DefaultDir";
  const QString trk = "Fibers TrackVis (*.trk)";

  class SaveDialogTest : public testing::Test
  {
  protected:
    void SetUp() override
    {
      // Clearing every QSettings value means no folder stored by an earlier test or run leaks in,
      // and TearDown clears them again afterwards.
      QSettings().clear();
      ASSERT_TRUE(folder.isValid());
      // The canonical path resolves symbolic links, so it matches the paths the dialog returns.
      dir = QDir(folder.path()).canonicalPath();
    }
    void TearDown() override { QSettings().clear(); }

    QString Stored() const { return QSettings().value(key).toString(); }

    QTemporaryDir folder;
    QString dir;
  };
}

TEST(SaveDialog, ExtensionFromFilter)
{
  struct Case
  {
    const char* filter;
    const char* expected;
  };
  // The first pattern of the first filter gives the extension, up to the dot after the leading
  // one. So "*.nii.gz" gives ".nii" and "*.tck *.trk" gives ".tck". No pattern, a bare "*" or a
  // space between "*" and the dot gives an empty extension.
  const Case cases[] = {
    {"Fibers TrackVis (*.trk)", ".trk"},
    {"Tractograms (*.tck *.trk)", ".tck"},
    {"Statistics (*.csv);;All (*)", ".csv"},
    {"Images (*.nii.gz)", ".nii"},
    {"All files (*)", ""},
    {"", ""},
    {"No pattern (trk)", ""},
    {"Spaced (* .trk)", ""},
  };
  for (const auto& k : cases)
    EXPECT_EQ(Orvek::FileSystem::SaveDialog::ExtensionFromFilter(k.filter), QString(k.expected)) << k.filter;
}

TEST_F(SaveDialogTest, StartsAtHomeThenWhereTheLastFileWent)
{
  Orvek::FileSystem::SaveDialog dialog(nullptr);
  Shown first, second;
  QString result;
  {
    ModalScript script({AnswerFileDialog(&first, dir + "/bundle.trk")});
    // Nothing is stored yet, so the dialog opens at home and titled "Save". The chosen file's
    // folder is then stored under key.
    result = dialog.Run(key, trk, QString());
  }
  EXPECT_EQ(first.title, "Save");
  EXPECT_EQ(first.directory, QDir::homePath());
  EXPECT_EQ(first.options, QFileDialog::Options());
  EXPECT_EQ(result, dir + "/bundle.trk");
  EXPECT_EQ(Stored(), dir);

  {
    // Cancelling returns an empty string.
    ModalScript script({AnswerFileDialog(&second, QString())});
    EXPECT_EQ(dialog.Run(key, trk, QString()), QString());
  }
  EXPECT_EQ(second.directory, dir);
  EXPECT_EQ(Stored(), dir); // a cancelled dialog stores nothing

  // Another key keeps its own folder.
  Shown other;
  {
    ModalScript script({AnswerFileDialog(&other, QString())});
    // This key has no stored folder, so the dialog opens at home even though key has one.
    dialog.Run("Orvek.RegionOfInterest.DefaultDir", trk, QString());
  }
  EXPECT_EQ(other.directory, QDir::homePath());
}

TEST_F(SaveDialogTest, DefaultNameIsCleanedWithTheFolder)
{
  ASSERT_TRUE(QDir(dir).mkpath("x"));
  // The stored folder and the default name are joined and then cleaned. dir/./x/.. followed by
  // sub/../x/./tracts.trk collapses to dir/x/tracts.trk, so the dialog opens in dir/x.
  QSettings().setValue(key, dir + "/./x/..");
  Orvek::FileSystem::SaveDialog dialog(nullptr);
  Shown shown;
  {
    ModalScript script({AnswerFileDialog(&shown, QString())});
    dialog.Run(key, trk, "sub/../x/./tracts.trk");
  }
  EXPECT_EQ(shown.directory, dir + "/x");
  EXPECT_EQ(shown.selectedFile, dir + "/x/tracts.trk");
}

TEST_F(SaveDialogTest, NameWithoutSuffixGetsTheFiltersExtension)
{
  struct Case
  {
    const char* name;
    std::vector<QString> existing; // relative to the folder
    QString chosen;
    std::vector<ModalScript::Step> afterFileDialog;
    QString expected; // relative; empty: cancelled
    bool stored;
  };
  QString question;
  QStringList buttons;
  QString defaultButton;
  // A name without a suffix gets ".trk". If the completed name exists, the overwrite box decides:
  // Cancel or closing returns empty and stores nothing. A file with only the bare name needs a
  // ConfirmReplace step but still yields the completed name, and any other suffix is kept as
  // typed.
  const Case cases[] = {
    {"completed", {}, "bundle", {}, "bundle.trk", true},
    {"completed name exists, cancel", {"bundle.trk"}, "bundle",
     {AnswerMessageBox("Cancel", &question, &buttons, &defaultButton)}, "", false},
    {"completed name exists, box closed", {"bundle.trk"}, "bundle", {AnswerMessageBox("")}, "", false},
    {"completed name exists, overwrite", {"bundle.trk"}, "bundle", {AnswerMessageBox("Overwrite")}, "bundle.trk",
     true},
    {"only the bare name exists", {"bundle"}, "bundle", {ConfirmReplace()}, "bundle.trk", true},
    {"other suffix kept", {}, "bundle.csv", {}, "bundle.csv", true},
  };
  for (const auto& k : cases)
  {
    SCOPED_TRACE(k.name);
    // Each case saves into its own temporary folder while the stored folder is reset to dir, so
    // Stored shows whether this case stored its folder.
    QTemporaryDir target;
    const QString base = QDir(target.path()).canonicalPath();
    for (const QString& f : k.existing)
      Touch(base + "/" + f);
    QSettings().setValue(key, dir);

    // The file dialog answer comes first, followed by any message-box answers in the order the
    // boxes appear.
    std::vector<ModalScript::Step> steps{AnswerFileDialog(nullptr, base + "/" + k.chosen)};
    steps.insert(steps.end(), k.afterFileDialog.begin(), k.afterFileDialog.end());
    Orvek::FileSystem::SaveDialog dialog(nullptr);
    QString result;
    {
      ModalScript script(steps);
      result = dialog.Run(key, trk, QString());
    }
    EXPECT_EQ(result, k.expected.isEmpty() ? QString() : base + "/" + k.expected);
    EXPECT_EQ(Stored(), k.stored ? base : dir);
  }
  // question, buttons and defaultButton are filled only by the Cancel case's step. Cancel has the
  // reject role and is the default button.
  EXPECT_EQ(question, "This file already exists. Do you want to overwrite it?");
  EXPECT_EQ(buttons, QStringList({"Cancel:" + QString::number(int(QMessageBox::RejectRole)),
                                  "Overwrite:" + QString::number(int(QMessageBox::ActionRole))}));
  EXPECT_EQ(defaultButton, "Cancel");
}

TEST_F(SaveDialogTest, SelectedFilterIsRememberedAndUsed)
{
  const QString filters = "Fibers TrackVis (*.trk);;Fibers MRtrix (*.tck);;All (*)";
  Orvek::FileSystem::SaveDialog dialog(nullptr);
  Shown first, second, third;
  QString result;
  {
    // The dialog preselects the first filter. Picking the second filter makes the bare name "a"
    // get ".tck".
    ModalScript script({AnswerFileDialog(&first, dir + "/a", "Fibers MRtrix (*.tck)")});
    result = dialog.Run(key, filters, QString());
  }
  EXPECT_EQ(first.selectedFilter, "Fibers TrackVis (*.trk)");
  EXPECT_EQ(result, dir + "/a.tck");
  {
    ModalScript script({AnswerFileDialog(&second, dir + "/b", "All (*)")});
    result = dialog.Run(key, filters, QString());
  }
  // The filter picked last time is preselected the next time.
  EXPECT_EQ(second.selectedFilter, "Fibers MRtrix (*.tck)");
  EXPECT_EQ(result, dir + "/b"); // no extension in the filter
  {
    ModalScript script({AnswerFileDialog(&third, QString())});
    dialog.Run(key, filters, QString());
  }
  EXPECT_EQ(third.selectedFilter, "All (*)");
}

TEST_F(SaveDialogTest, EmptyKeyStartsAtHomeAndStoresNothing)
{
  QSettings().setValue(key, dir);
  Orvek::FileSystem::SaveDialog dialog(nullptr);
  Shown shown;
  QString result;
  {
    ModalScript script({AnswerFileDialog(&shown, dir + "/sub.trk")});
    // With an empty key no folder is read, and the default name is placed in the home folder.
    result = dialog.Run(QString(), trk, "named.trk");
  }
  EXPECT_EQ(shown.directory, QDir::homePath());
  EXPECT_EQ(shown.selectedFile, QDir::homePath() + "/named.trk");
  EXPECT_EQ(result, dir + "/sub.trk");
  // Nothing is written either: the only key is the one set before the run.
  EXPECT_EQ(QSettings().allKeys(), QStringList({key}));
  EXPECT_EQ(Stored(), dir);
}

namespace
{
  class SaveConfirmationTest : public testing::Test
  {
  protected:
    void SetUp() override { base = QDir(folder.path()).canonicalPath(); }

    QTemporaryDir folder;
    QString base;
  };
}

TEST_F(SaveConfirmationTest, PathsExistingFilesAndRename)
{
  Orvek::FileSystem::SaveConfirmation group(nullptr);
  group.SetBasePath(base);
  // The entries are added as b then a. Paths are base/name.ext.
  group.AddFile("b", "csv");
  group.AddFile("a", "trk");
  EXPECT_EQ(group.GetPath("a"), base + "/a.trk");
  EXPECT_FALSE(group.OneFileExists());
  EXPECT_EQ(group.GetErrorMessage(), "");

  Touch(base + "/a.trk");
  EXPECT_TRUE(group.OneFileExists());
  EXPECT_EQ(group.GetErrorMessage(), "a.trk");
  Touch(base + "/b.csv");
  EXPECT_EQ(group.GetErrorMessage(), "a.trk, b.csv"); // in name order

  struct Case
  {
    std::vector<QString> existing;
    QString number;
  };
  // Rename picks the lowest number that is free for every entry at once. With "b 01.csv" and "a
  // 03.trk", 01 is taken by b, so both entries get 02.
  const Case cases[] = {
    {{}, "01"},
    {{"a 01.trk"}, "02"},
    {{"a 01.trk", "b 02.csv"}, "03"},
    {{"b 01.csv", "a 03.trk"}, "02"},
  };
  for (const auto& k : cases)
  {
    QTemporaryDir scratch;
    const QString f = QDir(scratch.path()).canonicalPath();
    for (const QString& name : k.existing)
      Touch(f + "/" + name);
    Orvek::FileSystem::SaveConfirmation renamed(nullptr);
    renamed.SetBasePath(f);
    renamed.AddFile("a", "trk");
    renamed.AddFile("b", "csv");
    renamed.Rename();
    EXPECT_EQ(renamed.GetPath("a"), f + "/a " + k.number + ".trk");
    EXPECT_EQ(renamed.GetPath("b"), f + "/b " + k.number + ".csv");
    EXPECT_FALSE(renamed.OneFileExists());
  }

  // Numbers grow past two digits without being cut; an empty group renames nothing.
  for (int i = 1; i <= 99; ++i)
    Touch(base + QString("/a %1.trk").arg(i, 2, 10, QLatin1Char('0')));
  group.Rename();
  // The group's own b entry gets the same number, 100.
  EXPECT_EQ(group.GetPath("a"), base + "/a 100.trk");
  Orvek::FileSystem::SaveConfirmation empty(nullptr);
  empty.Rename();
  EXPECT_EQ(empty.GetPath("a"), QString());
}

TEST_F(SaveConfirmationTest, BasePathAndEntries)
{
  Orvek::FileSystem::SaveConfirmation group(nullptr);
  EXPECT_EQ(group.GetPath("never"), QString());
  group.AddFile("first", "trk");
  // Without a base path, paths start with "./".
  EXPECT_EQ(group.GetPath("first"), "./first.trk");

  group.SetBasePath(base);
  EXPECT_EQ(group.GetPath("first"), "./first.trk"); // added paths stay
  group.AddFile("first", "tck");                    // replaced
  EXPECT_EQ(group.GetPath("first"), base + "/first.tck");

  // An empty base path makes later entries use "./" again.
  group.SetBasePath("");
  group.AddFile("second", "csv");
  EXPECT_EQ(group.GetPath("second"), "./second.csv");

  group.AddFile("%1 odd", "%2");
  // %1 and %2 in the name and extension are kept literally, not treated as placeholders.
  EXPECT_EQ(group.GetPath("%1 odd"), "./%1 odd.%2");
}

TEST_F(SaveConfirmationTest, SearchNextAvailableName)
{
  struct Case
  {
    const char* name;
    bool anyExists;
    QString answer; // button clicked; "-" for no box expected; "" closes the box
    bool expected;
    QString pathOfA; // relative to the base
  };
  // When no file exists, the call returns true and shows no box. Otherwise Overwrite keeps the
  // paths, Rename numbers them (a 01.trk), and Cancel or closing the box returns false and keeps
  // the paths.
  const Case cases[] = {
    {"nothing exists", false, "-", true, "a.trk"},
    {"overwrite", true, "Overwrite", true, "a.trk"},
    {"rename", true, "Rename", true, "a 01.trk"},
    {"cancel", true, "Cancel", false, "a.trk"},
    {"closed", true, "", false, "a.trk"},
  };
  QString text;
  QStringList buttons;
  QString defaultButton;
  for (const auto& k : cases)
  {
    SCOPED_TRACE(k.name);
    QTemporaryDir scratch;
    const QString f = QDir(scratch.path()).canonicalPath();
    // Only b.csv is created. The message lists just that file, yet Rename still renumbers a as
    // well.
    if (k.anyExists)
      Touch(f + "/b.csv");
    Orvek::FileSystem::SaveConfirmation group(nullptr);
    group.SetBasePath(f);
    group.AddFile("a", "trk");
    group.AddFile("b", "csv");
    std::vector<ModalScript::Step> steps;
    if (k.answer != "-")
      steps.push_back(k.answer == "Cancel" ? AnswerMessageBox(k.answer, &text, &buttons, &defaultButton)
                                           : AnswerMessageBox(k.answer));
    bool result = false;
    {
      ModalScript script(steps);
      result = group.SearchNextAvailableName();
    }
    EXPECT_EQ(result, k.expected);
    EXPECT_EQ(group.GetPath("a"), f + "/" + k.pathOfA);
    if (k.answer == "Cancel")
    {
      EXPECT_EQ(text, "One or more files in  \"" + f + "\" already exist :\nb.csv");
    }
  }
  // These were recorded in the Cancel case: Cancel has the reject role, Overwrite and Rename have
  // the action role, and Cancel is the default.
  EXPECT_EQ(buttons, QStringList({"Cancel:" + QString::number(int(QMessageBox::RejectRole)),
                                  "Overwrite:" + QString::number(int(QMessageBox::ActionRole)),
                                  "Rename:" + QString::number(int(QMessageBox::ActionRole))}));
  EXPECT_EQ(defaultButton, "Cancel");
}

TEST_F(SaveConfirmationTest, AskBasePath)
{
  Orvek::FileSystem::SaveConfirmation group(nullptr);
  Shown shown;
  QString answer;
  {
    ModalScript script({AnswerFileDialog(&shown, base)});
    // Shows a chooser titled "Choose Directory" at home, limited to folders and not resolving
    // symbolic links. The chosen folder becomes the base path for later AddFile calls.
    answer = group.AskBasePath();
  }
  EXPECT_EQ(shown.title, "Choose Directory");
  EXPECT_EQ(shown.directory, QDir::homePath());
  EXPECT_EQ(shown.fileMode, QFileDialog::Directory);
  EXPECT_TRUE(shown.options.testFlag(QFileDialog::ShowDirsOnly));
  EXPECT_TRUE(shown.options.testFlag(QFileDialog::DontResolveSymlinks));
  EXPECT_EQ(answer, base);
  group.AddFile("a", "trk");
  EXPECT_EQ(group.GetPath("a"), base + "/a.trk");

  // Cancelled: the answer is empty and files do not go to the file system's root.
  {
    ModalScript script({AnswerFileDialog(nullptr, QString())});
    answer = group.AskBasePath();
  }
  EXPECT_EQ(answer, QString());
  group.AddFile("b", "trk");
  // The cancelled chooser emptied the base path, so the new entry gets "./".
  EXPECT_EQ(group.GetPath("b"), "./b.trk");
}
