#include "FiberTeamChoice.h"

#include <omp.h>

#include <algorithm>

namespace Orvek
{
  namespace Fiber
  {
    int TeamChoice::Threads()
    {
      const int team = omp_get_max_threads();
      if (team <= 1)
        return 1;
      std::lock_guard<std::mutex> lock(m_Mutex);
      // Each way is measured once before the estimates decide.
      if (m_Cost[1] < 0)
        return team;
      if (m_Cost[0] < 0)
        return 1;
      const bool teamFaster = m_Cost[1] < m_Cost[0];
      const bool probe = ++m_Runs % ProbeInterval == 0;
      return teamFaster != probe ? team : 1;
    }

    void TeamChoice::Record(int threads, double seconds, double work)
    {
      const double cost = seconds / std::max(work, 1.0);
      std::lock_guard<std::mutex> lock(m_Mutex);
      double& estimate = m_Cost[threads > 1 ? 1 : 0];
      // Recent runs weigh most: the load of the machine changes.
      estimate = estimate < 0 ? cost : 0.6 * estimate + 0.4 * cost;
    }
  } // namespace Fiber
} // namespace Orvek
