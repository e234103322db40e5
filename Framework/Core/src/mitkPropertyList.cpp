/*
 * Maps string keys to reference-counted properties. SetProperty keeps an existing property of the
 * same dynamic type and copies the value into it, so holders of that object see the change;
 * ReplaceProperty always swaps the pointer in. The list's modification time is the newest of its
 * own and its properties' times, so a value changed inside a property counts as a change to the
 * list.
 */
#include "mitkPropertyList.h"

#include "mitkProperties.h"
#include "mitkStringProperty.h"

#include <typeinfo>

namespace mitk
{
  PropertyList::PropertyList(const PropertyList& other) : itk::Object()
  {
    // Each non-null property is cloned, so the copy shares no objects; null entries are left out.
    for (const auto& entry : other.m_Properties)
      if (entry.second)
        m_Properties[entry.first] = entry.second->Clone();
  }

  itk::LightObject::Pointer PropertyList::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }

  BaseProperty* PropertyList::GetProperty(const std::string& propertyKey) const
  {
    const auto it = m_Properties.find(propertyKey);
    return it != m_Properties.end() ? it->second.GetPointer() : nullptr;
  }

  void PropertyList::SetProperty(const std::string& propertyKey, BaseProperty* property)
  {
    // An empty key is ignored here, though ReplaceProperty accepts one.
    if (propertyKey.empty())
      return;
    if (!property)
    {
      DeleteProperty(propertyKey);
      return;
    }
    auto it = m_Properties.find(propertyKey);
    if (it != m_Properties.end() && it->second)
    {
      if (it->second.GetPointer() == property)
        return;
      if (typeid(*it->second) == typeid(*property))
      {
        // Same type: the stored object takes the value (and fires only when it changed).
        it->second->AssignProperty(*property);
        return;
      }
      // A different type replaces the stored object, which leaves former holders with the old one.
      it->second = property;
      Modified();
      return;
    }
    m_Properties[propertyKey] = property;
    Modified();
  }

  void PropertyList::ReplaceProperty(const std::string& propertyKey, BaseProperty* property)
  {
    if (!property)
    {
      DeleteProperty(propertyKey);
      return;
    }
    // operator[] adds the key when it is missing, so this both inserts and overwrites.
    auto& slot = m_Properties[propertyKey];
    if (slot.GetPointer() != property)
    {
      slot = property;
      Modified();
    }
  }

  bool PropertyList::DeleteProperty(const std::string& propertyKey)
  {
    const auto it = m_Properties.find(propertyKey);
    if (it == m_Properties.end())
      return false;
    // Keep the property alive until the map no longer refers to it.
    BaseProperty::Pointer keep = it->second;
    m_Properties.erase(it);
    Modified();
    return true;
  }

  void PropertyList::ConcatenatePropertyList(PropertyList* pList, bool replace)
  {
    if (!pList)
      return;
    for (const auto& entry : pList->m_Properties)
    {
      // With replace, every incoming key wins; without it, only keys missing here are added. Both
      // paths store pList's objects, not clones.
      if (replace)
        ReplaceProperty(entry.first, entry.second);
      else if (!GetProperty(entry.first))
        SetProperty(entry.first, entry.second);
    }
  }

  std::vector<std::string> PropertyList::GetPropertyKeys() const
  {
    std::vector<std::string> keys;
    keys.reserve(m_Properties.size());
    for (const auto& entry : m_Properties)
      keys.push_back(entry.first);
    return keys;
  }

  void PropertyList::Clear()
  {
    if (m_Properties.empty())
      return;
    PropertyMap old;
    // Swapping into a local empties the map before Modified fires, and the properties are released
    // only on return.
    old.swap(m_Properties);
    Modified();
  }

  itk::ModifiedTimeType PropertyList::GetMTime() const
  {
    itk::ModifiedTimeType time = Superclass::GetMTime();
    // Example: a list time of 10 with properties at 12 and 8 gives 12.
    for (const auto& entry : m_Properties)
      if (entry.second && entry.second->GetMTime() > time)
        time = entry.second->GetMTime();
    return time;
  }

  namespace
  {
    template <class P, class T>
    bool GetTyped(const PropertyList* list, const char* key, T& value)
    {
      // A missing key or another type fails and leaves value untouched; subclasses of P still
      // match.
      auto* p = dynamic_cast<P*>(list->GetProperty(key));
      if (!p)
        return false;
      value = p->GetValue();
      return true;
    }
  }

  bool PropertyList::GetBoolProperty(const char* k, bool& v) const { return GetTyped<BoolProperty>(this, k, v); }
  bool PropertyList::GetIntProperty(const char* k, int& v) const { return GetTyped<IntProperty>(this, k, v); }
  bool PropertyList::GetUIntProperty(const char* k, unsigned int& v) const { return GetTyped<UIntProperty>(this, k, v); }
  bool PropertyList::GetFloatProperty(const char* k, float& v) const { return GetTyped<FloatProperty>(this, k, v); }
  bool PropertyList::GetDoubleProperty(const char* k, double& v) const { return GetTyped<DoubleProperty>(this, k, v); }

  bool PropertyList::GetStringProperty(const char* k, std::string& v) const
  {
    auto* p = dynamic_cast<StringProperty*>(GetProperty(k));
    if (!p)
      return false;
    v = p->GetValue();
    return true;
  }

  // Each setter builds a new property; if one of the same type is already stored, only its value
  // is copied and the new object goes away with the temporary.
  void PropertyList::SetBoolProperty(const char* k, bool v) { SetProperty(k, BoolProperty::New(v)); }
  void PropertyList::SetIntProperty(const char* k, int v) { SetProperty(k, IntProperty::New(v)); }
  void PropertyList::SetUIntProperty(const char* k, unsigned int v) { SetProperty(k, UIntProperty::New(v)); }
  void PropertyList::SetFloatProperty(const char* k, float v) { SetProperty(k, FloatProperty::New(v)); }
  void PropertyList::SetDoubleProperty(const char* k, double v) { SetProperty(k, DoubleProperty::New(v)); }
  void PropertyList::SetStringProperty(const char* k, const char* v) { SetProperty(k, StringProperty::New(v)); }
}
