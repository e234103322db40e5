#pragma once

#include "mitkCoreObjectFactoryBase.h"

#include <vector>

namespace mitk
{
  // The process's one core object factory. It sets the framework's initial properties of
  // image and surface nodes and passes every request on to the extra factories that modules
  // register: for mappers the most recently registered factory that has one wins; default
  // properties are applied by every factory, in registration order.
  class CoreObjectFactory : public CoreObjectFactoryBase
  {
  public:
    mitkClassMacro(CoreObjectFactory, CoreObjectFactoryBase);

    // Created on first use and never destroyed.
    static Pointer GetInstance();

    // A factory registered twice counts once.
    void RegisterExtraFactory(CoreObjectFactoryBase* factory);
    void UnRegisterExtraFactory(CoreObjectFactoryBase* factory);
    std::vector<CoreObjectFactoryBase*> GetExtraFactories() const;

    Mapper::Pointer CreateMapper(DataNode* node, MapperSlotId slotId) override;
    // Images: bool "binary" false, "visible" true, "color" white, "opacity" 1, "layer" 0 and a
    // "levelwindow" fitted to the image; surfaces: "visible", "color", "opacity", "layer";
    // then the extra factories' properties. Properties the node already has are kept.
    void SetDefaultProperties(DataNode* node) override;
    std::string GetFileExtensions() override;
    MultimapType GetFileExtensionsMap() override;
    std::string GetSaveFileExtensions() override;
    MultimapType GetSaveFileExtensionsMap() override;

  protected:
    CoreObjectFactory() = default;
    ~CoreObjectFactory() override = default;

  private:
    std::vector<CoreObjectFactoryBase::Pointer> m_ExtraFactories;
  };
}
