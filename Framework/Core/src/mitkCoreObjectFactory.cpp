/*
 * Keeps one factory for the whole process that hands its work to a list of registered extra
 * factories. A mapper comes from the most recently registered factory that offers one. Default
 * properties are set for images and surfaces first, then by every extra factory in registration
 * order. The file-extension maps are merged from all extra factories. Registering or unregistering
 * a factory calls Modified(), and CreateMapper and SetDefaultProperties loop over a copy of the
 * list so a factory may change the registrations while it is being asked.
 */
#include "mitkCoreObjectFactory.h"

#include "mitkColorProperty.h"
#include "mitkImage.h"
#include "mitkLevelWindowProperty.h"
#include "mitkLookupTableProperty.h"
#include "mitkProperties.h"
#include "mitkPropertyKeys.h"
#include "mitkSurface.h"

#include <algorithm>

namespace mitk
{
  CoreObjectFactory::Pointer CoreObjectFactory::GetInstance()
  {
    // The lambda initialises a function-local static, so it runs once even if several threads make
    // the first call together, and Register() is therefore called only once.
    static CoreObjectFactory* instance = [] {
      auto* factory = new CoreObjectFactory();
      factory->Register();  // kept for the life of the process
      return factory;
    }();
    return instance;
  }

  void CoreObjectFactory::RegisterExtraFactory(CoreObjectFactoryBase* factory)
  {
    // Null and the factory itself are refused, and a factory already in the list is not added
    // twice, so a single UnRegisterExtraFactory call removes it completely.
    if (!factory || factory == this)
      return;
    for (const auto& registered : m_ExtraFactories)
      if (registered.GetPointer() == factory)
        return;
    m_ExtraFactories.push_back(factory);
    Modified();
  }

  void CoreObjectFactory::UnRegisterExtraFactory(CoreObjectFactoryBase* factory)
  {
    // Only the first match is erased, which is enough because RegisterExtraFactory never stores
    // duplicates; a factory that is not registered changes nothing and does not call Modified().
    const auto it = std::find_if(m_ExtraFactories.begin(), m_ExtraFactories.end(),
                                 [factory](const auto& f) { return f.GetPointer() == factory; });
    if (it == m_ExtraFactories.end())
      return;
    m_ExtraFactories.erase(it);
    Modified();
  }

  // Returns raw pointers taken from the held smart pointers, in registration order; the returned
  // vector holds no references of its own.
  std::vector<CoreObjectFactoryBase*> CoreObjectFactory::GetExtraFactories() const
  {
    std::vector<CoreObjectFactoryBase*> result;
    for (const auto& factory : m_ExtraFactories)
      result.push_back(factory);
    return result;
  }

  Mapper::Pointer CoreObjectFactory::CreateMapper(DataNode* node, MapperSlotId slotId)
  {
    if (!node)
      return nullptr;
    // A copy: a factory may register or unregister factories while asked.
    const auto factories = m_ExtraFactories;
    // The list is searched newest first: with A registered before B, B is asked first and A
    // answers only if B returns null; null comes back when no factory offers a mapper.
    for (auto it = factories.rbegin(); it != factories.rend(); ++it)
      if (Mapper::Pointer mapper = (*it)->CreateMapper(node, slotId))
        return mapper;
    return nullptr;
  }

  void CoreObjectFactory::SetDefaultProperties(DataNode* node)
  {
    if (!node)
      return;
    // Both checks use the dynamic type of the data, so a node without data, or with other data,
    // gets only the extra factories' defaults.
    BaseData* data = node->GetData();
    auto* image = dynamic_cast<Image*>(data);
    if (image || dynamic_cast<Surface*>(data))
    {
      node->AddProperty(PropertyKeys::Visible, BoolProperty::New(true));
      node->AddProperty(PropertyKeys::Color, ColorProperty::New(1.0f, 1.0f, 1.0f));
      node->AddProperty(PropertyKeys::Opacity, FloatProperty::New(1.0f));
      node->AddProperty(PropertyKeys::Layer, IntProperty::New(0));
    }
    if (image)
    {
      node->AddProperty(PropertyKeys::Binary, BoolProperty::New(false));
      // A level window is computed from the image only when the node has none and the image is
      // initialised, so a window that is already set survives a repeated call.
      if (!node->GetProperty(PropertyKeys::LevelWindow) && image->IsInitialized())
      {
        LevelWindow levelWindow;
        levelWindow.SetAuto(image);
        node->SetProperty(PropertyKeys::LevelWindow, LevelWindowProperty::New(levelWindow));
      }
      // The grey ramp the 2D image mapper draws with; a binary image is drawn in its colour.
      bool binary = false;
      // Binary is read back rather than assumed false, because the node may already carry its own
      // Binary property; if the property is absent or not boolean, binary stays false.
      node->GetBoolProperty(PropertyKeys::Binary, binary);
      if (!binary)
        node->AddProperty(PropertyKeys::LookupTable, LookupTableProperty::New(LookupTable::New()));
    }
    // The extra factories run after the core defaults, in registration order, so they see and can
    // build on what was set above.
    const auto factories = m_ExtraFactories;
    for (const auto& factory : factories)
      factory->SetDefaultProperties(node);
  }

  // Joins the keys of the merged map into one ';'-separated string; CreateFileExtensions drops
  // repeated keys.
  std::string CoreObjectFactory::GetFileExtensions()
  {
    std::string result;
    CreateFileExtensions(GetFileExtensionsMap(), result);
    return result;
  }

  // Merges every extra factory's map, keeping entries that several factories report for the same
  // extension; this factory adds none of its own.
  CoreObjectFactoryBase::MultimapType CoreObjectFactory::GetFileExtensionsMap()
  {
    MultimapType result;
    for (const auto& factory : m_ExtraFactories)
      for (const auto& entry : factory->GetFileExtensionsMap())
        result.insert(entry);
    return result;
  }

  std::string CoreObjectFactory::GetSaveFileExtensions()
  {
    std::string result;
    CreateFileExtensions(GetSaveFileExtensionsMap(), result);
    return result;
  }

  CoreObjectFactoryBase::MultimapType CoreObjectFactory::GetSaveFileExtensionsMap()
  {
    MultimapType result;
    for (const auto& factory : m_ExtraFactories)
      for (const auto& entry : factory->GetSaveFileExtensionsMap())
        result.insert(entry);
    return result;
  }
}
