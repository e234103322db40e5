#pragma once

#include <mitkImage.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace mitk
{
  // A 4-D float image of peak directions (x, y, z of each peak along the fourth dimension) with
  // the polylines of its peaks, one short line per peak.
  class PeakImage : public Image
  {
  public:
    mitkClassMacro(PeakImage, Image);
    itkFactorylessNewMacro(Self);

    vtkSmartPointer<vtkPolyData> GetPolyData() { return m_PolyData; }
    void ConstructPolydata();
    void ColorByOrientation();
    void SetCustomColor(float r, float g, float b);

  protected:
    PeakImage();
    ~PeakImage() override;

    vtkSmartPointer<vtkPolyData> m_PolyData;
  };
} // namespace mitk
