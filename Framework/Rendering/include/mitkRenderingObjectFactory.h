#pragma once

#include <mitkCoreObjectFactoryBase.h>

namespace mitk
{
  // The framework's default mappers and display properties: images get the 2D image mapper,
  // surfaces the 2D contour and 3D surface mappers, plane geometry data the crosshair line
  // and the 3D outline. Registered with the core object factory when the rendering library
  // loads; factories registered later take precedence for the types they serve.
  class RenderingObjectFactory : public CoreObjectFactoryBase
  {
  public:
    mitkClassMacro(RenderingObjectFactory, CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);

    Mapper::Pointer CreateMapper(DataNode* node, MapperSlotId slotId) override;
    void SetDefaultProperties(DataNode* node) override;
    std::string GetFileExtensions() override { return std::string(); }
    MultimapType GetFileExtensionsMap() override { return MultimapType(); }
    std::string GetSaveFileExtensions() override { return std::string(); }
    MultimapType GetSaveFileExtensionsMap() override { return MultimapType(); }

  protected:
    RenderingObjectFactory() = default;
    ~RenderingObjectFactory() override = default;
  };
}
