/*
 * Checks us::Any: the empty state, exact-type casts (the pointer form gives null, the value form
 * throws BadAnyCastException), string literals stored as std::string, copies that hold their own
 * values, and ToString output for scalars, vectors and maps.
 */
#include <usAny.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

TEST(UsAny, HoldsValuesAndCastsExactly)
{
  us::Any empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(empty.ToString(), "");
  EXPECT_EQ(us::any_cast<int>(&empty), nullptr);

  us::Any number = 42;
  EXPECT_EQ(us::any_cast<int>(number), 42);
  // The stored int does not cast to long, so the requested type must match the stored type
  // exactly.
  EXPECT_EQ(us::any_cast<long>(&number), nullptr);
  EXPECT_THROW(us::any_cast<double>(number), us::BadAnyCastException);

  us::Any text = "abc";  // character strings are kept as std::string
  EXPECT_EQ(us::any_cast<std::string>(text), "abc");

  us::Any copy = number;
  // The original still holds 42 after the copy changes, so copying an Any copies the held value.
  us::ref_any_cast<int>(copy) = 7;
  EXPECT_EQ(us::any_cast<int>(number), 42);
  EXPECT_EQ(us::any_cast<int>(copy), 7);
}

TEST(UsAny, ToStringOfCommonTypes)
{
  struct Case
  {
    us::Any value;
    std::string text;
  };
  // Vectors print as "[a, b]", an empty one as "[]", and maps as "{k : 1}".
  const Case cases[] = {
    {us::Any(3), "3"},
    {us::Any(true), "true"},
    {us::Any(false), "false"},
    {us::Any(2.5), "2.5"},
    {us::Any(std::string("x y")), "x y"},
    {us::Any(std::vector<std::string>{"a", "b"}), "[a, b]"},
    {us::Any(std::vector<int>{}), "[]"},
    {us::Any(std::map<std::string, int>{{"k", 1}}), "{k : 1}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.value.ToString(), c.text);
}
