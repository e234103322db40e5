#include "OrvekWorkTeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Orvek::Fiber::WorkTeam;

namespace
{
  // Runs `count` items and checks each ran once on a valid slot.
  void ExpectEachItemOnce(WorkTeam& team, std::size_t count)
  {
    std::vector<std::atomic<int>> runs(count);
    std::atomic<bool> badSlot{false};
    team.Run(count, [&](std::size_t item, unsigned int slot) {
      runs[item].fetch_add(1);
      if (slot >= team.Slots())
        badSlot = true;
    });
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << count;
    EXPECT_FALSE(badSlot);
  }
}

TEST(OrvekWorkTeam, RunsEveryItemExactlyOnce)
{
  for (unsigned int helpers : {0u, 1u, 3u})
  {
    WorkTeam team(helpers);
    EXPECT_EQ(team.Slots(), helpers + 1);
    for (std::size_t count : {0, 1, 2, 7, 1000})
      ExpectEachItemOnce(team, count);
    // Back-to-back runs: helpers still finishing one run never take items of the next.
    for (int run = 0; run < 300; ++run)
      ExpectEachItemOnce(team, 64);
  }
}

TEST(OrvekWorkTeam, SlotsNeverRunTwoItemsAtOnce)
{
  WorkTeam team(3);
  std::vector<std::atomic<int>> busy(team.Slots());
  std::atomic<bool> overlap{false};
  team.Run(2000, [&](std::size_t, unsigned int slot) {
    if (busy[slot].fetch_add(1) != 0)
      overlap = true;
    std::this_thread::yield();
    busy[slot].fetch_sub(1);
  });
  EXPECT_FALSE(overlap);
}

TEST(OrvekWorkTeam, RunsFromTwoThreadsBothComplete)
{
  WorkTeam team(2);
  std::atomic<int> total{0};
  auto work = [&] {
    for (int run = 0; run < 100; ++run)
      team.Run(50, [&](std::size_t, unsigned int) { total.fetch_add(1); });
  };
  std::thread other(work);
  work();
  other.join();
  EXPECT_EQ(total.load(), 2 * 100 * 50);
}
