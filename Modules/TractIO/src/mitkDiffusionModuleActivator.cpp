// The TractIO module: static registrations at library load (module, core object factory,
// scene serializers, in this order) and the activator that registers the mime types, readers
// and writers when the module starts.
#include "mitkFiberBundleDicomReader.h"
#include "mitkFiberBundleDicomWriter.h"
#include "mitkFiberBundleSerializer.h"
#include "mitkFiberBundleTckReader.h"
#include "mitkFiberBundleTckWriter.h"
#include "mitkFiberBundleTrackVisReader.h"
#include "mitkFiberBundleTrackVisWriter.h"
#include "mitkFiberBundleVtkReader.h"
#include "mitkFiberBundleVtkWriter.h"
#include "mitkFiberTrackingObjectFactory.h"
#include "mitkFilteredFiberBundleSerializer.h"
#include "mitkTractIOMimeTypes.h"

#include <mitkCoreObjectFactory.h>
#include <mitkSerializerMacros.h>

#include <usModuleActivator.h>
#include <usModuleContext.h>
#include <usModuleInitialization.h>
#include <usServiceConstants.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>

// Names the module TractIO, the same name the activator is exported under at the end of the file.
US_INITIALIZE_MODULE(TractIO)

namespace
{
  // VTK registers the object factories of the rendering libraries this module pulls in and
  // never withdraws them; unmapping those libraries with the module would leave the factory
  // registry pointing into freed code at exit. The VTK libraries loaded with the module stay.
  struct KeepVtkLibrariesLoaded
  {
    // Runs while the library loads, before the factory registration below, because objects in one
    // translation unit are constructed in order of definition.
    KeepVtkLibrariesLoaded()
    {
      // dl_iterate_phdr visits every loaded object. A name whose file part starts with "libvtk" is
      // reopened with RTLD_NOLOAD, which only raises the count of an already loaded library, and
      // with RTLD_NODELETE, which keeps it mapped after the last dlclose. The main program's empty
      // name has no '/' and is skipped. Example: "/usr/lib/libvtkCommonCore.so" matches, while
      // "libvtk" appearing only in a directory name does not.
      dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
          const char* name = info->dlpi_name;
          const char* base = name ? std::strrchr(name, '/') : nullptr;
          if (base && std::strncmp(base + 1, "libvtk", 6) == 0)
            dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
          // Returning 0 continues the walk over the remaining objects.
          return 0;
        },
        nullptr);
    }
  } keepVtkLibrariesLoaded;

  class RegisterFiberTrackingObjectFactory
  {
  public:
    // Registered while the library loads; the destructor withdraws it when static objects are
    // destroyed, so the core factory drops it as the library goes away.
    RegisterFiberTrackingObjectFactory() : m_Factory(mitk::FiberTrackingObjectFactory::New())
    {
      mitk::CoreObjectFactory::GetInstance()->RegisterExtraFactory(m_Factory);
    }
    ~RegisterFiberTrackingObjectFactory() { mitk::CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(m_Factory); }

  private:
    mitk::FiberTrackingObjectFactory::Pointer m_Factory;
  };

  RegisterFiberTrackingObjectFactory registerFiberTrackingObjectFactory;
}

MITK_REGISTER_SERIALIZER(FiberBundleSerializer)
MITK_REGISTER_SERIALIZER(FilteredFiberBundleSerializer)

namespace mitk
{
  class DiffusionModuleActivator : public us::ModuleActivator
  {
  public:
    void Load(us::ModuleContext* context) override
    {
      // Clearing first makes a repeated Load replace the earlier registrations instead of adding a
      // second set.
      DeleteMimeTypes();
      m_MimeTypes = TractIOMimeTypes::Get();
      for (CustomMimeType* mimeType : m_MimeTypes)
      {
        us::ServiceProperties properties;
        properties[us::ServiceConstants::SERVICE_RANKING()] = RankingOf(mimeType->GetName());
        m_MimeTypeRegistrations.push_back(context->RegisterService<CustomMimeType>(mimeType, properties));
      }

      // Each reader and writer registers itself as a service in its constructor, so creating it is
      // all the registration needed; the pointers are kept to delete them in Unload.
      m_FiberBundleVtkReader = new FiberBundleVtkReader();
      m_FiberBundleTrackVisReader = new FiberBundleTrackVisReader();
      m_FiberBundleTckReader = new FiberBundleTckReader();
      m_FiberBundleDicomReader = new FiberBundleDicomReader();

      m_FiberBundleVtkWriter = new FiberBundleVtkWriter();
      m_FiberBundleTckWriter = new FiberBundleTckWriter();
      m_FiberBundleTrackVisWriter = new FiberBundleTrackVisWriter();
      m_FiberBundleDicomWriter = new FiberBundleDicomWriter();
    }

    void Unload(us::ModuleContext*) override
    {
      DeleteMimeTypes();
      Delete(m_FiberBundleVtkReader);
      Delete(m_FiberBundleTckReader);
      Delete(m_FiberBundleTrackVisReader);
      Delete(m_FiberBundleDicomReader);
      Delete(m_FiberBundleDicomWriter);
      Delete(m_FiberBundleVtkWriter);
      Delete(m_FiberBundleTckWriter);
      Delete(m_FiberBundleTrackVisWriter);
    }

  private:
    // Gives the four fiber formats negative ranks, from TrackVis (-1) down to DICOM (-4), and
    // every other TractIO type 10, so the connectomics, forest and composite types rank above all
    // four.
    static int RankingOf(const std::string& name)
    {
      if (name == TractIOMimeTypes::FIBERBUNDLE_TRK_MIMETYPE_NAME())
        return -1;
      if (name == TractIOMimeTypes::FIBERBUNDLE_TCK_MIMETYPE_NAME())
        return -2;
      if (name == TractIOMimeTypes::FIBERBUNDLE_VTK_MIMETYPE_NAME())
        return -3;
      if (name == TractIOMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE_NAME())
        return -4;
      return 10;
    }

    // Nulls the pointer so that a second Unload, or an Unload without Load, deletes nothing twice.
    template <class T>
    static void Delete(T*& object)
    {
      delete object;
      object = nullptr;
    }

    // Withdrawn before deletion, so that the registry never holds a freed mime type.
    void DeleteMimeTypes()
    {
      for (auto& registration : m_MimeTypeRegistrations)
        registration.Unregister();
      m_MimeTypeRegistrations.clear();
      for (CustomMimeType* mimeType : m_MimeTypes)
        delete mimeType;
      m_MimeTypes.clear();
    }

    FiberBundleVtkReader* m_FiberBundleVtkReader = nullptr;
    FiberBundleTckReader* m_FiberBundleTckReader = nullptr;
    FiberBundleTrackVisReader* m_FiberBundleTrackVisReader = nullptr;
    FiberBundleDicomReader* m_FiberBundleDicomReader = nullptr;
    FiberBundleDicomWriter* m_FiberBundleDicomWriter = nullptr;
    FiberBundleVtkWriter* m_FiberBundleVtkWriter = nullptr;
    FiberBundleTckWriter* m_FiberBundleTckWriter = nullptr;
    FiberBundleTrackVisWriter* m_FiberBundleTrackVisWriter = nullptr;
    std::vector<CustomMimeType*> m_MimeTypes;
    std::vector<us::ServiceRegistration<CustomMimeType>> m_MimeTypeRegistrations;
  };
}

US_EXPORT_MODULE_ACTIVATOR(TractIO, mitk::DiffusionModuleActivator)
