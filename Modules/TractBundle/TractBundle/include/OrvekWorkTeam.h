#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace Orvek::Fiber
{
  // Chooses, for one call site, between running its loops on the team and on the caller alone,
  // from the measured wall time per unit of work of each. On a loaded machine the helpers may
  // get so little processor time that the caller alone is faster. The team is taken only when
  // clearly faster; while it is starved (in its last two runs the whole process got no more than
  // about one core, which the caller alone gets as well, without the team's overhead), only when
  // it is twice as fast. The other choice is timed again now and then, less often while it stays
  // slower, so a change of load is followed. Only speed depends on the choice.
  class WorkTeamPace
  {
  public:
    // When the caller alone is timed. Always: as above. WhenStarved: only once the team was starved,
    // for call sites whose calls are whole operations (a file read), where one run of the caller
    // alone on a quiet machine would cost the user seconds; one starved team run is enough to
    // tell (the run is long); after a run alone that got a whole core, which the machine would
    // not give under load, the team is timed again at once. Until a team run was timed, a machine
    // without a spare processor counts as starving the team.
    enum class Trials
    {
      Always,
      WhenStarved
    };
    // machineBusy (WhenStarved only) tells, before the team's first timed run, whether the machine
    // has no processor to spare now; the caller alone is then run first.
    explicit WorkTeamPace(Trials trials = Trials::Always, bool (*machineBusy)() = &MachineBusy)
      : m_Trials(trials), m_MachineBusy(machineBusy)
    {
    }

    // Runs between two timings of the slower choice: at first, and at most.
    static constexpr unsigned int FirstRetry = 8;
    static constexpr unsigned int LastRetry = 32;
    // At most, while the team is starved.
    static constexpr unsigned int StarvedRetry = 128;

    // Whether the next run should use the team.
    bool UseTeam() const;
    // Records a run: whether it used the team, its wall time and its work (any positive measure
    // proportional to its cost, e.g. points tested).
    void Record(bool team, double seconds, double work);
    // Record with the processor time that the whole process got during the run (all threads).
    void Record(bool team, double seconds, double work, double processSeconds);

    // Processor time of the whole process so far, in seconds.
    static double ProcessSeconds();
    // Whether the runnable threads of the machine, the caller's excepted, fill every online
    // processor now; false when that cannot be told.
    static bool MachineBusy();
    // The runnable threads named in the text of /proc/loadavg ("0.52 0.58 0.59 3/467 12345"),
    // or -1 when the text does not name them.
    static int RunnableThreads(const char* loadAverage);

    // One call of the call site, timed from construction to destruction: the whole call, not
    // only its loop on the team, since running helpers slows the caller's own work around the
    // loop on a loaded machine (the processor share of the process is spread over its threads).
    // A team call also measures the processor time of the process. A call is recorded only once
    // its work is set and its loop ran as chosen.
    class Call
    {
    public:
      explicit Call(WorkTeamPace& pace)
        : m_Pace(pace), m_Team(pace.UseTeam()), m_Cores(m_Team || pace.m_Trials == Trials::WhenStarved),
          m_ProcessStart(m_Cores ? ProcessSeconds() : 0)
      {
      }
      ~Call()
      {
        if (!(m_Work > 0 && m_Timed))
          return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
        if (m_Cores)
          m_Pace.Record(m_Team, seconds, m_Work, ProcessSeconds() - m_ProcessStart);
        else
          m_Pace.Record(m_Team, seconds, m_Work);
      }
      Call(const Call&) = delete;
      Call& operator=(const Call&) = delete;

      bool UseTeam() const { return m_Team; }
      void SetWork(double work) { m_Work = work; }
      // The loop did not run as chosen (too few items, or the team was busy).
      void Untimed() { m_Timed = false; }

    private:
      WorkTeamPace& m_Pace;
      const bool m_Team;
      const bool m_Cores; // whether the processor time of the process is measured
      const double m_ProcessStart;
      const std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
      double m_Work = 0;
      bool m_Timed = true;
    };

  private:
    // Whether the team is the choice: clearly faster than the caller alone.
    bool TeamFaster() const;
    // Whether the last team runs got no more than about one core.
    bool TeamStarved() const;
    // Record, with the processor time per second of wall time of a team run (negative: unknown).
    void Update(bool team, double seconds, double work, double cores);

    // Not const: callers keep paces in values that maps copy and assign.
    Trials m_Trials;
    bool (*m_MachineBusy)();
    double m_Cost[2] = {0, 0}; // moving mean of seconds per unit of work: caller alone, team
    bool m_Timed[2] = {false, false};
    double m_TeamCores[2] = {-1, -1}; // processor time per wall time of the last team runs, newest first
    unsigned int m_RetryEvery = FirstRetry;
    unsigned int m_SinceRetry = 0; // runs of the faster choice since the slower one was timed
    bool m_SpareCore = false; // the last run was the caller alone and got a whole core
  };

  // A persistent team of helper threads that runs the items of one loop together with the
  // calling thread. Items are claimed one at a time, and Run returns as soon as every item has
  // run: it never waits for a helper that has not started yet (on a loaded machine a helper may
  // get no processor for milliseconds), so a run is never much slower than the caller alone.
  class WorkTeam
  {
  public:
    // The process-wide team: OpenMP's thread count (OMP_NUM_THREADS, the processor affinity)
    // less the caller, helpers started on first use. A run offers its items to no more helpers
    // than the caller's OpenMP thread count at that time allows (omp_set_num_threads), so a
    // process can compare one thread with the team.
    static WorkTeam& Instance();

    explicit WorkTeam(unsigned int helpers);
    ~WorkTeam();
    WorkTeam(const WorkTeam&) = delete;
    WorkTeam& operator=(const WorkTeam&) = delete;

    // Threads that may run items, the caller included: slots are 0 (the caller) to Slots() - 1.
    unsigned int Slots() const { return m_Helpers + 1; }
    // Helpers that a run started now may use (at most Slots() - 1).
    unsigned int ActiveHelpers() const;

    // Calls body(item, slot) for every item in [0, count), each exactly once; the slot names
    // the thread, so per-slot scratch needs no lock. The body must not throw. While another
    // thread's run is in progress, or for a single item, everything runs on the caller (slot 0).
    template <typename Body>
    void Run(std::size_t count, Body&& body)
    {
      Share(count, body);
    }

    // Run, on the team or on the caller alone as the call's pace chose (see WorkTeamPace).
    // Items run exactly once either way.
    template <typename Body>
    void Run(std::size_t count, Body&& body, WorkTeamPace::Call& call)
    {
      if (count < 2 || ActiveHelpers() == 0)
      {
        call.Untimed();
        Run(count, body);
      }
      else if (call.UseTeam())
      {
        if (!Share(count, body))
          call.Untimed();
      }
      else
        for (std::size_t item = 0; item < count; ++item)
          body(item, 0u);
    }

  private:
    using Function = void (*)(void* context, std::size_t item, unsigned int slot);
    struct Job
    {
      Function function = nullptr;
      void* context = nullptr;
      std::size_t count = 0;
      unsigned int helpers = 0; // slots 1 .. helpers take items
    };

    template <typename Body>
    bool Share(std::size_t count, Body& body)
    {
      using Callable = std::remove_reference_t<Body>;
      return Run(count, [](void* context, std::size_t item, unsigned int slot) { (*static_cast<Callable*>(context))(item, slot); },
                 const_cast<void*>(static_cast<const void*>(&body)));
    }
    // Runs the items; true when the helpers were offered them, false when all ran on the caller.
    bool Run(std::size_t count, Function function, void* context);
    void Start();
    void Help(unsigned int slot);
    // Claims the next item of the job of that generation; false once it has none left.
    bool Claim(std::uint32_t generation, std::size_t count, std::size_t& item);
    void RunItems(std::uint32_t generation, const Job& job, unsigned int slot);

    WorkTeam(unsigned int helpers, bool followsOpenMP);

    const unsigned int m_Helpers;
    const bool m_FollowsOpenMP = false; // ActiveHelpers follows the caller's OpenMP thread count
    std::mutex m_RunMutex;  // one run at a time
    std::mutex m_Mutex;     // guards the fields below up to m_Threads
    std::condition_variable m_Wake;
    std::condition_variable m_Finished;
    std::uint32_t m_Generation = 0;
    Job m_Job;
    bool m_Stop = false;
    std::vector<std::thread> m_Threads;
    // Generation in the high half, next item in the low half: a helper still holding an old
    // generation can never claim an item of a newer job.
    std::atomic<std::uint64_t> m_Next{0};
    std::atomic<std::size_t> m_Done{0};
  };
}
