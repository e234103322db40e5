#pragma once

#include "mitkBaseData.h"
#include "mitkMapper.h"
#include "mitkNumericTypes.h"
#include "mitkPropertyKeys.h"
#include "mitkPropertyList.h"

#include <itkDataObject.h>

#include <map>
#include <string>
#include <vector>

namespace mitk
{
  class BaseRenderer;
  class DataInteractor;

  using MapperSlotId = unsigned int;

  // A node of the data storage: a data object, its name, a renderer-independent property
  // list, one property list per renderer, a mapper per slot and an interactor.
  // Property look-up order: the renderer's list, then the node's, then the data's own list.
  class DataNode : public itk::DataObject
  {
  public:
    mitkClassMacroItkParent(DataNode, itk::DataObject);
    itkFactorylessNewMacro(Self);

    virtual void SetData(BaseData* baseData);
    BaseData* GetData() const { return m_Data; }

    std::string GetName() const;
    void SetName(const char* name);
    void SetName(const std::string& name) { SetName(name.c_str()); }

    // The renderer-independent list (renderer null) or the list of that renderer, created on
    // first request.
    PropertyList* GetPropertyList(const BaseRenderer* renderer = nullptr) const;
    void SetPropertyList(PropertyList* propertyList);
    BaseProperty* GetProperty(const char* propertyKey, const BaseRenderer* renderer = nullptr,
                              bool fallBackOnDataProperties = true) const;
    template <typename T>
    bool GetProperty(itk::SmartPointer<T>& property, const char* propertyKey,
                     const BaseRenderer* renderer = nullptr) const
    {
      property = dynamic_cast<T*>(GetProperty(propertyKey, renderer));
      return property.IsNotNull();
    }
    template <typename T>
    bool GetProperty(T*& property, const char* propertyKey, const BaseRenderer* renderer = nullptr) const
    {
      property = dynamic_cast<T*>(GetProperty(propertyKey, renderer));
      return property != nullptr;
    }
    template <typename T>
    bool GetPropertyValue(const char* propertyKey, T& value, const BaseRenderer* renderer = nullptr) const
    {
      auto* p = dynamic_cast<GenericProperty<T>*>(GetProperty(propertyKey, renderer));
      if (!p)
        return false;
      value = p->GetValue();
      return true;
    }

    void SetProperty(const char* propertyKey, BaseProperty* property, const BaseRenderer* renderer = nullptr);
    void ReplaceProperty(const char* propertyKey, BaseProperty* property, const BaseRenderer* renderer = nullptr);
    // Sets the property only when overwrite is set or the list has none under the key.
    void AddProperty(const char* propertyKey, BaseProperty* property, const BaseRenderer* renderer = nullptr,
                     bool overwrite = false);

    bool GetBoolProperty(const char* propertyKey, bool& boolValue, const BaseRenderer* renderer = nullptr) const;
    bool GetIntProperty(const char* propertyKey, int& intValue, const BaseRenderer* renderer = nullptr) const;
    bool GetUIntProperty(const char* propertyKey, unsigned int& value, const BaseRenderer* renderer = nullptr) const;
    bool GetFloatProperty(const char* propertyKey, float& floatValue, const BaseRenderer* renderer = nullptr) const;
    bool GetDoubleProperty(const char* propertyKey, double& doubleValue, const BaseRenderer* renderer = nullptr) const;
    bool GetStringProperty(const char* propertyKey, std::string& string, const BaseRenderer* renderer = nullptr) const;
    bool GetColor(float rgb[3], const BaseRenderer* renderer = nullptr,
                  const char* propertyKey = PropertyKeys::Color) const;
    bool GetOpacity(float& opacity, const BaseRenderer* renderer,
                    const char* propertyKey = PropertyKeys::Opacity) const;
    bool GetVisibility(bool& visible, const BaseRenderer* renderer,
                       const char* propertyKey = PropertyKeys::Visible) const;
    // The bool property, or the default when the node has none.
    bool IsOn(const char* propertyKey, const BaseRenderer* renderer, bool defaultIsOn = true) const;
    bool IsVisible(const BaseRenderer* renderer, const char* propertyKey = PropertyKeys::Visible,
                   bool defaultIsOn = true) const;
    bool IsSelected(const BaseRenderer* renderer = nullptr) const;

    void SetBoolProperty(const char* propertyKey, bool boolValue, const BaseRenderer* renderer = nullptr);
    void SetIntProperty(const char* propertyKey, int intValue, const BaseRenderer* renderer = nullptr);
    void SetUIntProperty(const char* propertyKey, unsigned int value, const BaseRenderer* renderer = nullptr);
    void SetFloatProperty(const char* propertyKey, float floatValue, const BaseRenderer* renderer = nullptr);
    void SetDoubleProperty(const char* propertyKey, double doubleValue, const BaseRenderer* renderer = nullptr);
    void SetStringProperty(const char* propertyKey, const char* string, const BaseRenderer* renderer = nullptr);
    void SetColor(const Color& color, const BaseRenderer* renderer = nullptr,
                  const char* propertyKey = PropertyKeys::Color);
    void SetColor(float red, float green, float blue, const BaseRenderer* renderer = nullptr,
                  const char* propertyKey = PropertyKeys::Color);
    void SetColor(const float rgb[3], const BaseRenderer* renderer = nullptr,
                  const char* propertyKey = PropertyKeys::Color);
    void SetVisibility(bool visible, const BaseRenderer* renderer = nullptr,
                       const char* propertyKey = PropertyKeys::Visible);
    void SetOpacity(float opacity, const BaseRenderer* renderer = nullptr,
                    const char* propertyKey = PropertyKeys::Opacity);
    void SetSelected(bool selected, const BaseRenderer* renderer = nullptr);

    // Mapper slots (the rendering library names slot 1 the 2D and slot 2 the 3D one).
    // A slot never set gets its mapper from the CoreObjectFactory on first request; a null
    // mapper clears the slot for good.
    Mapper* GetMapper(MapperSlotId id) const;
    void SetMapper(MapperSlotId id, Mapper* mapper);

    // The interactor (a rendering-library type) that moves this node's data.
    template <typename T = DataInteractor>
    itk::SmartPointer<T> GetDataInteractor() const
    {
      return dynamic_cast<T*>(m_DataInteractor.GetPointer());
    }
    template <typename T>
    void SetDataInteractor(const itk::SmartPointer<T>& interactor)
    {
      SetDataInteractorObject(interactor.GetPointer());
    }
    template <typename T>
    void SetDataInteractor(T* interactor)
    {
      SetDataInteractorObject(interactor);
    }
    void SetDataInteractorObject(itk::Object* interactor);

    itk::ModifiedTimeType GetMTime() const override;
    itk::ModifiedTimeType GetDataReferenceChangedTime() const { return m_DataReferenceChangedTime.GetMTime(); }

  protected:
    DataNode();
    ~DataNode() override;
    void PrintSelf(std::ostream& os, itk::Indent indent) const override;

  private:
    BaseData::Pointer m_Data;
    PropertyList::Pointer m_PropertyList;
    mutable std::map<const BaseRenderer*, PropertyList::Pointer> m_MapOfPropertyLists;
    mutable std::vector<Mapper::Pointer> m_Mappers;
    std::vector<bool> m_MapperSlotsSet;
    itk::Object::Pointer m_DataInteractor;
    itk::TimeStamp m_DataReferenceChangedTime;
  };
}
