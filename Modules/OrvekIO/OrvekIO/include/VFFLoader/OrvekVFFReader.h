#pragma once

#include <mitkAbstractFileReader.h>

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace Orvek
{
  namespace IO
  {
    // Reads VFF images: an identifier line, header lines "key=value;", a line holding only a
    // form feed, then big-endian pixels at the end of the file. The header gives the layout
    // to the framework's raw image reader, then the axis directions and spacing (spacing x
    // element size). A header that does not convert or lacks a value the image needs is
    // logged and gives no image.
    class VFFReader : public mitk::AbstractFileReader
    {
    public:
      struct VFFHeader
      {
        std::uint32_t rank = 0;            // 0: no "rank" line
        std::string type;
        std::vector<float> size;
        double origin[3] = {0, 0, 0};      // read, not applied
        std::uint32_t bits = 0;            // 0: no "bits" line
        double spacing[3] = {0, 0, 0};
        float elementSize = 0;             // 1 after parsing when there is no "elementsize"
      };

      VFFReader();
      ~VFFReader() override;

      // Parses from the stream's position up to the form-feed line (the identifier line
      // first). A number that does not convert throws boost::bad_lexical_cast.
      VFFHeader ReadHeader(std::istream& stream) const;
      // Splits "key=value;" into the text before the first '=' and the text after it without
      // the line's last character; a line without '=' is key and value at once.
      void ParseLine(const std::string& line, std::string& key, std::string& value) const;
      // The raw reader's options for a checked header (see CheckHeader).
      void SetHeaderOptions(const VFFHeader& header, std::map<std::string, us::Any>& options) const;
      // Why the header cannot give an image ("" when it can): a missing rank, bits, size or
      // spacing, or values no image can have.
      static std::string CheckHeader(const VFFHeader& header);

    protected:
      VFFReader(const VFFReader& other);
      std::vector<itk::SmartPointer<mitk::BaseData>> DoRead() override;
      VFFReader* Clone() const override;
    };
  }
}
