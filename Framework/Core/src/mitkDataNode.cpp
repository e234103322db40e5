/*
 * Holds one data object together with its properties and its rendering mappers. Properties live in
 * a main list plus one list per renderer, created on demand. A lookup tries the renderer's list,
 * then the main list, and optionally the data's own list; the typed getters and setters are thin
 * wrappers over that lookup. Mappers are kept per slot: one set by a caller wins, even an explicit
 * null, and otherwise the first request asks CoreObjectFactory and caches its answer. GetMTime
 * also counts changes to the main property list and replacements of the data.
 */
#include "mitkDataNode.h"

#include "mitkColorProperty.h"
#include "mitkCoreObjectFactory.h"
#include "mitkProperties.h"
#include "mitkPropertyKeys.h"
#include "mitkStringProperty.h"

namespace mitk
{
  DataNode::DataNode() : m_PropertyList(PropertyList::New()) {}

  DataNode::~DataNode()
  {
    // Each mapper holds a pointer back to its node; clearing it here stops a mapper that outlives
    // the node from reaching a destroyed object.
    for (auto& mapper : m_Mappers)
      if (mapper)
        mapper->SetDataNode(nullptr);
  }

  void DataNode::SetData(BaseData* baseData)
  {
    // Setting the same data again changes no time stamp; a real change stamps
    // m_DataReferenceChangedTime, which GetMTime reports.
    if (m_Data.GetPointer() == baseData)
      return;
    m_Data = baseData;
    m_DataReferenceChangedTime.Modified();
    Modified();
  }

  std::string DataNode::GetName() const
  {
    // Returns an empty string when there is no name or the stored property is not a
    // StringProperty.
    auto* name = dynamic_cast<StringProperty*>(m_PropertyList->GetProperty(PropertyKeys::Name));
    return name ? std::string(name->GetValue()) : std::string();
  }

  void DataNode::SetName(const char* name)
  {
    // A null name is stored as an empty string.
    SetStringProperty(PropertyKeys::Name, name ? name : "");
  }

  PropertyList* DataNode::GetPropertyList(const BaseRenderer* renderer) const
  {
    if (!renderer)
      return m_PropertyList;
    // operator[] creates the renderer's entry on first use, so even a read through this const
    // method allocates a list for that renderer.
    auto& list = m_MapOfPropertyLists[renderer];
    if (!list)
      list = PropertyList::New();
    return list;
  }

  void DataNode::SetPropertyList(PropertyList* propertyList)
  {
    // A null argument is replaced by a fresh empty list, so m_PropertyList is never null;
    // GetProperty and GetMTime rely on this.
    m_PropertyList = propertyList ? propertyList : PropertyList::New().GetPointer();
    Modified();
  }

  BaseProperty* DataNode::GetProperty(const char* propertyKey, const BaseRenderer* renderer,
                                      bool fallBackOnDataProperties) const
  {
    if (!propertyKey)
      return nullptr;
    // A renderer that has no list yet falls through to the node list without creating one, unlike
    // GetPropertyList.
    if (renderer)
    {
      const auto it = m_MapOfPropertyLists.find(renderer);
      if (it != m_MapOfPropertyLists.end() && it->second)
        if (BaseProperty* p = it->second->GetProperty(propertyKey))
          return p;
    }
    if (BaseProperty* p = m_PropertyList->GetProperty(propertyKey))
      return p;
    // The data's own properties are consulted last and only when asked for, so node-level values
    // always shadow them.
    if (fallBackOnDataProperties && m_Data)
      return m_Data->GetPropertyList()->GetProperty(propertyKey);
    return nullptr;
  }

  void DataNode::SetProperty(const char* propertyKey, BaseProperty* property, const BaseRenderer* renderer)
  {
    if (!propertyKey)
      return;
    // With a renderer, the value goes only into that renderer's list and shadows the node-wide
    // value in lookups made for that renderer.
    GetPropertyList(renderer)->SetProperty(propertyKey, property);
  }

  void DataNode::ReplaceProperty(const char* propertyKey, BaseProperty* property, const BaseRenderer* renderer)
  {
    if (!propertyKey)
      return;
    GetPropertyList(renderer)->ReplaceProperty(propertyKey, property);
  }

  void DataNode::AddProperty(const char* propertyKey, BaseProperty* property, const BaseRenderer* renderer,
                             bool overwrite)
  {
    if (!propertyKey)
      return;
    PropertyList* list = GetPropertyList(renderer);
    // Without overwrite, only an existing property in the same list is kept; a value in another
    // list (the node-wide one when a renderer is given) does not count.
    if (overwrite || !list->GetProperty(propertyKey))
      list->SetProperty(propertyKey, property);
  }

  namespace
  {
    template <class P, class T>
    bool GetTyped(const DataNode* node, const char* key, T& value, const BaseRenderer* renderer)
    {
      // A property of another type counts as absent: value is left untouched and false is
      // returned.
      auto* p = dynamic_cast<P*>(node->GetProperty(key, renderer));
      if (!p)
        return false;
      value = p->GetValue();
      return true;
    }
  }

  bool DataNode::GetBoolProperty(const char* k, bool& v, const BaseRenderer* r) const
  {
    return GetTyped<BoolProperty>(this, k, v, r);
  }
  bool DataNode::GetIntProperty(const char* k, int& v, const BaseRenderer* r) const
  {
    return GetTyped<IntProperty>(this, k, v, r);
  }
  bool DataNode::GetUIntProperty(const char* k, unsigned int& v, const BaseRenderer* r) const
  {
    return GetTyped<UIntProperty>(this, k, v, r);
  }
  bool DataNode::GetFloatProperty(const char* k, float& v, const BaseRenderer* r) const
  {
    return GetTyped<FloatProperty>(this, k, v, r);
  }
  bool DataNode::GetDoubleProperty(const char* k, double& v, const BaseRenderer* r) const
  {
    return GetTyped<DoubleProperty>(this, k, v, r);
  }

  bool DataNode::GetStringProperty(const char* k, std::string& v, const BaseRenderer* r) const
  {
    auto* p = dynamic_cast<StringProperty*>(GetProperty(k, r));
    if (!p)
      return false;
    v = p->GetValue();
    return true;
  }

  bool DataNode::GetColor(float rgb[3], const BaseRenderer* renderer, const char* propertyKey) const
  {
    // rgb is written only when a ColorProperty is found; otherwise it is left as it was.
    auto* p = dynamic_cast<ColorProperty*>(GetProperty(propertyKey, renderer));
    if (!p)
      return false;
    for (int i = 0; i < 3; ++i)
      rgb[i] = p->GetColor()[i];
    return true;
  }

  bool DataNode::GetOpacity(float& opacity, const BaseRenderer* renderer, const char* propertyKey) const
  {
    return GetFloatProperty(propertyKey, opacity, renderer);
  }

  bool DataNode::GetVisibility(bool& visible, const BaseRenderer* renderer, const char* propertyKey) const
  {
    return GetBoolProperty(propertyKey, visible, renderer);
  }

  bool DataNode::IsOn(const char* propertyKey, const BaseRenderer* renderer, bool defaultIsOn) const
  {
    // Because value is left untouched when the property is missing or not boolean, defaultIsOn is
    // returned in those cases.
    bool value = defaultIsOn;
    GetBoolProperty(propertyKey, value, renderer);
    return value;
  }

  bool DataNode::IsVisible(const BaseRenderer* renderer, const char* propertyKey, bool defaultIsOn) const
  {
    return IsOn(propertyKey, renderer, defaultIsOn);
  }

  bool DataNode::IsSelected(const BaseRenderer* renderer) const
  {
    return IsOn(PropertyKeys::Selected, renderer, false);
  }

  void DataNode::SetBoolProperty(const char* k, bool v, const BaseRenderer* r) { SetProperty(k, BoolProperty::New(v), r); }
  void DataNode::SetIntProperty(const char* k, int v, const BaseRenderer* r) { SetProperty(k, IntProperty::New(v), r); }
  void DataNode::SetUIntProperty(const char* k, unsigned int v, const BaseRenderer* r)
  {
    SetProperty(k, UIntProperty::New(v), r);
  }
  void DataNode::SetFloatProperty(const char* k, float v, const BaseRenderer* r) { SetProperty(k, FloatProperty::New(v), r); }
  void DataNode::SetDoubleProperty(const char* k, double v, const BaseRenderer* r)
  {
    SetProperty(k, DoubleProperty::New(v), r);
  }
  void DataNode::SetStringProperty(const char* k, const char* v, const BaseRenderer* r)
  {
    SetProperty(k, StringProperty::New(v), r);
  }

  void DataNode::SetColor(const Color& color, const BaseRenderer* renderer, const char* propertyKey)
  {
    SetProperty(propertyKey, ColorProperty::New(color), renderer);
  }

  void DataNode::SetColor(float red, float green, float blue, const BaseRenderer* renderer, const char* propertyKey)
  {
    SetProperty(propertyKey, ColorProperty::New(red, green, blue), renderer);
  }

  void DataNode::SetColor(const float rgb[3], const BaseRenderer* renderer, const char* propertyKey)
  {
    SetColor(rgb[0], rgb[1], rgb[2], renderer, propertyKey);
  }

  void DataNode::SetVisibility(bool visible, const BaseRenderer* renderer, const char* propertyKey)
  {
    SetBoolProperty(propertyKey, visible, renderer);
  }

  void DataNode::SetOpacity(float opacity, const BaseRenderer* renderer, const char* propertyKey)
  {
    SetFloatProperty(propertyKey, opacity, renderer);
  }

  void DataNode::SetSelected(bool selected, const BaseRenderer* renderer)
  {
    SetBoolProperty(PropertyKeys::Selected, selected, renderer);
  }

  Mapper* DataNode::GetMapper(MapperSlotId id) const
  {
    // Slots are checked in order: a cached mapper first, then a slot set explicitly through
    // SetMapper (a null there blocks creation), then the factory. A null from the factory is not
    // cached, so the factory is asked again on the next call.
    if (id < m_Mappers.size() && m_Mappers[id])
      return m_Mappers[id];
    if (id < m_MapperSlotsSet.size() && m_MapperSlotsSet[id])
      return nullptr;
    // const_cast is needed because the lazily created mapper is stored and bound to the node
    // inside this const method.
    auto* self = const_cast<DataNode*>(this);
    Mapper::Pointer mapper = CoreObjectFactory::GetInstance()->CreateMapper(self, id);
    if (!mapper)
      return nullptr;
    if (id >= m_Mappers.size())
      m_Mappers.resize(id + 1);
    m_Mappers[id] = mapper;
    mapper->SetDataNode(self);
    return mapper;
  }

  void DataNode::SetMapper(MapperSlotId id, Mapper* mapper)
  {
    // The slot is marked as explicitly set before anything else, so SetMapper(id, nullptr) stops
    // GetMapper from ever asking the factory for that slot.
    if (id >= m_MapperSlotsSet.size())
      m_MapperSlotsSet.resize(id + 1, false);
    m_MapperSlotsSet[id] = true;
    if (id >= m_Mappers.size())
    {
      // A null mapper beyond the current size leaves nothing to clear, so the vector is not grown.
      if (!mapper)
        return;
      m_Mappers.resize(id + 1);
    }
    if (m_Mappers[id].GetPointer() == mapper)
      return;
    // The previous mapper is detached from this node before it is replaced.
    if (m_Mappers[id])
      m_Mappers[id]->SetDataNode(nullptr);
    m_Mappers[id] = mapper;
    if (mapper)
      mapper->SetDataNode(this);
    Modified();
  }

  void DataNode::SetDataInteractorObject(itk::Object* interactor)
  {
    if (m_DataInteractor.GetPointer() == interactor)
      return;
    m_DataInteractor = interactor;
    Modified();
  }

  itk::ModifiedTimeType DataNode::GetMTime() const
  {
    // The result is the latest of three times: the node's own, its main property list's, and the
    // last data replacement. Per-renderer lists and changes inside the data are not included.
    itk::ModifiedTimeType time = Superclass::GetMTime();
    time = std::max(time, m_PropertyList->GetMTime());
    time = std::max(time, m_DataReferenceChangedTime.GetMTime());
    return time;
  }

  void DataNode::PrintSelf(std::ostream& os, itk::Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    os << indent << "Name: " << GetName() << "\n";
    os << indent << "Data: " << (m_Data ? m_Data->GetNameOfClass() : "none") << "\n";
  }
}
