/*
 * Fixed names of image properties and their values: the pixel type and the eight types it may
 * name, the dimension, the size along x, y, z and t, and the byte order, little or big endian.
 */
#include "mitkIOConstants.h"

namespace mitk
{
  // The key; the functions after it give its values, each the name of a C++ type.
  std::string IOConstants::PIXEL_TYPE() { return "Pixel type"; }
  std::string IOConstants::PIXEL_TYPE_CHAR() { return "char"; }
  std::string IOConstants::PIXEL_TYPE_UCHAR() { return "unsigned char"; }
  std::string IOConstants::PIXEL_TYPE_SHORT() { return "short"; }
  std::string IOConstants::PIXEL_TYPE_USHORT() { return "unsigned short"; }
  std::string IOConstants::PIXEL_TYPE_INT() { return "int"; }
  std::string IOConstants::PIXEL_TYPE_UINT() { return "unsigned int"; }
  std::string IOConstants::PIXEL_TYPE_FLOAT() { return "float"; }
  std::string IOConstants::PIXEL_TYPE_DOUBLE() { return "double"; }

  std::string IOConstants::DIMENSION() { return "Dimension"; }
  std::string IOConstants::SIZE_X() { return "Size X"; }
  std::string IOConstants::SIZE_Y() { return "Size Y"; }
  std::string IOConstants::SIZE_Z() { return "Size Z"; }
  std::string IOConstants::SIZE_T() { return "Size T"; }

  std::string IOConstants::ENDIANNESS() { return "Endianness"; }
  std::string IOConstants::ENDIANNESS_LITTLE() { return "Little endian"; }
  std::string IOConstants::ENDIANNESS_BIG() { return "Big endian"; }
}
