/*
 * Tests the serializers for 64-bit integer and 3x3 matrix properties: that the object factories
 * find each one by property class name, that values survive writing and reparsing the XML element,
 * how malformed or partial elements are read, and a full scene save and load. XmlRoundTrip
 * serializes into one document, prints it compactly and parses the text into a second document, so
 * every read sees only what the text holds. SerializerFor looks a serializer up by class name the
 * way the scene code does.
 */
#include "mitkExtraPropertiesTestHelpers.h"
#include "mitkInt64PropertySerializer.h"
#include "mitkMatrix3DProperty.h"
#include "mitkMatrix3DPropertySerializer.h"
#include "mitkUInt64PropertySerializer.h"

#include <mitkDataStorage.h>
#include <mitkProperties.h>
#include <mitkSceneIO.h>

#include <QTemporaryDir>

#include <boost/lexical_cast.hpp>
#include <itkObjectFactoryBase.h>
#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

using OrvekTest::MakeMatrix;

namespace
{
  // The element as a scene file holds it, read back from its text.
  struct XmlRoundTrip
  {
    // When Serialize returns null, the constructor returns early: text stays empty and read has no
    // root, so Element() returns null and the ASSERT_NE checks stop the test.
    explicit XmlRoundTrip(mitk::BasePropertySerializer* serializer, const mitk::BaseProperty* property)
    {
      serializer->SetProperty(property);
      // Serialize creates the element in written but does not attach it; InsertEndChild makes it
      // the root so that Print emits it.
      tinyxml2::XMLElement* element = serializer->Serialize(written);
      if (!element)
        return;
      written.InsertEndChild(element);
      // Compact mode prints into memory without indentation or newlines, so MatrixElement can
      // compare the text with a one-line string.
      tinyxml2::XMLPrinter printer(nullptr, true);
      written.Print(&printer);
      text = printer.CStr();
      // The element is read from the printed text rather than taken from written, so attribute
      // values must survive their string form, such as doubles printed and parsed again.
      read.Parse(text.c_str());
    }
    const tinyxml2::XMLElement* Element() const { return read.RootElement(); }

    tinyxml2::XMLDocument written;
    tinyxml2::XMLDocument read;
    std::string text;
  };

  // The serializer the scene code finds for a property class name.
  mitk::BasePropertySerializer::Pointer SerializerFor(const std::string& propertyClass)
  {
    // Asks every registered factory to create objects for "<class>Serializer" and returns the
    // first one that is a BasePropertySerializer; null when none is.
    for (const auto& object : itk::ObjectFactoryBase::CreateAllInstance((propertyClass + "Serializer").c_str()))
      if (auto* serializer = dynamic_cast<mitk::BasePropertySerializer*>(object.GetPointer()))
        return serializer;
    return nullptr;
  }
}

TEST(ExtraPropertySerializers, FoundByPropertyClassName)
{
  struct Case
  {
    const char* property;
    const char* serializerClass;
  };
  // Both integer serializers report "GenericPropertySerializer" as their class name, so the
  // dynamic_casts after the loop are what tell them apart.
  const Case cases[] = {
    {"Int64Property", "GenericPropertySerializer"},
    {"UInt64Property", "GenericPropertySerializer"},
    {"Matrix3DProperty", "Matrix3DPropertySerializer"},
  };
  for (const auto& k : cases)
  {
    auto serializer = SerializerFor(k.property);
    ASSERT_NE(serializer, nullptr) << k.property;
    EXPECT_STREQ(serializer->GetNameOfClass(), k.serializerClass);

    bool found = false;
    const std::string factory = std::string(k.property) + "SerializerFactory";
    // Looks for the factory named "<property>SerializerFactory" and checks its description and
    // that its first override is the serializer's class name.
    for (auto* f : itk::ObjectFactoryBase::GetRegisteredFactories())
      if (factory == f->GetNameOfClass())
      {
        found = true;
        EXPECT_EQ(std::string(f->GetDescription()), "Generated factory for " + std::string(k.property) + "Serializer");
        EXPECT_EQ(f->GetClassOverrideNames().front(), std::string(k.property) + "Serializer");
      }
    EXPECT_TRUE(found) << factory;
  }
  // The right serializer for the right class.
  EXPECT_NE(dynamic_cast<mitk::Int64PropertySerializer*>(SerializerFor("Int64Property").GetPointer()), nullptr);
  EXPECT_NE(dynamic_cast<mitk::UInt64PropertySerializer*>(SerializerFor("UInt64Property").GetPointer()), nullptr);
}

TEST(ExtraPropertySerializers, IntegersSurviveTheSceneElement)
{
  // The extremes of long long check that the full range is written by std::to_string's format and
  // read back; min has no positive counterpart.
  for (long long v : {std::numeric_limits<long long>::min(), -1ll, 0ll, std::numeric_limits<long long>::max()})
  {
    auto serializer = mitk::Int64PropertySerializer::New();
    auto property = mitk::Int64Property::New(v);
    XmlRoundTrip trip(serializer, property);
    ASSERT_NE(trip.Element(), nullptr);
    // The integer element is named "Generic" and holds the number in its "value" attribute.
    EXPECT_STREQ(trip.Element()->Name(), "Generic");
    EXPECT_EQ(std::string(trip.Element()->Attribute("value")), std::to_string(v));
    mitk::BaseProperty::Pointer read = serializer->Deserialize(trip.Element());
    auto back = dynamic_cast<mitk::Int64Property*>(read.GetPointer());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetValue(), v);
  }
  for (unsigned long long v : {0ull, std::numeric_limits<unsigned long long>::max()})
  {
    auto serializer = mitk::UInt64PropertySerializer::New();
    auto property = mitk::UInt64Property::New(v);
    XmlRoundTrip trip(serializer, property);
    ASSERT_NE(trip.Element(), nullptr);
    EXPECT_EQ(std::string(trip.Element()->Attribute("value")), std::to_string(v));
    mitk::BaseProperty::Pointer read = serializer->Deserialize(trip.Element());
    auto back = dynamic_cast<mitk::UInt64Property*>(read.GetPointer());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetValue(), v);
  }
}

TEST(ExtraPropertySerializers, IntegerElementsWhenReading)
{
  struct Case
  {
    const char* xml;
    bool isSigned;
    enum
    {
      Value,
      NoProperty,
      Throws
    } outcome;
    // Signed results are cast to unsigned before comparing, so this one field holds both kinds; -1
    // signed becomes 18446744073709551615.
    unsigned long long bits; // expected value as 64 bits
  };
  // 9223372036854775808 is one above the long long maximum and 18446744073709551616 is one above
  // the unsigned maximum, so both must throw, while "-1" read as unsigned wraps instead; a missing
  // "value" attribute gives no property rather than a throw.
  const Case cases[] = {
    {R"(<Generic value="-1"/>)", false, Case::Value, 18446744073709551615ull}, // wraps around
    {R"(<Generic value="-1"/>)", true, Case::Value, static_cast<unsigned long long>(-1ll)},
    {R"(<Generic value="+5"/>)", true, Case::Value, 5},
    {R"(<Generic value="9223372036854775808"/>)", true, Case::Throws, 0},
    {R"(<Generic value="18446744073709551616"/>)", false, Case::Throws, 0},
    {R"(<Generic value="12abc"/>)", true, Case::Throws, 0},
    {R"(<Generic value=""/>)", false, Case::Throws, 0},
    {R"(<Generic other="3"/>)", true, Case::NoProperty, 0},
    {R"(<Generic/>)", false, Case::NoProperty, 0},
  };
  for (const auto& k : cases)
  {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(k.xml), tinyxml2::XML_SUCCESS);
    // Held through the base class so that every case makes the same Deserialize call.
    mitk::BasePropertySerializer::Pointer serializer;
    if (k.isSigned)
      serializer = mitk::Int64PropertySerializer::New().GetPointer();
    else
      serializer = mitk::UInt64PropertySerializer::New().GetPointer();
    switch (k.outcome)
    {
      case Case::Throws:
        EXPECT_THROW(serializer->Deserialize(document.RootElement()), boost::bad_lexical_cast) << k.xml;
        break;
      case Case::NoProperty:
        EXPECT_EQ(serializer->Deserialize(document.RootElement()), nullptr) << k.xml;
        break;
      case Case::Value:
      {
        auto property = serializer->Deserialize(document.RootElement());
        ASSERT_NE(property, nullptr) << k.xml;
        if (k.isSigned)
          EXPECT_EQ(static_cast<unsigned long long>(dynamic_cast<mitk::Int64Property*>(property.GetPointer())->GetValue()),
                    k.bits)
            << k.xml;
        else
          EXPECT_EQ(dynamic_cast<mitk::UInt64Property*>(property.GetPointer())->GetValue(), k.bits) << k.xml;
        break;
      }
    }
  }
  auto serializer = mitk::Int64PropertySerializer::New();
  // A null element gives null, not a throw.
  EXPECT_EQ(serializer->Deserialize(nullptr), nullptr);

  // A property of another class is not written.
  tinyxml2::XMLDocument document;
  // The Int64 serializer writes nothing for a UInt64Property, nor for a null property.
  serializer->SetProperty(mitk::UInt64Property::New(3));
  EXPECT_EQ(serializer->Serialize(document), nullptr);
  serializer->SetProperty(nullptr);
  EXPECT_EQ(serializer->Serialize(document), nullptr);
}

TEST(ExtraPropertySerializers, MatrixElement)
{
  auto serializer = mitk::Matrix3DPropertySerializer::New();
  EXPECT_STREQ(serializer->GetNameOfClass(), "Matrix3DPropertySerializer");

  // The identity: M00, M11 and M22 are 1, the others 0, written column by column.
  auto identity = mitk::Matrix3DProperty::New(MakeMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  XmlRoundTrip plain(serializer, identity);
  // The exact text also fixes the attribute order and that whole numbers print as "1" and "0".
  EXPECT_EQ(plain.text,
            R"(<matrix M00="1" M10="0" M20="0" M01="0" M11="1" M21="0" M02="0" M12="0" M22="1"/>)");

  // The values include 1/3, 1e-300 and 2e20, which exact equality at the end only passes if each
  // double is printed with enough digits to be read back unchanged.
  const auto value = MakeMatrix({0.1, -2.5, 1.0 / 3.0, 1e-300, 7, -0.0, 123456789.125, 2e20, -9});
  XmlRoundTrip trip(serializer, mitk::Matrix3DProperty::New(value));
  ASSERT_NE(trip.Element(), nullptr);
  // MakeMatrix fills row by row, so value[1][0] is the fourth value, 1e-300.
  EXPECT_EQ(trip.Element()->DoubleAttribute("M10"), value[1][0]); // row 1, column 0
  mitk::BaseProperty::Pointer read = serializer->Deserialize(trip.Element());
  auto back = dynamic_cast<mitk::Matrix3DProperty*>(read.GetPointer());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetValue(), value);

  // Not a matrix property: nothing written.
  tinyxml2::XMLDocument document;
  // A property of another class gives null instead of an element.
  serializer->SetProperty(mitk::DoubleProperty::New(1.0));
  EXPECT_EQ(serializer->Serialize(document), nullptr);
}

TEST(ExtraPropertySerializers, MatrixElementsWhenReading)
{
  // The nine attributes hold 1 to 9 column by column, so read row by row the matrix is 1, 4, 7 /
  // 2, 5, 8 / 3, 6, 9.
  const std::string all = R"(M00="1" M10="2" M20="3" M01="4" M11="5" M21="6" M02="7" M12="8" M22="9")";
  struct Case
  {
    std::string xml;
    bool property;
  };
  // Extra attributes are ignored, but a missing or non-numeric entry gives no property instead of
  // a throw, unlike the integer serializers.
  const Case cases[] = {
    {"<matrix " + all + "/>", true},
    {"<matrix " + all + R"( extra="x" M33="4"/>)", true},
    {"<other " + all + "/>", true}, // the element name is not checked
    {R"(<matrix M00="1" M10="2" M20="3" M01="4" M11="5" M02="7" M12="8" M22="9"/>)", false},
    {R"(<matrix M00="1" M10="2" M20="3" M01="4" M11="5" M21="six" M02="7" M12="8" M22="9"/>)", false},
    {"<matrix/>", false},
  };
  auto serializer = mitk::Matrix3DPropertySerializer::New();
  for (const auto& k : cases)
  {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(k.xml.c_str()), tinyxml2::XML_SUCCESS);
    auto property = serializer->Deserialize(document.RootElement());
    EXPECT_EQ(property != nullptr, k.property) << k.xml;
    if (auto* m = dynamic_cast<mitk::Matrix3DProperty*>(property.GetPointer()))
    {
      EXPECT_EQ(m->GetValue(), MakeMatrix({1, 4, 7, 2, 5, 8, 3, 6, 9})) << k.xml;
    }
  }
  EXPECT_EQ(serializer->Deserialize(nullptr), nullptr);
}

TEST(ExtraPropertySerializers, SceneFileRoundTrip)
{
  // The folder and the scene file in it are deleted when the test ends.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.filePath("extra.mitk").toStdString();

  const auto matrix = MakeMatrix({1, 0.5, 0, -0.5, 1, 0, 0, 0, 2.25});
  auto storage = mitk::DataStorage::New();
  auto node = mitk::DataNode::New();
  node->SetName("holder");
  node->SetProperty("signed", mitk::Int64Property::New(std::numeric_limits<long long>::min()));
  node->SetProperty("unsigned", mitk::UInt64Property::New(std::numeric_limits<unsigned long long>::max()));
  node->SetProperty("rotation", mitk::Matrix3DProperty::New(matrix));
  storage->Add(node);

  auto writer = mitk::SceneIO::New();
  EXPECT_TRUE(writer->SaveScene(storage->GetAll(), storage, path));
  // An empty failed list means every node property found a serializer while saving.
  EXPECT_TRUE(writer->GetFailedProperties()->IsEmpty());

  // A new SceneIO loads the file, so nothing of the writer's state is reused.
  auto loaded = mitk::SceneIO::New()->LoadScene(path);
  ASSERT_NE(loaded, nullptr);
  mitk::DataNode* back = loaded->GetNamedNode("holder");
  ASSERT_NE(back, nullptr);
  // The dynamic_casts check that each property comes back with its own class, not only a matching
  // value.
  auto* s = dynamic_cast<mitk::Int64Property*>(back->GetProperty("signed"));
  auto* u = dynamic_cast<mitk::UInt64Property*>(back->GetProperty("unsigned"));
  auto* m = dynamic_cast<mitk::Matrix3DProperty*>(back->GetProperty("rotation"));
  ASSERT_TRUE(s && u && m);
  EXPECT_EQ(s->GetValue(), std::numeric_limits<long long>::min());
  EXPECT_EQ(u->GetValue(), std::numeric_limits<unsigned long long>::max());
  EXPECT_EQ(m->GetValue(), matrix);
}
