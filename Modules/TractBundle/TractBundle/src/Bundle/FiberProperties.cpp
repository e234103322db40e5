#include "FiberProperties.h"

#include "FiberPropertySelection.h"

#include <mitkLogMacros.h>

#include <vtkCellData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cstring>
#include <string>

std::vector<vtkFloatArray*> Orvek::Fiber::FloatProperties(vtkPolyData* polyData)
{
  std::vector<vtkFloatArray*> arrays;
  vtkCellData* cd = polyData ? polyData->GetCellData() : nullptr;
  if (!cd)
    return arrays;
  for (int i = 0; i < cd->GetNumberOfArrays(); ++i)
    if (auto* a = vtkFloatArray::SafeDownCast(cd->GetAbstractArray(i)))
      arrays.push_back(a);
  return arrays;
}

std::vector<vtkFloatArray*> Orvek::Fiber::TrackVisProperties(vtkPolyData* polyData)
{
  std::vector<vtkFloatArray*> arrays;
  int slots = 0;
  for (vtkFloatArray* a : FloatProperties(polyData))
  {
    const int c = a->GetNumberOfComponents();
    if (c < 1 || slots + c > MaxTrackVisSlots)
    {
      MITK_WARN << "Fiber property \"" << (a->GetName() ? a->GetName() : "")
                << "\" does not fit a TrackVis header and is not written";
      continue;
    }
    slots += c;
    arrays.push_back(a);
  }
  return arrays;
}

unsigned int Orvek::Fiber::FillPropertiesFromPolydata(vtkPolyData* polyData, char (*slots)[20])
{
  // One slot per property: the name, and for several values a zero byte and the value count in
  // decimal digits (the layout nibabel reads and writes). A single-valued name may fill all 20
  // bytes.
  unsigned int s = 0;
  unsigned int values = 0;
  for (vtkFloatArray* a : Orvek::Fiber::TrackVisProperties(polyData))
  {
    const int c = a->GetNumberOfComponents();
    const std::string name = a->GetName() ? a->GetName() : "";
    const std::string count = c > 1 ? std::to_string(c) : std::string();
    const size_t room = count.empty() ? 20 : 20 - 1 - count.size();
    if (name.size() > room)
      MITK_WARN << "Fiber property \"" << name << "\" is written with a name cut to " << room << " bytes";
    const size_t len = std::min(name.size(), room);
    std::memset(slots[s], 0, 20);
    std::memcpy(slots[s], name.data(), len);
    if (!count.empty())
      std::memcpy(slots[s] + len + 1, count.data(), count.size());
    ++s;
    values += static_cast<unsigned int>(c);
  }
  return values;
}

unsigned int Orvek::Fiber::NbFloatsForProperties(vtkPolyData* polyData)
{
  unsigned int n = 0;
  for (vtkFloatArray* a : Orvek::Fiber::TrackVisProperties(polyData))
    n += static_cast<unsigned int>(a->GetNumberOfComponents());
  return n;
}

void Orvek::Fiber::AppendPropertiesToVector(vtkPolyData* polyData, long long fiber, std::vector<float>& values)
{
  for (vtkFloatArray* a : Orvek::Fiber::TrackVisProperties(polyData))
  {
    const int c = a->GetNumberOfComponents();
    const bool present = fiber >= 0 && fiber < a->GetNumberOfTuples();
    for (int k = 0; k < c; ++k)
      values.push_back(present ? a->GetTypedComponent(static_cast<vtkIdType>(fiber), k) : 0.0f);
  }
}

void Orvek::Fiber::CopyPropertiesSettings(vtkPolyData* source, vtkPolyData* target)
{
  if (!target)
    return;
  for (vtkFloatArray* a : Orvek::Fiber::FloatProperties(source))
  {
    auto copy = vtkSmartPointer<vtkFloatArray>::New();
    copy->SetName(a->GetName());
    copy->SetNumberOfComponents(a->GetNumberOfComponents());
    target->GetCellData()->AddArray(copy);
  }
}

namespace
{
  // The value count written after a name's zero byte: decimal digits (nibabel), or the single
  // character '0' + count of older files; 0 when there is none.
  int SlotCount(const char* slot)
  {
    const size_t name = strnlen(slot, 20);
    if (name + 1 >= 20 || slot[name + 1] == 0)
      return 0;
    int count = 0;
    size_t k = name + 1;
    if (slot[k] == ':' && (k + 1 == 20 || slot[k + 1] == 0))
      return 10;
    for (; k < 20 && slot[k] >= '0' && slot[k] <= '9'; ++k)
      count = std::min(10 * count + (slot[k] - '0'), 1000);
    for (; k < 20; ++k)
      if (slot[k] != 0)
        return 0;
    return count;
  }
} // namespace

Orvek::Fiber::PropertiesHelperToReadTrk::PropertiesHelperToReadTrk(unsigned int n, char (*slots)[20])
  : m_N(std::min<unsigned int>(n, Orvek::Fiber::MaxTrackVisSlots))
{
  // Values are handed out slot by slot until all n are taken. A name with a count takes that
  // many values, and the empty slots after it are placeholders; an empty slot after a name
  // without a count adds a value to it.
  unsigned int taken = 0;
  bool counted = false;
  for (unsigned int s = 0; s < static_cast<unsigned int>(Orvek::Fiber::MaxTrackVisSlots) && taken < m_N; ++s)
  {
    if (slots[s][0] != 0 || m_Arrays.empty())
    {
      // A name slot (or an orphan first slot, read as an unnamed property) starts a property.
      const int count = slots[s][0] != 0 ? SlotCount(slots[s]) : 0;
      counted = count > 0;
      const unsigned int c = std::min<unsigned int>(counted ? static_cast<unsigned int>(count) : 1u, m_N - taken);
      auto a = vtkSmartPointer<vtkFloatArray>::New();
      a->SetName(std::string(slots[s], strnlen(slots[s], 20)).c_str());
      a->SetNumberOfComponents(static_cast<int>(c));
      m_Arrays.push_back(a);
      taken += c;
    }
    else if (!counted)
    {
      vtkFloatArray* a = m_Arrays.back();
      a->SetNumberOfComponents(a->GetNumberOfComponents() + 1);
      ++taken;
    }
  }
  if (taken < m_N && !m_Arrays.empty())
  {
    // More values than the slots describe: the last property takes them.
    vtkFloatArray* a = m_Arrays.back();
    a->SetNumberOfComponents(a->GetNumberOfComponents() + static_cast<int>(m_N - taken));
  }
}

void Orvek::Fiber::PropertiesHelperToReadTrk::Save(const float* values)
{
  unsigned int offset = 0;
  for (auto& a : m_Arrays)
  {
    a->InsertNextTypedTuple(values + offset);
    offset += static_cast<unsigned int>(a->GetNumberOfComponents());
  }
}

void Orvek::Fiber::PropertiesHelperToReadTrk::StoreInPolydata(vtkPolyData* polyData)
{
  if (m_N == 0 || !polyData)
    return;
  for (auto& a : m_Arrays)
    polyData->GetCellData()->AddArray(a);
}

Orvek::Fiber::PropertiesHelperToWriteTrk::PropertiesHelperToWriteTrk(vtkCellData* source, vtkCellData* target)
{
  std::vector<vtkFloatArray*> targets;
  if (target)
    for (int i = 0; i < target->GetNumberOfArrays(); ++i)
      if (auto* a = vtkFloatArray::SafeDownCast(target->GetAbstractArray(i)))
        targets.push_back(a);
  size_t k = 0;
  if (source)
    for (int i = 0; i < source->GetNumberOfArrays(); ++i)
      if (auto* a = vtkFloatArray::SafeDownCast(source->GetAbstractArray(i)))
      {
        if (k < targets.size() && targets[k]->GetNumberOfComponents() == a->GetNumberOfComponents())
          m_Arrays.emplace_back(a, targets[k]);
        ++k;
      }
  m_N = static_cast<unsigned int>(m_Arrays.size());
}

void Orvek::Fiber::PropertiesHelperToWriteTrk::Save(unsigned int fiber)
{
  for (auto& pair : m_Arrays)
  {
    vtkFloatArray* src = pair.first;
    const int c = src->GetNumberOfComponents();
    if (static_cast<vtkIdType>(fiber) < src->GetNumberOfTuples())
      pair.second->InsertNextTypedTuple(src->GetPointer(static_cast<vtkIdType>(fiber) * c));
    else
    {
      // Keeps the target's tuples aligned with its fibers.
      const std::vector<float> zeros(static_cast<size_t>(c), 0.0f);
      pair.second->InsertNextTypedTuple(zeros.data());
    }
  }
}
