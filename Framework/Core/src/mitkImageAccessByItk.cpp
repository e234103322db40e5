/*
 * Run-time checks for dispatching an image to ITK code: maps the pixel type to an index in a fixed
 * list of eight scalar types, tests the dimension against an allowed list, and throws for pixel
 * types not in that list.
 */
#include "mitkImageAccessByItk.h"

namespace mitk
{
  // Only single-component scalars qualify; the index order int, unsigned int, short, unsigned
  // short, char, unsigned char, double, float matches the list in AccessByItkThrowPixelType's
  // message, and -1 means not supported.
  int AccessByItkPixelTypeIndex(const Image* image)
  {
    const PixelType& type = image->GetPixelType();
    if (type.GetPixelType() != IOPixelEnum::SCALAR || type.GetNumberOfComponents() != 1)
      return -1;
    using C = IOComponentEnum;
    switch (type.GetComponentType())
    {
      case C::INT: return 0;
      case C::UINT: return 1;
      case C::SHORT: return 2;
      case C::USHORT: return 3;
      case C::CHAR: return 4;
      case C::UCHAR: return 5;
      case C::DOUBLE: return 6;
      case C::FLOAT: return 7;
      default: return -1;
    }
  }

  // Throws for a null or uninitialized image; allowedText only feeds the message.
  void AccessByItkCheckDimension(const Image* image, const unsigned int* allowed, unsigned int count,
                                 const char* allowedText)
  {
    if (!image || !image->IsInitialized())
      throw AccessByItkException(__FILE__, __LINE__, "Cannot access an uninitialized image");
    const unsigned int dimension = image->GetDimension();
    for (unsigned int i = 0; i < count; ++i)
      if (allowed[i] == dimension)
        return;
    throw AccessByItkException(__FILE__, __LINE__) << "Dimension " << dimension << " is not in " << allowedText;
  }

  void AccessByItkThrowPixelType(const Image* image)
  {
    throw AccessByItkException(__FILE__, __LINE__)
      << "Pixel type " << image->GetPixelType().GetTypeAsString()
      << " is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)";
  }
}
