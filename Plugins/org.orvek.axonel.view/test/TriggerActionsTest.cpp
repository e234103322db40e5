// The context-menu entries that write trigger properties, clicked in the data manager's context
// menu: what each writes on which node, the idle value afterwards whether or not an observer took
// the request, and the follow-up steps and refusals of the entries that have them.
#include "EntryMenu.h"
#include "GetAnatNodeWarn.h"
#include "PluginActivator.h"
#include "TriggerProperty.h"

#include <Mappers2DSettingsWidget.h>
#include <OrvekCallback.h>
#include <OrvekDataManager.h>
#include <OrvekFiberEngineFixture.h>
#include <OrvekFiberTestVolumes.h>
#include <OrvekGroupNodes.h>
#include <OrvekPropertyKeys.h>

#include <berryExtensionType.h>
#include <mitkBaseRenderer.h>
#include <mitkIContextMenuAction.h>

#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  using AxonelViewTest::EntryMenu;
  using QmitkTesting::MessageBoxAnswerer;

  // Decides which typed Add, Set and parse is used for a case's property.
  enum class Type
  {
    Bool,
    Int,
    String
  };

  // The kinds of node the entries are offered on.
  enum class Target
  {
    Bundle,
    RegionsCategory,
    TractGroup,
    Peaks
  };

  // One trigger of one entry: the menu entry that runs the class (null when none does), the node
  // it is offered on, the property, its type, the request the entry writes (as the property
  // prints it) and its idle value.
  struct TriggerCase
  {
    const char* action;
    const char* label;
    Target target;
    const char* key;
    Type type;
    std::string request;
    std::string idle;
  };

  // The three mirror entries share MirrorFibers with requests 0, 1 and 2 and idle -1; the two save
  // entries differ only by "file" and "dm"; a null label means no menu entry runs the class.
  const TriggerCase TriggerCases[] = {
    {"CreateCubeSOAction", "Create selection cuboid", Target::RegionsCategory, "Create", Type::String, "Cuboid", ""},
    {"CreateSphereSOAction", "Create selection ellipsoid", Target::RegionsCategory, "Create", Type::String, "Ellipsoid",
     ""},
    {"CreateTractGroupAction", "Create new tract group...", Target::Bundle, "CreateNewTractGroup", Type::Bool, "1", "0"},
    {"DuplicateTractGroupAction", "Duplicate Tracts Group", Target::TractGroup, "Duplicate", Type::Bool, "1", "0"},
    {"EditActiveROIsAction", "Edit active ROIs", Target::TractGroup, "EditActiveROIs", Type::Bool, "1", "0"},
    {"ShuffleTractsAction", "Shuffle streamlines", Target::Bundle, "ShuffleFibers", Type::Bool, "1", "0"},
    {"FlipFibersSagittalAction", "Mirror fibers Left-Right", Target::Bundle, "MirrorFibers", Type::Int, "0", "-1"},
    {"FlipFibersCoronalAction", "Mirror fibers Ant-Post", Target::Bundle, "MirrorFibers", Type::Int, "1", "-1"},
    {"FlipFibersAxialAction", "Mirror fibers Inf-Sup", Target::Bundle, "MirrorFibers", Type::Int, "2", "-1"},
    {"SaveFibersToFileAction", "Save visible fibers to file(s)...", Target::Bundle, "Save", Type::String, "file", ""},
    {"SaveFibersToDMAction", nullptr, Target::Bundle, "Save", Type::String, "dm", ""},
    {"CutFibersInsideAction", nullptr, Target::Bundle, "Cut", Type::String, "Inside", ""},
    {"CutFibersOutsideAction", nullptr, Target::Bundle, "Cut", Type::String, "Outside", ""},
    {"TogglePeaksStatusAction", "Toggle peaks image", Target::Peaks, "TogglePeaks", Type::Bool, "1", "0"},
  };

  // Names the parameterised tests' cases by their entry.
  void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.action; }

  // "(absent)" keeps a missing property apart from one holding an empty string.
  std::string ValueOf(const mitk::DataNode* node, const char* key)
  {
    const mitk::BaseProperty* property = node->GetPropertyList()->GetProperty(key);
    return property ? property->GetValueAsString() : "(absent)";
  }

  class TriggerActions : public ::testing::TestWithParam<TriggerCase>
  {
  protected:
    static void SetUpTestSuite()
    {
      // Started once per suite so the action classes can be constructed by name.
      PluginActivator activator;
      activator.start(nullptr);
    }

    void SetUp() override
    {
      // The object is owned here; construct returns null for a name that is not registered.
      m_Action.reset(berry::ExtensionType::construct(GetParam().action));
      ASSERT_TRUE(m_Action) << GetParam().action << " is not registered";
      // The constructed object must also be a context-menu entry to be run directly.
      m_Entry = dynamic_cast<mitk::IContextMenuAction*>(m_Action.get());
      ASSERT_TRUE(m_Entry);
      // The mirror entries need a reference anatomy.
      auto anatomy = OrvekFiberTest::Engine::ImageNode("anat", false);
      anatomy->SetBoolProperty("Anat", true);
      m_Storage->Add(anatomy);
      auto bundle = OrvekFiberTest::MakeNode(OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 0, 0}, {4, 0, 0}, 2)}),
                                             "fibers");
      m_Storage->Add(bundle);
      m_Region = OrvekFiberTest::MakeNode(
        OrvekFiberTest::MakeObject<mitk::Cuboid>({2, 0, 0}, {1, 1, 1}), "region");
      m_Storage->Add(m_Region);
      // Chosen once the bundle exists, since a tract group hangs below it.
      m_Target = AddTarget(bundle);
    }

    // The node the entry is offered on: the bundle itself, or one added for the entry.
    mitk::DataNode::Pointer AddTarget(mitk::DataNode* bundle)
    {
      // Created up front; the Bundle case returns the bundle and drops it.
      auto node = mitk::DataNode::New();
      switch (GetParam().target)
      {
        case Target::Bundle:
          return bundle;
        case Target::RegionsCategory:
          node->SetName("ROIs");
          node->SetStringProperty(Orvek::PropertyKeys::CategoryGroup, "ROIs");
          m_Storage->Add(node);
          break;
        case Target::TractGroup:
        {
          node->SetName("group");
          node->SetStringProperty("group_name", "TractGroup");
          // The group lies under the bundle and its active region under the group.
          m_Storage->Add(node, bundle);
          // An active region: editing the group keeps it.
          auto active = mitk::DataNode::New();
          active->SetName("active region");
          m_Storage->Add(active, node);
          break;
        }
        case Target::Peaks:
          node->SetName("peaks");
          // A 2 x 2 x 2 x 3 float image of 24 values.
          node->SetData(OrvekFiberTest::MakeImage<float>({2, 2, 2, 3}, std::vector<float>(24, 1.0f)));
          m_Storage->Add(node);
          break;
      }
      return node;
    }

    // Installs an observer the way the engine does: it records the request and resets.
    void Observe()
    {
      const TriggerCase& c = GetParam();
      // Notifications whose value equals idle are ignored, including the one from its own Reset,
      // so each request is recorded exactly once.
      auto record = [this, c](mitk::DataNode* node) {
        const std::string value = ValueOf(node, c.key);
        if (value == c.idle)
          return;
        m_Seen.push_back(value);
        Reset(node);
      };
      switch (c.type)
      {
        case Type::Bool:
          // The idle value is passed in the property's own type; a bool idle is true only for "1".
          m_Callback.Add<bool>(c.key, c.idle == "1", m_Target, record);
          break;
        case Type::Int:
          m_Callback.Add<int>(c.key, std::stoi(c.idle), m_Target, record);
          break;
        case Type::String:
          m_Callback.Add<const char*>(c.key, c.idle.c_str(), m_Target, record);
          break;
      }
    }

    // Writes the idle value back with the setter that matches the case's type.
    void Reset(mitk::DataNode* node) const
    {
      const TriggerCase& c = GetParam();
      switch (c.type)
      {
        case Type::Bool:
          node->SetBoolProperty(c.key, c.idle == "1");
          break;
        case Type::Int:
          node->SetIntProperty(c.key, std::stoi(c.idle));
          break;
        case Type::String:
          node->SetStringProperty(c.key, c.idle.c_str());
          break;
      }
    }

    void Run()
    {
      const TriggerCase& c = GetParam();
      if (c.label)
      {
        // Fails the test when the menu offers no entry with this label on the target.
        ASSERT_TRUE(m_Menu.Click({m_Target}, c.label));
        return;
      }
      // No entry of the menu runs the class: it is run directly, the region first for a cut.
      EXPECT_FALSE(EntryMenu::IsAnEntry(c.action));
      QList<mitk::DataNode::Pointer> selection;
      // A cut expects the region ahead of the bundle in the selection.
      if (std::string(c.key) == "Cut")
        selection.push_back(m_Region);
      selection.push_back(m_Target);
      // Without the menu, the storage has to be handed to the entry directly.
      m_Entry->SetDataStorage(m_Storage);
      m_Entry->Run(selection);
    }

    // Members are initialised in declaration order, so m_Storage exists before m_Menu is built
    // from it.
    mitk::DataStorage::Pointer m_Storage = mitk::DataStorage::New();
    EntryMenu m_Menu{m_Storage};
    Orvek::Callback m_Callback;
    std::unique_ptr<QObject> m_Action;
    mitk::IContextMenuAction* m_Entry = nullptr;
    mitk::DataNode::Pointer m_Target;
    mitk::DataNode::Pointer m_Region;
    std::vector<std::string> m_Seen;
  };

  TEST_P(TriggerActions, AnObserverTakesTheRequestAndTheIdleValueIsBackAfterwards)
  {
    Observe();
    Run();
    Run();
    // Each request is a change of value, so the observer saw both.
    EXPECT_EQ(m_Seen, std::vector<std::string>(2, GetParam().request));
    // Both requests were reset, so the node reads idle afterwards.
    EXPECT_EQ(ValueOf(m_Target, GetParam().key), GetParam().idle);
  }

  TEST_P(TriggerActions, ARequestNothingTookLeavesNoPendingValueAndALaterOneStillFires)
  {
    // No observer yet (no analysis view): the node keeps no request.
    Run();
    // With no observer the property is never left on the node.
    EXPECT_EQ(ValueOf(m_Target, GetParam().key), "(absent)");

    // Muted observer: the request is dropped, the idle value stays.
    Observe();
    // The muting flag is set on the observed node itself.
    m_Target->SetBoolProperty(Orvek::PropertyKeys::DisableCallback, true);
    Run();
    EXPECT_TRUE(m_Seen.empty());
    // Now the property reads the idle value rather than being absent.
    EXPECT_EQ(ValueOf(m_Target, GetParam().key), GetParam().idle);

    m_Target->SetBoolProperty(Orvek::PropertyKeys::DisableCallback, false);
    // After unmuting, one later request reaches the observer once.
    Run();
    EXPECT_EQ(m_Seen, std::vector<std::string>{GetParam().request});
    EXPECT_EQ(ValueOf(m_Target, GetParam().key), GetParam().idle);
  }

  INSTANTIATE_TEST_SUITE_P(Entries, TriggerActions, ::testing::ValuesIn(TriggerCases),
                           [](const auto& info) { return std::string(info.param.action); });

  TEST(SetTrigger, AnObserverThatThrowsLeavesTheIdleValueAndTheErrorReachesTheCaller)
  {
    auto node = mitk::DataNode::New();
    Orvek::Callback callback;
    callback.Add<const char*>("Save", "", node, [](mitk::DataNode*) { throw std::runtime_error("disk full"); });
    // The observer's exception reaches the SetTrigger caller.
    EXPECT_THROW(SetTrigger(node, "Save", std::string("file"), std::string()), std::runtime_error);
    // The property still ends at the idle value even though the observer threw.
    EXPECT_EQ(ValueOf(node, "Save"), "");
  }

  // A storage, filled by each test, and a data manager over it.
  class Entries : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      PluginActivator activator;
      activator.start(nullptr);
    }

    // Checks the class implements T and, when it is a context-menu entry, hands it the storage;
    // the caller owns the result.
    template <class T = mitk::IContextMenuAction>
    std::unique_ptr<QObject> Make(const char* name)
    {
      std::unique_ptr<QObject> action(berry::ExtensionType::construct(name));
      EXPECT_TRUE(dynamic_cast<T*>(action.get())) << name;
      if (auto* entry = dynamic_cast<mitk::IContextMenuAction*>(action.get()))
        entry->SetDataStorage(m_Storage);
      return action;
    }

    // For selections the menu never offers the entry on.
    static void Run(const std::unique_ptr<QObject>& action, const QList<mitk::DataNode::Pointer>& nodes)
    {
      // Assumes the action is a context-menu entry.
      dynamic_cast<mitk::IContextMenuAction*>(action.get())->Run(nodes);
    }

    bool Click(const QList<mitk::DataNode::Pointer>& nodes, const char* entry) { return m_Menu.Click(nodes, entry); }

    // A null parent adds the node at the top of the storage.
    mitk::DataNode::Pointer Add(const char* name, mitk::DataNode* parent = nullptr)
    {
      auto node = mitk::DataNode::New();
      node->SetName(name);
      m_Storage->Add(node, parent);
      return node;
    }

    mitk::DataNode::Pointer AddTract(const char* name, mitk::DataNode* parent = nullptr)
    {
      auto node = OrvekFiberTest::MakeNode(
        OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 0, 0}, {4, 0, 0}, 2)}), name);
      m_Storage->Add(node, parent);
      return node;
    }

    mitk::DataStorage::Pointer m_Storage = mitk::DataStorage::New();
    EntryMenu m_Menu{m_Storage};
    // Declared after m_Storage, so it is built over the filled-in pointer.
    Orvek::DataManager m_DataManager{m_Storage};
  };

  TEST_F(Entries, SavingAMixOfKindsIsRefusedAndSavesNothing)
  {
    Orvek::Callback callback;
    Orvek::Fiber::GroupNodes groups(callback, m_DataManager);
    m_Storage->Add(groups.m_Tracts);
    auto first = AddTract("first", groups.m_Tracts);
    auto second = AddTract("second", groups.m_Tracts);
    // A tract group below the first tract.
    auto group = Add("group", first);
    group->SetStringProperty("group_name", "TractGroup");

    const std::unique_ptr<QObject> save = Make("SaveFibersToFileAction");
    // The category with a tract, and a group with two tracts: both mix kinds.
    const QList<QList<mitk::DataNode::Pointer>> mixes = {{groups.m_Tracts, first}, {group, first, second}};
    for (const auto& mix : mixes)
    {
      // The menu offers no save entry on a mix of kinds.
      for (const char* entry :
           {"Save all visible fibers to file...", "Save visible fibers to file(s)...", "Save visible fibers to file..."})
        EXPECT_FALSE(Click(mix, entry)) << entry;
      // Collects the texts of the message boxes shown while it exists.
      MessageBoxAnswerer answerer;
      Run(save, mix);
      EXPECT_EQ(answerer.Texts(), std::vector<std::string>{"Axonel: You must select either only the Tracts node, or "
                                                            "one or more tract groups or one or more tracts. You "
                                                            "can't mix them."});
      // A refused save writes no request on any selected node.
      for (const auto& node : mix)
        EXPECT_EQ(ValueOf(node, "Save"), "(absent)");
    }

    // Two tracts: each is asked once.
    std::vector<std::string> asked;
    // Each observer records its tract and resets the request to empty.
    for (const auto& tract : {first, second})
      callback.Add<const char*>("Save", "", tract, [&asked](mitk::DataNode* node) {
        std::string value;
        node->GetStringProperty("Save", value);
        if (value.empty())
          return;
        asked.push_back(node->GetName() + ":" + value);
        node->SetStringProperty("Save", "");
      });
    ASSERT_TRUE(Click({first, second}, "Save visible fibers to file(s)..."));
    // One request per tract, in selection order.
    EXPECT_EQ(asked, (std::vector<std::string>{"first:file", "second:file"}));
  }

  TEST_F(Entries, AFailedSaveIsShownWithTheReason)
  {
    auto tract = AddTract("fibers");
    Orvek::Callback callback;
    // The observer resets the request and then fails as a write would.
    callback.Add<const char*>("Save", "", tract, [](mitk::DataNode* node) {
      node->SetStringProperty("Save", "");
      throw std::runtime_error("Could not write \"/nowhere/fibers.trk\": No such file or directory");
    });
    MessageBoxAnswerer answerer;
    // The click itself still succeeds; the failure only reaches the user as a message.
    ASSERT_TRUE(Click({tract}, "Save visible fibers to file(s)..."));
    ASSERT_EQ(answerer.Texts().size(), 1u);
    EXPECT_NE(answerer.Texts()[0].find("fibers were not saved"), std::string::npos);
    EXPECT_NE(answerer.Texts()[0].find("/nowhere/fibers.trk\": No such file or directory"), std::string::npos);
  }

  TEST_F(Entries, MirroringNeedsAReferenceAnatomyButTakesAPeaksImage)
  {
    auto tract = AddTract("fibers");
    {
      MessageBoxAnswerer answerer;
      ASSERT_TRUE(Click({tract}, "Mirror fibers Left-Right"));
      EXPECT_EQ(answerer.Texts(),
                std::vector<std::string>{"Axonel: Can't run this action if you haven't loaded a reference anatomy."});
      // Refused before anything is written on the tract.
      EXPECT_EQ(ValueOf(tract, "MirrorFibers"), "(absent)");
    }
    auto peaks = Add("peaks");
    peaks->SetData(OrvekFiberTest::MakeImage<float>({2, 2, 2, 3}, std::vector<float>(24, 1.0f)));
    // A peaks image flagged as anatomy is accepted for mirroring.
    peaks->SetBoolProperty("Anat", true);
    int mirrored = -1;
    Orvek::Callback callback;
    callback.Add<int>("MirrorFibers", -1, tract, [&mirrored](mitk::DataNode* node) {
      node->GetIntProperty("MirrorFibers", mirrored);
      node->SetIntProperty("MirrorFibers", -1);
    });
    MessageBoxAnswerer answerer;
    ASSERT_TRUE(Click({tract}, "Mirror fibers Left-Right"));
    EXPECT_TRUE(answerer.Texts().empty());
    // Left-Right requests mirror axis 0.
    EXPECT_EQ(mirrored, 0);
  }

  TEST_F(Entries, GetAnatNodeWarnTellsWhyThereIsNoAnatomy)
  {
    auto image = Add("image");
    image->SetData(OrvekFiberTest::MakeImage<unsigned char>({2, 2, 2}, std::vector<unsigned char>(8, 1)));
    auto peaks = Add("peaks");
    peaks->SetData(OrvekFiberTest::MakeImage<float>({2, 2, 2, 3}, std::vector<float>(24, 1.0f)));
    const std::string none = "Axonel: Can't run this action if you haven't loaded a reference anatomy.";
    const std::string maxima = "Axonel: Maxima image can't be used as a reference anatomy for this operation.";

    // Each row sets the anatomy, the peaks image's NotAPeaks flag and whether peaks are refused,
    // then gives the node GetAnatNodeWarn must return and the one message it may show.
    const struct
    {
      mitk::DataNode* anatomy;
      bool notAPeaks;
      bool refusePeaks;
      mitk::DataNode* expected;
      std::string message;
    } cases[] = {
      {nullptr, false, false, nullptr, none},   {nullptr, false, true, nullptr, none},
      {image, false, true, image, ""},          {peaks, false, false, peaks, ""},
      {peaks, false, true, nullptr, maxima},    {peaks, true, true, peaks, ""},
    };
    for (const auto& c : cases)
    {
      // Setting null leaves the data manager without an anatomy.
      m_DataManager.SetAnat(c.anatomy);
      // Set on the peaks node even when the image is the anatomy, where it has no effect.
      peaks->SetBoolProperty("NotAPeaks", c.notAPeaks);
      MessageBoxAnswerer answerer;
      EXPECT_EQ(GetAnatNodeWarn(m_DataManager, c.refusePeaks), c.expected);
      EXPECT_EQ(answerer.Texts(), c.message.empty() ? std::vector<std::string>() : std::vector<std::string>{c.message});
    }
  }

  TEST_F(Entries, EditingActiveRegionsRemovesAGroupLeftWithoutAny)
  {
    auto tract = AddTract("fibers");
    Orvek::Callback callback;
    // A fresh group under the same tract for each pass: first one region is kept, then none.
    for (bool keepOne : {true, false})
    {
      auto group = Add("group", tract);
      group->SetStringProperty("group_name", "TractGroup");
      auto first = Add("first region", group);
      auto second = Add("second region", group);
      // Stands in for the engine's dialog: the user unticks regions.
      callback.Add<bool>("EditActiveROIs", false, group, [&, keepOne](mitk::DataNode* node) {
        bool edit = false;
        node->GetBoolProperty("EditActiveROIs", edit);
        if (!edit)
          return;
        m_Storage->Remove(second);
        if (!keepOne)
          m_Storage->Remove(first);
        node->SetBoolProperty("EditActiveROIs", false);
      });
      ASSERT_TRUE(Click({group}, "Edit active ROIs"));
      // The group survives only while an active region is left under it.
      EXPECT_EQ(m_Storage->Exists(group), keepOne);
    }
  }

  TEST_F(Entries, ACutMarksOnlyItsOneRegionWhileItRuns)
  {
    // No entry of the menu runs the cut classes: they are run directly.
    for (const char* cut : {"CutFibersInsideAction", "CutFibersOutsideAction"})
      EXPECT_FALSE(EntryMenu::IsAnEntry(cut)) << cut;
    auto region = Add("region");
    auto tract = AddTract("fibers");
    std::vector<bool> marked;
    Orvek::Callback callback;
    // Records whether the region is marked while the cut runs, then fails.
    callback.Add<const char*>("Cut", "", tract, [&](mitk::DataNode* node) {
      bool mark = false;
      marked.push_back(region->GetBoolProperty("CutWithMeSenpai!", mark) && mark);
      node->SetStringProperty("Cut", "");
      throw std::runtime_error("the cut failed");
    });
    // The region comes ahead of the tract in the selection.
    EXPECT_THROW(Run(Make("CutFibersInsideAction"), {region, tract}), std::runtime_error);
    EXPECT_EQ(marked, std::vector<bool>{true});
    // The mark is removed even though the cut threw.
    EXPECT_FALSE(region->GetPropertyList()->GetProperty("CutWithMeSenpai!"));

    MessageBoxAnswerer answerer;
    auto other = Add("other region");
    // Two regions are refused with a message before any cut starts.
    Run(Make("CutFibersOutsideAction"), {region, other, tract});
    EXPECT_EQ(answerer.Texts(), std::vector<std::string>{"Axonel: We haven't decided yet the proper behavior when "
                                                         "applying many ROI to one or many datasets.\nPlease drag "
                                                         "and drop only one ROI."});
    // The observer was not called again, and the second region was never marked.
    EXPECT_EQ(marked.size(), 1u);
    EXPECT_FALSE(other->GetPropertyList()->GetProperty("CutWithMeSenpai!"));
  }

  class Toggle2D : public Entries
  {
  protected:
    void MakeRenderers(bool with2D)
    {
      // With 2D windows widget0 to widget3 are made; without, only widget3, which is set to the 3D
      // mapper.
      for (int i = with2D ? 0 : 3; i < 4; ++i)
      {
        m_Renderers.push_back(mitk::BaseRenderer::New(("stdmulti.widget" + std::to_string(i)).c_str()));
        if (i == 3)
          m_Renderers.back()->SetMapperID(mitk::BaseRenderer::Standard3D);
      }
    }

    std::vector<mitk::BaseRenderer::Pointer> m_Renderers;
  };

  TEST_F(Toggle2D, HidesAndShowsTheNodeInTheThree2DWindowsOnly)
  {
    MakeRenderers(true);
    Orvek::Fiber::Mappers2DSettingsWidget settings;
    auto tract = AddTract("fibers");
    auto* bundle = dynamic_cast<mitk::FiberBundle*>(tract->GetData());

    // Taken before the toggle to prove the 2D update time moves on.
    const auto before = bundle->GetUpdateTime2D();
    ASSERT_TRUE(Click({tract}, "Toggle 2D fibers mappers"));
    for (int i = 0; i < 3; ++i)
      EXPECT_FALSE(tract->IsVisible(m_Renderers[i])) << i;
    EXPECT_TRUE(tract->IsVisible(m_Renderers[3]));
    // Only renderer-specific visibility changes; the global one stays.
    EXPECT_TRUE(tract->IsVisible(nullptr));
    EXPECT_GT(bundle->GetUpdateTime2D(), before);

    ASSERT_TRUE(Click({tract}, "Toggle 2D fibers mappers"));
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(tract->IsVisible(m_Renderers[i])) << i;
  }

  TEST_F(Toggle2D, WithOnlyThe3DWindowOrNoAnalysisViewNothingChanges)
  {
    auto tract = AddTract("fibers");
    // Before any renderer or settings widget exists the click runs but has nothing to change.
    ASSERT_TRUE(Click({tract}, "Toggle 2D fibers mappers")); // no 2D settings widget: no analysis view
    MakeRenderers(false);
    Orvek::Fiber::Mappers2DSettingsWidget settings;
    ASSERT_TRUE(Click({tract}, "Toggle 2D fibers mappers"));
    EXPECT_TRUE(tract->IsVisible(nullptr));
    // Without 2D windows, m_Renderers[0] is the 3D renderer and stays visible.
    EXPECT_TRUE(tract->IsVisible(m_Renderers[0]));
    // No renderer-specific visibility property is created at all.
    EXPECT_EQ(tract->GetPropertyList(m_Renderers[0])->GetProperty("visible"), nullptr);
  }
}

namespace
{
  // The cut entries with the real engine behind them.
  class CutWithEngine : public OrvekFiberTest::Engine
  {
  protected:
    static void SetUpTestSuite()
    {
      PluginActivator activator;
      activator.start(nullptr);
    }

    std::vector<std::string> CutNodes() const
    {
      std::vector<std::string> names;
      const mitk::DataStorage::SetOfObjects::ConstPointer all = m_Storage->GetAll();
      for (const mitk::DataNode::Pointer& node : *all)
        if (node->GetName().size() > 4 && node->GetName().substr(node->GetName().size() - 4) == " cut")
          names.push_back(node->GetName());
      // Sorted so the comparison does not depend on storage order.
      std::sort(names.begin(), names.end());
      return names;
    }

    // No entry of the menu runs the class: it is run directly.
    void Cut(const QList<mitk::DataNode::Pointer>& selection)
    {
      EXPECT_FALSE(EntryMenu::IsAnEntry("CutFibersInsideAction"));
      std::unique_ptr<QObject> action(berry::ExtensionType::construct("CutFibersInsideAction"));
      auto* entry = dynamic_cast<mitk::IContextMenuAction*>(action.get());
      ASSERT_TRUE(entry);
      entry->SetDataStorage(m_Storage);
      entry->Run(selection);
    }
  };

  TEST_F(CutWithEngine, ADatasetNamedTractsIsCutAloneAndTheCategoryCutsEveryDataset)
  {
    auto named = AddBundle("Tracts");
    AddBundle("other");
    auto region = AddCuboid("region");
    // Pending filtering work is finished before the cut runs.
    m_Manager->m_Filtering.WaitForAllFutures();

    // A dataset named "Tracts" is cut on its own; the other bundle is left alone.
    Cut({region, named});
    EXPECT_EQ(CutNodes(), std::vector<std::string>{"Tracts cut"});
    EXPECT_EQ(region->GetPropertyList()->GetProperty("CutWithMeSenpai!"), nullptr);

    // The earlier results are removed so the next check counts only the new cut.
    for (const std::string& name : CutNodes())
      m_Storage->Remove(m_Storage->GetNamedNode(name));
    // Selecting the Tracts category cuts every dataset under it.
    Cut({region, m_Groups.m_Tracts});
    EXPECT_EQ(CutNodes(), (std::vector<std::string>{"Tracts cut", "other cut"}));
    // The region's mark is gone once the cut is over.
    EXPECT_EQ(region->GetPropertyList()->GetProperty("CutWithMeSenpai!"), nullptr);
  }
}
