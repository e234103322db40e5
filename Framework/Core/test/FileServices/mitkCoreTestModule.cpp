// A file-service module for the tests: registers the ".axmod" mime type and a reader in its
// activator, and an extra core object factory from a static object at library load.
#include "mitkAbstractFileReader.h"
#include "mitkCoreObjectFactory.h"
#include "mitkCustomMimeType.h"
#include "mitkIOMimeTypes.h"
#include "mitkStringProperty.h"
#include "mitkSurface.h"

#include <usModuleActivator.h>
#include <usModuleContext.h>
#include <usModuleInitialization.h>
#include <usServiceConstants.h>

#include <fstream>
#include <memory>

// A test module whose activator, on load, registers a heap copy of a custom mime type for the
// "axmod" extension with service ranking 3, then creates a reader for that type that registers
// itself as a file reader service. Unloading destroys the reader, and its destructor withdraws
// that service. Apart from the activator, a namespace-scope object registers an extra core object
// factory with the CoreObjectFactory singleton during static initialisation and unregisters it
// during static destruction. The factory is therefore in place as soon as the library is loaded.
// It supplies no mappers and no file extensions; its only effect is the default property it gives
// nodes.
US_INITIALIZE_MODULE(MitkCoreTestModule)

namespace
{
  class TestModuleFactory : public mitk::CoreObjectFactoryBase
  {
  public:
    mitkClassMacro(TestModuleFactory, mitk::CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);
    mitk::Mapper::Pointer CreateMapper(mitk::DataNode*, mitk::MapperSlotId) override { return nullptr; }
    void SetDefaultProperties(mitk::DataNode* node) override
    {
      node->AddProperty("test module default", mitk::StringProperty::New("yes"));
    }
    std::string GetFileExtensions() override { return ""; }
    MultimapType GetFileExtensionsMap() override { return {}; }
    std::string GetSaveFileExtensions() override { return ""; }
    MultimapType GetSaveFileExtensionsMap() override { return {}; }
  };

  struct RegisterTestModuleFactory
  {
    RegisterTestModuleFactory()
    {
      factory = TestModuleFactory::New();
      mitk::CoreObjectFactory::GetInstance()->RegisterExtraFactory(factory);
    }
    ~RegisterTestModuleFactory() { mitk::CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(factory); }
    // Kept so that the destructor unregisters the very instance the constructor registered.
    TestModuleFactory::Pointer factory;
  } g_RegisterFactory;

  // Built afresh on each call. The reader and the activator both call it, so they share the same
  // name, category and extension.
  mitk::CustomMimeType ModuleMimeType()
  {
    mitk::CustomMimeType type(mitk::IOMimeTypes::DEFAULT_BASE_NAME() + ".test.axmod");
    type.SetCategory("Test");
    type.SetComment("Test module file");
    type.AddExtension("axmod");
    return type;
  }

  // Reads the first line of the file into the string property "content" of a surface.
  class ModuleReader : public mitk::AbstractFileReader
  {
  public:
    // The registration lasts as long as this object, and the destructor undoes it.
    ModuleReader() : AbstractFileReader(ModuleMimeType(), "Test module reader") { m_Registration = RegisterService(); }
    ~ModuleReader() override { m_Registration.Unregister(); }

  protected:
    // A copy leaves m_Registration default-constructed, so only the instance that registered
    // itself holds the service registration.
    ModuleReader(const ModuleReader& other) : AbstractFileReader(other) {}
    // Only the text up to the first line break is read. A file that cannot be opened, or is empty,
    // still gives one surface, with an empty "content" string.
    std::vector<itk::SmartPointer<mitk::BaseData>> DoRead() override
    {
      std::ifstream in(GetInputLocation());
      std::string line;
      std::getline(in, line);
      auto surface = mitk::Surface::New();
      surface->SetProperty("content", mitk::StringProperty::New(line));
      return {surface.GetPointer()};
    }
    ModuleReader* Clone() const override { return new ModuleReader(*this); }

  private:
    us::ServiceRegistration<mitk::IFileReader> m_Registration;
  };

  class Activator : public us::ModuleActivator
  {
  public:
    void Load(us::ModuleContext* context) override
    {
      // The clone stays owned by m_MimeType for the activator's lifetime, so the object registered
      // by pointer outlives this call.
      m_MimeType.reset(ModuleMimeType().Clone());
      us::ServiceProperties properties;
      properties[us::ServiceConstants::SERVICE_RANKING()] = 3;
      context->RegisterService<mitk::CustomMimeType>(m_MimeType.get(), properties);
      m_Reader = std::make_unique<ModuleReader>();
    }
    // Only the reader is released here; the mime type object stays in m_MimeType.
    void Unload(us::ModuleContext*) override { m_Reader.reset(); }

  private:
    std::unique_ptr<mitk::CustomMimeType> m_MimeType;
    std::unique_ptr<ModuleReader> m_Reader;
  };
}

US_EXPORT_MODULE_ACTIVATOR(MitkCoreTestModule, Activator)
