#pragma once

#include "mitkBaseProperty.h"
#include "mitkGenericProperty.h"

#include <map>
#include <string>

namespace mitk
{
  // Properties by key. Setting a property of the type already stored under a key assigns the
  // value into the stored object (its observers keep firing, and only on a real change); a
  // property of another type replaces the stored object.
  class PropertyList : public itk::Object
  {
  public:
    mitkClassMacroItkParent(PropertyList, itk::Object);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

    using PropertyMap = std::map<std::string, BaseProperty::Pointer>;
    using PropertyMapElementType = PropertyMap::value_type;

    BaseProperty* GetProperty(const std::string& propertyKey) const;
    void SetProperty(const std::string& propertyKey, BaseProperty* property);
    void ReplaceProperty(const std::string& propertyKey, BaseProperty* property);
    // Removes the entry: true when it existed.
    bool DeleteProperty(const std::string& propertyKey);
    void RemoveProperty(const std::string& propertyKey) { DeleteProperty(propertyKey); }
    void ConcatenatePropertyList(PropertyList* pList, bool replace = false);

    const PropertyMap* GetMap() const { return &m_Properties; }
    std::vector<std::string> GetPropertyKeys() const;
    bool IsEmpty() const { return m_Properties.empty(); }
    virtual void Clear();

    // Typed access: false when the key is absent or holds another type.
    bool GetBoolProperty(const char* propertyKey, bool& boolValue) const;
    bool GetIntProperty(const char* propertyKey, int& intValue) const;
    bool GetUIntProperty(const char* propertyKey, unsigned int& value) const;
    bool GetFloatProperty(const char* propertyKey, float& floatValue) const;
    bool GetDoubleProperty(const char* propertyKey, double& doubleValue) const;
    bool GetStringProperty(const char* propertyKey, std::string& stringValue) const;
    void SetBoolProperty(const char* propertyKey, bool boolValue);
    void SetIntProperty(const char* propertyKey, int intValue);
    void SetUIntProperty(const char* propertyKey, unsigned int value);
    void SetFloatProperty(const char* propertyKey, float floatValue);
    void SetDoubleProperty(const char* propertyKey, double doubleValue);
    void SetStringProperty(const char* propertyKey, const char* stringValue);

    template <typename T>
    bool GetPropertyValue(const char* propertyKey, T& value) const
    {
      auto* p = dynamic_cast<GenericProperty<T>*>(GetProperty(propertyKey));
      if (!p)
        return false;
      value = p->GetValue();
      return true;
    }

    itk::ModifiedTimeType GetMTime() const override;

  protected:
    PropertyList() = default;
    PropertyList(const PropertyList& other);
    ~PropertyList() override = default;

  private:
    itk::LightObject::Pointer InternalClone() const override;

    PropertyMap m_Properties;
  };
}
