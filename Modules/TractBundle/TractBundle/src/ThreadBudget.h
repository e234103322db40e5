#pragma once
// How many threads a large read starts: threads beyond the cores that other tasks leave free
// only wait for each other (and spin) while the work waits for a core.

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>

namespace Orvek::Fiber
{
  // Cores this process may run on that no other runnable task wants right now (the kernel's count
  // of runnable tasks, less the calling thread), at least 1 and at most OpenMP's team size.
  inline int FreeCoreThreads()
  {
    const int most = std::max(1, omp_get_max_threads());
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
      return most;
    int runnable = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r"))
    {
      double a, b, c;
      if (std::fscanf(f, "%lf %lf %lf %d", &a, &b, &c, &runnable) != 4)
        runnable = 0;
      std::fclose(f);
    }
    if (runnable <= 0)
      return most;
    return std::clamp(CPU_COUNT(&allowed) - (runnable - 1), 1, most);
  }

  // OpenMP's team size for the parallel regions that the calling thread starts while it lives.
  class ScopedTeamSize
  {
  public:
    explicit ScopedTeamSize(int threads) : m_Previous(omp_get_max_threads()) { omp_set_num_threads(threads); }
    ~ScopedTeamSize() { omp_set_num_threads(m_Previous); }
    ScopedTeamSize(const ScopedTeamSize&) = delete;
    ScopedTeamSize& operator=(const ScopedTeamSize&) = delete;

  private:
    int m_Previous;
  };
} // namespace Orvek::Fiber
