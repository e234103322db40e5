#include "OrvekWorkTeam.h"

#include <omp.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace Orvek::Fiber
{
  namespace
  {
    // Weight of the newest run in a pace's moving means.
    constexpr double PaceWeight = 0.5;
    // The team is taken only when it is clearly faster: on a near tie its extra processor time
    // is better left to the machine's other work.
    constexpr double TeamMargin = 0.9;
    // Processor time per second of wall time up to which the team counts as starved: the process
    // got about one core, which the caller alone usually gets as well.
    constexpr double StarvedCores = 1.0;
    // A starved team is still taken when it is this much faster, as when it waits for the disk
    // in parallel rather than for processors.
    constexpr double StarvedMargin = 0.5;
    // A retried choice is gaining when its run took less than this part of its mean: drifting
    // slowly towards a mean is noise, not a trend.
    constexpr double GainMargin = 0.9;
    // Processor time per second of wall time from which a run of the caller alone got a whole
    // core: the machine had one to spare.
    constexpr double WholeCore = 0.95;
  }

  double WorkTeamPace::ProcessSeconds()
  {
    timespec t;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
      return 0;
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  }

  bool WorkTeamPace::TeamStarved() const
  {
    if (!(m_TeamCores[0] >= 0))
      return false;
    // The last two team runs: a helper that woke too late for one run says little. A whole
    // operation's run is long enough to tell on its own.
    const bool lastRun = m_Trials == Trials::WhenStarved || !(m_TeamCores[1] >= 0);
    const double cores = lastRun ? m_TeamCores[0] : (m_TeamCores[0] + m_TeamCores[1]) / 2;
    return cores <= StarvedCores;
  }

  bool WorkTeamPace::TeamFaster() const
  {
    return m_Cost[1] < (TeamStarved() ? StarvedMargin : TeamMargin) * m_Cost[0];
  }

  int WorkTeamPace::RunnableThreads(const char* loadAverage)
  {
    // The fourth field: runnable/total.
    const char* p = loadAverage;
    for (int field = 0; field < 3; ++field)
    {
      while (*p == ' ')
        ++p;
      if (*p == '\0')
        return -1;
      while (*p != ' ' && *p != '\0')
        ++p;
    }
    while (*p == ' ')
      ++p;
    long long runnable = -1;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
      runnable = (runnable < 0 ? 0 : 10 * runnable) + (*p - '0');
      if (runnable > std::numeric_limits<int>::max())
        return -1;
    }
    return *p == '/' ? static_cast<int>(runnable) : -1;
  }

  bool WorkTeamPace::MachineBusy()
  {
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (got <= 0)
      return false;
    text[got] = '\0';
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return processors > 0 && RunnableThreads(text) - 1 >= processors;
  }

  bool WorkTeamPace::UseTeam() const
  {
    if (m_Trials == Trials::WhenStarved)
    {
      if (m_SpareCore)
        return true;
      if (!m_Timed[1])
        return !(m_MachineBusy && m_MachineBusy());
      if (!TeamStarved())
        return true;
    }
    if (!m_Timed[1])
      return true;
    if (!m_Timed[0])
      return false;
    return m_SinceRetry + 1 >= m_RetryEvery ? !TeamFaster() : TeamFaster();
  }

  void WorkTeamPace::Record(bool team, double seconds, double work) { Update(team, seconds, work, -1); }

  void WorkTeamPace::Record(bool team, double seconds, double work, double processSeconds)
  {
    Update(team, seconds, work, seconds > 0 && processSeconds >= 0 ? processSeconds / seconds : -1);
  }

  void WorkTeamPace::Update(bool team, double seconds, double work, double cores)
  {
    if (!(work > 0) || !(seconds >= 0))
      return;
    m_SpareCore = !team && cores >= WholeCore;
    const bool bothTimed = m_Timed[0] && m_Timed[1];
    const bool teamWasFaster = TeamFaster();
    const bool retry = bothTimed && team != teamWasFaster;
    const double cost = seconds / work;
    double& mean = m_Cost[team ? 1 : 0];
    // A starved team run gains nothing, whatever its time.
    const bool improved = cost < GainMargin * mean && !(team && cores >= 0 && cores <= StarvedCores);
    mean = m_Timed[team ? 1 : 0] ? mean + PaceWeight * (cost - mean) : cost;
    m_Timed[team ? 1 : 0] = true;
    if (team)
    {
      m_TeamCores[1] = cores >= 0 ? m_TeamCores[0] : -1;
      m_TeamCores[0] = cores >= 0 ? cores : -1;
    }
    ++m_SinceRetry;
    if (!bothTimed)
      return;
    if (TeamFaster() != teamWasFaster)
    {
      // The choice changes: time the other one again soon.
      m_SinceRetry = 0;
      m_RetryEvery = FirstRetry;
    }
    else if (retry)
    {
      // The slower choice stayed slower: wait longer for its next timing, unless it is gaining;
      // longest while the team is starved, as each of its runs then costs the most.
      m_SinceRetry = 0;
      m_RetryEvery = improved ? FirstRetry : std::min(2 * m_RetryEvery, TeamStarved() ? StarvedRetry : LastRetry);
    }
  }

  WorkTeam& WorkTeam::Instance()
  {
    static WorkTeam team(unsigned(std::max(1, omp_get_max_threads()) - 1), true);
    return team;
  }

  WorkTeam::WorkTeam(unsigned int helpers) : WorkTeam(helpers, false) {}

  WorkTeam::WorkTeam(unsigned int helpers, bool followsOpenMP) : m_Helpers(helpers), m_FollowsOpenMP(followsOpenMP) {}

  unsigned int WorkTeam::ActiveHelpers() const
  {
    if (!m_FollowsOpenMP)
      return m_Helpers;
    return std::min(m_Helpers, unsigned(std::max(1, omp_get_max_threads()) - 1));
  }

  WorkTeam::~WorkTeam()
  {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stop = true;
    }
    m_Wake.notify_all();
    for (std::thread& thread : m_Threads)
      thread.join();
  }

  void WorkTeam::Start()
  {
    if (!m_Threads.empty() || m_Helpers == 0)
      return;
    m_Threads.reserve(m_Helpers);
    for (unsigned int i = 0; i < m_Helpers; ++i)
      m_Threads.emplace_back([this, i] { Help(i + 1); });
  }

  bool WorkTeam::Claim(std::uint32_t generation, std::size_t count, std::size_t& item)
  {
    std::uint64_t next = m_Next.load(std::memory_order_relaxed);
    for (;;)
    {
      if (std::uint32_t(next >> 32) != generation || std::uint32_t(next) >= count)
        return false;
      if (m_Next.compare_exchange_weak(next, next + 1, std::memory_order_acquire, std::memory_order_relaxed))
      {
        item = std::uint32_t(next);
        return true;
      }
    }
  }

  void WorkTeam::RunItems(std::uint32_t generation, const Job& job, unsigned int slot)
  {
    std::size_t item;
    while (Claim(generation, job.count, item))
    {
      job.function(job.context, item, slot);
      if (m_Done.fetch_add(1, std::memory_order_acq_rel) + 1 == job.count && slot != 0)
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Finished.notify_one();
      }
    }
  }

  void WorkTeam::Help(unsigned int slot)
  {
    std::uint32_t seen = 0;
    for (;;)
    {
      Job job;
      {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Wake.wait(lock, [&] { return m_Stop || m_Generation != seen; });
        if (m_Stop)
          return;
        seen = m_Generation;
        job = m_Job;
      }
      if (slot <= job.helpers)
        RunItems(seen, job, slot);
    }
  }

  bool WorkTeam::Run(std::size_t count, Function function, void* context)
  {
    const unsigned int helpers = ActiveHelpers();
    std::unique_lock<std::mutex> run(m_RunMutex, std::try_to_lock);
    if (!run.owns_lock() || helpers == 0 || count < 2 || count > std::numeric_limits<std::uint32_t>::max())
    {
      for (std::size_t item = 0; item < count; ++item)
        function(context, item, 0);
      return false;
    }
    Job job{function, context, count, helpers};
    std::uint32_t generation;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      Start();
      generation = ++m_Generation;
      m_Job = job;
      m_Done.store(0, std::memory_order_relaxed);
      m_Next.store(std::uint64_t(generation) << 32, std::memory_order_release);
    }
    m_Wake.notify_all();
    RunItems(generation, job, 0);
    // Wait only for items that helpers claimed and are still running: spin a little, as they
    // are short, then sleep so that a helper waiting for a processor can have ours.
    for (int spin = 0; spin < 4096 && m_Done.load(std::memory_order_acquire) < count; ++spin)
      __builtin_ia32_pause();
    if (m_Done.load(std::memory_order_acquire) < count)
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Finished.wait(lock, [&] { return m_Done.load(std::memory_order_acquire) >= count; });
    }
    return true;
  }
}
