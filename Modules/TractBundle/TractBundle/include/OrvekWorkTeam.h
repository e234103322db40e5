#pragma once
// The one way product code runs in parallel: a persistent team of helper threads that run the
// items of a loop together with the calling thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace Orvek::Fiber
{
  // Items are claimed one at a time and the caller works too; Run returns as soon as every item
  // has run: it never waits for a helper that has not started yet (on a loaded machine a helper
  // may get no processor for milliseconds), and helpers sleep between runs, so a run on a busy
  // machine costs little more than the caller alone. Results must never depend on which thread
  // ran an item: per-slot scratch is merged in slot-independent ways.
  class WorkTeam
  {
  public:
    // The process-wide team: one thread per processor the process may run on, the caller
    // included; helpers are started on first use.
    static WorkTeam& Instance();

    explicit WorkTeam(unsigned int helpers);
    ~WorkTeam();
    WorkTeam(const WorkTeam&) = delete;
    WorkTeam& operator=(const WorkTeam&) = delete;

    // Threads that may run items, the caller included: slots are 0 (the caller) to Slots() - 1.
    unsigned int Slots() const { return m_Helpers + 1; }
    // Helpers that a run started now may use: at most Slots() - 1, and at most the limit.
    unsigned int ActiveHelpers() const;
    // Limits the helpers of later runs (0: the caller alone), e.g. to compare with one thread.
    void SetHelperLimit(unsigned int helpers) { m_Limit.store(helpers, std::memory_order_relaxed); }
    unsigned int HelperLimit() const { return m_Limit.load(std::memory_order_relaxed); }

    // Calls body(item, slot) for every item in [0, count), each exactly once, on at most
    // maxThreads threads (the caller included); the slot names the thread, so per-slot scratch
    // needs no lock. The body must not throw. A single item, a run started while another
    // thread's run is in progress, and a run started from inside an item run on the calling
    // thread alone (with the calling thread's slot).
    template <typename Body>
    void Run(std::size_t count, Body&& body, unsigned int maxThreads = std::numeric_limits<unsigned int>::max())
    {
      using Callable = std::remove_reference_t<Body>;
      Run(count, [](void* context, std::size_t item, unsigned int slot) { (*static_cast<Callable*>(context))(item, slot); },
          const_cast<void*>(static_cast<const void*>(&body)), maxThreads);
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

    void Run(std::size_t count, Function function, void* context, unsigned int maxThreads);
    void Start();
    void Help(unsigned int slot);
    // Claims the next item of the job of that generation; false once it has none left.
    bool Claim(std::uint32_t generation, std::size_t count, std::size_t& item);
    void RunItems(std::uint32_t generation, const Job& job, unsigned int slot);

    const unsigned int m_Helpers;
    std::atomic<unsigned int> m_Limit{std::numeric_limits<unsigned int>::max()};
    std::mutex m_RunMutex; // one run at a time
    std::mutex m_Mutex;    // guards the fields below up to m_Threads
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

  // Calls body(begin, end, slot) for consecutive blocks [begin, end) of at most `block` indices
  // that cover [0, count), on the process team (a count of at most one block runs on the caller).
  template <typename Body>
  void RunBlocks(std::size_t count, std::size_t block, Body&& body)
  {
    if (count == 0)
      return;
    block = block > 0 ? block : 1;
    const std::size_t blocks = (count - 1) / block + 1;
    WorkTeam::Instance().Run(blocks, [&](std::size_t b, unsigned int slot) {
      const std::size_t begin = b * block;
      body(begin, begin + block < count ? begin + block : count, slot);
    });
  }

  // While it lives, runs of the process team use at most that many helpers (0: the caller alone).
  class ScopedHelperLimit
  {
  public:
    explicit ScopedHelperLimit(unsigned int helpers) : m_Previous(WorkTeam::Instance().HelperLimit())
    {
      WorkTeam::Instance().SetHelperLimit(helpers);
    }
    ~ScopedHelperLimit() { WorkTeam::Instance().SetHelperLimit(m_Previous); }
    ScopedHelperLimit(const ScopedHelperLimit&) = delete;
    ScopedHelperLimit& operator=(const ScopedHelperLimit&) = delete;

  private:
    unsigned int m_Previous;
  };
}
