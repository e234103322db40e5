#pragma once

#include "mitkCommon.h"
#include "mitkDataNode.h"
#include "mitkMapper.h"

#include <map>
#include <string>

namespace mitk
{
  // A factory that gives data nodes of the types it knows their mappers (one per slot: 1 is
  // the standard 2D slot, 2 the standard 3D slot) and their initial display properties.
  // Modules add theirs to the CoreObjectFactory.
  class CoreObjectFactoryBase : public itk::Object
  {
  public:
    mitkClassMacroItkParent(CoreObjectFactoryBase, itk::Object);

    // Extension pattern (e.g. "*.nii") to description.
    using MultimapType = std::multimap<std::string, std::string>;

    // A new mapper for the node and slot, or null when the factory has none.
    virtual Mapper::Pointer CreateMapper(DataNode* node, MapperSlotId slotId) = 0;
    // Adds the factory's initial properties to the node.
    virtual void SetDefaultProperties(DataNode* node) = 0;
    virtual std::string GetFileExtensions() = 0;
    virtual MultimapType GetFileExtensionsMap() = 0;
    virtual std::string GetSaveFileExtensions() = 0;
    virtual MultimapType GetSaveFileExtensionsMap() = 0;

    virtual const char* GetITKSourceVersion() const;
    virtual const char* GetDescription() const;

  protected:
    CoreObjectFactoryBase() = default;
    ~CoreObjectFactoryBase() override = default;

    // The patterns of the map joined by ";" ("" for an empty map).
    static void CreateFileExtensions(MultimapType fileExtensionsMap, std::string& fileExtensions);

    MultimapType m_FileExtensionsMap;
    MultimapType m_SaveFileExtensionsMap;
  };
}
