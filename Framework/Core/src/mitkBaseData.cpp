/*
 * Common base of data objects: it owns a time geometry that holds the geometry of each time step,
 * plus a property list. Geometry setters either replace the whole time geometry with a
 * proportional one spanning the current number of steps or clone a given one. Updated getters
 * first ask the pipeline source to refresh its output information. The reported modified time also
 * covers the time geometry.
 */
#include "mitkBaseData.h"

#include "mitkGeometry3D.h"
#include "mitkProportionalTimeGeometry.h"

namespace mitk
{
  BaseData::BaseData() : m_PropertyList(PropertyList::New())
  {
    // A new object starts with one time step.
    InitializeTimeGeometry(1);
  }

  BaseData::BaseData(const BaseData& other)
    : itk::DataObject(),
      m_TimeGeometry(other.m_TimeGeometry ? other.m_TimeGeometry->Clone() : nullptr),
      m_PropertyList(other.m_PropertyList->Clone())
  {
  }

  BaseData::~BaseData() = default;

  void BaseData::InitializeTimeGeometry(unsigned int timeSteps)
  {
    auto timeGeometry = ProportionalTimeGeometry::New();
    timeGeometry->Initialize(timeSteps);
    m_TimeGeometry = timeGeometry;
    Modified();
  }

  const TimeGeometry* BaseData::GetUpdatedTimeGeometry()
  {
    UpdateOutputInformation();
    return m_TimeGeometry;
  }

  void BaseData::SetTimeGeometry(TimeGeometry* geometry)
  {
    // Setting the same pointer again does not call Modified.
    if (m_TimeGeometry.GetPointer() != geometry)
    {
      m_TimeGeometry = geometry;
      Modified();
    }
  }

  void BaseData::SetClonedTimeGeometry(const TimeGeometry* geometry)
  {
    if (!geometry)
      return;
    TimeGeometry::Pointer clone = geometry->Clone();
    SetTimeGeometry(clone);
  }

  BaseGeometry* BaseData::GetGeometry(unsigned int t) const
  {
    if (!m_TimeGeometry)
      return nullptr;
    return m_TimeGeometry->GetGeometryPointerForTimeStep(t);
  }

  BaseGeometry* BaseData::GetUpdatedGeometry(unsigned int t)
  {
    UpdateOutputInformation();
    return GetGeometry(t);
  }

  void BaseData::SetGeometry(BaseGeometry* geometry)
  {
    auto timeGeometry = ProportionalTimeGeometry::New();
    // Keeps at least one step: with zero time steps, as when there is no time geometry, the new
    // time geometry still has 1.
    if (geometry)
      timeGeometry->Initialize(geometry, std::max(1u, GetTimeSteps()));
    else
      timeGeometry->Initialize(std::max(1u, GetTimeSteps()));
    SetTimeGeometry(timeGeometry);
  }

  void BaseData::SetClonedGeometry(const BaseGeometry* geometry)
  {
    if (!geometry)
      return;
    BaseGeometry::Pointer clone = geometry->Clone();
    SetGeometry(clone);
  }

  void BaseData::SetClonedGeometry(const BaseGeometry* geometry, unsigned int time)
  {
    if (!geometry || !m_TimeGeometry)
      return;
    // Replaces a single step in place; the clone is required because the time geometry takes a
    // non-const pointer.
    m_TimeGeometry->SetTimeStepGeometry(geometry->Clone(), time);
    Modified();
  }

  void BaseData::SetOrigin(const Point3D& origin)
  {
    if (!m_TimeGeometry)
      return;
    // Changes each step's geometry in place; this object itself is not marked modified here.
    for (TimeStepType t = 0; t < m_TimeGeometry->CountTimeSteps(); ++t)
      if (auto g = m_TimeGeometry->GetGeometryForTimeStep(t))
        g->SetOrigin(origin);
  }

  unsigned int BaseData::GetTimeSteps() const
  {
    return m_TimeGeometry ? static_cast<unsigned int>(m_TimeGeometry->CountTimeSteps()) : 0;
  }

  void BaseData::Expand(unsigned int timeSteps)
  {
    // With no time geometry a fresh one of the requested size is made; an existing one only grows,
    // never shrinks.
    if (!m_TimeGeometry)
      InitializeTimeGeometry(timeSteps);
    else if (m_TimeGeometry->CountTimeSteps() < timeSteps)
    {
      m_TimeGeometry->Expand(timeSteps);
      Modified();
    }
  }

  // Ignores the step: every step counts as empty exactly when the object is not initialized.
  bool BaseData::IsEmptyTimeStep(unsigned int) const { return !IsInitialized(); }

  bool BaseData::IsEmpty() const
  {
    if (!IsInitialized())
      return true;
    // One non-empty step makes the whole object non-empty; with zero time steps the object counts
    // as empty.
    for (unsigned int t = 0; t < GetTimeSteps(); ++t)
      if (!IsEmptyTimeStep(t))
        return false;
    return true;
  }

  void BaseData::SetPropertyList(PropertyList* propertyList)
  {
    // Null installs a fresh empty list, so GetProperty and SetProperty always have a list to work
    // on.
    m_PropertyList = propertyList ? propertyList : PropertyList::New().GetPointer();
  }

  BaseProperty::Pointer BaseData::GetProperty(const char* propertyKey) const
  {
    // A null key is looked up as the empty string.
    return m_PropertyList->GetProperty(propertyKey ? propertyKey : "");
  }

  void BaseData::SetProperty(const std::string& propertyKey, BaseProperty* property)
  {
    m_PropertyList->SetProperty(propertyKey, property);
  }

  void BaseData::UpdateOutputInformation()
  {
    if (GetSource())
      GetSource()->UpdateOutputInformation();
  }

  void BaseData::CopyInformation(const itk::DataObject* data)
  {
    auto* other = dynamic_cast<const BaseData*>(data);
    // Copies only the time geometry, and only from another BaseData that has one; the properties
    // are left untouched.
    if (other && other->m_TimeGeometry)
      m_TimeGeometry = other->m_TimeGeometry->Clone();
  }

  itk::ModifiedTimeType BaseData::GetMTime() const
  {
    itk::ModifiedTimeType time = Superclass::GetMTime();
    if (m_TimeGeometry)
      time = std::max(time, m_TimeGeometry->GetMTime());
    return time;
  }

  void BaseData::PrintSelf(std::ostream& os, itk::Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    os << indent << "TimeSteps: " << GetTimeSteps() << "\n";
  }
}
