#pragma once

#include <itkCreateObjectFunction.h>
#include <itkObjectFactoryBase.h>
#include <itkVersion.h>

// Makes the serializer class mitk::classname (or ::classname) known to the scene reader and
// writer while the library that uses the macro is loaded: an image toolkit object factory
// "<classname>Factory" with one enabled override of the class name "<classname>" (described as
// "Generated factory for <classname>"), registered at library load and unregistered at unload.
// Use once per serializer, at global scope, after the class is declared.
#define MITK_REGISTER_SERIALIZER(classname) MITK_REGISTER_SERIALIZER_AS(classname, classname)

// The same for a serializer class offered under another name, so that one class can serve
// several data classes: factory "<name>Factory" with an override of "<name>" creating a
// classname. Factories registered in one source file register in the order of the uses.
#define MITK_REGISTER_SERIALIZER_AS(name, classname)                                           \
  namespace mitk                                                                               \
  {                                                                                            \
    class name##Factory : public ::itk::ObjectFactoryBase                                      \
    {                                                                                          \
    public:                                                                                    \
      using Self = name##Factory;                                                              \
      using Superclass = ::itk::ObjectFactoryBase;                                             \
      using Pointer = ::itk::SmartPointer<Self>;                                               \
      using ConstPointer = ::itk::SmartPointer<const Self>;                                    \
      itkFactorylessNewMacro(Self);                                                            \
      const char* GetNameOfClass() const override { return #name "Factory"; }                  \
      /* the installed ITK's version: another one makes ITK warn of an incompatible factory */ \
      const char* GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }          \
      const char* GetDescription() const override { return "Generated factory for " #name; }   \
                                                                                               \
    protected:                                                                                 \
      name##Factory()                                                                          \
      {                                                                                        \
        this->RegisterOverride(#name, #name, "Generated factory for " #name, true,             \
                               ::itk::CreateObjectFunction<classname>::New());                 \
      }                                                                                        \
    };                                                                                         \
                                                                                               \
    class name##RegistrationMethod                                                             \
    {                                                                                          \
    public:                                                                                    \
      name##RegistrationMethod()                                                               \
      {                                                                                        \
        m_Factory = name##Factory::New();                                                      \
        ::itk::ObjectFactoryBase::RegisterFactory(m_Factory);                                  \
      }                                                                                        \
      ~name##RegistrationMethod() { ::itk::ObjectFactoryBase::UnRegisterFactory(m_Factory); }  \
                                                                                               \
    private:                                                                                   \
      name##Factory::Pointer m_Factory;                                                        \
    };                                                                                         \
  }                                                                                            \
  static ::mitk::name##RegistrationMethod somestaticinitializer_##name;
