#pragma once

#include <itkCreateObjectFunction.h>
#include <itkObjectFactoryBase.h>
#include <itkVersion.h>

// Makes the serializer class mitk::classname (or ::classname) known to the scene reader and
// writer while the library that uses the macro is loaded: an image toolkit object factory
// "<classname>Factory" with one enabled override of the class name "<classname>" (described as
// "Generated factory for <classname>"), registered at library load and unregistered at unload.
// Use once per serializer, at global scope, after the class is declared.
#define MITK_REGISTER_SERIALIZER(classname)                                                    \
  namespace mitk                                                                               \
  {                                                                                            \
    class classname##Factory : public ::itk::ObjectFactoryBase                                 \
    {                                                                                          \
    public:                                                                                    \
      using Self = classname##Factory;                                                         \
      using Superclass = ::itk::ObjectFactoryBase;                                             \
      using Pointer = ::itk::SmartPointer<Self>;                                               \
      using ConstPointer = ::itk::SmartPointer<const Self>;                                    \
      itkFactorylessNewMacro(Self);                                                            \
      const char* GetNameOfClass() const override { return #classname "Factory"; }             \
      /* the installed ITK's version: another one makes ITK warn of an incompatible factory */ \
      const char* GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }         \
      const char* GetDescription() const override { return "Generated factory for " #classname; } \
                                                                                               \
    protected:                                                                                 \
      classname##Factory()                                                                     \
      {                                                                                        \
        this->RegisterOverride(#classname, #classname, "Generated factory for " #classname, true, \
                               ::itk::CreateObjectFunction<classname>::New());                 \
      }                                                                                        \
    };                                                                                         \
                                                                                               \
    class classname##RegistrationMethod                                                        \
    {                                                                                          \
    public:                                                                                    \
      classname##RegistrationMethod()                                                          \
      {                                                                                        \
        m_Factory = classname##Factory::New();                                                 \
        ::itk::ObjectFactoryBase::RegisterFactory(m_Factory);                                  \
      }                                                                                        \
      ~classname##RegistrationMethod() { ::itk::ObjectFactoryBase::UnRegisterFactory(m_Factory); } \
                                                                                               \
    private:                                                                                   \
      classname##Factory::Pointer m_Factory;                                                   \
    };                                                                                         \
  }                                                                                            \
  static ::mitk::classname##RegistrationMethod somestaticinitializer_##classname;
