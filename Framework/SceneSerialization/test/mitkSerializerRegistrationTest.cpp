/*
 * Checks that MITK_REGISTER_SERIALIZER makes a serializer class creatable by name through ITK's
 * object factories, with a generated factory of known name, description and override, while an
 * unknown name yields null. A second test points a serializer at an emptied temp folder and checks
 * that its unique names are 10 alphanumeric characters and avoid a prefix a file there already
 * uses. The third runs the generic IntProperty serializer through a write and read of a "Generic"
 * element. It also checks its refusals: another property class, a null or value-less element, and
 * an unparsable value.
 */
#include "mitkBaseDataSerializer.h"
#include "mitkGenericPropertySerializer.h"
#include "mitkProperties.h"
#include "mitkSerializerMacros.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <itkObjectFactoryBase.h>

#include <filesystem>
#include <fstream>

namespace mitk
{
  // A data serializer whose only addition, Unique, makes the base's protected unique-filename
  // helper callable from the tests.
  class TestThingSerializer : public BaseDataSerializer
  {
  public:
    mitkClassMacro(TestThingSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);
    std::string Unique() { return GetUniqueFilenameInWorkingDirectory(); }
  };
  using TestIntPropertySerializer = GenericPropertySerializer<IntProperty>;
}
// Registration runs during static initialization, so both factories exist before any test body;
// the second registers the template instance under the alias name.
MITK_REGISTER_SERIALIZER(TestThingSerializer)
MITK_REGISTER_SERIALIZER(TestIntPropertySerializer)

TEST(SerializerRegistration, MacroRegistersANamedFactoryThatCreatesTheSerializer)
{
  auto object = itk::ObjectFactoryBase::CreateInstance("TestThingSerializer");
  auto* serializer = dynamic_cast<mitk::TestThingSerializer*>(object.GetPointer());
  ASSERT_NE(serializer, nullptr);
  // The hierarchy lists the most derived class first.
  EXPECT_EQ(serializer->GetClassHierarchy(),
            (std::vector<std::string>{"TestThingSerializer", "BaseDataSerializer"}));

  bool found = false;
  // The generated factory is found by its class name, the serializer's name plus "Factory".
  for (auto* factory : itk::ObjectFactoryBase::GetRegisteredFactories())
    if (std::string(factory->GetNameOfClass()) == "TestThingSerializerFactory")
    {
      found = true;
      EXPECT_STREQ(factory->GetDescription(), "Generated factory for TestThingSerializer");
      EXPECT_EQ(factory->GetClassOverrideNames().front(), "TestThingSerializer");
    }
  EXPECT_TRUE(found);
  // An unknown name yields a null pointer, not an exception.
  EXPECT_TRUE(itk::ObjectFactoryBase::CreateInstance("NoSuchSerializer").IsNull());
}

TEST(SerializerRegistration, UniqueFilenameAvoidsExistingPrefixes)
{
  const auto dir = std::filesystem::temp_directory_path() / "mitk-unique-name-test";
  // Emptying the folder first keeps files left by an earlier run from affecting the names drawn.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto serializer = mitk::TestThingSerializer::New();
  serializer->SetWorkingDirectory(dir.string());
  const std::string a = serializer->Unique();
  EXPECT_EQ(a.size(), 10u);
  for (char c : a)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
  // A file named "<a>_x.nrrd" now takes a as a prefix, so none of the 50 later draws may return a
  // again.
  std::ofstream(dir / (a + "_x.nrrd")) << "x";
  for (int i = 0; i < 50; ++i)
    EXPECT_NE(serializer->Unique(), a);
  EXPECT_EQ(serializer->Serialize(), "");  // the base writes nothing
  std::filesystem::remove_all(dir);
}

TEST(GenericPropertySerializer, WritesGenericValueAndReadsItBack)
{
  auto created = itk::ObjectFactoryBase::CreateInstance("TestIntPropertySerializer");
  auto* serializer = dynamic_cast<mitk::BasePropertySerializer*>(created.GetPointer());
  ASSERT_NE(serializer, nullptr);
  // The factory answers to the alias given to the macro, while the object reports the template's
  // own class name.
  EXPECT_STREQ(serializer->GetNameOfClass(), "GenericPropertySerializer");

  tinyxml2::XMLDocument doc;
  auto property = mitk::IntProperty::New(-42);
  serializer->SetProperty(property);
  tinyxml2::XMLElement* element = serializer->Serialize(doc);
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(element->Name(), "Generic");
  // The value is stored as decimal text in the "value" attribute, sign included.
  EXPECT_STREQ(element->Attribute("value"), "-42");
  mitk::BaseProperty::Pointer read = serializer->Deserialize(element);
  auto* back = dynamic_cast<mitk::IntProperty*>(read.GetPointer());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetValue(), -42);

  serializer->SetProperty(mitk::BoolProperty::New(true));
  EXPECT_EQ(serializer->Serialize(doc), nullptr);  // another class: no element
  EXPECT_TRUE(serializer->Deserialize(nullptr).IsNull());
  EXPECT_TRUE(serializer->Deserialize(doc.NewElement("Generic")).IsNull());
  tinyxml2::XMLElement* bad = doc.NewElement("Generic");
  bad->SetAttribute("value", "12abc");
  // The trailing letters make boost::lexical_cast throw rather than stop at 12, and Deserialize
  // lets the exception through.
  EXPECT_THROW(serializer->Deserialize(bad), boost::bad_lexical_cast);
}
