#include "OrvekWorkTeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using Orvek::Fiber::WorkTeam;
using Orvek::Fiber::WorkTeamPace;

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

namespace
{
  // Plays runs on a pace whose team and lone runs cost the given seconds per unit of work;
  // returns how many of them used the team.
  int TeamRuns(WorkTeamPace& pace, int runs, double teamCost, double aloneCost)
  {
    int team = 0;
    for (int run = 0; run < runs; ++run)
    {
      const bool useTeam = pace.UseTeam();
      team += useTeam;
      pace.Record(useTeam, (useTeam ? teamCost : aloneCost) * 1000.0, 1000.0);
    }
    return team;
  }
}

TEST(OrvekWorkTeamPace, TimesBothThenKeepsTheFasterAndRetriesTheOther)
{
  WorkTeamPace pace;
  // The team first, then the caller alone, once each.
  EXPECT_TRUE(pace.UseTeam());
  pace.Record(true, 2.0, 1.0);
  EXPECT_FALSE(pace.UseTeam());
  pace.Record(false, 1.0, 1.0);

  struct Case
  {
    double team, alone;
    int expectedTeamRuns; // of 8 * RetryEvery runs
  };
  const int runs = 8 * WorkTeamPace::RetryEvery;
  for (const Case& c : {Case{1.0, 3.0, runs - 8}, Case{3.0, 1.0, 8}})
  {
    WorkTeamPace fresh;
    TeamRuns(fresh, 2, c.team, c.alone);
    EXPECT_EQ(TeamRuns(fresh, runs, c.team, c.alone), c.expectedTeamRuns) << c.team << " vs " << c.alone;
  }
}

TEST(OrvekWorkTeamPace, FollowsAChangeOfLoad)
{
  const int block = 4 * WorkTeamPace::RetryEvery;
  WorkTeamPace pace;
  // A quiet machine: the team is faster.
  TeamRuns(pace, block, 1.0, 3.0);
  EXPECT_EQ(TeamRuns(pace, block, 1.0, 3.0), block - 4);
  // Load arrives and the team becomes four times slower than the caller alone: within a few
  // retries the caller alone is chosen, and then kept but for the retries.
  TeamRuns(pace, block, 4.0, 1.0);
  EXPECT_EQ(TeamRuns(pace, block, 4.0, 1.0), 4);
  // The load goes away again.
  TeamRuns(pace, block, 0.5, 1.0);
  EXPECT_EQ(TeamRuns(pace, block, 0.5, 1.0), block - 4);
}

TEST(OrvekWorkTeamPace, IgnoresRunsWithoutWork)
{
  WorkTeamPace pace;
  for (double work : {0.0, -1.0, std::nan("")})
    pace.Record(true, 1.0, work);
  EXPECT_TRUE(pace.UseTeam()); // still nothing timed
}

TEST(OrvekWorkTeam, PacedRunsRunEveryItemExactlyOnceWhicheverWayTheyGo)
{
  for (unsigned int helpers : {0u, 3u})
  {
    WorkTeam team(helpers);
    WorkTeamPace pace;
    for (int run = 0; run < 3 * int(WorkTeamPace::RetryEvery); ++run)
      for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(257)})
      {
        std::vector<std::atomic<int>> runs(count);
        team.Run(count, [&](std::size_t item, unsigned int slot) {
          if (slot < team.Slots())
            runs[item].fetch_add(1);
        }, pace, double(count));
        for (std::size_t i = 0; i < count; ++i)
          ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << count << ", run " << run;
      }
  }
}
