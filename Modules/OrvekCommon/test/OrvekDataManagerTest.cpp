/*
 * Tests Orvek::DataManager over an mitk::DataStorage: tree queries, ChangeParent moves and the
 * IsBeingMoved flag that storage listeners see, removal helpers, visibility walks, the Anat
 * marker, UUID creation and linking, and the search for a free name. Most tests use the fixture
 * chain root → A → B → C. StorageLog records add and remove events and lets a test run extra
 * actions inside them.
 */
#include "OrvekDataManager.h"
#include "OrvekTestData.h"

#include <mitkImage.h>
#include <mitkProperties.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <stdexcept>

using OrvekTest::MakeNode;
using OrvekTest::Names;
using OrvekTest::StorageNames;
using OrvekTest::Visible;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
  // Records the storage's add and remove events.
  class StorageLog
  {
  public:
    // Delegates are bound to this object and removed again by the destructor, so the log must not
    // outlive the storage it points to.
    explicit StorageLog(mitk::DataStorage* storage) : m_Storage(storage)
    {
      storage->AddNodeEvent.AddListener(Delegate(&StorageLog::Added));
      storage->RemoveNodeEvent.AddListener(Delegate(&StorageLog::Removed));
    }
    ~StorageLog()
    {
      m_Storage->AddNodeEvent.RemoveListener(Delegate(&StorageLog::Added));
      m_Storage->RemoveNodeEvent.RemoveListener(Delegate(&StorageLog::Removed));
    }

    std::vector<std::string> events;
    // Optional hooks run after the event is recorded, so a test can act from within the storage's
    // notification.
    std::function<void(const mitk::DataNode*)> onRemove;
    std::function<void(const mitk::DataNode*)> onAdd;

  private:
    mitk::MessageDelegate1<StorageLog, const mitk::DataNode*> Delegate(void (StorageLog::*method)(const mitk::DataNode*))
    {
      return mitk::MessageDelegate1<StorageLog, const mitk::DataNode*>(this, method);
    }
    void Added(const mitk::DataNode* node)
    {
      events.push_back("add " + node->GetName());
      if (onAdd)
        onAdd(node);
    }
    void Removed(const mitk::DataNode* node)
    {
      events.push_back("remove " + node->GetName());
      if (onRemove)
        onRemove(node);
    }

    mitk::DataStorage* m_Storage;
  };

  // A storage holding the chain root -> A -> B -> C.
  class DataManagerTree : public testing::Test
  {
  protected:
    void SetUp() override
    {
      storage->Add(root);
      storage->Add(a, root);
      storage->Add(b, a);
      storage->Add(c, b);
    }

    mitk::DataStorage::Pointer storage = mitk::DataStorage::New();
    Orvek::DataManager manager{storage};
    mitk::DataNode::Pointer root = MakeNode("root");
    mitk::DataNode::Pointer a = MakeNode("A");
    mitk::DataNode::Pointer b = MakeNode("B");
    mitk::DataNode::Pointer c = MakeNode("C");
  };
}

// The predicate form with a null predicate returns only a's direct children, while the type-name
// form with an empty name returns every descendant; without a parent, both return the whole
// storage.
TEST_F(DataManagerTree, PredicateFormLooksOneLevelDownTypeNameFormAtTheWholeSubtree)
{
  EXPECT_THAT(Names(manager.GetAll(static_cast<mitk::NodePredicateBase*>(nullptr), a)), ElementsAre("B"));
  EXPECT_THAT(Names(manager.GetAll(std::string(), a)), ElementsAre("B", "C"));
  EXPECT_THAT(Names(manager.GetAll(static_cast<mitk::NodePredicateBase*>(nullptr))),
              ElementsAre("root", "A", "B", "C"));
  EXPECT_THAT(Names(manager.GetAll(std::string())), ElementsAre("root", "A", "B", "C"));
  EXPECT_THAT(Names(manager.GetAll(std::string(), c)), IsEmpty());
}

TEST_F(DataManagerTree, GetNodesInTreeAppendsTheNodeLast)
{
  struct Case
  {
    bool onlyDirect;
    bool includeSelf;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
    {false, true, {"B", "C", "A"}},
    {true, false, {"B"}},
    {true, true, {"B", "A"}},
    {false, false, {"B", "C"}},
  };
  // Descendants come first, followed by a itself when includeSelf is set; onlyDirect stops at B.
  for (const auto& k : cases)
    EXPECT_EQ(Names(manager.GetNodesInTree(a, k.onlyDirect, k.includeSelf)), k.expected)
      << "onlyDirect " << k.onlyDirect << " includeSelf " << k.includeSelf;
}

// A type name matches data of that class or of a class it derives from, at any depth below the
// parent. For example, Image under A finds nothing because image hangs from root.
TEST_F(DataManagerTree, TypeNameFormFiltersEveryGeneration)
{
  auto cuboid = MakeNode("cuboid", OrvekTest::Cuboid::New());
  auto cone = MakeNode("cone", OrvekTest::Cone::New());
  auto image = MakeNode("image", mitk::Image::New());
  storage->Add(cuboid, c);
  storage->Add(cone, a);
  storage->Add(image, root);

  EXPECT_THAT(Names(manager.GetAll("BoundingObject", a)), ElementsAre("cuboid", "cone"));
  EXPECT_THAT(Names(manager.GetAll("SelectionObject", nullptr)), ElementsAre("cuboid", "cone"));
  EXPECT_THAT(Names(manager.GetAll("Cuboid", root)), ElementsAre("cuboid"));
  EXPECT_THAT(Names(manager.GetAll("Image", a)), IsEmpty());
  EXPECT_THAT(Names(manager.GetAll("Image", nullptr)), ElementsAre("image"));
}

// With several sources, GetParent returns the first one in the set.
TEST_F(DataManagerTree, ParentIsTheFirstSource)
{
  auto other = MakeNode("other");
  storage->Add(other);
  auto child = MakeNode("child");
  auto sources = mitk::DataStorage::SetOfObjects::New();
  sources->push_back(other);
  sources->push_back(a);
  storage->Add(child, sources);

  EXPECT_EQ(manager.GetParent(child), other.GetPointer());
  EXPECT_EQ(manager.GetParent(a), root.GetPointer());
  EXPECT_EQ(manager.GetParent(root), nullptr);
}

TEST_F(DataManagerTree, ChangeParent)
{
  b->SetIntProperty("mark", 7);
  StorageLog log(storage);

  // To the current parent: no storage event.
  manager.ChangeParent(b, a);
  EXPECT_THAT(log.events, IsEmpty());

  // To a null parent: removed and added again as a root, keeping its properties.
  manager.ChangeParent(b, nullptr);
  EXPECT_THAT(log.events, ElementsAre("remove B", "add B"));
  EXPECT_EQ(manager.GetParent(b), nullptr);
  int mark = 0;
  EXPECT_TRUE(b->GetIntProperty("mark", mark));
  EXPECT_EQ(mark, 7);
  // A count of 2 shows that the remove-and-add cycle left no extra reference behind.
  EXPECT_EQ(b->GetReferenceCount(), 2); // the storage and this fixture

  // Between parents; a root staying a root raises nothing either.
  log.events.clear();
  manager.ChangeParent(b, nullptr);
  manager.ChangeParent(b, root);
  EXPECT_THAT(log.events, ElementsAre("remove B", "add B"));
  EXPECT_EQ(manager.GetParent(b), root.GetPointer());
}

// Listeners that hold their own DataManager copy tell a move from a real removal or addition.
TEST_F(DataManagerTree, MovedNodesAreSeenAsMovedByEveryCopyDuringBothEvents)
{
  StorageLog log(storage);
  const Orvek::DataManager listenerView(storage);
  auto otherStorage = mitk::DataStorage::New();
  const Orvek::DataManager otherView(otherStorage);
  std::vector<std::string> seen;
  const auto record = [&](const char* event) {
    // Each entry records whether this storage's view, a view on another storage, and this view for
    // C report a move; only the moved node counts, and only for views of the same storage.
    return [&, event](const mitk::DataNode* node) {
      seen.push_back(std::string(event) + " " + node->GetName() + (listenerView.IsBeingMoved(node) ? " moved" : "") +
                     (otherView.IsBeingMoved(node) ? " elsewhere" : "") +
                     (listenerView.IsBeingMoved(c) ? " child" : ""));
    };
  };
  log.onRemove = record("remove");
  log.onAdd = record("add");

  manager.ChangeParent(b, root);
  EXPECT_THAT(seen, ElementsAre("remove B moved", "add B moved"));
  // The move flag is clear once ChangeParent returns.
  EXPECT_FALSE(manager.IsBeingMoved(b));
  EXPECT_FALSE(manager.IsBeingMoved(nullptr));

  // Real removals and additions are not moves.
  seen.clear();
  auto extra = MakeNode("extra");
  manager.AddNode(extra, root);
  manager.RemoveNode(extra);
  EXPECT_THAT(seen, ElementsAre("add extra", "remove extra"));

  // A listener that throws ends the move too.
  seen.clear();
  log.onRemove = [](const mitk::DataNode*) { throw std::runtime_error("listener failed"); };
  EXPECT_THROW(manager.ChangeParent(b, a), std::runtime_error);
  EXPECT_FALSE(manager.IsBeingMoved(b));
}

TEST_F(DataManagerTree, ChangeParentKeepsANodeOnlyTheStorageHeld)
{
  mitk::DataNode* raw = b.GetPointer();
  b = nullptr;
  // While the node is briefly out of the storage, ChangeParent must hold a reference to it,
  // because the storage held the only one.
  manager.ChangeParent(raw, root);
  EXPECT_TRUE(storage->Exists(raw));
  EXPECT_EQ(manager.GetParent(raw), root.GetPointer());
}

TEST_F(DataManagerTree, AddNodeWithAndWithoutParent)
{
  auto child = MakeNode("child");
  auto top = MakeNode("top");
  manager.AddNode(child, c);
  manager.AddNode(top, nullptr);
  EXPECT_EQ(manager.GetParent(child), c.GetPointer());
  EXPECT_EQ(manager.GetParent(top), nullptr);
  EXPECT_THAT(StorageNames(storage), ElementsAre("root", "A", "B", "C", "child", "top"));
}

TEST_F(DataManagerTree, RemoveIgnoresWhatTheStorageDoesNotHold)
{
  auto stranger = MakeNode("stranger");
  manager.RemoveNode(nullptr);
  manager.RemoveNode(stranger);
  // RemoveNodeFromDataStorage and a manager without a storage accept null arguments and do
  // nothing.
  Orvek::RemoveNodeFromDataStorage(nullptr, a);
  Orvek::RemoveNodeFromDataStorage(storage, nullptr);
  Orvek::RemoveNodeFromDataStorage(storage, stranger);
  Orvek::DataManager(nullptr).RemoveNode(a);
  Orvek::DataManager(nullptr).RemoveAllChildren(a);
  EXPECT_THAT(StorageNames(storage), ElementsAre("root", "A", "B", "C"));

  manager.RemoveNode(b);
  Orvek::RemoveNodeFromDataStorage(storage, c);
  EXPECT_THAT(StorageNames(storage), ElementsAre("root", "A"));
}

TEST_F(DataManagerTree, RemoveAllChildren)
{
  // Every descendant goes but the parent stays; with null, the storage is emptied.
  manager.RemoveAllChildren(a);
  EXPECT_THAT(StorageNames(storage), ElementsAre("root", "A"));
  manager.RemoveAllChildren(nullptr);
  EXPECT_THAT(StorageNames(storage), IsEmpty());
}

TEST_F(DataManagerTree, RemoveAllByExactClassNameWhereverItHangs)
{
  auto f1 = MakeNode("f1", OrvekTest::FilteredFiberBundle::New());
  auto f2 = MakeNode("f2", OrvekTest::FilteredFiberBundle::New());
  auto plain = MakeNode("plain", OrvekTest::FiberBundle::New());
  storage->Add(f1, c);
  storage->Add(f2);
  storage->Add(plain, a);

  // Only exact class names match, so plain survives; a null parent searches the whole storage.
  manager.RemoveAll("FilteredFiberBundle", nullptr);
  EXPECT_THAT(StorageNames(storage), ElementsAre("root", "A", "B", "C", "plain"));

  // Under a parent: only its descendants.
  auto f3 = MakeNode("f3", OrvekTest::FilteredFiberBundle::New());
  auto f4 = MakeNode("f4", OrvekTest::FilteredFiberBundle::New());
  storage->Add(f3, c);
  storage->Add(f4, root);
  // Under B, f3 below C is removed, while f4 below root stays.
  manager.RemoveAll("FilteredFiberBundle", b);
  EXPECT_THAT(StorageNames(storage), ElementsAre("root", "A", "B", "C", "plain", "f4"));
}

TEST_F(DataManagerTree, RemoveAllCopesWithListenersThatRemoveOtherNodes)
{
  // A listener that takes C with B (as a region takes its result node); C is then held by
  // the storage alone.
  StorageLog log(storage);
  log.onRemove = [&](const mitk::DataNode* node) {
    if (node->GetName() == "B")
      storage->Remove(storage->GetNamedNode("C"));
  };
  // With C held only by the storage, RemoveAllChildren must cope with a listener removing C while
  // B's removal is still under way; the log shows C removed once.
  c = nullptr;
  manager.RemoveAllChildren(a);
  EXPECT_THAT(StorageNames(storage), ElementsAre("root", "A"));
  EXPECT_THAT(log.events, ElementsAre("remove B", "remove C"));
}

TEST_F(DataManagerTree, ShowAndHide)
{
  auto d = MakeNode("D");
  storage->Add(d, c);
  for (auto* node : {root.GetPointer(), a.GetPointer(), b.GetPointer(), c.GetPointer(), d.GetPointer()})
    node->SetBoolProperty("visible", false);

  // ShowAllParents shows only ancestors, not c itself; ShowAllChildren shows every descendant of
  // b; HideAllChildren hides a's descendants but not a.
  manager.ShowAllParents(c);
  EXPECT_TRUE(Visible(root));
  EXPECT_TRUE(Visible(a));
  EXPECT_TRUE(Visible(b));
  EXPECT_FALSE(Visible(c));
  EXPECT_FALSE(Visible(d));

  manager.ShowAllChildren(b);
  EXPECT_TRUE(Visible(c));
  EXPECT_TRUE(Visible(d));

  manager.HideAllChildren(a);
  EXPECT_TRUE(Visible(root));
  EXPECT_TRUE(Visible(a));
  EXPECT_FALSE(Visible(b));
  EXPECT_FALSE(Visible(c));
  EXPECT_FALSE(Visible(d));
}

TEST(DataManager, NumberOfVisibleObjectsIsTheCountMinusOne)
{
  struct Case
  {
    const char* name;
    std::vector<int> includeFlags; // -1: no property, 0: false, 1: true
    unsigned int expected;
  };
  // Counts nodes whose includeInBoundingBox is not false and subtracts one in unsigned arithmetic,
  // so no counted node gives 0 − 1 = 4294967295; the mixed case counts the -1, 1 and 1 entries, 3
  // − 1 = 2.
  const Case cases[] = {
    {"empty storage wraps", {}, 4294967295u},
    {"one node without the property", {-1}, 0u},
    {"one excluded node wraps", {0}, 4294967295u},
    {"mixed", {-1, 0, 1, 1, 0}, 2u},
  };
  for (const auto& k : cases)
  {
    auto storage = mitk::DataStorage::New();
    int i = 0;
    for (int flag : k.includeFlags)
    {
      auto node = MakeNode("n" + std::to_string(i++));
      if (flag >= 0)
        node->SetBoolProperty("includeInBoundingBox", flag == 1);
      storage->Add(node);
    }
    EXPECT_EQ(Orvek::DataManager(storage).NumberOfVisibleObjects(), k.expected) << k.name;
  }
}

TEST(DataManager, AtLeastOneVisible)
{
  auto storage = mitk::DataStorage::New();
  Orvek::DataManager manager(storage);
  // A match needs a node of that type with visible true; a missing flag does not count, a helper
  // object does, and a base type name such as BoundingObject matches too.
  EXPECT_FALSE(manager.AtLeastOneVisible("Cuboid"));

  auto hidden = MakeNode("hidden", OrvekTest::Cuboid::New());
  hidden->SetBoolProperty("visible", false);
  auto noFlag = MakeNode("noFlag", OrvekTest::Cuboid::New());
  storage->Add(hidden);
  storage->Add(noFlag);
  EXPECT_FALSE(manager.AtLeastOneVisible("Cuboid"));

  auto helper = MakeNode("helper", OrvekTest::Ellipsoid::New());
  helper->SetBoolProperty("visible", true);
  helper->SetBoolProperty("helper object", true);
  storage->Add(helper);
  EXPECT_TRUE(manager.AtLeastOneVisible("Ellipsoid"));
  EXPECT_TRUE(manager.AtLeastOneVisible("BoundingObject"));
  EXPECT_FALSE(manager.AtLeastOneVisible("Cuboid"));
  EXPECT_FALSE(manager.AtLeastOneVisible("NoSuchType"));
}

TEST(DataManager, AnatFlagMovesAndIsDeleted)
{
  auto storage = mitk::DataStorage::New();
  Orvek::DataManager manager(storage);
  auto a = MakeNode("a");
  auto b = MakeNode("b");
  storage->Add(a);
  storage->Add(b);
  EXPECT_EQ(manager.GetAnat(), nullptr);

  manager.SetAnat(a);
  EXPECT_EQ(manager.GetAnat(), a.GetPointer());

  manager.SetAnat(b);
  // Moving the marker deletes the property from the old node instead of setting it to false.
  EXPECT_EQ(a->GetPropertyList()->GetProperty("Anat"), nullptr); // deleted, not set to false
  bool anat = false;
  EXPECT_TRUE(b->GetBoolProperty("Anat", anat));
  EXPECT_TRUE(anat);
  EXPECT_EQ(manager.GetAnat(), b.GetPointer());

  // A stale "Anat" false does not count.
  a->SetBoolProperty("Anat", false);
  EXPECT_EQ(manager.GetAnat(), b.GetPointer());

  manager.SetAnat(nullptr);
  EXPECT_EQ(b->GetPropertyList()->GetProperty("Anat"), nullptr);
  EXPECT_EQ(manager.GetAnat(), nullptr);
}

TEST(DataManager, GetNodeContainingThis)
{
  auto storage = mitk::DataStorage::New();
  Orvek::DataManager manager(storage);
  auto data = OrvekTest::Cuboid::New();
  auto other = OrvekTest::Cuboid::New();
  auto empty = MakeNode("empty");
  auto first = MakeNode("first", data);
  auto second = MakeNode("second", data);
  storage->Add(empty);
  storage->Add(first);
  storage->Add(second);
  // When two nodes share the data, the first one added is returned; data held by no node gives
  // null.
  EXPECT_EQ(manager.GetNodeContainingThis(data), first.GetPointer());
  EXPECT_EQ(manager.GetNodeContainingThis(other), nullptr);
}

TEST(DataManager, GiveUUID)
{
  auto storage = mitk::DataStorage::New();
  Orvek::DataManager manager(storage);
  EXPECT_STREQ(Orvek::DataManager::UUIDPropertyName, "UUID");

  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i)
  {
    auto node = MakeNode("n");
    if (i % 2)
      node->SetStringProperty("UUID", ""); // the empty text counts as none
    manager.GiveUUID(node);
    std::string id;
    ASSERT_TRUE(node->GetStringProperty("UUID", id));
    // The expected form is a lowercase version-4 random UUID: 36 characters, hyphens at 8, 13, 18
    // and 23, '4' at 14 and 8, 9, a or b at 19.
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t k = 0; k < id.size(); ++k)
    {
      if (k == 8 || k == 13 || k == 18 || k == 23)
        EXPECT_EQ(id[k], '-') << id;
      else
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[k])) && !std::isupper(static_cast<unsigned char>(id[k])))
          << id;
    }
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
  }

  auto named = MakeNode("named");
  named->SetStringProperty("UUID", "keep-me");
  // A non-empty identifier is kept as it is.
  manager.GiveUUID(named);
  std::string id;
  named->GetStringProperty("UUID", id);
  EXPECT_EQ(id, "keep-me");
}

TEST(DataManager, UUIDLinks)
{
  auto storage = mitk::DataStorage::New();
  Orvek::DataManager manager(storage);
  auto roi = MakeNode("roi");
  auto fiber = MakeNode("fiber");
  auto mask1 = MakeNode("mask1");
  auto mask2 = MakeNode("mask2");
  auto bare = MakeNode("bare");
  for (auto* n : {roi.GetPointer(), fiber.GetPointer(), mask1.GetPointer(), mask2.GetPointer(), bare.GetPointer()})
    storage->Add(n);
  manager.GiveUUID(roi);
  manager.GiveUUID(mask1);

  // From a node without an identifier: the empty text is stored.
  manager.CopyUUID(bare, fiber, "MASK_UUID");
  std::string text = "x";
  EXPECT_TRUE(fiber->GetStringProperty("MASK_UUID", text));
  EXPECT_EQ(text, "");

  // CopyUUID stores the source's UUID under the given key. AllNodesRelatedByUUID returns the nodes
  // whose second key equals the node's first key. OnlyLinkedByUUID returns the single match or
  // null, and throws a C string when there are several.
  manager.CopyUUID(roi, fiber, "ROI_UUID");
  EXPECT_THAT(Names(manager.AllNodesRelatedByUUID(roi, "UUID", "ROI_UUID")), ElementsAre("fiber"));
  EXPECT_EQ(manager.OnlyLinkedByUUID(roi, "UUID", "ROI_UUID"), fiber.GetPointer());
  EXPECT_THAT(Names(manager.AllNodesRelatedByUUID(fiber, "ROI_UUID", "UUID")), ElementsAre("roi"));
  EXPECT_EQ(manager.OnlyLinkedByUUID(mask1, "UUID", "ROI_UUID"), nullptr);

  // The node itself counts when it matches.
  EXPECT_THAT(Names(manager.AllNodesRelatedByUUID(roi, "UUID", "UUID")), ElementsAre("roi"));

  manager.CopyUUID(roi, mask2, "ROI_UUID");
  EXPECT_THAT(Names(manager.AllNodesRelatedByUUID(roi, "UUID", "ROI_UUID")), ElementsAre("fiber", "mask2"));
  try
  {
    // The exception is a plain const char*, so only this catch sees it.
    manager.OnlyLinkedByUUID(roi, "UUID", "ROI_UUID");
    ADD_FAILURE() << "no exception";
  }
  catch (const char* message)
  {
    EXPECT_STREQ(message, "More than one node is linked to this UUID.");
  }
}

TEST(DataManager, FirstFreeName)
{
  struct Case
  {
    const char* pattern;
    unsigned int start;
    unsigned int width;
    std::vector<std::string> taken;
    std::string expected;
  };
  // %1 is replaced by start, start + 1 and so on, zero-padded to width, until the name is free. A
  // wider number is not cut, as 100 shows, and %2 stays literal. A pattern without %1 is returned
  // at once even if taken.
  const Case cases[] = {
    {"Cuboid %1", 1, 2, {}, "Cuboid 01"},
    {"Cuboid %1", 1, 2, {"Cuboid 01", "Cuboid 02", "Cuboid 04"}, "Cuboid 03"},
    {"Cuboid %1", 100, 2, {}, "Cuboid 100"},
    {"Cuboid %1", 5, 0, {"Cuboid 5"}, "Cuboid 6"},
    {"%1-%2", 7, 3, {}, "007-%2"},
    {"Kegel \xc3\xa9 %1", 1, 1, {"Kegel \xc3\xa9 1"}, "Kegel \xc3\xa9 2"},
    {"fixed", 1, 2, {"fixed"}, "fixed"}, // no placeholder: no endless search
  };
  for (const auto& k : cases)
  {
    auto storage = mitk::DataStorage::New();
    for (const auto& name : k.taken)
      storage->Add(MakeNode(name));
    EXPECT_EQ(Orvek::DataManager(storage).FirstFreeName(QString::fromUtf8(k.pattern), k.start, k.width), k.expected)
      << k.pattern;
  }
}

TEST(DataManager, CopiesShareTheStorage)
{
  auto storage = mitk::DataStorage::New();
  Orvek::DataManager first(storage);
  // Copies share the same storage, so a node added through one copy is seen by the other.
  Orvek::DataManager second = first;
  second.AddNode(MakeNode("x"), nullptr);
  EXPECT_THAT(Names(first.GetAll(std::string())), ElementsAre("x"));
}
