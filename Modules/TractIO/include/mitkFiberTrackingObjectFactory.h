#pragma once

#include <mitkCoreObjectFactoryBase.h>

namespace mitk
{
  // Gives nodes of fiber bundles, filtered fiber bundles and peaks images their 2D and 3D
  // mappers and those mappers' default properties. Contributes no file extensions.
  class FiberTrackingObjectFactory : public CoreObjectFactoryBase
  {
  public:
    mitkClassMacro(FiberTrackingObjectFactory, CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);

    Mapper::Pointer CreateMapper(DataNode* node, MapperSlotId slotId) override;
    void SetDefaultProperties(DataNode* node) override;
    std::string GetFileExtensions() override;
    MultimapType GetFileExtensionsMap() override;
    std::string GetSaveFileExtensions() override;
    MultimapType GetSaveFileExtensionsMap() override;

  protected:
    FiberTrackingObjectFactory();
    ~FiberTrackingObjectFactory() override;
  };
}
