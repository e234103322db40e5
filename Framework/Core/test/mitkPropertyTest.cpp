/*
 * Checks property storage: how PropertyList and DataNode set, replace, delete, clone and look up
 * properties, when ModifiedEvents fire, equality and class names of property types, and DataNode
 * helpers for visibility, colour, typed getters and mapper slots. ModifiedCounter observes one
 * property object, so a test can tell whether a set call wrote into the stored object or replaced
 * it.
 */
#include "mitkColorProperty.h"
#include "mitkDataNode.h"
#include "mitkImage.h"
#include "mitkLevelWindowProperty.h"
#include "mitkLookupTableProperty.h"
#include "mitkProperties.h"
#include "mitkPropertyList.h"
#include "mitkSmartPointerProperty.h"
#include "mitkStringProperty.h"
#include "mitkVtkResliceInterpolationProperty.h"

#include <itkCommand.h>

#include <gtest/gtest.h>

namespace
{
  // Counts ModifiedEvents of one object.
  struct ModifiedCounter
  {
    // Registers OnModified for ModifiedEvent. The tag returned by AddObserver is what the
    // destructor passes to RemoveObserver.
    explicit ModifiedCounter(itk::Object* object) : m_Object(object)
    {
      auto command = itk::SimpleMemberCommand<ModifiedCounter>::New();
      command->SetCallbackFunction(this, &ModifiedCounter::OnModified);
      m_Tag = object->AddObserver(itk::ModifiedEvent(), command);
    }
    ~ModifiedCounter() { m_Object->RemoveObserver(m_Tag); }
    void OnModified() { ++count; }
    int count = 0;
    // The smart pointer keeps the observed object alive until the destructor has removed the
    // observer, even after the list has dropped the object.
    itk::Object::Pointer m_Object;
    unsigned long m_Tag;
  };

  // A stand-in renderer key: renderer lists are keyed by pointer only.
  const mitk::BaseRenderer* FakeRenderer() { return reinterpret_cast<const mitk::BaseRenderer*>(0x1000); }
}

// A set with the same type writes into the stored object. An equal value fires nothing, a new
// value fires once, and GetProperty keeps returning the original pointer.
TEST(PropertyList, SameTypeAssignsIntoTheStoredObjectAndFiresOnlyOnChange)
{
  auto list = mitk::PropertyList::New();
  list->SetProperty("value", mitk::IntProperty::New(1));
  mitk::BaseProperty::Pointer stored = list->GetProperty("value");
  ModifiedCounter counter(stored);

  list->SetProperty("value", mitk::IntProperty::New(1));
  EXPECT_EQ(counter.count, 0) << "same value must not fire";
  list->SetProperty("value", mitk::IntProperty::New(2));
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(list->GetProperty("value"), stored.GetPointer()) << "the object must be kept";
  EXPECT_EQ(static_cast<mitk::IntProperty*>(stored.GetPointer())->GetValue(), 2);
}

// A different type, UInt over Int, replaces the stored object. Later changes fire on the new
// object, so the old observer stays at 0.
TEST(PropertyList, OtherTypeReplacesTheObjectAndOldObserversGoQuiet)
{
  auto list = mitk::PropertyList::New();
  list->SetProperty("value", mitk::IntProperty::New(1));
  mitk::BaseProperty::Pointer old = list->GetProperty("value");
  ModifiedCounter counter(old);

  list->SetProperty("value", mitk::UIntProperty::New(1));
  EXPECT_NE(list->GetProperty("value"), old.GetPointer());
  EXPECT_NE(dynamic_cast<mitk::UIntProperty*>(list->GetProperty("value")), nullptr);
  list->SetProperty("value", mitk::UIntProperty::New(7));
  EXPECT_EQ(counter.count, 0);
}

// DeleteProperty returns true when it removed an entry and false once the key is gone.
TEST(PropertyList, DeletePropertyRemovesTheEntry)
{
  auto list = mitk::PropertyList::New();
  list->SetBoolProperty("Anat", true);
  EXPECT_TRUE(list->DeleteProperty("Anat"));
  EXPECT_EQ(list->GetProperty("Anat"), nullptr);
  EXPECT_TRUE(list->GetMap()->empty());
  EXPECT_FALSE(list->DeleteProperty("Anat"));
}

// Changing a stored property in place raises the list's modification time.
TEST(PropertyList, ModificationTimeFollowsItsProperties)
{
  auto list = mitk::PropertyList::New();
  list->SetFloatProperty("opacity", 0.5f);
  const auto before = list->GetMTime();
  static_cast<mitk::FloatProperty*>(list->GetProperty("opacity"))->SetValue(0.7f);
  EXPECT_GT(list->GetMTime(), before);
}

// The clone holds its own property objects: its change leaves the original at "a", and the two
// pointers differ.
TEST(PropertyList, CloneCopiesTheProperties)
{
  auto list = mitk::PropertyList::New();
  list->SetStringProperty("name", "a");
  auto clone = list->Clone();
  clone->SetStringProperty("name", "b");
  std::string name;
  ASSERT_TRUE(list->GetStringProperty("name", name));
  EXPECT_EQ(name, "a");
  EXPECT_NE(clone->GetProperty("name"), list->GetProperty("name"));
}

// Equality needs the same class and the same value. Float and Double properties of 1 differ, and
// strings compare case sensitively.
TEST(BaseProperty, EqualityNeedsTheSameTypeAndValue)
{
  struct Case
  {
    mitk::BaseProperty::Pointer a, b;
    bool equal;
  };
  const Case cases[] = {
    {mitk::IntProperty::New(1), mitk::IntProperty::New(1), true},
    {mitk::IntProperty::New(1), mitk::IntProperty::New(2), false},
    {mitk::IntProperty::New(1), mitk::UIntProperty::New(1), false},
    {mitk::BoolProperty::New(true), mitk::BoolProperty::New(true), true},
    {mitk::StringProperty::New("x"), mitk::StringProperty::New("x"), true},
    {mitk::StringProperty::New("x"), mitk::StringProperty::New("X"), false},
    {mitk::ColorProperty::New(1, 0.5, 0), mitk::ColorProperty::New(1, 0.5, 0), true},
    {mitk::ColorProperty::New(1, 0.5, 0), mitk::ColorProperty::New(1, 0.5, 0.1f), false},
    {mitk::FloatProperty::New(1), mitk::DoubleProperty::New(1), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(*c.a == *c.b, c.equal) << c.a->GetNameOfClass() << " " << c.a->GetValueAsString() << " vs "
                                     << c.b->GetNameOfClass() << " " << c.b->GetValueAsString();
}

// The hierarchy lists the class itself first and ends at BaseProperty, which gives two entries for
// StringProperty.
TEST(BaseProperty, ClassNamesAndHierarchy)
{
  EXPECT_STREQ(mitk::BoolProperty::New()->GetNameOfClass(), "BoolProperty");
  EXPECT_STREQ(mitk::UIntProperty::New()->GetNameOfClass(), "UIntProperty");
  const auto hierarchy = mitk::StringProperty::New()->GetClassHierarchy();
  ASSERT_EQ(hierarchy.size(), 2u);
  EXPECT_EQ(hierarchy[0], "StringProperty");
  EXPECT_EQ(hierarchy[1], "BaseProperty");
}

TEST(BaseProperty, CloneIsIndependent)
{
  auto color = mitk::ColorProperty::New(0.1f, 0.2f, 0.3f);
  auto clone = color->Clone();
  clone->SetColor(1, 1, 1);
  EXPECT_FLOAT_EQ(color->GetColor()[0], 0.1f);
  auto lut = mitk::LookupTableProperty::New();
  // The clone gets its own lookup table object, yet compares equal to the source.
  auto lutClone = lut->Clone();
  EXPECT_NE(lut->GetLookupTable(), lutClone->GetLookupTable());
  EXPECT_TRUE(*lut == *lutClone);
}

TEST(BaseProperty, ResliceInterpolationNames)
{
  // The default is "Nearest". Cubic is stored as 3 and named "Cubic". "Bilinear" is not an
  // accepted name, so SetValue returns false.
  auto p = mitk::VtkResliceInterpolationProperty::New();
  EXPECT_EQ(p->GetValueAsString(), "Nearest");
  p->SetInterpolationToCubic();
  EXPECT_EQ(p->GetInterpolation(), 3);
  EXPECT_EQ(p->GetValueAsString(), "Cubic");
  EXPECT_FALSE(p->SetValue(std::string("Bilinear")));
}

TEST(DataNode, PropertyLookupOrderIsRendererNodeData)
{
  // With a renderer, the lookup tries the renderer list, then the node list, then the data's
  // properties. A false third argument to GetProperty stops the fall-back to the data, so a key
  // held only by the data gives null.
  auto node = mitk::DataNode::New();
  auto data = mitk::Image::New();
  node->SetData(data);
  data->SetProperty("key", mitk::StringProperty::New("data"));

  std::string value;
  ASSERT_TRUE(node->GetStringProperty("key", value, FakeRenderer()));
  EXPECT_EQ(value, "data");
  EXPECT_EQ(node->GetProperty("key", nullptr, false), nullptr) << "no fall-back when asked";

  node->SetStringProperty("key", "node");
  ASSERT_TRUE(node->GetStringProperty("key", value, FakeRenderer()));
  EXPECT_EQ(value, "node");

  // The renderer-specific value is seen only when that renderer is passed; without a renderer the
  // node value comes back.
  node->SetStringProperty("key", "renderer", FakeRenderer());
  ASSERT_TRUE(node->GetStringProperty("key", value, FakeRenderer()));
  EXPECT_EQ(value, "renderer");
  ASSERT_TRUE(node->GetStringProperty("key", value));
  EXPECT_EQ(value, "node") << "the renderer list is only read for its renderer";
}

TEST(DataNode, AddPropertyOnlyOverwritesWhenAsked)
{
  auto node = mitk::DataNode::New();
  // Without the overwrite flag, a second AddProperty keeps 0.4. A true fourth argument replaces
  // the value with 0.9.
  node->AddProperty("opacity", mitk::FloatProperty::New(0.4f));
  node->AddProperty("opacity", mitk::FloatProperty::New(0.9f));
  float opacity = 0;
  ASSERT_TRUE(node->GetOpacity(opacity, nullptr));
  EXPECT_FLOAT_EQ(opacity, 0.4f);
  node->AddProperty("opacity", mitk::FloatProperty::New(0.9f), nullptr, true);
  ASSERT_TRUE(node->GetOpacity(opacity, nullptr));
  EXPECT_FLOAT_EQ(opacity, 0.9f);
}

TEST(DataNode, VisibilityColorAndTypedGetters)
{
  auto node = mitk::DataNode::New();
  // Without a "visible" property, IsVisible returns its default argument. A renderer-specific true
  // overrides the node's false only for that renderer.
  EXPECT_TRUE(node->IsVisible(nullptr)) << "absent visibility counts as visible";
  EXPECT_FALSE(node->IsVisible(nullptr, "visible", false));
  node->SetVisibility(false);
  EXPECT_FALSE(node->IsVisible(nullptr));
  node->SetVisibility(true, FakeRenderer());
  EXPECT_TRUE(node->IsVisible(FakeRenderer()));
  EXPECT_FALSE(node->IsVisible(nullptr));

  node->SetColor(1.0f, 0.5f, 0.25f);
  float rgb[3];
  ASSERT_TRUE(node->GetColor(rgb));
  EXPECT_FLOAT_EQ(rgb[2], 0.25f);

  node->SetIntProperty("n", 3);
  float f;
  // A typed getter needs the stored type, so an IntProperty is not read as a float.
  EXPECT_FALSE(node->GetFloatProperty("n", f)) << "a typed getter does not convert";
  node->SetName("streamlines");
  EXPECT_EQ(node->GetName(), "streamlines");
}

TEST(DataNode, SettingTheSameTypeOnANodeKeepsTheObservedProperty)
{
  auto node = mitk::DataNode::New();
  // Two of the three sets change the value: "" to "file.trk", then back to "". The repeated
  // "file.trk" fires nothing, so the count is 2, and the observed object stays in place.
  node->SetStringProperty("Save", "");
  mitk::BaseProperty::Pointer trigger = node->GetProperty("Save");
  ModifiedCounter counter(trigger);
  node->SetStringProperty("Save", "file.trk");
  node->SetStringProperty("Save", "file.trk");
  node->SetStringProperty("Save", "");
  EXPECT_EQ(counter.count, 2);
  EXPECT_EQ(node->GetProperty("Save"), trigger.GetPointer());
}

TEST(DataNode, MapperSlotsAndNullClears)
{
  class TestMapper : public mitk::Mapper
  {
  public:
    mitkClassMacro(TestMapper, mitk::Mapper);
    itkFactorylessNewMacro(Self);
  };
  // Mapper slots are indexed by id, and an unset slot gives null. Setting a mapper links it back
  // to the node. Setting null clears the slot and unlinks the mapper.
  auto node = mitk::DataNode::New();
  EXPECT_EQ(node->GetMapper(1), nullptr);
  auto mapper = TestMapper::New();
  node->SetMapper(2, mapper);
  EXPECT_EQ(node->GetMapper(2), mapper.GetPointer());
  EXPECT_EQ(mapper->GetDataNode(), node.GetPointer());
  node->SetMapper(2, nullptr);
  EXPECT_EQ(node->GetMapper(2), nullptr);
  EXPECT_EQ(mapper->GetDataNode(), nullptr);
}
