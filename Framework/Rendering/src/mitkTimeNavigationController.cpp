/*
 * Keeps the selected time step of an input time geometry in range and reports its time point. An
 * absent geometry, or one with zero steps, counts as one step, so the step count is never 0, the
 * subtraction steps - 1 never underflows and the selection is at most the last step.
 */
#include "mitkTimeNavigationController.h"

void mitk::TimeNavigationController::SetInputWorldTimeGeometry(const TimeGeometry* geometry)
{
  m_InputWorldTimeGeometry = geometry;
  const unsigned int steps = GetNumberOfTimeSteps();
  // A new input clamps the selection to the last step, so step 5 against a 3-step geometry becomes
  // 2; the controller is marked modified even if nothing changed.
  if (m_SelectedTimeStep >= steps)
    m_SelectedTimeStep = steps - 1;
  Modified();
}

unsigned int mitk::TimeNavigationController::GetNumberOfTimeSteps() const
{
  if (!m_InputWorldTimeGeometry || m_InputWorldTimeGeometry->CountTimeSteps() == 0)
    return 1;
  return static_cast<unsigned int>(m_InputWorldTimeGeometry->CountTimeSteps());
}

void mitk::TimeNavigationController::SetSelectedTimeStep(unsigned int timeStep)
{
  const unsigned int steps = GetNumberOfTimeSteps();
  if (timeStep >= steps)
    timeStep = steps - 1;
  // Requests are clamped first and then ignored if they land on the current step.
  if (timeStep == m_SelectedTimeStep)
    return;
  m_SelectedTimeStep = timeStep;
  Modified();
}

double mitk::TimeNavigationController::GetSelectedTimePoint() const
{
  if (!m_InputWorldTimeGeometry || m_InputWorldTimeGeometry->CountTimeSteps() == 0)
    return 0.0;
  // Without real time steps the time point is 0.
  return m_InputWorldTimeGeometry->TimeStepToTimePoint(m_SelectedTimeStep);
}
