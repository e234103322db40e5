/*
 * Tests the fiber id set against its universe bound and against QSet. Inserted ids outside [0,
 * universe) are dropped and ranges are clipped to it. Union, intersection and difference must
 * match QSet's, and equality compares members even across different universes. ToQSet, writing
 * into a QSet that already holds ids, must leave exactly the members and leave any shared copy
 * untouched.
 */
#include "OrvekFiberIdSet.h"

#include <gtest/gtest.h>

using Orvek::Fiber::FiberIdSet;

TEST(OrvekFiberIdSet, InsertContainsAndCountStayInsideTheUniverse)
{
  FiberIdSet set(130);
  // Only 0, 63, 64 and 129 lie in [0, 130); 130, -1 and 1000 are dropped, giving a count of 4. 63
  // and 64 sit on either side of a multiple of 64.
  for (long long id : {0LL, 63LL, 64LL, 129LL, 130LL, -1LL, 1000LL})
    set.Insert(id);
  EXPECT_EQ(set.Count(), 4u);
  EXPECT_TRUE(set.Contains(63));
  EXPECT_TRUE(set.Contains(129));
  EXPECT_FALSE(set.Contains(130));
  EXPECT_FALSE(set.Contains(-1));
  set.Erase(63);
  EXPECT_FALSE(set.Contains(63));

  std::vector<long long> ids;
  set.ForEach([&ids](long long id) { ids.push_back(id); });
  // ForEach visits the members in ascending order.
  EXPECT_EQ(ids, (std::vector<long long>{0, 64, 129}));
}

TEST(OrvekFiberIdSet, FillAndRangesRespectTheLastWord)
{
  struct Case
  {
    std::size_t universe;
    long long begin, end;
    std::size_t expected;
  };
  // Ranges are half-open and clipped: universe 65 with [60, 200) keeps 60..64, five ids; [3, 3)
  // adds none; [-5, 5) in universe 1 keeps only 0.
  for (const Case& c : {Case{64, 0, 64, 64}, Case{65, 60, 200, 5}, Case{200, 3, 3, 0}, Case{200, 10, 190, 180},
                        Case{1, -5, 5, 1}})
  {
    FiberIdSet set(c.universe);
    set.InsertRange(c.begin, c.end);
    EXPECT_EQ(set.Count(), c.expected) << c.universe << " " << c.begin << " " << c.end;
    set.Fill();
    EXPECT_EQ(set.Count(), c.universe);
  }
}

TEST(OrvekFiberIdSet, AlgebraMatchesHashSets)
{
  FiberIdSet a(300), b(300);
  QSet<long long> qa, qb;
  for (long long i = 0; i < 300; i += 3)
  {
    a.Insert(i);
    qa.insert(i);
  }
  for (long long i = 0; i < 300; i += 5)
  {
    b.Insert(i);
    qb.insert(i);
  }
  FiberIdSet u = a;
  u |= b;
  EXPECT_TRUE(u == (qa | qb));
  FiberIdSet n = a;
  n &= b;
  EXPECT_TRUE(n == (qa & qb));
  FiberIdSet d = a;
  d.Subtract(b);
  EXPECT_TRUE(d == (qa - qb));
  FiberIdSet i;
  i.AssignIntersection(a, b);
  EXPECT_EQ(i, n);
  EXPECT_EQ(FiberIdSet::FromQSet(qa, 300), a);
  EXPECT_EQ(a.ToQSet(), qa);
}

TEST(OrvekFiberIdSet, SetsOfDifferentUniversesCompareByMembers)
{
  FiberIdSet small(10), large(1000);
  small.Insert(3);
  large.Insert(3);
  EXPECT_EQ(small, large);
  large.Insert(700);
  EXPECT_NE(small, large);
  // The union keeps 700, beyond small's own universe of 10.
  small |= large;
  EXPECT_TRUE(small.Contains(700));
  large &= FiberIdSet(5);
  EXPECT_TRUE(large.Empty());
}

// Writing into a set that already holds ids: exactly the members afterwards, whatever it held
// (ids outside the universe included), and a shared copy left as it was.
TEST(OrvekFiberIdSet, ToQSetRewritesAFilledSet)
{
  struct Case
  {
    const char* name;
    QSet<long long> before;
    std::vector<long long> members;
  };
  QSet<long long> many;
  std::vector<long long> manyShifted;
  for (long long i = 0; i < 5000; ++i)
  {
    many.insert(2 * i);
    manyShifted.push_back(2 * i + 1000);
  }
  const Case cases[] = {
    {"empty_to_some", {}, {1, 64, 299}},
    {"some_to_empty", {1, 2, 3}, {}},
    {"same", {5, 6, 7}, {5, 6, 7}},
    {"subset", {5, 6, 7, 200}, {6, 200}},
    {"superset", {6}, {0, 6, 63, 64, 299}},
    {"disjoint", {10, 20, 30}, {11, 21, 31}},
    {"outside_the_universe", {-4, 300, 100000, 7}, {7, 8}},
    {"large_overlap", many, manyShifted},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    FiberIdSet set(12000);
    QSet<long long> expected;
    for (long long id : c.members)
    {
      set.Insert(id);
      expected.insert(id);
    }
    QSet<long long> out = c.before;
    // detach gives out its own buffer, so shared below really shares it and ToQSet must not write
    // through it.
    out.detach();
    const QSet<long long> shared = out;
    set.ToQSet(out);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(shared, c.before);
    // A second call on an already correct out must leave it as it is.
    set.ToQSet(out);
    EXPECT_EQ(out, expected);
  }
}
