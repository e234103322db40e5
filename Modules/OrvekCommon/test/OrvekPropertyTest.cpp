/*
 * Tests the Orvek::Property helpers, which build indexed keys, look up keys in a node's own
 * property list, read strings and set or get typed values. It also tests
 * Orvek::Common::BasePropertyToQVariant, which turns MITK properties into Qt variants. Each test
 * works on nodes or properties made locally, so no test depends on another.
 */
#include "OrvekBasePropertyToQVariant.h"
#include "OrvekProperty.h"
#include "OrvekTestData.h"

#include <mitkColorProperty.h>
#include <mitkStringProperty.h>

#include <QColor>

#include <gtest/gtest.h>

#include <itkCommand.h>

using OrvekTest::MakeNode;

TEST(OrvekProperty, GetKey)
{
  // The key is the name, a dot and the index. A "%1" in the name stays literal; it is not a
  // placeholder.
  EXPECT_EQ(Orvek::Property::GetKey("Segment", 3), "Segment.3");
  EXPECT_EQ(Orvek::Property::GetKey("Segment", 0), "Segment.0");
  EXPECT_EQ(Orvek::Property::GetKey("Seg %1", 12), "Seg %1.12");
}

// Only the node's own list counts. A property set on the data ("onData") or in a renderer-specific
// list ("perRenderer") is not found, and keys are case-sensitive. The const char*, std::string and
// QString overloads must agree, and a null node gives false.
TEST(OrvekProperty, HasPropertyLooksAtTheNodesOwnList)
{
  auto data = OrvekTest::Cuboid::New();
  data->SetProperty("onData", mitk::BoolProperty::New(true));
  auto node = MakeNode("n", data);
  node->SetIntProperty("count", 0);
  node->SetStringProperty("empty", "");
  // The cast gives a non-null renderer pointer so that the property lands in a renderer-specific
  // list instead of the node's own list.
  node->SetBoolProperty("perRenderer", true, reinterpret_cast<const mitk::BaseRenderer*>(node.GetPointer()));

  struct Case
  {
    const char* key;
    bool expected;
  };
  const Case cases[] = {
    {"count", true}, {"empty", true}, {"name", true}, {"onData", false},
    {"Count", false}, {"perRenderer", false}, {"missing", false},
  };
  for (const auto& k : cases)
  {
    EXPECT_EQ(Orvek::Property::HasProperty(node, k.key), k.expected) << k.key;
    EXPECT_EQ(Orvek::Property::HasProperty(node, std::string(k.key)), k.expected) << k.key;
    EXPECT_EQ(Orvek::Property::HasProperty(node, QString(k.key)), k.expected) << k.key;
  }
  EXPECT_FALSE(Orvek::Property::HasProperty(nullptr, "count"));
  EXPECT_TRUE(Orvek::Property::HasProperty(node, QString::fromUtf8("name")));
}

// Values are decoded from UTF-8. A missing key or a non-string property such as an int gives a
// null QString. The indexed form reads the composed key, so ("Segment", 2) reads "Segment.2".
TEST(OrvekProperty, GetString)
{
  auto node = MakeNode("n");
  node->SetStringProperty("text", "Fa\xc3\xa7" "ade");
  node->SetIntProperty("number", 4);
  node->SetStringProperty("Segment.2", "second");
  EXPECT_EQ(Orvek::Property::GetString(node, "text"), QString::fromUtf8("Fa\xc3\xa7" "ade"));
  EXPECT_EQ(Orvek::Property::GetString(node, "number"), QString());
  EXPECT_EQ(Orvek::Property::GetString(node, "missing"), QString());
  EXPECT_EQ(Orvek::Property::GetString(node, "Segment", 2), "second");
  EXPECT_EQ(Orvek::Property::GetString(node, "Segment", 3), QString());
}

// Set<unsigned long> stores an mitk::UIntProperty. A later Set on the same key keeps that property
// object and fires exactly one ModifiedEvent when the value changes. Setting the same value again,
// even through another integer type, fires nothing.
TEST(OrvekProperty, SetKeepsThePropertyObjectAndFires)
{
  auto node = MakeNode("n");
  Orvek::Property::Set<unsigned long>(node, "NbActiveROIs", 5);
  auto* stored = dynamic_cast<mitk::UIntProperty*>(node->GetPropertyList()->GetProperty("NbActiveROIs"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetValue(), 5u);

  int fired = 0;
  auto observer = itk::CStyleCommand::New();
  observer->SetClientData(&fired);
  observer->SetConstCallback([](const itk::Object*, const itk::EventObject&, void* data) { ++*static_cast<int*>(data); });
  stored->AddObserver(itk::ModifiedEvent(), observer);

  Orvek::Property::Set<unsigned long>(node, "NbActiveROIs", 6);
  EXPECT_EQ(node->GetPropertyList()->GetProperty("NbActiveROIs"), stored);
  EXPECT_EQ(stored->GetValue(), 6u);
  EXPECT_EQ(fired, 1);
  Orvek::Property::Set<unsigned int>(node, "NbActiveROIs", 6u);
  EXPECT_EQ(fired, 1);

  // Wider values keep their low 32 bits.
  Orvek::Property::Set<unsigned long>(node, "wide", 0x100000007ul);
  // 0x100000007 keeps its low 32 bits, which leave 7.
  unsigned int wide = 0;
  EXPECT_TRUE(node->GetUIntProperty("wide", wide));
  EXPECT_EQ(wide, 7u);

  // The Qt-keyed forms and Get.
  Orvek::Property::Set<bool>(node, QString("flag"), true);
  Orvek::Property::Set<double>(node, QString("Seg.0"), 2.5);
  EXPECT_NE(dynamic_cast<mitk::BoolProperty*>(node->GetProperty("flag")), nullptr);
  EXPECT_DOUBLE_EQ(Orvek::Property::Get<double>(node, "Seg.0", -1.0), 2.5);
  // Get returns the default when the stored property has another type (bool here) or the key is
  // missing.
  EXPECT_DOUBLE_EQ(Orvek::Property::Get<double>(node, "flag", -1.0), -1.0);
  EXPECT_DOUBLE_EQ(Orvek::Property::Get<double>(node, "missing", -1.0), -1.0);
}

// Colour channels are scaled by 255 and truncated. 0.5 gives 127.5, stored as 127; 0.999 gives
// 254.745, stored as 254; -0.001 gives -0.255, stored as 0. Channels of -1 or 1.01 leave the range
// 0 to 255 and give an invalid QColor. Bools become the Int 2 or 0, strings a QString, ints an Int
// and floats a Float. Doubles and unsigned ints become their text.
TEST(OrvekProperty, BasePropertyToQVariant)
{
  EXPECT_FALSE(Orvek::Common::BasePropertyToQVariant(nullptr).isValid());

  const QVariant color = Orvek::Common::BasePropertyToQVariant(mitk::ColorProperty::New(1.0f, 0.5f, 0.0f));
  ASSERT_EQ(color.typeId(), QMetaType::QColor);
  EXPECT_EQ(color.value<QColor>(), QColor(255, 127, 0));

  // Truncated toward zero; out of range gives an invalid colour.
  EXPECT_EQ(Orvek::Common::BasePropertyToQVariant(mitk::ColorProperty::New(-0.001f, 0.999f, 0.2f)).value<QColor>(),
            QColor(0, 254, 51));
  for (float bad : {-1.0f, 1.01f})
  {
    const QVariant v = Orvek::Common::BasePropertyToQVariant(mitk::ColorProperty::New(bad, 0.5f, 0.5f));
    EXPECT_EQ(v.typeId(), QMetaType::QColor);
    EXPECT_FALSE(v.value<QColor>().isValid()) << bad;
  }

  const QVariant checked = Orvek::Common::BasePropertyToQVariant(mitk::BoolProperty::New(true));
  EXPECT_EQ(checked.typeId(), QMetaType::Int);
  EXPECT_EQ(checked.toInt(), 2);
  EXPECT_EQ(Orvek::Common::BasePropertyToQVariant(mitk::BoolProperty::New(false)).toInt(), 0);

  const QVariant text = Orvek::Common::BasePropertyToQVariant(mitk::StringProperty::New("\xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(text.typeId(), QMetaType::QString);
  EXPECT_EQ(text.toString(), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));

  const QVariant integer = Orvek::Common::BasePropertyToQVariant(mitk::IntProperty::New(-7));
  EXPECT_EQ(integer.typeId(), QMetaType::Int);
  EXPECT_EQ(integer.toInt(), -7);

  const QVariant real = Orvek::Common::BasePropertyToQVariant(mitk::FloatProperty::New(1.5f));
  EXPECT_EQ(real.typeId(), QMetaType::Float);
  EXPECT_FLOAT_EQ(real.toFloat(), 1.5f);

  const QVariant other = Orvek::Common::BasePropertyToQVariant(mitk::DoubleProperty::New(0.25));
  EXPECT_EQ(other.typeId(), QMetaType::QString);
  EXPECT_EQ(other.toString(), "0.25");
  EXPECT_EQ(Orvek::Common::BasePropertyToQVariant(mitk::UIntProperty::New(9)).toString(), "9");
}
