#include "OrvekWorkTeam.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
  // returns, run by run, whether the team was used.
  std::vector<bool> PlayRuns(WorkTeamPace& pace, int runs, double teamCost, double aloneCost)
  {
    std::vector<bool> used;
    for (int run = 0; run < runs; ++run)
    {
      const bool team = pace.UseTeam();
      used.push_back(team);
      pace.Record(team, (team ? teamCost : aloneCost) * 1000.0, 1000.0);
    }
    return used;
  }

  // Runs that took the slower choice, and the longest stretch of runs without one.
  struct Retries
  {
    int count = 0;
    int longestGap = 0;
  };
  Retries SlowerRuns(const std::vector<bool>& used, bool teamFaster)
  {
    Retries r;
    int gap = 0;
    for (bool team : used)
    {
      if (team != teamFaster)
      {
        ++r.count;
        gap = 0;
      }
      else
        r.longestGap = std::max(r.longestGap, ++gap);
    }
    return r;
  }
}

TEST(OrvekWorkTeamPace, TimesBothThenKeepsTheFasterAndRetriesTheOtherNowAndThen)
{
  struct Case
  {
    double team, alone;
    bool teamChosen;
  };
  // On a near tie the caller alone is kept: the team's extra processor time buys nothing.
  for (const Case& c : {Case{1.0, 3.0, true}, Case{3.0, 1.0, false}, Case{1.0, 1.3, true}, Case{1.3, 1.0, false},
                        Case{1.0, 1.05, false}})
  {
    WorkTeamPace pace;
    // The team first, then the caller alone, once each.
    const std::vector<bool> first = PlayRuns(pace, 2, c.team, c.alone);
    EXPECT_TRUE(first[0]);
    EXPECT_FALSE(first[1]);
    const Retries r = SlowerRuns(PlayRuns(pace, 320, c.team, c.alone), c.teamChosen);
    EXPECT_GE(r.count, 320 / int(WorkTeamPace::LastRetry)) << c.team << " vs " << c.alone;
    EXPECT_LE(r.count, 320 / int(WorkTeamPace::LastRetry) + 4) << c.team << " vs " << c.alone;
    EXPECT_LT(r.longestGap, int(WorkTeamPace::LastRetry)) << c.team << " vs " << c.alone;
  }
}

TEST(OrvekWorkTeamPace, FollowsAChangeOfLoad)
{
  struct Phase
  {
    const char* name;
    double team, alone;
  };
  WorkTeamPace pace;
  // A quiet machine where the team is faster, load that makes it four times slower than the
  // caller alone, and quiet again.
  for (const Phase& p : {Phase{"quiet", 1.0, 3.0}, Phase{"loaded", 4.0, 1.0}, Phase{"quiet again", 0.5, 1.0}})
  {
    const std::vector<bool> used = PlayRuns(pace, 100, p.team, p.alone);
    // Within a few retries the faster choice is taken, and then kept but for retries.
    const std::vector<bool> settled(used.begin() + 2 * WorkTeamPace::LastRetry, used.end());
    EXPECT_LE(SlowerRuns(settled, p.team < p.alone).count, 2) << p.name;
  }
}

namespace
{
  // PlayRuns for team runs whose process got `teamCores` of processor time per second of wall time.
  std::vector<bool> PlayRunsWithCores(WorkTeamPace& pace, int runs, double teamCost, double aloneCost, double teamCores)
  {
    std::vector<bool> used;
    for (int run = 0; run < runs; ++run)
    {
      const bool team = pace.UseTeam();
      used.push_back(team);
      if (team)
        pace.Record(true, teamCost * 1000.0, 1000.0, teamCores * teamCost * 1000.0);
      else
        pace.Record(false, aloneCost * 1000.0, 1000.0);
    }
    return used;
  }
}

TEST(OrvekWorkTeamPace, TeamThatGotAboutOneCoreIsTakenOnlyWhenTwiceAsFast)
{
  struct Case
  {
    double team, alone, teamCores;
    bool teamChosen;
  };
  // Wall times alone would take the team in every case but the near tie.
  for (const Case& c : {Case{0.7, 1.0, 0.5, false}, Case{0.7, 1.0, 1.0, false}, Case{0.7, 1.0, 0.95, false},
                        Case{0.7, 1.0, 1.1, true}, Case{0.7, 1.0, 5.0, true}, Case{0.95, 1.0, 5.0, false},
                        // Twice as fast on about one core: e.g. waiting for the disk in parallel.
                        Case{0.4, 1.0, 0.2, true}, Case{0.55, 1.0, 0.9, false}})
  {
    WorkTeamPace pace;
    const std::vector<bool> first = PlayRunsWithCores(pace, 2, c.team, c.alone, c.teamCores);
    EXPECT_TRUE(first[0]);
    EXPECT_FALSE(first[1]);
    const Retries r = SlowerRuns(PlayRunsWithCores(pace, 320, c.team, c.alone, c.teamCores), c.teamChosen);
    EXPECT_LE(r.count, 320 / int(WorkTeamPace::LastRetry) + 4)
      << c.team << " vs " << c.alone << " on " << c.teamCores << " cores";
    // A starved team makes each retry cost the most: they are spaced further apart.
    const int longest = int(c.teamCores <= 1.0 ? WorkTeamPace::StarvedRetry : WorkTeamPace::LastRetry);
    EXPECT_LT(r.longestGap, longest) << c.team << " vs " << c.alone;
  }
}

TEST(OrvekWorkTeamPace, LeavesAStarvedTeamAtOnceAndComesBackWhenQuiet)
{
  struct Phase
  {
    const char* name;
    double team, alone, teamCores;
  };
  WorkTeamPace pace;
  // Under load the team's wall time looks better than the caller's, but the process got less than
  // one core for it: the helpers only shared that core.
  std::vector<bool> loaded;
  for (const Phase& p : {Phase{"quiet", 1.0, 3.0, 5.0}, Phase{"loaded", 2.0, 3.5, 0.9}, Phase{"quiet again", 1.0, 3.0, 5.0}})
  {
    const std::vector<bool> used = PlayRunsWithCores(pace, 100, p.team, p.alone, p.teamCores);
    const bool teamFaster = p.teamCores > 1.1;
    const std::vector<bool> settled(used.begin() + 2 * WorkTeamPace::LastRetry, used.end());
    EXPECT_LE(SlowerRuns(settled, teamFaster).count, 2) << p.name;
    if (!teamFaster)
      loaded = used;
  }
  // Two starved team runs are enough to leave the team; it is retried ever less often.
  ASSERT_EQ(loaded.size(), 100u);
  const auto firstAlone = std::find(loaded.begin(), loaded.end(), false);
  EXPECT_LE(firstAlone - loaded.begin(), 2);
  EXPECT_LE(SlowerRuns(loaded, false).count, 1 + 100 / int(WorkTeamPace::FirstRetry) / 2);
}

TEST(OrvekWorkTeamPace, RetriesAStarvedTeamRarelyAndStillNoticesTheLoadEnd)
{
  WorkTeamPace pace;
  const std::vector<bool> loaded = PlayRunsWithCores(pace, 600, 1.5, 1.0, 0.9);
  const Retries r = SlowerRuns(loaded, false);
  EXPECT_LE(r.count, 4 + 600 / int(WorkTeamPace::StarvedRetry));
  EXPECT_LE(r.longestGap, int(WorkTeamPace::StarvedRetry));
  // Quiet again: the team is back within one longest retry gap.
  const std::vector<bool> quiet = PlayRunsWithCores(pace, 2 * WorkTeamPace::StarvedRetry, 0.3, 1.0, 5.0);
  const std::vector<bool> settled(quiet.begin() + WorkTeamPace::StarvedRetry + 2, quiet.end());
  EXPECT_LE(SlowerRuns(settled, true).count, 2 + int(WorkTeamPace::StarvedRetry) / int(WorkTeamPace::LastRetry));
}

namespace
{
  bool NeverBusy() { return false; }
  bool AlwaysBusy() { return true; }

  // PlayRunsWithCores for a pace that also measures the processor time of runs of the caller alone.
  std::vector<bool> PlayRunsWithAllCores(WorkTeamPace& pace, int runs, double teamCost, double aloneCost,
                                         double teamCores, double aloneCores)
  {
    std::vector<bool> used;
    for (int run = 0; run < runs; ++run)
    {
      const bool team = pace.UseTeam();
      used.push_back(team);
      const double seconds = (team ? teamCost : aloneCost) * 1000.0;
      pace.Record(team, seconds, 1000.0, (team ? teamCores : aloneCores) * seconds);
    }
    return used;
  }
}

TEST(OrvekWorkTeamPace, WholeOperationsTryTheCallerAloneOnlyOnceTheTeamIsStarved)
{
  struct Phase
  {
    const char* name;
    double team, alone, teamCores, aloneCores;
    int aloneRuns; // at most
  };
  WorkTeamPace pace(WorkTeamPace::Trials::WhenStarved, &NeverBusy);
  // Quiet: the caller alone is never tried, not even once. Loaded (the process gets less than a
  // core whatever its threads): the team is left after its second starved run and retried rarely.
  // Load gone: the first run alone that got a whole core brings the team back at once.
  for (const Phase& p : {Phase{"quiet", 1.0, 3.0, 5.0, 1.0, 0}, Phase{"loaded", 2.0, 1.5, 0.8, 0.75, 100},
                         Phase{"quiet again", 0.3, 1.0, 5.0, 1.0, 1}})
  {
    const std::vector<bool> used = PlayRunsWithAllCores(pace, 100, p.team, p.alone, p.teamCores, p.aloneCores);
    const int aloneRuns = int(std::count(used.begin(), used.end(), false));
    EXPECT_LE(aloneRuns, p.aloneRuns) << p.name;
    if (p.aloneRuns == 100)
    {
      EXPECT_LE(std::find(used.begin(), used.end(), false) - used.begin(), 2) << p.name;
      EXPECT_LE(SlowerRuns(used, false).count, 2 + 100 / int(WorkTeamPace::FirstRetry) / 2) << p.name;
    }
  }
  // Load that starts after a first team run: the first starved run is enough to try the caller
  // alone.
  WorkTeamPace starting(WorkTeamPace::Trials::WhenStarved, &NeverBusy);
  PlayRunsWithAllCores(starting, 1, 0.3, 1.0, 5.0, 1.0);
  const std::vector<bool> onset = PlayRunsWithAllCores(starting, 3, 2.0, 1.5, 0.8, 0.75);
  EXPECT_EQ(onset, (std::vector<bool>{true, false, false}));
  // Alone runs that got less than a whole core under load do not bring the team back early.
  WorkTeamPace loaded(WorkTeamPace::Trials::WhenStarved, &NeverBusy);
  const std::vector<bool> used = PlayRunsWithAllCores(loaded, 300, 2.0, 1.5, 0.8, 0.9);
  EXPECT_LE(SlowerRuns(used, false).count, 2 + 300 / int(WorkTeamPace::FirstRetry) / 4);
}

TEST(OrvekWorkTeamPace, WholeOperationsOnABusyMachineStartWithTheCallerAlone)
{
  // Loaded from the start: no team run is paid for to learn it. The runs alone get less than a
  // whole core, so the team is not tried while the machine stays busy.
  WorkTeamPace loaded(WorkTeamPace::Trials::WhenStarved, &AlwaysBusy);
  EXPECT_EQ(PlayRunsWithAllCores(loaded, 4, 2.0, 1.5, 0.8, 0.9), (std::vector<bool>(4, false)));
  // Busy but with a core to spare for the caller (say, work at the lowest priority): the team is
  // timed next, and kept while it gets more than a core.
  WorkTeamPace spare(WorkTeamPace::Trials::WhenStarved, &AlwaysBusy);
  EXPECT_EQ(PlayRunsWithAllCores(spare, 4, 0.5, 1.5, 3.0, 1.0), (std::vector<bool>{false, true, true, true}));
  // Once a team run was timed, its processor time decides, not the machine's runnable threads.
  WorkTeamPace timed(WorkTeamPace::Trials::WhenStarved, &AlwaysBusy);
  timed.Record(true, 1000.0, 1000.0, 1200.0);
  EXPECT_EQ(PlayRunsWithAllCores(timed, 2, 2.0, 1.5, 0.8, 0.9), (std::vector<bool>{true, false}));
  // Paces that time the caller alone anyway, and whole operations on a quiet machine, start with
  // the team.
  WorkTeamPace always(WorkTeamPace::Trials::Always, &AlwaysBusy);
  EXPECT_TRUE(always.UseTeam());
  WorkTeamPace quiet(WorkTeamPace::Trials::WhenStarved, &NeverBusy);
  EXPECT_TRUE(quiet.UseTeam());
}

TEST(OrvekWorkTeamPace, ReadsTheRunnableThreadsOfTheLoadAverage)
{
  const struct
  {
    const char* text;
    int runnable;
  } cases[] = {
    {"2.90 3.38 4.84 10/174 16410\n", 10},
    {"0.00 0.00 0.00 1/5 1", 1},
    {"  0.1  0.2  0.3  0/0 7", 0},
    {"", -1},
    {"1.0 2.0 3.0", -1},
    {"1.0 2.0 3.0 ", -1},
    {"1.0 2.0 3.0 12 5", -1},
    {"1.0 2.0 3.0 x/12 5", -1},
    {"1.0 2.0 3.0 /12 5", -1},
    {"1.0 2.0 3.0 99999999999999999999/12 5", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WorkTeamPace::RunnableThreads(c.text), c.runnable) << '"' << c.text << '"';
  // The real file is read without fault, whatever the load.
  WorkTeamPace::MachineBusy();
}

TEST(OrvekWorkTeamPace, KeepsTheTeamWhenSomeRunsGotNoHelper)
{
  // Every fifth team run the helpers woke too late and the caller did all the work: that run
  // took as long as the caller alone, on one core. The others were twice as fast on two cores.
  WorkTeamPace pace;
  std::vector<bool> used;
  int teamRuns = 0;
  for (int run = 0; run < 200; ++run)
  {
    const bool team = pace.UseTeam();
    used.push_back(team);
    const bool late = team && ++teamRuns % 5 == 0;
    const double seconds = late ? 1.0 : 0.5, cores = late ? 1.0 : 2.0;
    if (team)
      pace.Record(true, seconds, 1.0, cores * seconds);
    else
      pace.Record(false, 1.0, 1.0);
  }
  const std::vector<bool> settled(used.begin() + 2 * WorkTeamPace::LastRetry, used.end());
  EXPECT_LE(SlowerRuns(settled, true).count, 136 / int(WorkTeamPace::LastRetry) + 2);
}

TEST(OrvekWorkTeamPace, CallsMeasureTheProcessorTimeOfTeamRuns)
{
  // Items that sleep use no processor: the team run is starved, however fast its wall time. The
  // helpers are started first, and the items are long enough to outweigh the team's own
  // processor time (waking helpers, waiting for them) on a loaded machine.
  WorkTeam team(3);
  team.Run(8, [](std::size_t, unsigned int) {});
  WorkTeamPace pace;
  const auto start = std::chrono::steady_clock::now();
  {
    WorkTeamPace::Call call(pace);
    ASSERT_TRUE(call.UseTeam());
    call.SetWork(1.0);
    team.Run(8, [](std::size_t, unsigned int) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, call);
  }
  const double teamSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(pace.UseTeam());
  // The caller alone took 1.4 times as long: a team with processors would be taken, this one not.
  pace.Record(false, 1.4 * teamSeconds, 1.0);
  EXPECT_FALSE(pace.UseTeam());

  const double before = WorkTeamPace::ProcessSeconds();
  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i)
    sink = sink + std::sqrt(double(i));
  EXPECT_GT(WorkTeamPace::ProcessSeconds(), before);
}

TEST(OrvekWorkTeamPace, IgnoresRunsWithoutWork)
{
  WorkTeamPace pace;
  for (double work : {0.0, -1.0, std::nan("")})
    pace.Record(true, 1.0, work);
  EXPECT_TRUE(pace.UseTeam()); // still nothing timed
  // Calls without work, or whose loop had too few items to share, are not timed either.
  WorkTeam team(2);
  {
    WorkTeamPace::Call call(pace);
    team.Run(100, [](std::size_t, unsigned int) {}, call);
  }
  {
    WorkTeamPace::Call call(pace);
    call.SetWork(1.0);
    team.Run(1, [](std::size_t, unsigned int) {}, call);
  }
  {
    WorkTeamPace::Call call(pace);
    call.SetWork(1.0);
    EXPECT_TRUE(call.UseTeam());
  }
  EXPECT_FALSE(pace.UseTeam()); // the last call timed the team
}

TEST(OrvekWorkTeam, PacedRunsRunEveryItemExactlyOnceWhicheverWayTheyGo)
{
  for (unsigned int helpers : {0u, 3u})
  {
    WorkTeam team(helpers);
    WorkTeamPace pace;
    for (int run = 0; run < 3 * int(WorkTeamPace::LastRetry); ++run)
      for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(257)})
      {
        std::vector<std::atomic<int>> runs(count);
        {
          WorkTeamPace::Call call(pace);
          call.SetWork(double(count));
          team.Run(count, [&](std::size_t item, unsigned int slot) {
            if (slot < team.Slots())
              runs[item].fetch_add(1);
          }, call);
        }
        for (std::size_t i = 0; i < count; ++i)
          ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << count << ", run " << run;
      }
  }
}

TEST(OrvekWorkTeam, ProcessTeamOffersItemsToNoMoreThreadsThanOpenMPAllows)
{
  WorkTeam& team = WorkTeam::Instance();
  const int threads = omp_get_max_threads();
  EXPECT_EQ(team.Slots(), unsigned(std::max(1, threads)));
  EXPECT_EQ(team.ActiveHelpers(), team.Slots() - 1);
  // Items that take a while, so that every offered helper has the time to take some.
  auto highestSlot = [&team] {
    std::atomic<unsigned int> highest{0};
    team.Run(200, [&](std::size_t, unsigned int slot) {
      unsigned int seen = highest.load();
      while (slot > seen && !highest.compare_exchange_weak(seen, slot))
      {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    return highest.load();
  };
  for (int limit : {1, 2})
  {
    omp_set_num_threads(limit);
    EXPECT_EQ(team.ActiveHelpers(), std::min(team.Slots() - 1, unsigned(limit - 1)));
    EXPECT_LE(highestSlot(), unsigned(limit - 1)) << "OpenMP threads " << limit;
  }
  omp_set_num_threads(threads);
  EXPECT_EQ(team.ActiveHelpers(), team.Slots() - 1);
  ExpectEachItemOnce(team, 1000);
}
