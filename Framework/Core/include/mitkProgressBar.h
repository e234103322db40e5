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

    unsigned int GetStepsToDo() const { return m_StepsToDo; }
    unsigned int GetStepsDone() const { return m_StepsDone; }
    // Totals since the last ResetCounters(), for tests.
    unsigned long long GetTotalStepsAdded() const { return m_TotalAdded; }
    unsigned long long GetTotalProgress() const { return m_TotalProgress; }
    void ResetCounters();

  private:
    ProgressBar() = default;
    ProgressBarImplementation* m_Implementation = nullptr;
    unsigned int m_StepsToDo = 0;
    unsigned int m_StepsDone = 0;
    unsigned long long m_TotalAdded = 0;
    unsigned long long m_TotalProgress = 0;
  };
}
