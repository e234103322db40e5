#pragma once

#include <mitkAbstractFileWriter.h>

namespace Orvek
{
  namespace IO
  {
    // Writes the fixed 63-character placeholder text for any node group, to the output stream
    // when the framework gives one, else to the output location.
    class DataNodeGroupWriter : public mitk::AbstractFileWriter
    {
    public:
      // The whole content of a placeholder file.
      static const char* const PlaceholderText;

      DataNodeGroupWriter();
      ~DataNodeGroupWriter() override;

      // Throws mitk::Exception "Stream not good." when the target (a given stream, or the file
      // that cannot be opened) cannot be written to, and "Could not write \"<path>\": <reason>"
      // when the file could not be written whole.
      void Write() override;

    protected:
      DataNodeGroupWriter(const DataNodeGroupWriter& other);
      DataNodeGroupWriter* Clone() const override;
    };
  }
}
