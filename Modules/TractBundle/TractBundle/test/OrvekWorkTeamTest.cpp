/*
 * Tests WorkTeam, a team of helper threads plus the calling thread, each running under a slot
 * number below Slots(). Run(count, fn) passes each item index to fn with the slot of the thread
 * running it and can take a thread limit; RunBlocks splits a range into blocks the same way. The
 * tests check that each item runs once, that no slot runs two items at once, and that concurrent
 * and nested runs complete. They also check the process-wide instance with its helper limit and
 * its thread count in a process limited to two processors.
 */
#include "OrvekWorkTeam.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using Orvek::Fiber::WorkTeam;
using Orvek::Fiber::ScopedHelperLimit;

namespace
{
  // Runs `count` items and checks each ran once on a valid slot.
  void ExpectEachItemOnce(WorkTeam& team, std::size_t count)
  {
    // Atomics cannot be copied or moved, so the vector is sized once. Any count other than 1 means
    // an item was lost or repeated.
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
    // Slots counts the calling thread along with the helpers: 0, 1 and 3 helpers give 1, 2 and 4
    // slots.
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
    // fetch_add returns the previous value, so a nonzero value means another item is still running
    // on this slot. The yield widens that window.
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
  // Two threads call Run on one team at the same time; 2 * 100 * 50 = 10000 increments are
  // expected.
  auto work = [&] {
    for (int run = 0; run < 100; ++run)
      team.Run(50, [&](std::size_t, unsigned int) { total.fetch_add(1); });
  };
  std::thread other(work);
  work();
  other.join();
  EXPECT_EQ(total.load(), 2 * 100 * 50);
}

TEST(OrvekWorkTeam, ARunStartedInsideAnItemRunsOnThatItemsThread)
{
  WorkTeam team(3);
  std::vector<std::atomic<int>> inner(64 * 16);
  std::atomic<bool> wrongSlot{false};
  team.Run(64, [&](std::size_t item, unsigned int slot) {
    const std::thread::id self = std::this_thread::get_id();
    // A Run nested inside an item must run all its items on that item's thread and slot.
    team.Run(16, [&](std::size_t k, unsigned int innerSlot) {
      if (innerSlot != slot || std::this_thread::get_id() != self)
        wrongSlot = true;
      inner[item * 16 + k].fetch_add(1);
    });
  });
  for (std::size_t i = 0; i < inner.size(); ++i)
    ASSERT_EQ(inner[i].load(), 1) << i;
  EXPECT_FALSE(wrongSlot);
}

TEST(OrvekWorkTeam, BlocksCoverTheRangeOnce)
{
  struct Case
  {
    std::size_t count, block;
  };
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{4, 4}, Case{5, 4}, Case{1000, 7}, Case{1000, 0}, Case{65536, 1024}})
  {
    std::vector<std::atomic<int>> hits(c.count);
    std::atomic<bool> badBlock{false};
    Orvek::Fiber::RunBlocks(c.count, c.block, [&](std::size_t begin, std::size_t end, unsigned int) {
      // Each block must be non-empty and hold at most `block` items; a block size of 0 is accepted
      // and checked as 1.
      if (!(begin < end) || end - begin > std::max<std::size_t>(c.block, 1))
        badBlock = true;
      for (std::size_t i = begin; i < end; ++i)
        hits[i].fetch_add(1);
    });
    for (std::size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(hits[i].load(), 1) << i << " of " << c.count << " in blocks of " << c.block;
    EXPECT_FALSE(badBlock) << c.count << " in blocks of " << c.block;
  }
}

TEST(OrvekWorkTeam, ProcessTeamOffersItemsToNoMoreHelpersThanItsLimitOrTheRunAllows)
{
  // Without a limit, the process-wide team keeps all its helpers active.
  WorkTeam& team = WorkTeam::Instance();
  EXPECT_GE(team.Slots(), 1u);
  EXPECT_EQ(team.ActiveHelpers(), team.Slots() - 1);
  // Items that take a while, so that every offered helper has the time to take some.
  auto highestSlot = [&team](unsigned int maxThreads) {
    std::atomic<unsigned int> highest{0};
    team.Run(200, [&](std::size_t, unsigned int slot) {
      unsigned int seen = highest.load();
      // compare_exchange_weak reloads `seen` on failure, so the loop raises `highest` to `slot`
      // unless another thread has already stored a higher one.
      while (slot > seen && !highest.compare_exchange_weak(seen, slot))
      {
      }
      // Each item takes a while, so every helper offered items has time to take some.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }, maxThreads);
    return highest.load();
  };
  for (unsigned int limit : {0u, 1u})
  {
    // While it lives, ScopedHelperLimit caps the active helpers at `limit`; with 0, only slot 0
    // runs items.
    const ScopedHelperLimit scoped(limit);
    EXPECT_EQ(team.ActiveHelpers(), std::min(team.Slots() - 1, limit));
    EXPECT_LE(highestSlot(~0u), limit) << "helpers " << limit;
  }
  // Once the scoped limit ends, all helpers are active again.
  EXPECT_EQ(team.ActiveHelpers(), team.Slots() - 1);
  // The third Run argument caps the threads of one run: 2 allows slots 0 and 1, and 1 allows slot
  // 0 only.
  EXPECT_LE(highestSlot(2), 1u);
  EXPECT_EQ(highestSlot(1), 0u);
  ExpectEachItemOnce(team, 1000);
}

TEST(OrvekWorkTeamDeathTest, ProcessTeamHasOneThreadPerProcessorTheProcessMayUse)
{
  // A fresh process limited to two processors before its first run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the child in a freshly started process, so Instance is built only
  // after the affinity change. Exit code 0 means pass or nothing to limit, 2 means the affinity
  // could not be set, and 1 means a wrong slot count.
  EXPECT_EXIT(
    {
      cpu_set_t set;
      CPU_ZERO(&set);
      if (sched_getaffinity(0, sizeof(set), &set) != 0 || CPU_COUNT(&set) < 2)
        std::exit(0); // nothing to limit
      cpu_set_t two;
      CPU_ZERO(&two);
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &set))
        {
          CPU_SET(cpu, &two);
          ++taken;
        }
      if (sched_setaffinity(0, sizeof(two), &two) != 0)
        std::exit(2);
      std::exit(WorkTeam::Instance().Slots() == 2 ? 0 : 1);
    },
    testing::ExitedWithCode(0), "");
}
