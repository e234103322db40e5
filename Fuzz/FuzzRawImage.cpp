// Feeds the input to the raw image reader: the first 6 bytes choose the pixel type, the
// dimension, three sizes and the byte order; the rest is the file.
#include "FuzzReader.h"

#include <mitkIOConstants.h>
#include <mitkRawImageFileReader.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 6)
    return 0;
  static fuzz::InputFile input("input.raw");
  using C = mitk::IOConstants;
  const std::string types[] = {C::PIXEL_TYPE_CHAR(), C::PIXEL_TYPE_UCHAR(), C::PIXEL_TYPE_SHORT(),
                               C::PIXEL_TYPE_USHORT(), C::PIXEL_TYPE_INT(), C::PIXEL_TYPE_UINT(),
                               C::PIXEL_TYPE_FLOAT(), C::PIXEL_TYPE_DOUBLE(), "bogus"};
  mitk::RawImageFileReader reader;
  reader.SetOption(C::PIXEL_TYPE(), types[data[0] % 9]);
  reader.SetOption(C::DIMENSION(), static_cast<int>(data[1] % 6));
  reader.SetOption(C::SIZE_X(), static_cast<int>(data[2]) - 8);
  reader.SetOption(C::SIZE_Y(), static_cast<double>(data[3]));
  reader.SetOption(C::SIZE_Z(), std::to_string(data[4] % 32));
  reader.SetOption(C::SIZE_T(), static_cast<unsigned int>(data[4] / 32));
  reader.SetOption(C::ENDIANNESS(), data[5] % 2 ? C::ENDIANNESS_BIG() : C::ENDIANNESS_LITTLE());
  fuzz::ReadWith(reader, input, data + 6, size - 6);
  return 0;
}
