/*
 * Classifies a node's data by its class name as fibers, peaks or neither, and hands out the
 * matching 2D or 3D mapper and default properties. CreateMapper and SetDefaultProperties both go
 * through the same classification, so a data type is drawn and given defaults consistently. The
 * extension getters pass through the factory's read and save extension maps, building a string
 * from each on request.
 */
#include "mitkFiberTrackingObjectFactory.h"

#include "mitkFiberBundleMapper2D.h"
#include "mitkFiberBundleMapper3D.h"
#include "mitkPeakImageMapper2D.h"
#include "mitkPeakImageMapper3D.h"

#include <mitkBaseRenderer.h>

#include <cstring>

namespace mitk
{
  namespace
  {
    enum class Kind
    {
      None,
      Fibers,
      Peaks
    };

    // Matching is by the exact name GetNameOfClass returns, so "FilteredFiberBundle" is listed
    // next to "FiberBundle". A null node or a node without data gives None.
    Kind KindOf(const DataNode* node)
    {
      const BaseData* data = node ? node->GetData() : nullptr;
      if (!data)
        return Kind::None;
      const char* name = data->GetNameOfClass();
      if (std::strcmp(name, "FiberBundle") == 0 || std::strcmp(name, "FilteredFiberBundle") == 0)
        return Kind::Fibers;
      if (std::strcmp(name, "PeakImage") == 0)
        return Kind::Peaks;
      return Kind::None;
    }

    // Creates the mapper, binds it to the node, and returns it as a base Mapper pointer.
    template <class M>
    Mapper::Pointer MakeMapper(DataNode* node)
    {
      auto mapper = M::New();
      mapper->SetDataNode(node);
      return mapper.GetPointer();
    }
  }

  FiberTrackingObjectFactory::FiberTrackingObjectFactory() = default;
  FiberTrackingObjectFactory::~FiberTrackingObjectFactory() = default;

  Mapper::Pointer FiberTrackingObjectFactory::CreateMapper(DataNode* node, MapperSlotId slotId)
  {
    const Kind kind = KindOf(node);
    if (kind == Kind::Fibers && slotId == BaseRenderer::Standard2D)
      return MakeMapper<FiberBundleMapper2D>(node);
    if (kind == Kind::Fibers && slotId == BaseRenderer::Standard3D)
      return MakeMapper<FiberBundleMapper3D>(node);
    if (kind == Kind::Peaks && slotId == BaseRenderer::Standard2D)
      return MakeMapper<PeakImageMapper2D>(node);
    if (kind == Kind::Peaks && slotId == BaseRenderer::Standard3D)
      return MakeMapper<PeakImageMapper3D>(node);
    // Any kind or slot id other than the four pairs above gives null.
    return nullptr;
  }

  void FiberTrackingObjectFactory::SetDefaultProperties(DataNode* node)
  {
    switch (KindOf(node))
    {
      case Kind::Fibers:
        // Both 3D and 2D defaults are added with overwrite false, so a property already on the
        // node keeps its value.
        FiberBundleMapper3D::SetDefaultProperties(node, nullptr, false);
        FiberBundleMapper2D::SetDefaultProperties(node, nullptr, false);
        break;
      case Kind::Peaks:
        PeakImageMapper3D::SetDefaultProperties(node, nullptr, false);
        PeakImageMapper2D::SetDefaultProperties(node, nullptr, false);
        break;
      case Kind::None:
        break;
    }
  }

  std::string FiberTrackingObjectFactory::GetFileExtensions()
  {
    std::string extensions;
    // CreateFileExtensions fills the string from the read map, and the result is rebuilt on each
    // call.
    CreateFileExtensions(m_FileExtensionsMap, extensions);
    return extensions;
  }

  CoreObjectFactoryBase::MultimapType FiberTrackingObjectFactory::GetFileExtensionsMap()
  {
    return m_FileExtensionsMap;
  }

  std::string FiberTrackingObjectFactory::GetSaveFileExtensions()
  {
    std::string extensions;
    CreateFileExtensions(m_SaveFileExtensionsMap, extensions);
    return extensions;
  }

  CoreObjectFactoryBase::MultimapType FiberTrackingObjectFactory::GetSaveFileExtensionsMap()
  {
    return m_SaveFileExtensionsMap;
  }
}
