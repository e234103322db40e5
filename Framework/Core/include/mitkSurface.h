#pragma once

#include "mitkBaseData.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkPolyData;

namespace mitk
{
  // Polygonal data, one vtkPolyData per time step. The points are in the index space of the
  // geometry of their time step, whose bounds follow the points.
  class Surface : public BaseData
  {
  public:
    mitkClassMacro(Surface, BaseData);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

    virtual void SetVtkPolyData(vtkPolyData* polydata, unsigned int t = 0);
    virtual vtkPolyData* GetVtkPolyData(unsigned int t = 0) const;
    // Sets every time step's bounds to its points' bounds.
    virtual void CalculateBoundingBox();

    void Expand(unsigned int timeSteps) override;
    bool IsEmptyTimeStep(unsigned int t) const override;
    bool IsInitialized() const override { return true; }
    void UpdateOutputInformation() override;
    void CopyInformation(const itk::DataObject* data) override;
    void Graft(const itk::DataObject* data) override;

  protected:
    Surface();
    Surface(const Surface& other);
    ~Surface() override;
    itk::LightObject::Pointer InternalClone() const override;
    void PrintSelf(std::ostream& os, itk::Indent indent) const override;

  private:
    std::vector<vtkSmartPointer<vtkPolyData>> m_PolyDatas;
    // VTK modification times of the polydata when their bounds were last taken.
    mutable std::vector<unsigned long> m_BoundsTimes;
  };
}
