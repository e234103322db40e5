/*
 * A process-wide pool of helper threads that share the items of one run at a time with the calling
 * thread. Run publishes the job under m_Mutex with a new generation and wakes the helpers. Every
 * thread, the caller included, then claims items from one 64-bit counter: the high half holds the
 * generation and the low half the next item, so a late helper cannot claim items from a later run.
 * Runs nested inside an item, runs started while another run holds m_RunMutex, and runs of fewer
 * than two items go on the calling thread alone. Helpers are started at the first shared run.
 */
#include "OrvekWorkTeam.h"

#include <sched.h>

#include <algorithm>

namespace Orvek::Fiber
{
  namespace
  {
    // The slot of this thread while it runs an item (-1: none): a run started from inside an
    // item runs on that thread alone.
    thread_local int t_ItemSlot = -1;

    // Processors the process may run on.
    unsigned int UsableProcessors()
    {
      cpu_set_t set;
      CPU_ZERO(&set);
      // The affinity mask may allow fewer processors than the machine has. If it cannot be read,
      // the hardware count is used. Both are floored at 1, so Instance's subtraction gives zero
      // helpers instead of wrapping.
      if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return static_cast<unsigned int>(std::max(1, CPU_COUNT(&set)));
      return std::max(1u, std::thread::hardware_concurrency());
    }

    // Marks the calling thread as running items of a run while it lives.
    class ItemSlot
    {
    public:
      // The previous slot is saved and restored, so nested markings unwind correctly.
      explicit ItemSlot(unsigned int slot) : m_Previous(t_ItemSlot) { t_ItemSlot = static_cast<int>(slot); }
      ~ItemSlot() { t_ItemSlot = m_Previous; }
      ItemSlot(const ItemSlot&) = delete;
      ItemSlot& operator=(const ItemSlot&) = delete;

    private:
      int m_Previous;
    };
  }

  WorkTeam& WorkTeam::Instance()
  {
    // One helper fewer than usable processors, because the caller works too. With one processor
    // there are no helpers and every run goes alone.
    static WorkTeam team(UsableProcessors() - 1);
    return team;
  }

  WorkTeam::WorkTeam(unsigned int helpers) : m_Helpers(helpers) {}

  unsigned int WorkTeam::ActiveHelpers() const { return std::min(m_Helpers, HelperLimit()); }

  WorkTeam::~WorkTeam()
  {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      // Stop is set under the lock, so a helper cannot miss it between checking its wait predicate
      // and going to sleep.
      m_Stop = true;
    }
    m_Wake.notify_all();
    for (std::thread& thread : m_Threads)
      thread.join();
  }

  void WorkTeam::Start()
  {
    // Start is only called under m_Mutex, so the threads are made once.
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
      // Example: generation 3, counter (3<<32)|5, count 8 gives item 5 and leaves (3<<32)|6. The
      // low half grows only while it is below count, and Run keeps count within 32 bits, so it
      // never carries into the generation.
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
    const ItemSlot marked(slot);
    std::size_t item;
    while (Claim(generation, job.count, item))
    {
      job.function(job.context, item, slot);
      // The helper that completes the last item notifies under m_Mutex, so the signal cannot fall
      // between the caller's check and its sleep. When the caller finishes last, it needs no
      // signal.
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
      // Helpers beyond the job's helper count sit this run out. A helper that wakes after the
      // items are gone finds Claim false at once.
      if (slot <= job.helpers)
        RunItems(seen, job, slot);
    }
  }

  void WorkTeam::Run(std::size_t count, Function function, void* context, unsigned int maxThreads)
  {
    // maxThreads counts the caller, and 0 means alone. Example: 7 active helpers and maxThreads 4
    // give 3 helpers.
    const unsigned int helpers = std::min(ActiveHelpers(), maxThreads > 0 ? maxThreads - 1 : 0u);
    const int nestedSlot = t_ItemSlot;
    const auto alone = [&](unsigned int slot) {
      for (std::size_t item = 0; item < count; ++item)
        function(context, item, slot);
    };
    // The items run in order on the thread's current slot, so per-slot state stays with one
    // thread.
    if (nestedSlot >= 0)
      return alone(static_cast<unsigned int>(nestedSlot));
    // While another thread's run is in progress, this caller runs its items alone instead of
    // waiting.
    std::unique_lock<std::mutex> run(m_RunMutex, std::try_to_lock);
    if (!run.owns_lock() || helpers == 0 || count < 2 || count > std::numeric_limits<std::uint32_t>::max())
    {
      // Slot 0 is marked, so runs started inside these items also go alone.
      const ItemSlot marked(0);
      return alone(0);
    }
    Job job{function, context, count, helpers};
    std::uint32_t generation;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      Start();
      generation = ++m_Generation;
      m_Job = job;
      m_Done.store(0, std::memory_order_relaxed);
      // Item 0 of the new generation. It is published after m_Done is reset, all under m_Mutex.
      m_Next.store(std::uint64_t(generation) << 32, std::memory_order_release);
    }
    m_Wake.notify_all();
    RunItems(generation, job, 0);
    // Wait only for items that helpers claimed and are still running: spin a little, as they
    // are short, then sleep so that a helper waiting for a processor can have ours.
    for (int spin = 0; spin < 4096 && m_Done.load(std::memory_order_acquire) < count; ++spin)
      __builtin_ia32_pause();
    // After the spin, the caller sleeps until the last helper's notify.
    if (m_Done.load(std::memory_order_acquire) < count)
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Finished.wait(lock, [&] { return m_Done.load(std::memory_order_acquire) >= count; });
    }
  }
}
