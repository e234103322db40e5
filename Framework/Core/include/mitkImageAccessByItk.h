/*
 * The entry macros evaluate the image expression once into a local pointer and check the
 * dimension. mitkAccessByItkSwitch_ then turns the pixel-type index into a typed toolkit view and
 * expands the call inside the matching case. Each macro expands to a braced block, so its locals
 * never clash with the caller's names.
 */
#pragma once

// Calls a function template on the image toolkit view of a framework image, dispatching on
// the pixel type (int, unsigned int, short, unsigned short, char, unsigned char, double,
// float) and the dimension. The function receives an itk::Image<T, D>* that shares the
// framework image's buffer. Unsupported types or dimensions throw AccessByItkException.
//
//   AccessByItk(image, Function)                       dimensions 2 and 3
//   AccessByItk_n(image, Function, (arg1, arg2))
//   AccessFixedDimensionByItk(image, Function, 3)
//   AccessFixedDimensionByItk_n(image, Function, 3, (arg1))

#include "mitkException.h"
#include "mitkImageToItk.h"

namespace mitk
{
  class AccessByItkException : public Exception
  {
  public:
    // Thrown by the dimension check and by the pixel-type fallback, so callers can catch access
    // failures apart from other framework exceptions.
    mitkExceptionClassMacro(AccessByItkException, Exception)
  };

  // Position of the image's pixel type in the dispatch list above, or -1.
  int AccessByItkPixelTypeIndex(const Image* image);
  // Receives the allowed dimensions and their text form (such as "(2)(3)"), which is used for the
  // error message.
  void AccessByItkCheckDimension(const Image* image, const unsigned int* allowed, unsigned int count,
                                 const char* allowedText);
  // Marked noreturn, so the switch's default case needs no break and flow never continues after an
  // unknown pixel type.
  [[noreturn]] void AccessByItkThrowPixelType(const Image* image);
}

// Turns a parenthesised argument tuple into trailing arguments: mitkAccessByItkArgs_ (a, b)
// expands to ", a, b", so F(view mitkAccessByItkArgs_ (a, b)) becomes F(view, a, b).
#define mitkAccessByItkArgs_(...) , __VA_ARGS__

// Case numbers must match the order AccessByItkPixelTypeIndex uses; index -1 falls to the default
// and throws. Each case has its own braces, so mitkAccessView can be declared eight times. The
// view lives only until the end of its case, so the called function must not keep the raw pointer
// beyond the call. The function is instantiated for all eight pixel types, so it must compile for
// each one.
#define mitkAccessByItkSwitch_(mitkImage, dimension, CALL)                                         \
  switch (mitk::AccessByItkPixelTypeIndex(mitkImage))                                              \
  {                                                                                                \
    case 0: { auto mitkAccessView = mitk::MakeItkImageView<int, dimension>(mitkImage); CALL; break; }            \
    case 1: { auto mitkAccessView = mitk::MakeItkImageView<unsigned int, dimension>(mitkImage); CALL; break; }   \
    case 2: { auto mitkAccessView = mitk::MakeItkImageView<short, dimension>(mitkImage); CALL; break; }          \
    case 3: { auto mitkAccessView = mitk::MakeItkImageView<unsigned short, dimension>(mitkImage); CALL; break; } \
    case 4: { auto mitkAccessView = mitk::MakeItkImageView<char, dimension>(mitkImage); CALL; break; }           \
    case 5: { auto mitkAccessView = mitk::MakeItkImageView<unsigned char, dimension>(mitkImage); CALL; break; }  \
    case 6: { auto mitkAccessView = mitk::MakeItkImageView<double, dimension>(mitkImage); CALL; break; }         \
    case 7: { auto mitkAccessView = mitk::MakeItkImageView<float, dimension>(mitkImage); CALL; break; }          \
    default: mitk::AccessByItkThrowPixelType(mitkImage);                                           \
  }

// dimension becomes a template argument, so it must be a compile-time constant; # turns it into
// the message text, e.g. 3 gives "(3)". An image of any other dimension throws before any view is
// made.
#define AccessFixedDimensionByItk(mitkImage, itkImageTypeFunction, dimension)                      \
  {                                                                                                \
    const mitk::Image* mitkAccessImage = (mitkImage);                                               \
    const unsigned int mitkAccessDims[] = {dimension};                                              \
    mitk::AccessByItkCheckDimension(mitkAccessImage, mitkAccessDims, 1, "(" #dimension ")");        \
    mitkAccessByItkSwitch_(mitkAccessImage, dimension, itkImageTypeFunction(mitkAccessView.GetPointer())) \
  }

// va_tuple must be parenthesised even for one argument, e.g. (x), because mitkAccessByItkArgs_
// consumes the parentheses.
#define AccessFixedDimensionByItk_n(mitkImage, itkImageTypeFunction, dimension, va_tuple)           \
  {                                                                                                \
    const mitk::Image* mitkAccessImage = (mitkImage);                                               \
    const unsigned int mitkAccessDims[] = {dimension};                                              \
    mitk::AccessByItkCheckDimension(mitkAccessImage, mitkAccessDims, 1, "(" #dimension ")");        \
    mitkAccessByItkSwitch_(mitkAccessImage, dimension,                                              \
                           itkImageTypeFunction(mitkAccessView.GetPointer() mitkAccessByItkArgs_ va_tuple)) \
  }

#define AccessByItk(mitkImage, itkImageTypeFunction)                                                \
  {                                                                                                \
    const mitk::Image* mitkAccessImage = (mitkImage);                                               \
    const unsigned int mitkAccessDims[] = {2, 3};                                                   \
    mitk::AccessByItkCheckDimension(mitkAccessImage, mitkAccessDims, 2, "(2)(3)");                  \
    if (mitkAccessImage->GetDimension() == 2)                                                       \
    {                                                                                              \
      mitkAccessByItkSwitch_(mitkAccessImage, 2, itkImageTypeFunction(mitkAccessView.GetPointer())) \
    }                                                                                              \
    else                                                                                           \
    {                                                                                              \
      mitkAccessByItkSwitch_(mitkAccessImage, 3, itkImageTypeFunction(mitkAccessView.GetPointer())) \
    }                                                                                              \
  }

#define AccessByItk_n(mitkImage, itkImageTypeFunction, va_tuple)                                    \
  {                                                                                                \
    const mitk::Image* mitkAccessImage = (mitkImage);                                               \
    const unsigned int mitkAccessDims[] = {2, 3};                                                   \
    mitk::AccessByItkCheckDimension(mitkAccessImage, mitkAccessDims, 2, "(2)(3)");                  \
    if (mitkAccessImage->GetDimension() == 2)                                                       \
    {                                                                                              \
      mitkAccessByItkSwitch_(mitkAccessImage, 2,                                                    \
                             itkImageTypeFunction(mitkAccessView.GetPointer() mitkAccessByItkArgs_ va_tuple)) \
    }                                                                                              \
    else                                                                                           \
    {                                                                                              \
      mitkAccessByItkSwitch_(mitkAccessImage, 3,                                                    \
                             itkImageTypeFunction(mitkAccessView.GetPointer() mitkAccessByItkArgs_ va_tuple)) \
    }                                                                                              \
  }
