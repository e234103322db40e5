#pragma once

#include <string>

namespace mitk
{
  // Option keys and values of the framework's readers and writers. The raw image reader reads
  // PIXEL_TYPE (one of the PIXEL_TYPE_* texts), DIMENSION (2, 3 or 4, a number of any type),
  // SIZE_X ... SIZE_T (numbers of any type) and ENDIANNESS (ENDIANNESS_LITTLE or _BIG).
  struct IOConstants
  {
    static std::string PIXEL_TYPE();
    static std::string PIXEL_TYPE_CHAR();
    static std::string PIXEL_TYPE_UCHAR();
    static std::string PIXEL_TYPE_SHORT();
    static std::string PIXEL_TYPE_USHORT();
    static std::string PIXEL_TYPE_INT();
    static std::string PIXEL_TYPE_UINT();
    static std::string PIXEL_TYPE_FLOAT();
    static std::string PIXEL_TYPE_DOUBLE();

    static std::string DIMENSION();
    static std::string SIZE_X();
    static std::string SIZE_Y();
    static std::string SIZE_Z();
    static std::string SIZE_T();

    static std::string ENDIANNESS();
    static std::string ENDIANNESS_LITTLE();
    static std::string ENDIANNESS_BIG();
  };
}
