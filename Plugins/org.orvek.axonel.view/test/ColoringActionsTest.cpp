// The colouring entries, clicked in the data manager's context menu: what each writes on which
// selection, alone and with the engine's observers that turn the requests into colours, and the
// colour dialog's start colour.
#include "ColorEndPointsAction.h"
#include "ColorFromAnatomyAction.h"
#include "ColorLocalAction.h"
#include "ColorShuffleAction.h"
#include "ColorShuffleMasksAction.h"
#include "ColorUniformAction.h"
#include "EntryMenu.h"

#include <OrvekCallback.h>
#include <OrvekFiberEngineFixture.h>
#include <OrvekFiberTestVolumes.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingModalScript.h>
#include <OrvekPropertyKeys.h>

#include <mitkColorProperty.h>

#include <QColorDialog>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
  using AxonelViewTest::EntryMenu;
  using QmitkTesting::ModalScript;
  using Nodes = QList<mitk::DataNode::Pointer>;

  const char* const ColorType = Orvek::PropertyKeys::ColorType;
  const char* const ShuffleColor = Orvek::PropertyKeys::ShuffleColor;

  std::string ValueOf(const mitk::DataNode* node, const char* key)
  {
    const mitk::BaseProperty* property = node->GetPropertyList()->GetProperty(key);
    return property ? property->GetValueAsString() : "(absent)";
  }

  QColor ColorOf(const mitk::DataNode* node)
  {
    float rgb[3] = {-1, -1, -1};
    if (!node->GetColor(rgb))
      return QColor();
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
  }

  void SetColor(mitk::DataNode* node, const QColor& color)
  {
    node->SetColor(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                   static_cast<float>(color.blueF()));
  }

  // Answers the colour dialog: records the colour it starts from, then picks `pick` (an invalid
  // colour cancels).
  ModalScript::Step AnswerColorDialog(QColor* initial, const QColor& pick)
  {
    return [=](QWidget* window) {
      auto* dialog = qobject_cast<QColorDialog*>(window);
      ASSERT_NE(dialog, nullptr) << window->metaObject()->className();
      *initial = dialog->currentColor();
      if (!pick.isValid())
      {
        dialog->reject();
        return;
      }
      dialog->setCurrentColor(pick);
      dialog->accept();
    };
  }

  // The engine fed with node events, a reference anatomy and two bundles under "Tracts", and a
  // data manager over the storage.
  class Coloring : public OrvekFiberTest::Engine
  {
  protected:
    void SetUp() override
    {
      Engine::SetUp();
      m_Anatomy = AddAnatomy();
      m_First = AddBundle("first");
      m_Second = AddBundle("second", 2, 0, 6);
    }

    bool Click(const Nodes& nodes, const char* entry) { return m_Menu.Click(nodes, entry); }

    // For selections the menu never offers the entry on.
    template <class TAction>
    void Run(const Nodes& nodes)
    {
      TAction action;
      action.SetDataStorage(m_Storage);
      action.Run(nodes);
    }

    EntryMenu m_Menu{m_Storage};
    mitk::DataNode::Pointer m_Anatomy, m_First, m_Second;
  };

  // Stands in for the engine's "ColorType" observers: records each node's request and puts the
  // idle value back.
  class ColorTypeRequests
  {
  public:
    explicit ColorTypeRequests(const std::vector<mitk::DataNode::Pointer>& nodes)
    {
      for (const mitk::DataNode::Pointer& node : nodes)
        m_Callback.Add<int>(ColorType, -1, node, [this](mitk::DataNode* requested) {
          int coding = -1;
          requested->GetIntProperty(ColorType, coding);
          if (coding == -1)
            return;
          m_Seen[requested->GetName()] = std::to_string(coding);
          requested->SetIntProperty(ColorType, -1);
        });
    }

    // The coding requested on the node since the last call, or "(none)".
    std::string Take(const mitk::DataNode* node)
    {
      const auto seen = m_Seen.find(node->GetName());
      const std::string coding = seen == m_Seen.end() ? "(none)" : seen->second;
      m_Seen.erase(node->GetName());
      return coding;
    }

  private:
    Orvek::Callback m_Callback;
    std::map<std::string, std::string> m_Seen;
  };

  // The coding entries on their own: each selected node is asked for the coding, nothing else
  // changes, and no request stays on a node.
  TEST(ColoringEntries, EachCodingEntryAsksItsCodingOfEverySelectedNode)
  {
    auto storage = mitk::DataStorage::New();
    EntryMenu menu(storage);
    auto anatomy = OrvekFiberTest::Engine::ImageNode("anat", false);
    anatomy->SetBoolProperty(Orvek::PropertyKeys::Anat, true);
    storage->Add(anatomy);
    auto bundle = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 0, 0}, {4, 0, 0}, 2)}), "a");
    auto other = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 1, 0}, {4, 1, 0}, 2)}), "b");
    auto tracts = mitk::DataNode::New();
    tracts->SetStringProperty(Orvek::PropertyKeys::CategoryGroup, "Tracts");
    storage->Add(tracts);
    for (auto node : {bundle, other})
      storage->Add(node, tracts);

    const struct
    {
      std::function<std::unique_ptr<ColorAbstractAction>()> make;
      const char* label;
      const char* coding;
    } entries[] = {{[] { return std::make_unique<ColorLocalAction>(); }, "Local Coloring", "0"},
                   {[] { return std::make_unique<ColorEndPointsAction>(); }, "Endpoint Coloring", "1"},
                   {[] { return std::make_unique<ColorFromAnatomyAction>(); }, "Color from anatomy", "3"}};
    ColorTypeRequests requests({bundle, other, tracts});
    const std::vector<Nodes> selections = {{bundle}, {bundle, other}, {tracts}, {}};
    for (const auto& entry : entries)
      for (const Nodes& selection : selections)
      {
        SCOPED_TRACE(std::string("coding ") + entry.coding + ", " + std::to_string(selection.size()) + " nodes");
        ModalScript none({});
        if (!selection.isEmpty())
          ASSERT_TRUE(menu.Click(selection, entry.label));
        else
        {
          // The menu never offers an entry on an empty selection.
          EXPECT_FALSE(menu.Offers(selection, entry.label));
          auto action = entry.make();
          action->SetDataStorage(storage);
          action->Run(selection);
        }
        for (auto node : {bundle, other, tracts})
        {
          EXPECT_EQ(requests.Take(node), selection.contains(node) ? entry.coding : "(none)") << node->GetName();
          EXPECT_EQ(ValueOf(node, ColorType), "-1") << node->GetName();
        }
      }
  }

  TEST(ColoringEntries, ColorFromAnatomyNeedsAnAnatomyThatIsNoPeaksImage)
  {
    auto storage = mitk::DataStorage::New();
    EntryMenu menu(storage);
    auto bundle = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 0, 0}, {4, 0, 0}, 2)}), "a");
    storage->Add(bundle);
    auto peaks = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeImage<float>({2, 2, 2, 3}, std::vector<float>(24, 1.0f)), "peaks");
    ColorTypeRequests requests({bundle});
    const struct
    {
      bool anatomy;
      bool notAPeaks;
      const char* box;
    } cases[] = {
      {false, false, "Can't run this action if you haven't loaded a reference anatomy."},
      {true, false, "Maxima image can't be used as a reference anatomy for this operation."},
      {true, true, nullptr},
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.box ? c.box : "peaks shown as an image");
      if (c.anatomy && !storage->Exists(peaks))
        storage->Add(peaks);
      peaks->SetBoolProperty(Orvek::PropertyKeys::Anat, c.anatomy);
      peaks->SetBoolProperty(Orvek::PropertyKeys::NotAPeaks, c.notAPeaks);
      QString text;
      {
        ModalScript script(c.box ? std::vector<ModalScript::Step>{QmitkTesting::AnswerMessageBox("OK", &text)}
                                 : std::vector<ModalScript::Step>{});
        ASSERT_TRUE(menu.Click({bundle}, "Color from anatomy"));
      }
      EXPECT_EQ(text.toStdString(), c.box ? c.box : "");
      EXPECT_EQ(requests.Take(bundle), c.box ? "(none)" : "3");
    }
  }

  TEST_F(Coloring, CodingsReachTheBundlesAndTheTractsNodeReturnsToIdle)
  {
    // The engine applies the coding, resets the bundle's colour and takes the request back.
    ASSERT_TRUE(Click({m_First, m_Second}, "Endpoint Coloring"));
    for (auto node : {m_First, m_Second})
    {
      EXPECT_EQ(BundleOf(node)->m_Coloring, mitk::FilteredFiberBundle::END_POINTS);
      float rgb[3] = {0, 0, 0};
      node->GetColor(rgb);
      EXPECT_EQ(rgb[0], -1.0f) << "the bundle's colour is reset";
      EXPECT_EQ(ValueOf(node, ColorType), "-1");
    }

    // Through the "Tracts" node: every bundle under it, and the category back to -1.
    ASSERT_TRUE(Click({m_Groups.m_Tracts}, "Local Coloring"));
    for (auto node : {m_First, m_Second})
      EXPECT_EQ(BundleOf(node)->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION) << node->GetName();
    EXPECT_EQ(ValueOf(m_Groups.m_Tracts, ColorType), "-1");
  }

  TEST_F(Coloring, UniformColoringStartsFromTheSharedColourAndAppliesThePick)
  {
    const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0);
    const struct
    {
      const char* name;
      QColor first, second;
      QColor start;
    } cases[] = {{"two red bundles", red, red, red}, {"a red and a blue bundle", red, blue, QColor(Qt::white)}};
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      SetColor(m_First, c.first);
      SetColor(m_Second, c.second);
      QColor start;
      {
        ModalScript script({AnswerColorDialog(&start, green)});
        ASSERT_TRUE(Click({m_First, m_Second}, "Uniform Coloring..."));
      }
      EXPECT_EQ(start, c.start);
      for (auto node : {m_First, m_Second})
      {
        EXPECT_EQ(ColorOf(node), QColor(0, 255, 0)) << node->GetName();
        EXPECT_EQ(BundleOf(node)->m_Coloring, mitk::FilteredFiberBundle::UNIFORM);
      }
    }

    // A cancelled dialog changes nothing.
    SetColor(m_First, red);
    QColor start;
    {
      ModalScript script({AnswerColorDialog(&start, QColor())});
      ASSERT_TRUE(Click({m_First}, "Uniform Coloring..."));
    }
    EXPECT_EQ(start, red);
    EXPECT_EQ(ColorOf(m_First), red);
  }

  TEST_F(Coloring, UniformColoringOfTheTractsNodeColoursItsBundles)
  {
    SetColor(m_First, QColor(0, 0, 255));
    SetColor(m_Second, QColor(0, 0, 255));
    QColor start;
    {
      ModalScript script({AnswerColorDialog(&start, QColor(255, 255, 0))});
      ASSERT_TRUE(Click({m_Groups.m_Tracts}, "Uniform Coloring..."));
    }
    EXPECT_EQ(start, QColor(0, 0, 255));
    for (auto node : {m_First, m_Second})
      EXPECT_EQ(ColorOf(node), QColor(255, 255, 0)) << node->GetName();
  }

  TEST(ColoringEntries, UniformColoringWithNothingToColourOpensNoDialog)
  {
    auto storage = mitk::DataStorage::New();
    EntryMenu menu(storage);
    auto tracts = mitk::DataNode::New();
    tracts->SetStringProperty(Orvek::PropertyKeys::CategoryGroup, "Tracts");
    storage->Add(tracts);
    // A tract group that lost its bundle.
    auto group = mitk::DataNode::New();
    group->SetStringProperty("group_name", "TractGroup");
    storage->Add(group);
    for (const Nodes& selection : std::vector<Nodes>{{}, {tracts}, {group}})
    {
      SCOPED_TRACE(selection.size());
      // The menu never offers it on these: nothing, a "Tracts" node without bundles, a tract group.
      EXPECT_FALSE(menu.Offers(selection, "Uniform Coloring..."));
      ModalScript none({});
      ColorUniformAction action;
      action.SetDataStorage(storage);
      action.Run(selection);
      EXPECT_EQ(ValueOf(group, "color"), "(absent)");
    }
  }

  TEST_F(Coloring, UniformColoringOfATractGroupStartsFromItsOwnColourElseItsBundles)
  {
    auto group = OrvekFiberTest::MakeNode(nullptr, "group");
    group->SetStringProperty("group_name", "TractGroup");
    AddUnfiled(group, m_First);
    SetColor(m_First, QColor(255, 0, 0));
    // The menu never offers the entry on a tract group; the entry still colours one it is given.
    EXPECT_FALSE(Click({group}, "Uniform Coloring..."));
    QColor start;
    {
      ModalScript script({AnswerColorDialog(&start, QColor(0, 255, 0))});
      Run<ColorUniformAction>({group});
    }
    EXPECT_EQ(start, QColor(255, 0, 0)) << "the bundle's colour";
    EXPECT_EQ(ColorOf(group), QColor(0, 255, 0));
    EXPECT_EQ(ColorOf(m_First), QColor(255, 0, 0)) << "only the group is coloured";

    group->SetProperty("uniformColor", mitk::ColorProperty::New(0.0f, 0.0f, 1.0f));
    {
      ModalScript script({AnswerColorDialog(&start, QColor())});
      Run<ColorUniformAction>({group});
    }
    EXPECT_EQ(start, QColor(0, 0, 255)) << "the group's own colour";
  }

  TEST_F(Coloring, ShufflingGivesDistinctColoursOrAsksTheCategory)
  {
    auto region = AddCuboid("region");
    auto third = AddBundle("third", 1, 0, 2);
    SetColor(region, QColor(Qt::white));
    ASSERT_TRUE(Click({region}, "Shuffle coloring"));
    EXPECT_NE(ColorOf(region), QColor(Qt::white)) << "one selection object gets a new colour";

    // Three bundles and the "Tracts" node: distinct colours for the bundles, the category alone.
    const std::string tractsColor = ValueOf(m_Groups.m_Tracts, "color");
    // The menu never offers the entry on bundles and the "Tracts" node together.
    const Nodes mixed = {m_First, m_Second, m_Groups.m_Tracts, third};
    EXPECT_FALSE(Click(mixed, "Shuffle coloring"));
    Run<ColorShuffleAction>(mixed);
    std::set<QRgb> colors;
    for (auto node : {m_First, m_Second, third})
      colors.insert(ColorOf(node).rgb());
    EXPECT_EQ(colors.size(), 3u);
    EXPECT_EQ(ValueOf(m_Groups.m_Tracts, "color"), tractsColor);
    EXPECT_EQ(ValueOf(m_Groups.m_Tracts, ShuffleColor), "0");

    // The "ROIs" node alone: its observer shuffles its children and returns to idle.
    auto second = AddCuboid("second region");
    SetColor(region, QColor(Qt::white));
    SetColor(second, QColor(Qt::white));
    ASSERT_TRUE(Click({m_Groups.m_ROIs}, "Shuffle all ROIs coloring"));
    EXPECT_NE(ColorOf(region), ColorOf(second));
    EXPECT_EQ(ValueOf(m_Groups.m_ROIs, ShuffleColor), "0");
  }

  TEST_F(Coloring, ShufflingMasksAsksTheRegionsNodeAloneForIt)
  {
    auto mask = Add(ImageNode("mask", true));
    auto other = Add(ImageNode("other mask", true));
    auto region = AddCuboid("region");
    SetColor(region, QColor(Qt::white));
    for (auto node : {mask, other})
      SetColor(node, QColor(Qt::white));
    ASSERT_TRUE(Click({m_Groups.m_ROIs}, "Shuffle masks coloring"));
    EXPECT_NE(ColorOf(mask), ColorOf(other));
    EXPECT_EQ(ColorOf(region), QColor(Qt::white)) << "selection objects keep theirs";
    EXPECT_EQ(ValueOf(m_Groups.m_ROIs, ShuffleColor), "0");

    // Several nodes: a warning, no request. The menu offers the entry on the "ROIs" node alone.
    EXPECT_FALSE(Click({m_Groups.m_ROIs, mask}, "Shuffle masks coloring"));
    QString text;
    {
      ModalScript script({QmitkTesting::AnswerMessageBox("OK", &text)});
      Run<ColorShuffleMasksAction>({m_Groups.m_ROIs, mask});
    }
    EXPECT_EQ(text, "You must select only the ROIs node.");
    // Nor does it offer any entry on an empty selection.
    EXPECT_FALSE(m_Menu.Offers({}, "Shuffle masks coloring"));
    ModalScript none({});
    Run<ColorShuffleMasksAction>({});
  }
} // namespace
