#pragma once
// Times runs of a parallel call that, when asked, alternate between the work team and one
// thread run by run, and reports the medians and the median ratio of neighbouring runs (team
// over one thread), which the machine's changing load affects least.

#include <OrvekWorkTeam.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

class TeamAndOneThread
{
public:
  explicit TeamAndOneThread(bool alternate) : m_Alternate(alternate) {}
  ~TeamAndOneThread() { Orvek::Fiber::WorkTeam::Instance().SetHelperLimit(~0u); }

  template <typename Run>
  void Time(Run&& run)
  {
    const int alone = m_Alternate ? m_Runs++ % 2 : 0;
    Orvek::Fiber::WorkTeam::Instance().SetHelperLimit(alone ? 0 : ~0u);
    const auto begin = std::chrono::steady_clock::now();
    run();
    m_Ms[alone].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }

  // Counters "median_pair_ratio", "median_team_ms" and "median_one_thread_ms" when alternating.
  void Report(benchmark::State& state)
  {
    Orvek::Fiber::WorkTeam::Instance().SetHelperLimit(~0u);
    if (!m_Alternate || m_Ms[0].empty() || m_Ms[1].empty())
      return;
    std::vector<double> ratios;
    for (std::size_t k = 0; k < m_Ms[0].size() && k < m_Ms[1].size(); ++k)
      ratios.push_back(m_Ms[0][k] / m_Ms[1][k]);
    for (std::vector<double>* v : {&ratios, &m_Ms[0], &m_Ms[1]})
      std::sort(v->begin(), v->end());
    state.counters["median_pair_ratio"] = ratios[ratios.size() / 2];
    state.counters["median_team_ms"] = m_Ms[0][m_Ms[0].size() / 2];
    state.counters["median_one_thread_ms"] = m_Ms[1][m_Ms[1].size() / 2];
  }

private:
  const bool m_Alternate;
  int m_Runs = 0;
  std::vector<double> m_Ms[2];
};
