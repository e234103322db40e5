#pragma once

namespace mitk
{
  // What a GUI shows of the progress; the framework works without one.
  class ProgressBarImplementation
  {
  public:
    virtual ~ProgressBarImplementation() = default;
    virtual void Reset() = 0;
    virtual void AddStepsToDo(unsigned int steps) = 0;
    virtual void Progress(unsigned int steps) = 0;
    // Work the user waits for starts (true) or ends (false); calls nest.
    virtual void SetBusy(bool busy) {}
  };

  // Process-wide progress counter. Advancing past the steps to do is tolerated: the bar
  // finishes and resets.
  class ProgressBar
  {
  public:
    static ProgressBar* GetInstance();

    void RegisterImplementationInstance(ProgressBarImplementation* implementation);
    void UnregisterImplementationInstance(ProgressBarImplementation* implementation);

    void AddStepsToDo(unsigned int steps);
    void Progress(unsigned int steps = 1);
    void Reset();

    // Marks work the user waits for, steps or not (several stages that each count their own
    // steps, say). While one lives, a GUI shows the work going on, also between the stages, and
    // takes no clicks or keys: they would act on what the work changes, so they are dropped, not
    // kept for later. Scopes nest. When the outermost one ends, however the work ended, the steps
    // still pending are done: the bar is idle and the GUI takes input again.
    class BusyScope
    {
    public:
      BusyScope();
      ~BusyScope();
      BusyScope(const BusyScope&) = delete;
      BusyScope& operator=(const BusyScope&) = delete;
    };

    // The steps one task announces. What is left of them when the task ends (done, refused or
    // thrown out) is done then, so a task never leaves steps pending. Progress past the steps
    // announced goes to the bar as it comes, which tolerates it.
    class Steps
    {
    public:
      // Announces `steps` steps; none when 0.
      explicit Steps(unsigned int steps);
      ~Steps();
      Steps(const Steps&) = delete;
      Steps& operator=(const Steps&) = delete;

      void Progress(unsigned int steps = 1);

    private:
      unsigned int m_Left;
    };

    unsigned int GetStepsToDo() const { return m_StepsToDo; }
    unsigned int GetStepsDone() const { return m_StepsDone; }
    // Totals since the last ResetCounters(), for tests.
    unsigned long long GetTotalStepsAdded() const { return m_TotalAdded; }
    unsigned long long GetTotalProgress() const { return m_TotalProgress; }
    void ResetCounters();

  private:
    ProgressBar() = default;
    void SetBusy(bool busy);

    ProgressBarImplementation* m_Implementation = nullptr;
    unsigned int m_Busy = 0;
    unsigned int m_StepsToDo = 0;
    unsigned int m_StepsDone = 0;
    unsigned long long m_TotalAdded = 0;
    unsigned long long m_TotalProgress = 0;
  };
}
