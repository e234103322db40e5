/*
 * Tests the 64-bit integer properties and the 3 x 3 matrix property: class names and hierarchy,
 * defaults, cloning and equality, text form, JSON round trips at the integer extremes, number
 * conversion and type errors when reading JSON, and modified events that fire only on a real
 * change. ModifiedCounter counts modified events through an ITK observer.
 */
#include "mitkExtraPropertiesTestHelpers.h"
#include "mitkInt64Property.h"
#include "mitkMatrix3DProperty.h"
#include "mitkUInt64Property.h"

#include <itkCommand.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

using OrvekTest::MakeMatrix;

namespace
{
  // Counts the modified events of an object.
  struct ModifiedCounter
  {
    // The callback increments count through the client-data pointer, so the counter must stay
    // where it was built and must not be copied or moved.
    explicit ModifiedCounter(itk::Object* object)
    {
      auto command = itk::CStyleCommand::New();
      command->SetClientData(&count);
      command->SetConstCallback(
        [](const itk::Object*, const itk::EventObject&, void* data) { ++*static_cast<int*>(data); });
      object->AddObserver(itk::ModifiedEvent(), command);
    }
    int count = 0;
  };
}

TEST(Int64Property, ClassFaceAndDefaults)
{
  EXPECT_EQ(mitk::Int64Property::New()->GetValue(), 0);
  EXPECT_EQ(mitk::UInt64Property::New()->GetValue(), 0u);
  EXPECT_STREQ(mitk::Int64Property::New()->GetNameOfClass(), "Int64Property");
  EXPECT_STREQ(mitk::UInt64Property::New()->GetNameOfClass(), "UInt64Property");
  // The hierarchy runs from the class itself through GenericProperty to BaseProperty.
  EXPECT_EQ(mitk::Int64Property::New()->GetClassHierarchy(),
            (std::vector<std::string>{"Int64Property", "GenericProperty", "BaseProperty"}));

  auto p = mitk::Int64Property::New(-42);
  auto clone = p->Clone();
  ASSERT_TRUE(clone);
  // Clone gives a distinct object with an equal value.
  EXPECT_NE(clone.GetPointer(), p.GetPointer());
  EXPECT_EQ(clone->GetValue(), -42);
  EXPECT_TRUE(*clone == *p);
  auto another = p->CreateAnother();
  ASSERT_NE(dynamic_cast<mitk::Int64Property*>(another.GetPointer()), nullptr);
  // CreateAnother gives a fresh property holding the default 0, not a copy.
  EXPECT_EQ(dynamic_cast<mitk::Int64Property*>(another.GetPointer())->GetValue(), 0);

  // The extremes print as full decimal numbers.
  EXPECT_EQ(mitk::UInt64Property::New(18446744073709551615ull)->GetValueAsString(), "18446744073709551615");
  EXPECT_EQ(mitk::Int64Property::New(std::numeric_limits<long long>::min())->GetValueAsString(),
            "-9223372036854775808");
  // Equal values in different property classes compare unequal.
  EXPECT_FALSE(*mitk::Int64Property::New(1) == *mitk::UInt64Property::New(1));
}

TEST(Int64Property, JsonRoundTripOfTheExtremes)
{
  // Each value is dumped to text and parsed back, so the extremes must survive as exact JSON
  // integers.
  for (long long v : {std::numeric_limits<long long>::min(), -1ll, 0ll, std::numeric_limits<long long>::max()})
  {
    nlohmann::json j;
    EXPECT_TRUE(mitk::Int64Property::New(v)->ToJSON(j));
    EXPECT_TRUE(j.is_number_integer());
    auto back = mitk::Int64Property::New();
    EXPECT_TRUE(back->FromJSON(nlohmann::json::parse(j.dump())));
    EXPECT_EQ(back->GetValue(), v);
  }
  for (unsigned long long v : {0ull, 1ull << 63, std::numeric_limits<unsigned long long>::max()})
  {
    nlohmann::json j;
    EXPECT_TRUE(mitk::UInt64Property::New(v)->ToJSON(j));
    // Unsigned values stay unsigned in JSON, which keeps 2^63 and above exact.
    EXPECT_TRUE(j.is_number_unsigned());
    auto back = mitk::UInt64Property::New();
    EXPECT_TRUE(back->FromJSON(nlohmann::json::parse(j.dump())));
    EXPECT_EQ(back->GetValue(), v);
  }
}

TEST(Int64Property, FromJsonNumbersAndWrongTypes)
{
  auto p = mitk::Int64Property::New(5);
  auto u = mitk::UInt64Property::New(9);
  // A floating JSON value is truncated, so 7.9 becomes 7, and an unsigned JSON value is accepted
  // too.
  p->FromJSON(nlohmann::json(7.9));
  EXPECT_EQ(p->GetValue(), 7);
  p->FromJSON(nlohmann::json(12u));
  EXPECT_EQ(p->GetValue(), 12);

  struct Case
  {
    nlohmann::json value;
    const char* typeName;
  };
  // Every non-number JSON kind throws type_error 302 naming the actual type, for both properties,
  // and the value stays as it was.
  const Case cases[] = {
    {nlohmann::json("3"), "string"},
    {nlohmann::json(true), "boolean"},
    {nlohmann::json(nullptr), "null"},
    {nlohmann::json::array({1}), "array"},
    {nlohmann::json::object(), "object"},
  };
  for (const auto& k : cases)
  {
    for (mitk::BaseProperty* target : {static_cast<mitk::BaseProperty*>(p.GetPointer()),
                                        static_cast<mitk::BaseProperty*>(u.GetPointer())})
    {
      const std::string before = target->GetValueAsString();
      try
      {
        // FromJSON is called on the concrete property type, picked by cast.
        if (auto* s = dynamic_cast<mitk::Int64Property*>(target))
          s->FromJSON(k.value);
        else
          dynamic_cast<mitk::UInt64Property*>(target)->FromJSON(k.value);
        ADD_FAILURE() << "no exception for " << k.typeName;
      }
      catch (const nlohmann::json::type_error& e)
      {
        EXPECT_EQ(e.id, 302);
        EXPECT_NE(std::string(e.what()).find(std::string("type must be number, but is ") + k.typeName),
                  std::string::npos)
          << e.what();
      }
      EXPECT_EQ(target->GetValueAsString(), before);
    }
  }
}

TEST(Int64Property, ModifiedOnlyOnARealChange)
{
  auto i = mitk::Int64Property::New(3);
  auto u = mitk::UInt64Property::New(3);
  auto m = mitk::Matrix3DProperty::New();
  ModifiedCounter ci(i), cu(u), cm(m);
  // Setting the current value again sends no event; the matrix property starts as the zero matrix.
  i->SetValue(3);
  u->SetValue(3);
  m->SetValue(MakeMatrix({0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ci.count + cu.count + cm.count, 0);
  i->SetValue(-3);
  u->SetValue(4);
  // A change as small as 1e-300 in one entry sends an event, so the matrix comparison is exact
  // rather than tolerance based.
  m->SetValue(MakeMatrix({0, 0, 0, 0, 0, 0, 0, 1e-300, 0}));
  EXPECT_EQ(ci.count, 1);
  EXPECT_EQ(cu.count, 1);
  EXPECT_EQ(cm.count, 1);
}

TEST(Matrix3DProperty, DefaultsTextAndClone)
{
  auto zero = mitk::Matrix3DProperty::New();
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_EQ(zero->GetValue()[r][c], 0.0);
  EXPECT_STREQ(zero->GetNameOfClass(), "Matrix3DProperty");
  // Rows are separated by newlines and entries by single spaces, each row ends with a newline, and
  // values print in short form such as 2.5 and 0.125.
  EXPECT_EQ(zero->GetValueAsString(), "0 0 0\n0 0 0\n0 0 0\n");

  auto m = mitk::Matrix3DProperty::New(MakeMatrix({1, 2.5, -3, 4, 5, 6, 7, 8, 0.125}));
  EXPECT_EQ(m->GetValueAsString(), "1 2.5 -3\n4 5 6\n7 8 0.125\n");
  auto clone = m->Clone();
  EXPECT_EQ(clone->GetValue(), m->GetValue());
  EXPECT_TRUE(*clone == *m);
  itk::LightObject::Pointer made = m->CreateAnother();
  auto* another = dynamic_cast<mitk::Matrix3DProperty*>(made.GetPointer());
  ASSERT_NE(another, nullptr);
  EXPECT_EQ(another->GetValue(), zero->GetValue());
}

TEST(Matrix3DProperty, Json)
{
  const auto value = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, -9.5});
  nlohmann::json j;
  EXPECT_TRUE(mitk::Matrix3DProperty::New(value)->ToJSON(j));
  // Written as a flat array of nine numbers in the order MakeMatrix takes them.
  EXPECT_EQ(j, nlohmann::json::parse("[1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, -9.5]"));
  auto back = mitk::Matrix3DProperty::New();
  EXPECT_TRUE(back->FromJSON(nlohmann::json::parse(j.dump())));
  EXPECT_EQ(back->GetValue(), value);

  // Integers of either sign count as numbers.
  back->FromJSON(nlohmann::json::parse("[1, 0, 0, 0, -1, 0, 0, 0, 18446744073709551615]"));
  EXPECT_EQ(back->GetValue()[1][1], -1.0);
  // The largest unsigned 64-bit value becomes the nearest double.
  EXPECT_EQ(back->GetValue()[2][2], 18446744073709551615.0);

  // Other shapes give the zero matrix.
  for (const char* text : {"[1, 2, 3, 4, 5, 6, 7, 8]", "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]", "{}", "5",
                           "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]"})
  {
    // Eight or ten elements, nested rows, an object or a scalar still return true, but they set
    // every entry to zero.
    auto p = mitk::Matrix3DProperty::New(value);
    EXPECT_TRUE(p->FromJSON(nlohmann::json::parse(text)));
    EXPECT_EQ(p->GetValue(), mitk::Matrix3DProperty::New()->GetValue()) << text;
  }

  // A non-number element throws and keeps the value.
  auto p = mitk::Matrix3DProperty::New(value);
  EXPECT_THROW(p->FromJSON(nlohmann::json::parse(R"([1, 2, 3, 4, "5", 6, 7, 8, 9])")), nlohmann::json::type_error);
  EXPECT_EQ(p->GetValue(), value);
}
