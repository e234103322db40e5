/*
 * On module load it registers ITK's NIfTI, NRRD and MetaImage IO factories and the module's mime
 * types as services. It then builds the image and surface readers and writers and registers each
 * of them as a service. The activator keeps the mime types, readers and writers and clears them on
 * unload.
 */
#include "mitkCoreModuleActivator.h"

#include "mitkIOMimeTypes.h"
#include "mitkItkImageFileReader.h"
#include "mitkItkImageFileWriter.h"
#include "mitkRawImageFileReader.h"
#include "mitkSurfaceFileReader.h"
#include "mitkSurfaceFileWriter.h"

#include <usModuleContext.h>
#include <usModuleInitialization.h>

#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>

US_INITIALIZE_MODULE(MitkCore)

namespace mitk
{
  CoreModuleActivator::CoreModuleActivator() = default;
  CoreModuleActivator::~CoreModuleActivator() = default;

  void CoreModuleActivator::Load(us::ModuleContext* context)
  {
    itk::NiftiImageIOFactory::RegisterOneFactory();
    itk::NrrdImageIOFactory::RegisterOneFactory();
    itk::MetaImageIOFactory::RegisterOneFactory();

    // Each type is kept in m_MimeTypes and registered under the same pointer.
    for (CustomMimeType* type : IOMimeTypes::Get())
    {
      m_MimeTypes.emplace_back(type);
      context->RegisterService<CustomMimeType>(type);
    }

    const struct
    {
      CustomMimeType type;
      const char* description;
    } images[] = {{IOMimeTypes::NIFTI_MIMETYPE(), "NIfTI Image"},
                  {IOMimeTypes::NRRD_MIMETYPE(), "NRRD Image"},
                  {IOMimeTypes::METAIMAGE_MIMETYPE(), "MetaImage"}};
    // One reader and one writer per image format, named like "NIfTI Image Reader" and "NIfTI Image
    // Writer".
    for (const auto& image : images)
    {
      m_Readers.emplace_back(new ItkImageFileReader(image.type, std::string(image.description) + " Reader"));
      m_Writers.emplace_back(new ItkImageFileWriter(image.type, std::string(image.description) + " Writer"));
    }
    // Raw images get a reader but no writer.
    m_Readers.emplace_back(new RawImageFileReader());

    const struct
    {
      CustomMimeType type;
      const char* description;
    } surfaces[] = {{IOMimeTypes::VTK_POLYDATA_LEGACY_MIMETYPE(), "VTK Legacy Surface"},
                    {IOMimeTypes::VTK_POLYDATA_MIMETYPE(), "VTK XML Surface"},
                    {IOMimeTypes::STEREOLITHOGRAPHY_MIMETYPE(), "STL Surface"}};
    for (const auto& surface : surfaces)
    {
      m_Readers.emplace_back(new SurfaceFileReader(surface.type, std::string(surface.description) + " Reader"));
      m_Writers.emplace_back(new SurfaceFileWriter(surface.type, std::string(surface.description) + " Writer"));
    }

    // Registration runs only after all objects exist; each RegisterService also registers its mime
    // type when no service of that name is found.
    for (const auto& reader : m_Readers)
      reader->RegisterService(context);
    for (const auto& writer : m_Writers)
      writer->RegisterService(context);
  }

  void CoreModuleActivator::Unload(us::ModuleContext*)
  {
    m_Readers.clear();
    m_Writers.clear();
    m_MimeTypes.clear();
  }
}

US_EXPORT_MODULE_ACTIVATOR(MitkCore, mitk::CoreModuleActivator)
