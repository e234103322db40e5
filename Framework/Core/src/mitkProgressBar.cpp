/*
 * Counts progress process-wide and forwards each change to the registered implementation, if there
 * is one. Steps to do and steps done drop to zero once done catches up, while the total counters
 * grow until ResetCounters. Steps reserves work when it is built and reports what is left when it
 * is destroyed. Busy calls nest, and when the last one ends, any outstanding steps are completed.
 */
#include "mitkProgressBar.h"

#include <algorithm>

namespace mitk
{
  ProgressBar* ProgressBar::GetInstance()
  {
    static ProgressBar instance;
    return &instance;
  }

  void ProgressBar::RegisterImplementationInstance(ProgressBarImplementation* implementation)
  {
    m_Implementation = implementation;
  }

  void ProgressBar::UnregisterImplementationInstance(ProgressBarImplementation* implementation)
  {
    if (m_Implementation == implementation)
      m_Implementation = nullptr;
  }

  void ProgressBar::AddStepsToDo(unsigned int steps)
  {
    m_StepsToDo += steps;
    m_TotalAdded += steps;
    if (m_Implementation)
      m_Implementation->AddStepsToDo(steps);
  }

  void ProgressBar::Progress(unsigned int steps)
  {
    m_TotalProgress += steps;
    m_StepsDone += steps;
    if (m_Implementation)
      m_Implementation->Progress(steps);
    // Example: 3 to do, then Progress(2) and Progress(2), reaches 4 and resets both counters.
    if (m_StepsDone >= m_StepsToDo)
      Reset();
  }

  void ProgressBar::Reset()
  {
    m_StepsToDo = 0;
    m_StepsDone = 0;
    if (m_Implementation)
      m_Implementation->Reset();
  }

  ProgressBar::BusyScope::BusyScope()
  {
    GetInstance()->SetBusy(true);
  }

  ProgressBar::BusyScope::~BusyScope()
  {
    GetInstance()->SetBusy(false);
  }

  ProgressBar::Steps::Steps(unsigned int steps) : m_Left(steps)
  {
    if (steps > 0)
      GetInstance()->AddStepsToDo(steps);
  }

  ProgressBar::Steps::~Steps()
  {
    if (m_Left > 0)
      GetInstance()->Progress(m_Left);
  }

  void ProgressBar::Steps::Progress(unsigned int steps)
  {
    // m_Left stops at zero, but the full count still goes on to the bar.
    m_Left -= std::min(steps, m_Left);
    GetInstance()->Progress(steps);
  }

  void ProgressBar::SetBusy(bool busy)
  {
    if (busy)
      ++m_Busy;
    else if (m_Busy > 0)
      --m_Busy;
    else
      return;
    // Work that ended by an error may have left steps behind: nothing is running now.
    if (m_Busy == 0 && m_StepsToDo > 0)
      Progress(m_StepsToDo - m_StepsDone);
    if (m_Implementation)
      m_Implementation->SetBusy(busy);
  }

  void ProgressBar::ResetCounters()
  {
    m_TotalAdded = 0;
    m_TotalProgress = 0;
  }
}
