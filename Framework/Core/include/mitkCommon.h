/*
 * These macros give each framework class its type aliases, name queries and smart-pointer
 * factories. The class macros differ in how far the class-hierarchy list reaches. A class declared
 * with no parent, or with an ITK parent, lists only itself. mitkClassMacro adds its superclass's
 * list after its own name, so the chain continues until it reaches a class declared with one of
 * the other two macros. The New macros and the clone macro return smart pointers that hold the new
 * object.
 */
#pragma once

#include <itkObject.h>
#include <itkObjectFactory.h>
#include <itkMacro.h>
#include <itkSmartPointer.h>

#include <string>
#include <vector>

// Class macros that give every framework class the same face: type aliases, the class name
// and the list of class names from the class itself up through its framework bases.

#define mitkClassMacroNoParent(className)                                             \
  using Self = className;                                                             \
  static const char* GetStaticNameOfClass() { return #className; }                    \
  virtual const char* GetNameOfClass() const { return #className; }                   \
  static std::vector<std::string> GetStaticClassHierarchy() { return {#className}; }  \
  virtual std::vector<std::string> GetClassHierarchy() const { return Self::GetStaticClassHierarchy(); }

// This macro is for classes whose direct superclass comes from ITK. GetNameOfClass overrides the
// ITK virtual, but GetClassHierarchy is introduced here as a new virtual that lists only this
// class. For example, BaseData, which is declared with this macro, yields {"BaseData"}.
#define mitkClassMacroItkParent(className, SuperClassName)                            \
  using Self = className;                                                             \
  using Superclass = SuperClassName;                                                  \
  using Pointer = itk::SmartPointer<Self>;                                            \
  using ConstPointer = itk::SmartPointer<const Self>;                                 \
  static const char* GetStaticNameOfClass() { return #className; }                    \
  const char* GetNameOfClass() const override { return #className; }                  \
  static std::vector<std::string> GetStaticClassHierarchy() { return {#className}; }  \
  virtual std::vector<std::string> GetClassHierarchy() const { return Self::GetStaticClassHierarchy(); }

// The superclass must itself be declared with one of these macros, because this macro calls
// Superclass::GetStaticClassHierarchy and overrides GetClassHierarchy. For example, ColorProperty
// over BaseProperty yields {"ColorProperty", "BaseProperty"}. A writer's base data type is matched
// against a list like this.
#define mitkClassMacro(className, SuperClassName)                                     \
  using Self = className;                                                             \
  using Superclass = SuperClassName;                                                  \
  using Pointer = itk::SmartPointer<Self>;                                            \
  using ConstPointer = itk::SmartPointer<const Self>;                                 \
  static const char* GetStaticNameOfClass() { return #className; }                    \
  const char* GetNameOfClass() const override { return #className; }                  \
  static std::vector<std::string> GetStaticClassHierarchy()                           \
  {                                                                                   \
    std::vector<std::string> result{#className};                                      \
    const auto parents = Superclass::GetStaticClassHierarchy();                       \
    result.insert(result.end(), parents.begin(), parents.end());                      \
    return result;                                                                    \
  }                                                                                   \
  std::vector<std::string> GetClassHierarchy() const override { return Self::GetStaticClassHierarchy(); }

// After new, the reference count is 1; assigning to Pointer raises it to 2, and UnRegister brings
// it back to 1. The returned pointer therefore ends up as the only owner. Because the constructor
// is called from inside the class, it can stay protected.
#define mitkNewMacro1Param(classname, type)                                           \
  static Pointer New(type _arg)                                                       \
  {                                                                                   \
    Pointer smartPtr = new classname(_arg);                                           \
    smartPtr->UnRegister();                                                           \
    return smartPtr;                                                                  \
  }

// This follows the same reference-count steps as the one-parameter form and passes the two
// arguments on in order.
#define mitkNewMacro2Param(classname, typea, typeb)                                   \
  static Pointer New(typea _arga, typeb _argb)                                        \
  {                                                                                   \
    Pointer smartPtr = new classname(_arga, _argb);                                   \
    smartPtr->UnRegister();                                                           \
    return smartPtr;                                                                  \
  }

// This also follows the same reference-count steps, passing the three arguments to the constructor
// in the order given.
#define mitkNewMacro3Param(classname, typea, typeb, typec)                            \
  static Pointer New(typea _arga, typeb _argb, typec _argc)                           \
  {                                                                                   \
    Pointer smartPtr = new classname(_arga, _argb, _argc);                            \
    smartPtr->UnRegister();                                                           \
    return smartPtr;                                                                  \
  }

// Clone through a protected InternalClone() that every cloneable class implements.
#define mitkCloneMacro(classname)                                                     \
  Pointer Clone() const                                                               \
  {                                                                                   \
    Pointer smartPtr = dynamic_cast<classname*>(this->InternalClone().GetPointer());  \
    return smartPtr;                                                                  \
  }
