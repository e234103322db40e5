#pragma once

#include <itkObject.h>
#include <mitkCommon.h>
#include <mitkTimeGeometry.h>

namespace mitk
{
  // The time step shown by every render window. Changing it moves all renderers to that step
  // and requests a redraw.
  class TimeNavigationController : public itk::Object
  {
  public:
    mitkClassMacroItkParent(TimeNavigationController, itk::Object);
    itkFactorylessNewMacro(Self);

    void SetInputWorldTimeGeometry(const TimeGeometry* geometry);
    const TimeGeometry* GetInputWorldTimeGeometry() const { return m_InputWorldTimeGeometry; }

    // Number of time steps of the input geometry (1 without input).
    unsigned int GetNumberOfTimeSteps() const;
    unsigned int GetSelectedTimeStep() const { return m_SelectedTimeStep; }
    // Clamped to the valid range.
    void SetSelectedTimeStep(unsigned int timeStep);
    // Time point of the selected step (0 without input).
    double GetSelectedTimePoint() const;

  protected:
    TimeNavigationController() = default;
    ~TimeNavigationController() override = default;

  private:
    TimeGeometry::ConstPointer m_InputWorldTimeGeometry;
    unsigned int m_SelectedTimeStep = 0;
  };
}
