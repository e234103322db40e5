// Colours from a text file of one value per streamline: reading the numbers, the clamping dialog
// and the entry, clicked in the data manager's context menu, from the file dialog to the coloured
// bundle.
#include "EntryMenu.h"
#include "LoadTextAction.h"
#include "LoadTextActionDialog.h"
#include "StreamlineValuesFile.h"

#include <OrvekFiberTestBundles.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingModalScript.h>

#include <mitkFilteredFiberBundle.h>
#include <mitkImage.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  using QmitkTesting::ModalScript;

  TEST(StreamlineValuesFile, ReadsNumbersUpToTheFirstThatIsNone)
  {
    const struct
    {
      const char* name;
      const char* text;
      std::size_t keep;
      std::vector<float> values;
      // The expected return value, which can exceed the number of values stored: with keep 3, "1 2
      // 3 4 5" stores 1, 2, 3 but returns 5.
      std::size_t count;
    } cases[] = {
      {"lines and blanks", "0.1 0.5\n0.9\n", 10, {0.1f, 0.5f, 0.9f}, 3},
      {"tabs and carriage returns", "1\t2\r\n\t3 ", 10, {1, 2, 3}, 3},
      {"signs and exponents", "-1.5e2 +2E-1 3e+0 .5", 10, {-150.0f, 0.2f, 3.0f, 0.5f}, 4},
      {"a word stops", "1 2 3 abc 4 5", 10, {1, 2, 3}, 3},
      {"a decimal comma stops", "1 2,5 3", 10, {1, 2}, 2},
      {"nothing", "", 10, {}, 0},
      {"only blanks", " \n\t ", 10, {}, 0},
      {"more than kept are counted", "1 2 3 4 5", 3, {1, 2, 3}, 5},
      {"a number out of range stops", "1 1e99 2", 10, {1}, 1},
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      std::istringstream stream(c.text);
      // The vector starts as {42} so that each case also shows the reader replaces earlier
      // contents rather than appending; "nothing" and "only blanks" expect it emptied.
      std::vector<float> values = {42};
      // The return and the stored values are checked apart, since they differ once the text holds
      // more numbers than keep.
      EXPECT_EQ(Orvek::Fiber::ReadStreamlineValues(stream, c.keep, values), c.count);
      EXPECT_EQ(values, c.values);
    }
  }

  // A locale whose decimal point is a comma, as the user's may be.
  struct CommaPoint : std::numpunct<char>
  {
    // Comma as decimal point, dot as thousands separator, grouping by threes: a locale-aware read
    // of "2,5" would give 2.5 and could take the dot in "0.25" as grouping.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };

  TEST(StreamlineValuesFile, NumbersAreReadWithADecimalPointWhateverTheLocale)
  {
    QTemporaryDir dir;
    const std::string path = dir.filePath("values.txt").toStdString();
    {
      QFile file(QString::fromStdString(path));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("0.25\t1.5e1\n2,5 7\n");
    }
    // Both the C++ global locale and the C locale are swapped, so a parse through either shows
    // here; each previous one is saved and restored right after the read, before any assertion can
    // leave the test early.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    // The German C locale may not be installed; its result only goes into the failure message, and
    // the read runs either way.
    const bool german = std::setlocale(LC_ALL, "de_DE.utf8") != nullptr;
    std::vector<float> values;
    const std::size_t count = Orvek::Fiber::ReadStreamlineValues(path, 10, values);
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previous);
    // Expected 3: 0.25 and 1.5e1 = 15 are read, "2,5" yields 2 and stops reading at the comma, so
    // 7 is never reached.
    EXPECT_EQ(count, 3u) << "German C locale installed: " << german;
    EXPECT_EQ(values, (std::vector<float>{0.25f, 15.0f, 2.0f}));

    // A file that cannot be opened returns 0 and leaves values empty, though it held 1 before.
    values = {1};
    EXPECT_EQ(Orvek::Fiber::ReadStreamlineValues(dir.filePath("missing.txt").toStdString(), 10, values), 0u);
    EXPECT_TRUE(values.empty());
  }

  // The expected bounds fit Q1 − 1.5 (Q3 − Q1) and Q3 + 1.5 (Q3 − Q1): for 1, 2, 3, 4, 100, Q1 2.5
  // and Q3 52 give 2.5 − 74.25 = −71.75 and 52 + 74.25 = 126.25; fewer than three values give a
  // single point, and none gives 0, 0.
  TEST(LoadTextActionDialog, InterquartileBounds)
  {
    const std::vector<float> none;
    // Built over no values only to reach IQR, which takes its input already sorted.
    LoadTextActionDialog dialog(nullptr, none);
    const struct
    {
      std::vector<float> sorted;
      float low, high;
    } cases[] = {
      {{1, 2, 3, 4, 100}, -71.75f, 126.25f}, // Q1 (2 + 3) / 2, Q3 (4 + 100) / 2
      {{1, 2, 3, 4}, -1.0f, 7.0f},            // Q1 2, Q3 4
      {{3, 5}, 5.0f, 5.0f},
      {{7}, 7.0f, 7.0f},
      {{}, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
      // The cases have no names, so the trace shows the input's size.
      SCOPED_TRACE(c.sorted.size());
      const auto bounds = dialog.IQR(c.sorted);
      EXPECT_EQ(bounds.first, c.low);
      EXPECT_EQ(bounds.second, c.high);
    }
  }

  // Copies the array's values, one per tuple index, into a vector so that whole arrays compare
  // with EXPECT_EQ.
  std::vector<float> Values(const vtkFloatArray* array)
  {
    std::vector<float> out;
    for (vtkIdType k = 0; k < array->GetNumberOfTuples(); ++k)
      out.push_back(array->GetValue(k));
    return out;
  }

  TEST(LoadTextActionDialog, ModesSetTheBoundsAndCountTheClampedValues)
  {
    // Three values already inside the spin boxes' ranges: nothing changes them, so the clamp
    // labels keep the form's text.
    const std::vector<float> three = {0.1f, 0.5f, 0.9f};
    // The raw mode is checked by default: the bounds are the values' minimum and maximum and
    // cannot be edited.
    LoadTextActionDialog small(nullptr, three);
    EXPECT_EQ(small.lblNbLoaded->text(), "3 values loaded ");
    EXPECT_TRUE(small.rbRaw->isChecked());
    EXPECT_DOUBLE_EQ(small.dsbMin->value(), 0.1);
    EXPECT_DOUBLE_EQ(small.dsbMax->value(), 0.9);
    EXPECT_EQ(small.lblLowClamp->text(), "# values clamped");
    EXPECT_EQ(small.lblHighClamp->text(), "# values clamped");
    EXPECT_FALSE(small.dsbMin->isEnabled());

    // Manual bounds clamp the values in file order.
    small.rbManual->setChecked(true);
    EXPECT_TRUE(small.dsbMax->isEnabled());
    // With a maximum of 0.5 only 0.9 lies above it: the high label counts 1 and that value becomes
    // 0.5 in place.
    small.dsbMax->setValue(0.5);
    EXPECT_EQ(small.lblHighClamp->text(), "1 values clamped");
    EXPECT_EQ(small.lblLowClamp->text(), "0 values clamped");
    EXPECT_EQ(Values(small.GetArray()), (std::vector<float>{0.1f, 0.5f, 0.5f}));

    // The interquartile range of 1, 2, 3, 4, 100 clamps nothing.
    const std::vector<float> wide = {100, 1, 3, 2, 4};
    // The values are given unsorted, yet the bounds expected below are those of the sorted case in
    // InterquartileBounds: the dialog sorts a copy itself.
    LoadTextActionDialog iqr(nullptr, wide);
    iqr.rbIQR->setChecked(true);
    EXPECT_EQ(iqr.lblLowClamp->text(), "0 values clamped");
    EXPECT_EQ(iqr.lblHighClamp->text(), "0 values clamped");
    float low = 0, high = 0;
    iqr.ReadMinMax(low, high);
    EXPECT_EQ(low, -71.75f);
    EXPECT_EQ(high, 126.25f);
    // The array stays in file order, not in the sorted order the bounds came from.
    EXPECT_EQ(Values(iqr.GetArray()), wide);

    // Values 0 to 10: the maximum moves from 1 to 10 (the labels refresh), the minimum stays 0.
    const std::vector<float> tens = {0, 2, 10, 5};
    LoadTextActionDialog raw(nullptr, tens);
    EXPECT_DOUBLE_EQ(raw.dsbMax->value(), 10.0);
    EXPECT_DOUBLE_EQ(raw.dsbMin->value(), 0.0);
    EXPECT_EQ(raw.lblLowClamp->text(), "0 values clamped");
    EXPECT_EQ(raw.lblHighClamp->text(), "0 values clamped");
  }

  // A bundle of three streamlines in a storage, and a data manager over it.
  class LoadText : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // With the remembered folder removed, each test's first file dialog opens in the home
      // folder.
      QSettings().remove(LoadTextAction::DEFAULT_DIR);
      // Three streamlines, so a file must hold exactly three values to be accepted.
      m_Node = Add(Streamlines(3), "tracts");
    }

    static mitk::FilteredFiberBundle::Pointer Streamlines(int count)
    {
      std::vector<OrvekFiberTest::Polyline> fibers;
      for (int i = 0; i < count; ++i)
        fibers.push_back(OrvekFiberTest::Line({0, double(i), 0}, {4, double(i), 0}, 3));
      return OrvekFiberTest::MakeBundle(fibers);
    }

    mitk::DataNode::Pointer Add(mitk::BaseData* data, const char* name)
    {
      auto node = OrvekFiberTest::MakeNode(data, name);
      m_Storage->Add(node);
      return node;
    }

    mitk::FilteredFiberBundle* Bundle() const { return dynamic_cast<mitk::FilteredFiberBundle*>(m_Node->GetData()); }

    QString Write(const char* name, const char* text)
    {
      const QString path = m_Dir.filePath(name);
      QFile file(path);
      // EXPECT rather than ASSERT: a failed open is reported, and the path is still returned.
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text);
      return path;
    }

    void Run(const QList<mitk::DataNode::Pointer>& nodes, std::vector<ModalScript::Step> steps)
    {
      // The script exists before the click so that its steps, in order, answer the modal windows
      // the entry opens; the click fails the test if the menu does not offer the entry enabled.
      ModalScript script(std::move(steps));
      ASSERT_TRUE(m_Menu.Click(nodes, "Load colors from text file..."));
    }

    QTemporaryDir m_Dir;
    // Declared before m_Menu so it exists when the menu makes it the default storage; members die
    // in reverse, so the menu clears that default before the storage is released.
    mitk::DataStorage::Pointer m_Storage = mitk::DataStorage::New();
    AxonelViewTest::EntryMenu m_Menu{m_Storage};
    mitk::DataNode::Pointer m_Node;
  };

  TEST_F(LoadText, ValuesOfTheFileColourTheStreamlinesAndTheFolderIsRemembered)
  {
    const QString path = Write("values.txt", "0.1 0.5\n0.9\n");
    QmitkTesting::Shown shown;
    // The 3D update time taken now shows later whether the bundle was touched.
    const unsigned long stamp = Bundle()->GetUpdateTime3D();
    // The first step answers the file dialog with the path and records its title and folder in
    // shown; the second accepts the clamping dialog, which must report 3 values.
    Run({m_Node}, {QmitkTesting::AnswerFileDialog(&shown, path), [](QWidget* window) {
                     auto* dialog = qobject_cast<LoadTextActionDialog*>(window);
                     ASSERT_NE(dialog, nullptr);
                     EXPECT_EQ(dialog->lblNbLoaded->text(), "3 values loaded ");
                     dialog->accept();
                   }});
    EXPECT_EQ(shown.title, "Open");
    EXPECT_EQ(shown.directory, QDir::homePath());
    // The folder of the chosen file is stored, not the file.
    EXPECT_EQ(QSettings().value(LoadTextAction::DEFAULT_DIR).toString(), m_Dir.path());
    EXPECT_EQ(Bundle()->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
    EXPECT_NE(static_cast<unsigned long>(Bundle()->GetUpdateTime3D()), stamp);

    // The next file dialog starts in that folder; cancelling it changes nothing.
    Run({m_Node}, {QmitkTesting::AnswerFileDialog(&shown, QString())});
    // An empty answer cancels the file dialog; shown still records the folder it opened in.
    EXPECT_EQ(shown.directory, m_Dir.path());
  }

  TEST_F(LoadText, RefusalsLeaveTheColours)
  {
    // Every refusal below must leave this update time and the colouring as they are.
    const unsigned long stamp = Bundle()->GetUpdateTime3D();
    QString text;

    // Two nodes.
    Run({m_Node, Add(Streamlines(3), "other tracts")}, {QmitkTesting::AnswerMessageBox("OK", &text)});
    EXPECT_EQ(text, "You must select only one tracts node.");

    // A file with another number of values (more than kept are still counted).
    for (const char* values : {"1 2", "1 2 3 4 5"})
    {
      SCOPED_TRACE(values);
      const QString path = Write("wrong.txt", values);
      Run({m_Node}, {QmitkTesting::AnswerFileDialog(nullptr, path), QmitkTesting::AnswerMessageBox("OK", &text)});
      // The counts reported are 2 and 5: a longer file is refused with its full count, not the
      // three kept.
      EXPECT_EQ(text, QString("Your txt file contains %1 values and is incompatible with the selected tracts (tracts), "
                              "which contains 3 streamlines.")
                        .arg(std::string(values) == "1 2" ? 2 : 5));
    }

    // The clamping dialog cancelled.
    const QString path = Write("values.txt", "1 2 3");
    Run({m_Node}, {QmitkTesting::AnswerFileDialog(nullptr, path), [](QWidget* window) {
                     // Rejecting the clamping dialog must apply no colours.
                     qobject_cast<QDialog*>(window)->reject();
                   }});

    // No selection, or a node without a filtered bundle: nothing at all. The menu never offers the
    // entry on either.
    for (const QList<mitk::DataNode::Pointer>& nodes : {QList<mitk::DataNode::Pointer>{},
                                                       QList<mitk::DataNode::Pointer>{Add(mitk::Image::New(), "image")}})
    {
      // Offers is false for no selection, since no menu is shown, and for the image node; Run is
      // then called directly, past the menu, with a script of no steps.
      EXPECT_FALSE(m_Menu.Offers(nodes, "Load colors from text file..."));
      ModalScript none({});
      LoadTextAction().Run(nodes);
    }
    EXPECT_EQ(static_cast<unsigned long>(Bundle()->GetUpdateTime3D()), stamp);
    EXPECT_NE(Bundle()->m_Coloring, mitk::FilteredFiberBundle::CUSTOM);
  }

  TEST_F(LoadText, ABundleWithoutStreamlinesIsRefusedBeforeAnyFileIsRead)
  {
    // An empty bundle: the only step answers a message box, so no file dialog is ever reached.
    auto empty = Add(OrvekFiberTest::MakeBundle({}), "empty");
    QString text;
    Run({empty}, {QmitkTesting::AnswerMessageBox("OK", &text)});
    EXPECT_EQ(text, "The selected tracts (empty) contain no streamline to colour.");
  }
} // namespace
