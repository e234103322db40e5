/*
 * Builds a peak image's line polydata on first request and returns it. A construction failure is
 * logged only once per caller-owned flag. Also gives the image's smallest spacing at time step 0.
 */
#include "mitkPeakLines.h"

#include <mitkLog.h>
#include <mitkPeakImage.h>

#include <vtkPolyData.h>

#include <exception>

namespace mitk
{
  vtkPolyData* GetPeakLines(PeakImage* image, bool& failureLogged)
  {
    if (!image)
      return nullptr;
    if (!image->GetPolyData())
    {
      try
      {
        image->ConstructPolydata();
      }
      catch (const std::exception& e)
      {
        // The flag stays set, so each later failure for the same flag returns null silently.
        if (!failureLogged)
          MITK_ERROR << "Cannot draw the peaks image: " << e.what();
        failureLogged = true;
        return nullptr;
      }
    }
    return image->GetPolyData();
  }

  double SmallestSpacing(PeakImage* image)
  {
    return Orvek::Fiber::SmallestSpacing(*image->GetGeometry(0));
  }
}
