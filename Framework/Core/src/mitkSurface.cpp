/*
 * Stores one vtkPolyData per time step and, beside each, the polydata modification time at which
 * that step's geometry bounds were last taken. SetVtkPolyData and Graft reset that stamp.
 * UpdateOutputInformation compares the stamps with each polydata's current MTime and recomputes
 * the bounds when one differs. Expand keeps both vectors and the base class's time steps the same
 * length, and the copy constructor and Graft deep-copy every polydata.
 */
#include "mitkSurface.h"

#include <vtkPolyData.h>

namespace mitk
{
  // Starts with one empty time step and a zero stamp, so m_PolyDatas and m_BoundsTimes have the
  // same length from the outset.
  Surface::Surface() : m_PolyDatas(1), m_BoundsTimes(1, 0) {}

  Surface::Surface(const Surface& other) : BaseData(other), m_BoundsTimes(other.m_BoundsTimes)
  {
    // Each non-null polydata is deep-copied, so the copy shares no point data with the original;
    // null slots stay null.
    for (const auto& p : other.m_PolyDatas)
    {
      vtkSmartPointer<vtkPolyData> copy;
      if (p)
      {
        copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(p);
      }
      m_PolyDatas.push_back(copy);
    }
  }

  Surface::~Surface() = default;

  itk::LightObject::Pointer Surface::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }

  void Surface::SetVtkPolyData(vtkPolyData* polydata, unsigned int t)
  {
    // Growing to t + 1 makes index t exist; for example, t = 2 on a one-step surface makes both
    // vectors length 3.
    Expand(t + 1);
    if (m_PolyDatas[t].GetPointer() == polydata)
      return;
    m_PolyDatas[t] = polydata;
    // The zero stamp marks the bounds as stale in case CalculateBoundingBox finds no geometry for
    // t and leaves the stamp unset.
    m_BoundsTimes[t] = 0;
    CalculateBoundingBox();
    Modified();
  }

  vtkPolyData* Surface::GetVtkPolyData(unsigned int t) const
  {
    return t < m_PolyDatas.size() ? m_PolyDatas[t].GetPointer() : nullptr;
  }

  void Surface::CalculateBoundingBox()
  {
    for (unsigned int t = 0; t < m_PolyDatas.size(); ++t)
    {
      vtkPolyData* polydata = m_PolyDatas[t];
      BaseGeometry* geometry = GetGeometry(t);
      if (!polydata || !geometry)
        continue;
      m_BoundsTimes[t] = polydata->GetMTime();
      // An empty polydata still gets its stamp, but the geometry keeps whatever bounds it had.
      if (polydata->GetNumberOfPoints() == 0)
        continue;
      double bounds[6];
      polydata->GetBounds(bounds);
      geometry->SetFloatBounds(bounds);
    }
  }

  void Surface::UpdateOutputInformation()
  {
    Superclass::UpdateOutputInformation();
    // Stops at the first stale step because CalculateBoundingBox already refreshes every step.
    for (unsigned int t = 0; t < m_PolyDatas.size(); ++t)
      if (m_PolyDatas[t] && m_PolyDatas[t]->GetMTime() != m_BoundsTimes[t])
      {
        CalculateBoundingBox();
        break;
      }
  }

  void Surface::Expand(unsigned int timeSteps)
  {
    if (timeSteps > m_PolyDatas.size())
    {
      m_PolyDatas.resize(timeSteps);
      m_BoundsTimes.resize(timeSteps, 0);
    }
    Superclass::Expand(timeSteps);
  }

  bool Surface::IsEmptyTimeStep(unsigned int t) const
  {
    vtkPolyData* p = GetVtkPolyData(t);
    return !p || (p->GetNumberOfLines() == 0 && p->GetNumberOfPolys() == 0 && p->GetNumberOfStrips() == 0 &&
                  p->GetNumberOfVerts() == 0);
  }

  void Surface::CopyInformation(const itk::DataObject* data)
  {
    Superclass::CopyInformation(data);
    if (auto* other = dynamic_cast<const Surface*>(data))
      Expand(static_cast<unsigned int>(other->m_PolyDatas.size()));
  }

  void Surface::Graft(const itk::DataObject* data)
  {
    auto* other = dynamic_cast<const Surface*>(data);
    if (!other)
      return;
    CopyInformation(other);
    for (unsigned int t = 0; t < other->m_PolyDatas.size(); ++t)
    {
      vtkSmartPointer<vtkPolyData> copy;
      if (other->m_PolyDatas[t])
      {
        copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(other->m_PolyDatas[t]);
      }
      m_PolyDatas[t] = copy;
      m_BoundsTimes[t] = 0;
    }
    Modified();
  }

  void Surface::PrintSelf(std::ostream& os, itk::Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    for (unsigned int t = 0; t < m_PolyDatas.size(); ++t)
      os << indent << "Time step " << t << ": "
         << (m_PolyDatas[t] ? m_PolyDatas[t]->GetNumberOfPoints() : 0) << " points\n";
  }
}
