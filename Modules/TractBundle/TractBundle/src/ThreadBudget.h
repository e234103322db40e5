#pragma once
// OpenMP's team size for a step whose loops run in other libraries' OpenMP kernels.

#include <OrvekWorkTeam.h>

#include <omp.h>

#include <algorithm>
#include <type_traits>

namespace Orvek::Fiber
{
  // OpenMP's team size for the parallel regions that the calling thread starts while it lives.
  class ScopedTeamSize
  {
  public:
    explicit ScopedTeamSize(int threads) : m_Previous(omp_get_max_threads())
    {
      // The process-wide work team takes its size from OpenMP's count at its first use: it is made
      // before the count is lowered, so that a first call run alone leaves it whole.
      WorkTeam::Instance();
      omp_set_num_threads(threads);
    }
    ~ScopedTeamSize() { omp_set_num_threads(m_Previous); }
    ScopedTeamSize(const ScopedTeamSize&) = delete;
    ScopedTeamSize& operator=(const ScopedTeamSize&) = delete;

  private:
    int m_Previous;
  };

  // Runs step() with OpenMP's full team or with the calling thread alone, as the pace chose, and
  // records the whole call with its work. On a loaded machine OpenMP's threads wait for each other
  // at every region's end, and their waiting takes processor time from the working ones. The work
  // team follows OpenMP's count, so a step run alone runs its team loops on the caller too. A step
  // may return whether it did its work: one that stopped early, or threw, is not recorded.
  template <typename Step>
  void RunPacedOpenMP(WorkTeamPace& pace, double work, Step&& step)
  {
    WorkTeamPace::Call call(pace);
    call.SetWork(work);
    const int threads = omp_get_max_threads();
    if (threads < 2)
      call.Untimed();
    const ScopedTeamSize team(call.UseTeam() ? threads : 1);
    try
    {
      if constexpr (std::is_same_v<decltype(step()), bool>)
      {
        if (!step())
          call.Untimed();
      }
      else
        step();
    }
    catch (...)
    {
      call.Untimed();
      throw;
    }
  }
} // namespace Orvek::Fiber
