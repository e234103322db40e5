#pragma once
// Whether a parallel loop that runs again and again is worth a team of threads right now.

#include <chrono>
#include <mutex>

namespace Orvek
{
  namespace Fiber
  {
    // Chooses the team of a repeated parallel loop by the time per unit of work that the full
    // team and the calling thread alone took lately. On a busy machine a team can be slower than
    // one thread: its members wait at the closing barrier for members the system has not run
    // yet. The loop then runs on the calling thread and tries the team again every
    // ProbeInterval runs. Safe to share between threads.
    class TeamChoice
    {
    public:
      static constexpr unsigned int ProbeInterval = 16;

      // The number of threads for the next run: 1, or the full OpenMP team.
      int Threads();
      // A run of the given number of threads over work units took seconds.
      void Record(int threads, double seconds, double work);

    private:
      std::mutex m_Mutex;
      double m_Cost[2] = {-1, -1}; // seconds per unit of work: one thread, the team (< 0: unknown)
      unsigned int m_Runs = 0;
    };

    // One run of a loop under a TeamChoice, timed from construction, so that the serial work
    // before the loop counts too (a team's idle members can slow it down). Choose the threads
    // with Start; the run is recorded when it ends, unless it was not parallel (too little work).
    class TeamRun
    {
    public:
      explicit TeamRun(TeamChoice& choice) : m_Choice(choice), m_Start(std::chrono::steady_clock::now()) {}
      // Starts timing at once and chooses the threads.
      TeamRun(TeamChoice& choice, bool parallel, double work) : TeamRun(choice) { Start(parallel, work); }
      ~TeamRun()
      {
        if (m_Parallel)
          m_Choice.Record(m_Threads, std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count(),
                          m_Work);
      }
      TeamRun(const TeamRun&) = delete;
      TeamRun& operator=(const TeamRun&) = delete;

      // The threads for the loop: 1 when not parallel, else the choice's.
      int Start(bool parallel, double work)
      {
        m_Parallel = parallel;
        m_Work = work;
        m_Threads = parallel ? m_Choice.Threads() : 1;
        return m_Threads;
      }
      int Threads() const { return m_Threads; }

    private:
      TeamChoice& m_Choice;
      std::chrono::steady_clock::time_point m_Start;
      int m_Threads = 1;
      bool m_Parallel = false;
      double m_Work = 0;
    };
  } // namespace Fiber
} // namespace Orvek
