/*
 * Tests the active-ROI dialog. It shows one row per region with an active check box, a clickable
 * name, a colour swatch, a mode combo box and a NOT check box, and on confirm writes the rows back
 * into a TractGroup's lines. RunDialog opens the modal dialog under a scripted callback that
 * applies a test's edits and then clicks the confirm button, unless the edit already closed the
 * dialog. Further cases check row order, plain surfaces without a reference anatomy, rejection,
 * and the static AutoSetup with and without preset lines.
 */
#include "OrvekActiveROIsDialogBox.h"
#include "OrvekClickableLabel.h"
#include "OrvekFiberGuiTestHelpers.h"

#include <mitkSurface.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace Orvek::Fiber;
using namespace OrvekFiberTest;

namespace
{
  std::vector<std::string> Names(const std::vector<mitk::DataNode*>& nodes)
  {
    std::vector<std::string> names;
    for (const mitk::DataNode* node : nodes)
      names.push_back(node->GetName());
    return names;
  }

  mitk::DataNode::Pointer Cuboid(const char* name)
  {
    return MakeNode(MakeObject<mitk::Cuboid>({0, 0, 0}, {10, 10, 10}), name);
  }

  // An empty surface, the kind of region the dialog restricts when there is no anatomy.
  mitk::DataNode::Pointer PlainSurface(const char* name) { return MakeNode(mitk::Surface::New(), name); }

  void Confirm(QWidget* dialog)
  {
    // findChild returns the first push button under the dialog, which these tests treat as the
    // confirm button.
    QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
  }

  // Runs the dialog over the regions; `edit` changes the rows before "Confirm" is clicked (or
  // rejects the dialog itself).
  bool RunDialog(TractGroup& group, const std::vector<mitk::DataNode*>& regions, bool hasAnatomy,
                 std::function<void(ActiveROIsDialogBox&)> edit)
  {
    ActiveROIsDialogBox dialog(nullptr);
    // The script runs this callback once the dialog is shown modally, while GenerateDialogBox is
    // still running.
    QmitkTesting::ModalScript script({[&dialog, edit](QWidget* modal) {
      ASSERT_EQ(modal, &dialog);
      edit(dialog);
      // A rejecting edit has already hidden the dialog, so confirm is clicked only while it is
      // still shown.
      if (dialog.isVisible())
        Confirm(&dialog);
    }});
    const auto groupNode = mitk::DataNode::New();
    // Returns whether the accepted rows changed any line.
    const bool changed = dialog.GenerateDialogBox(group, groupNode, regions, hasAnatomy);
    EXPECT_EQ(dialog.GetTractGroup(), groupNode.GetPointer());
    return changed;
  }

  const ActiveROIsDialogBox::UILine& Row(const ActiveROIsDialogBox& dialog, const mitk::DataNode* node)
  {
    // Rows are keyed by node, and at reports an error for a node that has no row.
    return dialog.GetUILines().at(node);
  }
} // namespace

TEST(OrvekActiveROIsDialogBox, RowsAreOrderedByNameWithPlainSurfacesLastWithoutAnatomy)
{
  auto b = Cuboid("b"), a = Cuboid("A"), c = Cuboid("c"), surface = PlainSurface("a surface");
  const std::vector<mitk::DataNode*> regions{b, a, surface, c};
  // With anatomy, all regions sort by name; without it, the plain surface moves to the end.
  EXPECT_EQ(Names(GetOrderedIndexes(regions, true)), (std::vector<std::string>{"A", "a surface", "b", "c"}));
  EXPECT_EQ(Names(GetOrderedIndexes(regions, false)), (std::vector<std::string>{"A", "b", "c", "a surface"}));

  struct Case
  {
    mitk::DataNode* node;
    bool hasAnatomy;
    bool expected;
  };
  // Only a plain surface without anatomy is flagged; with anatomy, or for a cuboid, the result is
  // false.
  for (const Case& k : {Case{surface, false, true}, Case{surface, true, false}, Case{a, false, false}})
    EXPECT_EQ(IsSurfaceAndWeCare(k.node, k.hasAnatomy), k.expected) << k.node->GetName() << " " << k.hasAnatomy;
}

TEST(OrvekActiveROIsDialogBox, RowsShowNameColourModeAndNot)
{
  auto red = Cuboid("red"), plain = Cuboid("no colour");
  red->SetColor(1.0f, 0.5f, 0.0f);
  TractGroup group;
  TractGroup::Line line;
  line.m_Active = true;
  line.m_Mode = BOTH_END;
  line.m_Not = true;
  // Lines are keyed by the region's data object, not by its node.
  group.m_Lines[red->GetData()] = line;

  RunDialog(group, {red, plain}, true, [&](ActiveROIsDialogBox& dialog) {
    const auto& row = Row(dialog, red);
    EXPECT_TRUE(row.m_Active->isChecked());
    EXPECT_EQ(row.m_Name->text(), "red");
    EXPECT_EQ(row.m_Name->styleSheet(), "border: 1px solid black");
    // Colour components are scaled to 0–255 with truncation: 0.5 × 255 = 127.5 becomes 127.
    EXPECT_EQ(row.m_Color->palette().color(QPalette::Window), QColor(255, 127, 0));
    EXPECT_EQ(row.m_Color->size(), QSize(25, 25));
    EXPECT_EQ(row.m_Mode->count(), 4);
    EXPECT_EQ(row.m_Mode->itemText(3), "No end");
    // The combo box index equals the mode's enum value; NO_END, for example, is item 3.
    EXPECT_EQ(row.m_Mode->currentIndex(), BOTH_END);
    EXPECT_TRUE(row.m_Not->isChecked());

    const auto& other = Row(dialog, plain);
    EXPECT_FALSE(other.m_Active->isChecked()) << "two regions: an inactive line starts unticked";
    EXPECT_EQ(other.m_Color->palette().color(QPalette::Window), QColor(Qt::white));

    QStringList headers;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
      headers << label->text();
    for (const char* header : {"ROI name", "Color", "Segment selection", "NOT?"})
      EXPECT_TRUE(headers.contains(header)) << header;
    EXPECT_GE(dialog.findChild<QScrollArea*>()->minimumWidth(), 400);
  });
  EXPECT_EQ(group.m_Lines.size(), 2u) << "the row without a line got a default one";
}

TEST(OrvekActiveROIsDialogBox, AcceptedRowsWriteTheirLinesAndReportChanges)
{
  auto a = Cuboid("a"), b = Cuboid("b");
  struct Case
  {
    const char* what;
    std::function<void(ActiveROIsDialogBox&)> edit;
    bool changed;
    // Line fields in order are ROI node, active, mode and NOT; the default line is inactive,
    // ANY_PART and not negated.
    TractGroup::Line expectedA;
  };
  const std::vector<Case> cases{
    {"untouched", [](ActiveROIsDialogBox&) {}, false, {}},
    {"NOT only", [&](ActiveROIsDialogBox& d) { Row(d, a).m_Not->setChecked(true); }, true, {nullptr, false, ANY_PART, true}},
    {"mode only", [&](ActiveROIsDialogBox& d) { Row(d, a).m_Mode->setCurrentIndex(NO_END); }, true,
     {nullptr, false, NO_END, false}},
    {"name clicked", [&](ActiveROIsDialogBox& d) { QTest::mouseClick(Row(d, a).m_Name, Qt::LeftButton); }, true,
     {nullptr, true, ANY_PART, false}},
    {"name clicked twice",
     [&](ActiveROIsDialogBox& d) {
       QTest::mouseClick(Row(d, a).m_Name, Qt::LeftButton);
       QTest::mouseClick(Row(d, a).m_Name, Qt::LeftButton);
     },
     false, {}},
  };
  for (const Case& k : cases)
  {
    TractGroup group;
    // Preset to true so the untouched case shows that the dialog clears the flag rather than only
    // setting it.
    group.m_Changed = true;
    EXPECT_EQ(RunDialog(group, {a, b}, true, k.edit), k.changed) << k.what;
    EXPECT_EQ(group.m_Changed, k.changed) << k.what;
    const TractGroup::Line& line = group.m_Lines.at(a->GetData());
    EXPECT_EQ(line.m_Active, k.expectedA.m_Active) << k.what;
    EXPECT_EQ(line.m_Mode, k.expectedA.m_Mode) << k.what;
    EXPECT_EQ(line.m_Not, k.expectedA.m_Not) << k.what;
    EXPECT_FALSE(group.m_Lines.at(b->GetData()).m_Active) << k.what;
  }
}

TEST(OrvekActiveROIsDialogBox, SingleRegionStartsTickedAndActivatesOnAccept)
{
  auto only = Cuboid("only");
  TractGroup group;
  EXPECT_TRUE(RunDialog(group, {only}, true, [&](ActiveROIsDialogBox& d) {
    // A lone region starts ticked, so confirming activates its new default line and counts as a
    // change.
    EXPECT_TRUE(Row(d, only).m_Active->isChecked());
  }));
  EXPECT_TRUE(group.m_Lines.at(only->GetData()).m_Active);
}

TEST(OrvekActiveROIsDialogBox, RejectedDialogChangesNoLine)
{
  auto a = Cuboid("a");
  auto kept = mitk::DataNode::New();
  TractGroup group;
  group.m_Lines[a->GetData()] = {kept, true, EITHER_END, false};
  EXPECT_FALSE(RunDialog(group, {a}, true, [&](ActiveROIsDialogBox& d) {
    Row(d, a).m_Active->setChecked(false);
    Row(d, a).m_Not->setChecked(true);
    // Rejecting discards the edits made above, and the line keeps its ROI node as well.
    d.reject();
  }));
  const TractGroup::Line& line = group.m_Lines.at(a->GetData());
  EXPECT_TRUE(line.m_Active && !line.m_Not && line.m_Mode == EITHER_END && line.m_ActiveROINode == kept);
}

TEST(OrvekActiveROIsDialogBox, PlainSurfaceWithoutAnatomyCannotBeChanged)
{
  auto surface = PlainSurface("surface");
  // Runs with the surface alone, where a lone row would otherwise start ticked, and again with a
  // second region.
  for (const bool alone : {true, false})
  {
    auto cuboid = Cuboid("cuboid");
    std::vector<mitk::DataNode*> regions{surface};
    if (!alone)
      regions.push_back(cuboid);
    TractGroup group;
    group.m_Lines[surface->GetData()] = {nullptr, false, BOTH_END, true};
    RunDialog(group, regions, false, [&](ActiveROIsDialogBox& d) {
      const auto& row = Row(d, surface);
      EXPECT_FALSE(row.m_Active->isEnabled());
      EXPECT_FALSE(row.m_Name->isEnabled());
      EXPECT_FALSE(row.m_Mode->isVisible());
      bool notice = false;
      for (const QLabel* label : d.findChildren<QLabel*>())
        notice = notice || label->text() == " Need a reference anatomy.";
      EXPECT_TRUE(notice);
      // A click on the disabled name must not activate the row.
      QTest::mouseClick(row.m_Name, Qt::LeftButton);
    });
    const TractGroup::Line& line = group.m_Lines.at(surface->GetData());
    EXPECT_FALSE(line.m_Active) << "alone " << alone;
    EXPECT_EQ(line.m_Mode, BOTH_END);
    EXPECT_TRUE(line.m_Not);
  }
}

TEST(OrvekActiveROIsDialogBox, AutoSetupHandsOutPresetLinesAndDefaults)
{
  auto a = Cuboid("a"), b = Cuboid("b");
  TractGroup group;
  // LinesToAutoSetup is static, and the test expects it to be unset on entry.
  ASSERT_EQ(ActiveROIsDialogBox::LinesToAutoSetup, nullptr);

  // Without preset lines every region still gets a line; existing lines and the flag stay.
  group.m_Lines[a->GetData()] = {nullptr, true, NO_END, true};
  ActiveROIsDialogBox::AutoSetup(group, {a, b}, true);
  EXPECT_FALSE(group.m_Changed);
  EXPECT_TRUE(group.m_Lines.at(a->GetData()).m_Active);
  EXPECT_FALSE(group.m_Lines.at(b->GetData()).m_Active);

  std::map<mitk::DataNode*, TractGroup::Line> preset{{b.GetPointer(), {nullptr, true, BOTH_END, false}}};
  ActiveROIsDialogBox::LinesToAutoSetup = &preset;
  ActiveROIsDialogBox::AutoSetup(group, {a, b}, true);
  // Cleared at once, because the static would otherwise keep pointing at this local map after the
  // test.
  ActiveROIsDialogBox::LinesToAutoSetup = nullptr;
  EXPECT_TRUE(group.m_Changed);
  EXPECT_FALSE(group.m_Lines.at(a->GetData()).m_Active) << "a region without a preset line gets a default one";
  EXPECT_EQ(group.m_Lines.at(a->GetData()).m_Mode, ANY_PART);
  EXPECT_TRUE(group.m_Lines.at(b->GetData()).m_Active);
  EXPECT_EQ(group.m_Lines.at(b->GetData()).m_Mode, BOTH_END);
}
