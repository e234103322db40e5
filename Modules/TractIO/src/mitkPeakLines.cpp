#include "mitkPeakLines.h"

#include <FiberMapperSupport.h>

#include <mitkDataNode.h>
#include <mitkLog.h>
#include <mitkPeakImage.h>

#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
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
        if (!failureLogged)
          MITK_ERROR << "Cannot draw the peaks image: " << e.what();
        failureLogged = true;
        return nullptr;
      }
    }
    return image->GetPolyData();
  }

  void ShowPeakLines(vtkOpenGLPolyDataMapper* mapper, vtkPolyData* lines, vtkLookupTable* lookupTable)
  {
    Orvek::Fiber::ColorByFiberColors(*mapper, lookupTable);
    mapper->SetInputData(lines);
  }

  void ClipToSlab(vtkOpenGLPolyDataMapper* mapper, const double centre[3], const double normal[3], float halfWidth)
  {
    mapper->RemoveAllClippingPlanes();
    double p1[3], p2[3];
    for (int i = 0; i < 3; ++i)
    {
      p1[i] = centre[i] + halfWidth * normal[i];
      p2[i] = centre[i] - halfWidth * normal[i];
    }
    auto first = vtkSmartPointer<vtkPlane>::New();
    first->SetOrigin(p1);
    first->SetNormal(p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]);
    auto second = vtkSmartPointer<vtkPlane>::New();
    second->SetOrigin(p2);
    second->SetNormal(p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]);
    mapper->AddClippingPlane(first);
    mapper->AddClippingPlane(second);
  }

  double SmallestSpacing(PeakImage* image)
  {
    const Vector3D spacing = image->GetGeometry(0)->GetSpacing();
    return std::min({spacing[0], spacing[1], spacing[2]});
  }

  float PeakLineWidth(const DataNode* node)
  {
    float width = 1.0f;
    node->GetFloatProperty("shape.linewidth", width);
    return width;
  }
}
