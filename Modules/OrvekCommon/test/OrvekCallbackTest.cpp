/*
 * Tests Orvek::Callback, a table of handlers that run when a watched property or object of a data
 * node is modified. While one of the table's handlers runs, its m_Running flag is set and further
 * events for the same table are dropped, not queued. Separate tables nest freely. The tests also
 * cover removal by name, the DisableCallback mute, creating missing properties with defaults,
 * exceptions, replaced property objects, and the lifetimes of the table, the node and the captured
 * state. They end with the visibility callbacks, which spread show and hide through the storage
 * tree.
 */
#include "OrvekCallback.h"
#include "OrvekDataManager.h"
#include "OrvekTestData.h"

#include <mitkStringProperty.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using OrvekTest::MakeNode;
using OrvekTest::Visible;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
  // Returns -100 when the key is absent, so a missing property cannot be mistaken for the 0 the
  // fixture sets.
  int IntOf(const mitk::DataNode* node, const char* key)
  {
    int value = -100;
    node->GetIntProperty(key, value);
    return value;
  }

  // Both nodes get their int properties at 0 before any test adds a registration, because Add by
  // name needs an existing property object to observe.
  class CallbackTable : public testing::Test
  {
  protected:
    CallbackTable()
    {
      node->SetIntProperty("Trigger", 0);
      node->SetIntProperty("Other", 0);
      other->SetIntProperty("Trigger", 0);
    }

    mitk::DataNode::Pointer node = MakeNode("node");
    mitk::DataNode::Pointer other = MakeNode("other");
    std::vector<std::string> calls;
  };
}

// The handler's reset to 0 raises an event while m_Running is set, so the table drops it: the
// handler runs once and sees 3, not 0.
TEST_F(CallbackTable, HandlerResettingItsTriggerRunsOnce)
{
  Orvek::Callback table;
  table.Add("Trigger", node, [&](mitk::DataNode* n) {
    calls.push_back("trigger " + std::to_string(IntOf(n, "Trigger")));
    EXPECT_TRUE(table.m_Running);
    n->SetIntProperty("Trigger", 0);
  });
  node->SetIntProperty("Trigger", 3);
  EXPECT_THAT(calls, ElementsAre("trigger 3"));
  EXPECT_EQ(IntOf(node, "Trigger"), 0);
  EXPECT_FALSE(table.m_Running);

  // Setting the current value raises nothing; a new type replaces the property object.
  node->SetIntProperty("Trigger", 0);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CallbackTable, NestingWithinAndAcrossTables)
{
  struct Case
  {
    const char* name;
    bool otherTable;
    bool clearFlag;
    std::vector<std::string> expected;
  };
  // Case one drops Other's handler because it shares the flag; case two nests because the second
  // table has its own flag; case three nests because the handler clears the shared flag by hand.
  const Case cases[] = {
    {"same table: dropped", false, false, {"first begin", "first end"}},
    {"other table: nested", true, false, {"first begin", "second", "first end"}},
    {"same table, flag cleared: nested", false, true, {"first begin", "second", "first end"}},
  };
  for (const auto& k : cases)
  {
    calls.clear();
    auto watched = MakeNode("watched");
    watched->SetIntProperty("Trigger", 0);
    watched->SetIntProperty("Other", 0);
    Orvek::Callback table;
    Orvek::Callback second;
    Orvek::Callback& target = k.otherTable ? second : table;
    // Incrementing gives each SetIntProperty("Other", …) a new value; setting the current value
    // would raise no event at all.
    int next = 0;
    table.Add("Trigger", watched, [&](mitk::DataNode* n) {
      calls.push_back("first begin");
      if (k.clearFlag)
        table.m_Running = false;
      n->SetIntProperty("Other", ++next);
      calls.push_back("first end");
    });
    target.Add("Other", watched, [&](mitk::DataNode*) {
      calls.push_back("second");
      EXPECT_TRUE(target.m_Running);
    });
    watched->SetIntProperty("Trigger", 1);
    EXPECT_EQ(calls, k.expected) << k.name;
    // The flags are reset after the outer handler returns in every case, including the nested
    // ones.
    EXPECT_FALSE(table.m_Running) << k.name;
    EXPECT_FALSE(second.m_Running) << k.name;

    // A dropped change is not queued: nothing runs later either.
    calls.clear();
    watched->SetIntProperty("Trigger", 2);
    EXPECT_EQ(calls, k.expected) << k.name;
  }
}

TEST_F(CallbackTable, ClearedFlagLetsLaterChangesOfTheFirstHandlerStartHandlers)
{
  Orvek::Callback table;
  auto child1 = MakeNode("child1");
  auto child2 = MakeNode("child2");
  for (auto* c : {child1.GetPointer(), child2.GetPointer()})
  {
    c->SetIntProperty("color", 0);
    table.Add("color", c, [&](mitk::DataNode* n) {
      calls.push_back(n->GetName());
      EXPECT_TRUE(table.m_Running);
    });
  }
  table.Add("Trigger", node, [&](mitk::DataNode*) {
    table.m_Running = false;
    child1->SetIntProperty("color", 1);
    EXPECT_FALSE(table.m_Running);
    child2->SetIntProperty("color", 1);
    node->SetIntProperty("Trigger", 0); // runs this handler again, nested; its changes are no-ops there
  });
  node->SetIntProperty("Trigger", 1);
  EXPECT_THAT(calls, ElementsAre("child1", "child2"));
  EXPECT_FALSE(table.m_Running);
}

TEST_F(CallbackTable, DisableCallbackMutesTheNode)
{
  struct Case
  {
    int disable; // -1: absent
    bool runs;
  };
  // -1 leaves DisableCallback unset. Only true mutes, and it mutes the node's registrations in
  // both tables.
  const Case cases[] = {{-1, true}, {0, true}, {1, false}};
  for (const auto& k : cases)
  {
    auto watched = MakeNode("watched");
    watched->SetIntProperty("Trigger", 0);
    watched->SetStringProperty("name2", "a");
    if (k.disable >= 0)
      watched->SetBoolProperty("DisableCallback", k.disable == 1);
    Orvek::Callback table;
    Orvek::Callback second;
    int runs = 0;
    table.Add("Trigger", watched, [&](mitk::DataNode*) { ++runs; });
    second.Add("name2", watched, [&](mitk::DataNode*) { ++runs; });
    watched->SetIntProperty("Trigger", 5);
    watched->SetStringProperty("name2", "b");
    EXPECT_EQ(runs, k.runs ? 2 : 0) << "DisableCallback " << k.disable;
  }
}

// Two registrations under one name run in the order they were added. Remove by name drops both,
// while the registration under another name stays.
TEST_F(CallbackTable, TwoRegistrationsOfOneNameRunInOrderAndGoTogether)
{
  Orvek::Callback table;
  table.Add("Trigger", node, [&](mitk::DataNode*) {
    calls.push_back("one");
    EXPECT_TRUE(table.m_Running);
  });
  table.Add("Trigger", node, [&](mitk::DataNode*) {
    calls.push_back("two");
    EXPECT_TRUE(table.m_Running);
  });
  table.Add("Other", node, [&](mitk::DataNode*) { calls.push_back("other"); });
  node->SetIntProperty("Trigger", 1);
  EXPECT_THAT(calls, ElementsAre("one", "two"));

  calls.clear();
  table.Remove(node, "Trigger");
  node->SetIntProperty("Trigger", 2);
  node->SetIntProperty("Other", 2);
  EXPECT_THAT(calls, ElementsAre("other"));
}

// Add(node, object, handler) watches the object's modified events and passes the node, not the
// object, to the handler; the registration is filed under the empty name.
TEST_F(CallbackTable, ObjectRegistrationHasTheEmptyName)
{
  auto data = OrvekTest::Cuboid::New();
  node->SetData(data);
  Orvek::Callback table;
  mitk::DataNode* received = nullptr;
  table.Add(node, data, [&](mitk::DataNode* n) {
    received = n;
    calls.push_back("data");
  });
  table.Add("Trigger", node, [&](mitk::DataNode*) { calls.push_back("trigger"); });

  data->Modified();
  EXPECT_EQ(received, node.GetPointer());

  // Removing another name, an unknown name, or another node's empty name leaves this node's object
  // registration in place.
  table.Remove(node, "Trigger");
  table.Remove(node, "NoSuchName");
  table.Remove(other, "");
  data->Modified();
  node->SetIntProperty("Trigger", 1);
  EXPECT_THAT(calls, ElementsAre("data", "data"));

  table.Add("Trigger", node, [&](mitk::DataNode*) { calls.push_back("trigger"); });
  // Removing the empty name drops the object registration, and the check below shows that the
  // re-added Trigger registration went with it.
  table.Remove(node, "");
  data->Modified();
  node->SetIntProperty("Trigger", 2);
  EXPECT_THAT(calls, ElementsAre("data", "data"));
}

// Add looks for the name on the node first and then on its data. A property created after Add is
// not watched.
TEST_F(CallbackTable, AddFindsTheNodesOrItsDatasProperty)
{
  auto data = OrvekTest::Cuboid::New();
  data->SetProperty("fromData", mitk::IntProperty::New(0));
  node->SetData(data);
  Orvek::Callback table;
  // No Missing property exists yet, so this Add registers nothing.
  table.Add("Missing", node, [&](mitk::DataNode*) { calls.push_back("missing"); });
  table.Add("fromData", node, [&](mitk::DataNode*) { calls.push_back("fromData"); });
  node->SetIntProperty("Missing", 1); // created after the registration attempt
  data->GetPropertyList()->SetIntProperty("fromData", 1);
  EXPECT_THAT(calls, ElementsAre("fromData"));
}

// The default is used only to create a missing property on the node's own list; holding keeps its
// true value.
TEST_F(CallbackTable, AddWithDefaultCreatesAMissingProperty)
{
  Orvek::Callback table;
  auto fresh = MakeNode("fresh");
  auto holding = MakeNode("holding");
  holding->SetBoolProperty("ShuffleFibers", true);
  for (auto* n : {fresh.GetPointer(), holding.GetPointer()})
    table.Add<bool>("ShuffleFibers", false, n, [&](mitk::DataNode* changed) { calls.push_back(changed->GetName()); });

  bool value = true;
  ASSERT_TRUE(dynamic_cast<mitk::BoolProperty*>(fresh->GetPropertyList()->GetProperty("ShuffleFibers")));
  fresh->GetBoolProperty("ShuffleFibers", value);
  EXPECT_FALSE(value);
  holding->GetBoolProperty("ShuffleFibers", value);
  EXPECT_TRUE(value);

  fresh->SetBoolProperty("ShuffleFibers", true);
  holding->SetBoolProperty("ShuffleFibers", false);
  EXPECT_THAT(calls, ElementsAre("fresh", "holding"));

  // The other instances.
  table.Add<int>("ColorType", -1, fresh, [&](mitk::DataNode*) { calls.push_back("ColorType"); });
  // A string default creates a StringProperty.
  table.Add("Save", "", fresh, [&](mitk::DataNode*) { calls.push_back("Save"); });
  EXPECT_EQ(IntOf(fresh, "ColorType"), -1);
  ASSERT_TRUE(dynamic_cast<mitk::StringProperty*>(fresh->GetPropertyList()->GetProperty("Save")));
  fresh->SetIntProperty("ColorType", 2);
  fresh->SetStringProperty("Save", "/tmp/x.trk");
  EXPECT_THAT(calls, ElementsAre("fresh", "holding", "ColorType", "Save"));

  // A property only the data holds does not count as the node's own.
  auto data = OrvekTest::Cuboid::New();
  data->SetProperty("Cut", mitk::StringProperty::New("data"));
  auto withData = MakeNode("withData", data);
  // withData's data holds Cut, yet Add still creates Cut on the node's own list.
  table.Add("Cut", "", withData.GetPointer(), [](mitk::DataNode*) {});
  EXPECT_NE(withData->GetPropertyList()->GetProperty("Cut"), nullptr);
}

TEST_F(CallbackTable, ThrowingHandlerPropagatesAndClearsTheFlag)
{
  Orvek::Callback table;
  int runs = 0;
  table.Add("Trigger", node, [&](mitk::DataNode*) {
    ++runs;
    throw std::runtime_error("handler failed");
  });
  // The exception passes through SetIntProperty and the flag is cleared, so the second change runs
  // the handler again instead of being dropped.
  EXPECT_THROW(node->SetIntProperty("Trigger", 1), std::runtime_error);
  EXPECT_FALSE(table.m_Running);
  EXPECT_THROW(node->SetIntProperty("Trigger", 2), std::runtime_error);
  EXPECT_EQ(runs, 2);
}

TEST_F(CallbackTable, ReplacedPropertyNoLongerFires)
{
  Orvek::Callback table;
  mitk::BaseProperty::Pointer old = node->GetProperty("Trigger");
  table.Add("Trigger", node, [&](mitk::DataNode*) { calls.push_back("trigger"); });
  // SetStringProperty on an int property installs a new property object that the registration
  // never observed.
  node->SetStringProperty("Trigger", "now a text");
  node->SetStringProperty("Trigger", "another text");
  EXPECT_THAT(calls, IsEmpty());
  // The registration still watches the old object, which it keeps alive.
  dynamic_cast<mitk::IntProperty*>(old.GetPointer())->SetValue(9);
  EXPECT_THAT(calls, ElementsAre("trigger"));
  table.Remove(node, "Trigger");
  dynamic_cast<mitk::IntProperty*>(old.GetPointer())->SetValue(10);
  EXPECT_THAT(calls, ElementsAre("trigger"));
}

TEST_F(CallbackTable, DestroyedTableLeavesNoObserver)
{
  // Handlers capture the counter by value, so use_count shows whether the table destroyed them.
  auto runs = std::make_shared<int>(0);
  mitk::BaseProperty::Pointer property = node->GetProperty("Trigger");
  {
    Orvek::Callback table;
    table.Add("Trigger", node, [runs](mitk::DataNode*) { ++*runs; });
    table.Add(node, node->GetProperty("Other"), [runs](mitk::DataNode*) { ++*runs; });
    table.Add("Trigger", other, [runs](mitk::DataNode*) { ++*runs; });
  }
  EXPECT_EQ(runs.use_count(), 1); // every handler was destroyed
  EXPECT_FALSE(property->HasObserver(itk::ModifiedEvent()));
  EXPECT_FALSE(node->GetProperty("Other")->HasObserver(itk::ModifiedEvent()));
  // The table also took its DeleteEvent observer off the node.
  EXPECT_FALSE(node->HasObserver(itk::DeleteEvent()));
  node->SetIntProperty("Trigger", 1);
  node->SetIntProperty("Other", 1);
  other->SetIntProperty("Trigger", 1);
  EXPECT_EQ(*runs, 0);
}

TEST_F(CallbackTable, DestroyedNodeDropsItsRegistrations)
{
  Orvek::Callback table;
  auto runs = std::make_shared<int>(0);
  auto doomed = MakeNode("doomed");
  doomed->SetIntProperty("Trigger", 0);
  mitk::BaseProperty::Pointer property = doomed->GetProperty("Trigger");
  const mitk::DataNode* key = doomed.GetPointer();
  table.Add("Trigger", doomed, [runs](mitk::DataNode*) { ++*runs; });
  table.Add("Trigger", node, [runs](mitk::DataNode*) { ++*runs; });

  doomed = nullptr; // the node dies while registered
  // Count 2 means the test and node's handler still hold the counter, so doomed's handler is gone,
  // and with it the observer on the property that this test keeps alive.
  EXPECT_EQ(runs.use_count(), 2);
  EXPECT_FALSE(property->HasObserver(itk::ModifiedEvent()));
  dynamic_cast<mitk::IntProperty*>(property.GetPointer())->SetValue(4);
  EXPECT_EQ(*runs, 0);
  table.Remove(key, ""); // a stale key is unknown by now

  node->SetIntProperty("Trigger", 1);
  EXPECT_EQ(*runs, 1);
}

TEST_F(CallbackTable, HandlerMayRemoveItsOwnRegistration)
{
  Orvek::Callback table;
  // The handler holds the only reference to state once the test resets its own, so removing the
  // registration during the call must keep the captures alive until the handler returns.
  auto state = std::make_shared<std::string>("captured");
  std::string seen;
  table.Add("Trigger", node, [&table, state, &seen](mitk::DataNode* n) {
    table.Remove(n, "Trigger");
    seen = *state; // the handler's captures must still be alive here
  });
  table.Add("Trigger", node, [&](mitk::DataNode*) { calls.push_back("second registration"); });
  state.reset();
  node->SetIntProperty("Trigger", 1);
  EXPECT_EQ(seen, "captured");
  EXPECT_THAT(calls, IsEmpty()); // removed by the first before its turn
  EXPECT_FALSE(table.m_Running);
  node->SetIntProperty("Trigger", 2);
  EXPECT_THAT(calls, IsEmpty());
}

TEST_F(CallbackTable, HandlerMayDestroyTheTable)
{
  // Destroying the table from inside its own handler must keep the handler's captures alive and
  // still remove the property observer.
  auto table = std::make_unique<Orvek::Callback>();
  std::string seen;
  auto state = std::make_shared<std::string>("still here");
  table->Add("Trigger", node, [&table, state, &seen](mitk::DataNode*) {
    table.reset();
    seen = *state;
  });
  state.reset();
  node->SetIntProperty("Trigger", 1);
  EXPECT_EQ(seen, "still here");
  EXPECT_FALSE(node->GetProperty("Trigger")->HasObserver(itk::ModifiedEvent()));
}

TEST_F(CallbackTable, HandlerMayRemoveItsNodeFromTheStorage)
{
  Orvek::Callback table;
  auto storage = mitk::DataStorage::New();
  auto held = MakeNode("held"); // as a selection list holds the nodes an action works on
  held->SetIntProperty("Trigger", 0);
  storage->Add(held);
  mitk::BaseProperty::Pointer property = held->GetProperty("Trigger");
  auto runs = std::make_shared<int>(0);
  // Removing the node from the storage inside the handler is allowed, and the flag is still reset
  // afterwards.
  table.Add("Trigger", held, [&storage, runs](mitk::DataNode* n) {
    ++*runs;
    storage->Remove(n);
  });
  held->SetIntProperty("Trigger", 1);
  EXPECT_EQ(*runs, 1);
  EXPECT_FALSE(table.m_Running);
  EXPECT_TRUE(storage->GetAll()->empty());

  held = nullptr; // the last reference: the registration goes with the node
  EXPECT_EQ(runs.use_count(), 1);
  EXPECT_FALSE(property->HasObserver(itk::ModifiedEvent()));
}

// Only the changed node's hooks run. The show and hide walks set "visible" on other nodes while
// the table's flag is up, so their registrations are dropped.
TEST(CallbackVisibility, ShowsUpAndDownHidesDown)
{
  // top -> category -> group -> leaf, and a sibling of the category.
  auto storage = mitk::DataStorage::New();
  Orvek::DataManager manager(storage);
  auto top = MakeNode("top");
  auto category = MakeNode("category");
  auto group = MakeNode("group");
  auto leaf = MakeNode("leaf");
  auto sibling = MakeNode("sibling");
  storage->Add(top);
  storage->Add(category, top);
  storage->Add(group, category);
  storage->Add(leaf, group);
  storage->Add(sibling, top);
  std::vector<mitk::DataNode*> all{top, category, group, leaf, sibling};
  for (auto* n : all)
    n->SetBoolProperty("visible", true);

  Orvek::Callback table;
  std::vector<std::string> hooks;
  for (auto* n : all)
  {
    const std::string name = n->GetName();
    table.AddVisibilityCallback(
      n, [&hooks, name] { hooks.push_back("show " + name); }, [&hooks, name] { hooks.push_back("hide " + name); },
      [&hooks, name] { hooks.push_back("final " + name); }, manager);
  }

  // Hiding category hides group and leaf below it, but leaves top and sibling visible.
  category->SetBoolProperty("visible", false);
  EXPECT_THAT(hooks, ElementsAre("hide category", "final category"));
  EXPECT_TRUE(Visible(top));
  EXPECT_TRUE(Visible(sibling));
  EXPECT_FALSE(Visible(group));
  EXPECT_FALSE(Visible(leaf));

  hooks.clear();
  top->SetBoolProperty("visible", false);
  EXPECT_FALSE(Visible(sibling));
  hooks.clear();
  // Showing group shows its ancestors up to top and its descendant leaf, but not sibling, which is
  // neither.
  group->SetBoolProperty("visible", true);
  EXPECT_THAT(hooks, ElementsAre("show group", "final group"));
  EXPECT_TRUE(Visible(top));
  EXPECT_TRUE(Visible(category));
  EXPECT_TRUE(Visible(leaf));
  EXPECT_FALSE(Visible(sibling)); // not on the chain
}

TEST(CallbackVisibility, TwoArgumentFormAndMissingProperty)
{
  auto storage = mitk::DataStorage::New();
  Orvek::DataManager manager(storage);
  auto parent = MakeNode("parent");
  auto child = MakeNode("child");
  auto noFlag = MakeNode("noFlag");
  storage->Add(parent);
  storage->Add(child, parent);
  storage->Add(noFlag, child);
  parent->SetBoolProperty("visible", true);
  child->SetBoolProperty("visible", true);
  Orvek::Callback table;
  table.AddVisibilityCallback(parent, manager);
  table.AddVisibilityCallback(noFlag, manager); // no "visible": nothing registered

  // The hide walk gives noFlag a "visible" false it lacked before; noFlag was never registered, so
  // showing it later touches no other node.
  parent->SetBoolProperty("visible", false);
  EXPECT_FALSE(Visible(child));
  bool visible = true;
  EXPECT_TRUE(noFlag->GetBoolProperty("visible", visible));
  EXPECT_FALSE(visible);
  noFlag->SetBoolProperty("visible", true);
  EXPECT_FALSE(Visible(child));
}
