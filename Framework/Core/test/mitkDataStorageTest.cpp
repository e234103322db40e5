/*
 * Tests the data storage's ordering of results, its add and remove events, its rejection of
 * duplicate and null nodes, its graph of source and derivation links, its named lookups, its
 * bounding geometry and its changed-node event. Small helpers build named nodes and turn result
 * sets into name lists, so each check compares names in order. A Listener logs every add and
 * remove event together with whether the storage reports the node at that moment. Optional hooks
 * let a test change the storage from inside a notification, which exercises re-entrant Add and
 * Remove calls.
 */
#include "mitkDataStorage.h"
#include "mitkGeometry3D.h"
#include "mitkNodePredicateNot.h"
#include "mitkNodePredicateProperty.h"
#include "mitkProperties.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
  // The node gets only a name and no data.
  mitk::DataNode::Pointer MakeNode(const std::string& name)
  {
    auto node = mitk::DataNode::New();
    node->SetName(name);
    return node;
  }

  // Keeps the set's iteration order, so comparisons against a name list also check order.
  std::vector<std::string> Names(const mitk::DataStorage::SetOfObjects* set)
  {
    std::vector<std::string> names;
    for (const auto& n : *set)
      names.push_back(n->GetName());
    return names;
  }

  // Calls a function on storage events.
  class Listener
  {
  public:
    // Both delegates are bound to this object. The destructor removes equal delegates, so the
    // storage must outlive the Listener.
    explicit Listener(mitk::DataStorage* storage) : m_Storage(storage)
    {
      storage->AddNodeEvent.AddListener(mitk::MessageDelegate1<Listener, const mitk::DataNode*>(this, &Listener::Added));
      storage->RemoveNodeEvent.AddListener(
        mitk::MessageDelegate1<Listener, const mitk::DataNode*>(this, &Listener::Removed));
    }
    ~Listener()
    {
      m_Storage->AddNodeEvent.RemoveListener(
        mitk::MessageDelegate1<Listener, const mitk::DataNode*>(this, &Listener::Added));
      m_Storage->RemoveNodeEvent.RemoveListener(
        mitk::MessageDelegate1<Listener, const mitk::DataNode*>(this, &Listener::Removed));
    }
    // Logs "add <name> present" or "add <name> absent" from Exists at the time of the event, then
    // runs the onAdd hook if one is set.
    void Added(const mitk::DataNode* node)
    {
      log.push_back("add " + node->GetName() + (m_Storage->Exists(node) ? " present" : " absent"));
      if (onAdd)
        onAdd(node);
    }
    void Removed(const mitk::DataNode* node)
    {
      log.push_back("remove " + node->GetName() + (m_Storage->Exists(node) ? " present" : " absent"));
      if (onRemove)
        onRemove(node);
    }

    // One entry per event, in the order the events were raised.
    std::vector<std::string> log;
    // Hooks are optional; an empty function is skipped. A hook may replace or clear itself while
    // it runs.
    std::function<void(const mitk::DataNode*)> onAdd;
    std::function<void(const mitk::DataNode*)> onRemove;

  private:
    // Not owned; used for Exists checks and for unregistering.
    mitk::DataStorage* m_Storage;
  };

  // Data that is never empty and occupies its geometry's box.
  class BoxData : public mitk::BaseData
  {
  public:
    mitkClassMacro(BoxData, mitk::BaseData);
    // itkFactorylessNewMacro gives New() without going through the object factory.
    itkFactorylessNewMacro(Self);
  };

  // The box spans [lo, hi] on every axis of an untransformed geometry; for example, lo=0 and hi=10
  // give a 10 mm cube at the origin.
  mitk::DataNode::Pointer MakeBoxNode(const std::string& name, double lo, double hi)
  {
    auto node = MakeNode(name);
    auto surface = BoxData::New();
    auto geometry = mitk::Geometry3D::New();
    const double bounds[6] = {lo, hi, lo, hi, lo, hi};
    geometry->SetFloatBounds(bounds);
    surface->SetGeometry(geometry);
    node->SetData(surface);
    return node;
  }
}

// Nodes are inserted as c, a, b. Only b and c get the visible property, and the subset keeps c
// before b. GetNode returns the first match in that order, which is c.
TEST(DataStorage, ResultsKeepInsertionOrder)
{
  auto storage = mitk::DataStorage::New();
  for (const char* name : {"c", "a", "b"})
    storage->Add(MakeNode(name));
  EXPECT_EQ(Names(storage->GetAll()), (std::vector<std::string>{"c", "a", "b"}));
  auto visible = mitk::NodePredicateProperty::New("visible", mitk::BoolProperty::New(true));
  storage->GetNamedNode("b")->SetVisibility(true);
  storage->GetNamedNode("c")->SetVisibility(true);
  EXPECT_EQ(Names(storage->GetSubset(visible)), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(storage->GetNode(visible)->GetName(), "c");
}

// The add event is raised after the node is inserted and the remove event before it is taken out,
// so both log entries say "present".
TEST(DataStorage, AddAndRemoveEventsSeeTheNodePresent)
{
  auto storage = mitk::DataStorage::New();
  Listener listener(storage);
  auto node = MakeNode("n");
  storage->Add(node);
  storage->Remove(node);
  EXPECT_EQ(listener.log, (std::vector<std::string>{"add n present", "remove n present"}));
  EXPECT_FALSE(storage->Exists(node));
}

// Both failing Add calls must leave the storage unchanged at one node.
TEST(DataStorage, AddingTwiceOrANullNodeThrows)
{
  auto storage = mitk::DataStorage::New();
  auto node = MakeNode("n");
  storage->Add(node);
  EXPECT_THROW(storage->Add(node), std::invalid_argument);
  EXPECT_THROW(storage->Add(nullptr), std::invalid_argument);
  EXPECT_EQ(storage->GetAll()->Size(), 1u);
}

// Builds a→b→c plus e with the two sources d and a. The third argument false walks all levels: a's
// derivations grow from b,e to b,c,e, and c's sources are a,b. A root node has no sources.
TEST(DataStorage, SourcesAndDerivations)
{
  auto storage = mitk::DataStorage::New();
  auto a = MakeNode("a"), b = MakeNode("b"), c = MakeNode("c"), d = MakeNode("d"), e = MakeNode("e");
  storage->Add(a);
  storage->Add(b, a);
  storage->Add(c, b);
  storage->Add(d);
  auto parents = mitk::DataStorage::SetOfObjects::New();
  parents->push_back(d);
  parents->push_back(a);
  storage->Add(e, parents);

  EXPECT_EQ(Names(storage->GetDerivations(a)), (std::vector<std::string>{"b", "e"}));
  EXPECT_EQ(Names(storage->GetDerivations(a, nullptr, false)), (std::vector<std::string>{"b", "c", "e"}));
  EXPECT_EQ(Names(storage->GetSources(e)), (std::vector<std::string>{"d", "a"})) << "in the order given";
  EXPECT_EQ(Names(storage->GetSources(c, nullptr, false)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(storage->GetSources(a)->Size(), 0u);
}

// Removing b cuts its links both ways: c stays but has no source, and a has no derivations left.
TEST(DataStorage, RemovingANodeKeepsItsDerivationsUnlinked)
{
  auto storage = mitk::DataStorage::New();
  auto a = MakeNode("a"), b = MakeNode("b"), c = MakeNode("c");
  storage->Add(a);
  storage->Add(b, a);
  storage->Add(c, b);
  storage->Remove(b);
  EXPECT_TRUE(storage->Exists(c));
  EXPECT_EQ(storage->GetSources(c)->Size(), 0u);
  EXPECT_EQ(storage->GetDerivations(a)->Size(), 0u);
  // Re-adding the node does not bring the old links back.
  storage->Add(b, a);
  // Re-adding b with a as source puts it at the end of the order with no derivations, because c is
  // not linked again.
  EXPECT_EQ(storage->GetDerivations(b)->Size(), 0u);
  EXPECT_EQ(Names(storage->GetAll()), (std::vector<std::string>{"a", "c", "b"}));
}

// Each case installs hooks before "x" is added and lists the names that must remain. Cases that
// call Add again from inside a hook clear onAdd first, because the nested add event for "x" would
// otherwise match the name check and recurse without end.
TEST(DataStorage, ListenersMayChangeTheStorageWhileNotified)
{
  struct Case
  {
    const char* what;
    std::function<void(mitk::DataStorage*, Listener&, mitk::DataNode*)> arrange;
    std::vector<std::string> expectedNames;
  };
  const Case cases[] = {
    {"add another node inside the add event",
     [](mitk::DataStorage* s, Listener& l, mitk::DataNode*) {
       l.onAdd = [s, &l](const mitk::DataNode* n) {
         if (n->GetName() == "x")
         {
           auto* storage = s;
           l.onAdd = nullptr; // destroys this lambda: use locals only from here on
           storage->Add(MakeNode("extra"));
         }
       };
     },
     {"root", "x", "extra"}},
    {"remove the notified node inside the add event",
     [](mitk::DataStorage* s, Listener& l, mitk::DataNode*) {
       l.onAdd = [s](const mitk::DataNode* n) {
         if (n->GetName() == "x")
           s->Remove(n);
       };
     },
     {"root"}},
    {"re-parent the notified node inside the add event",
     [](mitk::DataStorage* s, Listener& l, mitk::DataNode* root) {
       l.onAdd = [s, &l, root](const mitk::DataNode* n) {
         if (n->GetName() == "x")
         {
           auto* storage = s;
           mitk::DataNode::Pointer parent = root;
           l.onAdd = nullptr; // destroys this lambda: use locals only from here on
           // Holds its own reference so the node stays alive through Remove and can be passed back
           // to Add.
           mitk::DataNode::Pointer keep = const_cast<mitk::DataNode*>(n);
           storage->Remove(n);
           storage->Add(keep, parent);
         }
       };
     },
     {"root", "x"}},
    {"remove the node again inside its remove event",
     [](mitk::DataStorage* s, Listener& l, mitk::DataNode*) {
       l.onAdd = [s](const mitk::DataNode* n) {
         if (n->GetName() == "x")
           s->Remove(n);
       };
       // The remove event triggered by the add hook calls Remove on the same node again; the
       // nested call must leave only "root".
       l.onRemove = [s](const mitk::DataNode* n) { s->Remove(n); };
     },
     {"root"}},
  };
  for (const auto& c : cases)
  {
    // Each case uses a fresh storage. The listener is attached after root is added, so root's
    // event is neither logged nor hooked.
    auto storage = mitk::DataStorage::New();
    auto root = MakeNode("root");
    storage->Add(root);
    Listener listener(storage);
    c.arrange(storage, listener, root);
    storage->Add(MakeNode("x"));
    EXPECT_EQ(Names(storage->GetAll()), c.expectedNames) << c.what;
  }
}

// The hook only fires while x has no sources. The re-add with root as its source raises a second
// add event that does not match, which ends the recursion. The log then shows add, remove and add,
// each seeing x present.
TEST(DataStorage, ReparentingInsideTheAddEventLinksTheNewParent)
{
  auto storage = mitk::DataStorage::New();
  auto root = MakeNode("root");
  storage->Add(root);
  Listener listener(storage);
  listener.onAdd = [&](const mitk::DataNode* n) {
    if (n->GetName() == "x" && storage->GetSources(n)->Size() == 0)
    {
      mitk::DataNode::Pointer keep = const_cast<mitk::DataNode*>(n);
      storage->Remove(n);
      storage->Add(keep, root);
    }
  };
  storage->Add(MakeNode("x"));
  EXPECT_EQ(Names(storage->GetDerivations(root)), (std::vector<std::string>{"x"}));
  EXPECT_EQ(listener.log, (std::vector<std::string>{"add x present", "remove x present", "add x present"}));
}

TEST(DataStorage, NamedLookups)
{
  auto storage = mitk::DataStorage::New();
  auto a = MakeNode("a");
  storage->Add(a);
  storage->Add(MakeNode("child"), a);
  EXPECT_EQ(storage->GetNamedNode("a"), a.GetPointer());
  EXPECT_EQ(storage->GetNamedNode("missing"), nullptr);
  // The lookup is by name among the derivations of a.
  EXPECT_EQ(storage->GetNamedDerivedNode("child", a)->GetName(), "child");
}

// The boxes are small 0..10, big -50..50 and excluded -500..500. Excluded stays out through
// includeInBoundingBox, so the union is -50..50. Hiding big leaves 0..10, and hiding small as well
// leaves nothing to bound.
TEST(DataStorage, BoundingGeometryHonoursVisibilityAndInclusion)
{
  auto storage = mitk::DataStorage::New();
  EXPECT_TRUE(storage->ComputeBoundingGeometry3D(storage->GetAll(), "visible").IsNull()) << "empty storage";

  auto small = MakeBoxNode("small", 0, 10);
  auto big = MakeBoxNode("big", -50, 50);
  auto excluded = MakeBoxNode("excluded", -500, 500);
  excluded->SetBoolProperty("includeInBoundingBox", false);
  storage->Add(small);
  storage->Add(big);
  storage->Add(excluded);

  auto geometry = storage->ComputeBoundingGeometry3D(storage->GetAll(), "visible");
  ASSERT_TRUE(geometry.IsNotNull());
  auto bounds = geometry->GetBoundsInWorld();
  EXPECT_DOUBLE_EQ(bounds[0], -50);
  EXPECT_DOUBLE_EQ(bounds[5], 50);

  big->SetVisibility(false);
  bounds = storage->ComputeBoundingGeometry3D(storage->GetAll(), "visible")->GetBoundsInWorld();
  EXPECT_DOUBLE_EQ(bounds[0], 0);
  EXPECT_DOUBLE_EQ(bounds[1], 10);

  small->SetVisibility(false);
  EXPECT_TRUE(storage->ComputeBoundingGeometry3D(storage->GetAll(), "visible").IsNull());
}

// Modifying a stored node raises ChangedNodeEvent once. After the node is removed, further
// modifications raise nothing, so the count stays at 1.
TEST(DataStorage, ChangedNodeEventFollowsNodeModification)
{
  auto storage = mitk::DataStorage::New();
  auto node = MakeNode("n");
  storage->Add(node);
  int changes = 0;
  struct Counter
  {
    int* count;
    void Changed(const mitk::DataNode*) { ++*count; }
  } counter{&changes};
  storage->ChangedNodeEvent.AddListener(mitk::MessageDelegate1<Counter, const mitk::DataNode*>(&counter, &Counter::Changed));
  node->Modified();
  EXPECT_EQ(changes, 1);
  storage->Remove(node);
  node->Modified();
  EXPECT_EQ(changes, 1);
}
