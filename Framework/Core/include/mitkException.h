/*
 * Framework exceptions keep their file, line, description and location in itk::ExceptionObject,
 * and the message is built after construction by streaming values onto the description. The throw
 * macros create the exception at the calling site with an empty description. The usual form is a
 * throw macro followed by a chain of <<, where each link appends text and returns the exception
 * for the next one.
 */
#pragma once

#include "mitkCommon.h"

#include <itkMacro.h>

#include <sstream>
#include <string>

namespace mitk
{
  // Base of every framework exception. what() is the description alone: the text that
  // callers show to users.
  class Exception : public itk::ExceptionObject
  {
  public:
    Exception(const char* file, unsigned int line, const char* desc = "", const char* loc = "")
      : itk::ExceptionObject(file, line, desc, loc)
    {
    }
    Exception(const std::string& file, unsigned int line, const std::string& desc = "",
              const std::string& loc = "")
      : itk::ExceptionObject(file, line, desc, loc)
    {
    }
    ~Exception() noexcept override = default;

    const char* GetNameOfClass() const override { return "Exception"; }
    const char* what() const noexcept override { return GetDescription(); }

    template <class T>
    Exception& operator<<(const T& data)
    {
      // Any type with a std::ostream << works: a description "size " followed by << 5 becomes
      // "size 5".
      std::ostringstream ss;
      ss << GetDescription() << data;
      SetDescription(ss.str());
      return *this;
    }
  };
}

// Each subclass redefines operator<< to return its own type. With only the base operator, throw
// Sub(...) << text would throw the Exception& result, and so a plain mitk::Exception.
#define mitkExceptionClassMacro(ClassName, SuperClassName)                            \
  ClassName(const char* file, unsigned int lineNumber, const char* desc = "",         \
            const char* loc = "")                                                     \
    : SuperClassName(file, lineNumber, desc, loc)                                     \
  {                                                                                   \
  }                                                                                   \
  ClassName(const std::string& file, unsigned int lineNumber,                         \
            const std::string& desc = "", const std::string& loc = "")                \
    : SuperClassName(file, lineNumber, desc, loc)                                     \
  {                                                                                   \
  }                                                                                   \
  const char* GetNameOfClass() const override { return #ClassName; }                  \
  template <class T>                                                                  \
  ClassName& operator<<(const T& data)                                                \
  {                                                                                   \
    std::ostringstream ss;                                                            \
    ss << this->GetDescription() << data;                                             \
    this->SetDescription(ss.str());                                                   \
    return *this;                                                                     \
  }

// __FILE__ and __LINE__ expand where the macro is used, so the exception records the throwing
// site.
#define mitkThrow() throw mitk::Exception(__FILE__, __LINE__, "", ITK_LOCATION)
// classname must offer the constructor taking file, line, description and location, as
// mitkExceptionClassMacro gives.
#define mitkThrowException(classname) throw classname(__FILE__, __LINE__, "", ITK_LOCATION)
