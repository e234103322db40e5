#pragma once

#include <mitkAbstractFileReader.h>
#include <mitkException.h>

#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Orvek
{
  namespace IO
  {
    // Reads FDF images: a text header of lines "type key = value;" (lists in braces) followed
    // by the pixel block at the end of the file. The header gives the layout to the
    // framework's raw image reader, then the spacing (roi / matrix x 10), the origin (taken
    // as it is) and, with nine values, the axis directions.
    class FDFReader : public mitk::AbstractFileReader
    {
    public:
      // The header values, one field per known key; numbers start at 0, texts and lists empty.
      struct FDFHeader
      {
        float rank = 0;                          // "rank"
        std::string spatialRank;                 // "*spatial_rank"
        std::string storage;                     // "*storage"
        float bits = 0;                          // "bits"
        std::string type;                        // "*type"
        std::vector<float> matrix;               // "matrix[]"
        std::vector<std::string> abscissa;       // "*abscissa[]"
        std::vector<std::string> ordinate;       // "*ordinate[]"
        std::vector<float> span;                 // "span[]"
        std::vector<float> origin;               // "origin[]"
        std::vector<std::string> nucleus;        // "*nucleus[]"
        std::vector<float> nucfreq;              // "nucfreq[]"
        std::vector<float> location;             // "location[]"
        std::vector<float> roi;                  // "roi[]"
        float gap = 0;                           // "gap"
        std::string file;                        // "*file"
        int sliceNo = 0;                         // "slice_no"
        int slices = 0;                          // "slices"
        int echoNo = 0;                          // "echo_no"
        int echoes = 0;                          // "echoes"
        float TE = 0;                            // "TE"
        float te = 0;                            // "te"
        float TR = 0;                            // "TR"
        float tr = 0;                            // "tr"
        int roSize = 0;                          // "ro_size"
        int peSize = 0;                          // "pe_size"
        std::string sequence;                    // "*sequence"
        std::string studyid;                     // "*studyid"
        std::string position1;                   // "*position1"
        std::string position2;                   // "*position2"
        float TI = 0;                            // "TI"
        float ti = 0;                            // "ti"
        int arrayIndex = 0;                      // "array_index"
        float arrayDim = 0;                      // "array_dim"
        float image = 0;                         // "image"
        int displayOrder = 0;                    // "display_order"
        int bigendian = 0;                       // "bigendian"
        float imagescale = 0;                    // "imagescale"
        float psi = 0;                           // "psi"
        float phi = 0;                           // "phi"
        float theta = 0;                         // "theta"
        float dro = 0;                           // "dro"
        float dpe = 0;                           // "dpe"
        float dsl = 0;                           // "dsl"
        float bvalue = 0;                        // "bvalue"
        std::vector<float> orientation;          // "orientation[]"
        int checksum = 0;                        // "checksum"
      };

      // The image read has no geometry for time step 0, or the read gave no image.
      class InvalidGeometry : public mitk::Exception
      {
      public:
        mitkExceptionClassMacro(InvalidGeometry, mitk::Exception);
        ~InvalidGeometry() noexcept override;
      };

      FDFReader();
      ~FDFReader() override;

      // Parses the stream from its position to its end (pixel block included): every
      // non-empty line with at least four tokens (separators: comma, braces, ';' and blank)
      // whose second token is a known key stores its fourth token, or for a list the tokens
      // from the fourth to the one before the last. A value that does not convert is logged
      // and skipped.
      static FDFHeader ReadHeader(std::istream& stream);

      // The raw reader's options for the header. Throws mitk::Exception naming "matrix[]"
      // when it lacks a size the rank needs or a size is not a positive whole number.
      static void SetHeaderOptions(const FDFHeader& header, std::map<std::string, us::Any>& options);

      // Appends the tokens [first, last), converted to the element type, to the list; a token
      // that does not convert throws boost::bad_lexical_cast after the ones before it.
      using TokenIterator = std::vector<std::string_view>::const_iterator;
      static void LexicalPush(TokenIterator first, TokenIterator last, std::vector<float>& list);
      static void LexicalPush(TokenIterator first, TokenIterator last, std::vector<std::string>& list);

    protected:
      FDFReader(const FDFReader& other);
      std::vector<itk::SmartPointer<mitk::BaseData>> DoRead() override;
      FDFReader* Clone() const override;
    };
  }
}
