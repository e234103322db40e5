/*
 * Creates the mapper that draws a data node's content in a given renderer slot, and fills in the
 * node's default rendering properties, choosing in both cases by the dynamic type of the node's
 * data. In the standard 2D slot CreateMapper supports images, surfaces and plane geometry data. In
 * the standard 3D slot it supports only surfaces and plane geometry data, and any other
 * combination yields a null mapper. A static object in the anonymous namespace registers one
 * factory instance with the core object factory when the library loads and unregisters that same
 * instance on unload.
 */
#include "mitkRenderingObjectFactory.h"

#include "mitkBaseRenderer.h"
#include "mitkImageVtkMapper2D.h"
#include "mitkPlaneGeometryDataMapper2D.h"
#include "mitkPlaneGeometryDataMapper3D.h"
#include "mitkSurfaceVtkMapper2D.h"
#include "mitkSurfaceVtkMapper3D.h"

#include <mitkCoreObjectFactory.h>
#include <mitkImage.h>
#include <mitkPlaneGeometryData.h>
#include <mitkSurface.h>

mitk::Mapper::Pointer mitk::RenderingObjectFactory::CreateMapper(DataNode* node, MapperSlotId slotId)
{
  BaseData* data = node ? node->GetData() : nullptr;
  if (!data)
    return nullptr;
  Mapper::Pointer mapper;
  if (slotId == BaseRenderer::Standard2D)
  {
    // The checks run in order, so data that derives from more than one of these types gets the
    // mapper of the first match.
    if (dynamic_cast<Image*>(data))
      mapper = ImageVtkMapper2D::New().GetPointer();
    else if (dynamic_cast<Surface*>(data))
      mapper = SurfaceVtkMapper2D::New().GetPointer();
    else if (dynamic_cast<PlaneGeometryData*>(data))
      mapper = PlaneGeometryDataMapper2D::New().GetPointer();
  }
  else if (slotId == BaseRenderer::Standard3D)
  {
    if (dynamic_cast<Surface*>(data))
      mapper = SurfaceVtkMapper3D::New().GetPointer();
    else if (dynamic_cast<PlaneGeometryData*>(data))
      mapper = PlaneGeometryDataMapper3D::New().GetPointer();
  }
  // The new mapper is bound to the node before it is returned; a null result (unsupported type or
  // slot) is returned without touching the node.
  if (mapper)
    mapper->SetDataNode(node);
  return mapper;
}

void mitk::RenderingObjectFactory::SetDefaultProperties(DataNode* node)
{
  BaseData* data = node ? node->GetData() : nullptr;
  if (dynamic_cast<Image*>(data))
    ImageVtkMapper2D::SetDefaultProperties(node);
  else if (dynamic_cast<Surface*>(data))
  {
    // Surfaces have mappers in both slots, so they receive the defaults of both surface mappers;
    // images get only the 2D defaults, since their mapper exists only for the 2D slot.
    SurfaceVtkMapper3D::SetDefaultProperties(node);
    SurfaceVtkMapper2D::SetDefaultProperties(node);
  }
  else if (dynamic_cast<PlaneGeometryData*>(data))
    PlaneGeometryDataMapper2D::SetDefaultProperties(node);
}

namespace
{
  // Registers the factory for as long as the library is loaded.
  struct RegisterRenderingObjectFactory
  {
    // The factory is built by this member initializer, so it exists before the constructor body
    // hands it to the core factory, and the destructor unregisters the same instance.
    mitk::RenderingObjectFactory::Pointer factory = mitk::RenderingObjectFactory::New();
    RegisterRenderingObjectFactory() { mitk::CoreObjectFactory::GetInstance()->RegisterExtraFactory(factory); }
    ~RegisterRenderingObjectFactory() { mitk::CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(factory); }
  } registerRenderingObjectFactory;
}
