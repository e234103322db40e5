#pragma once

#include <mitkAbstractFileReader.h>

namespace Orvek
{
  namespace IO
  {
    // Reads a node-group placeholder (".dng"): whatever the file holds, the result is one new
    // empty Orvek::Common::DataNodeGroup. The file is not opened.
    class DataNodeGroupReader : public mitk::AbstractFileReader
    {
    public:
      DataNodeGroupReader();
      ~DataNodeGroupReader() override;

    protected:
      DataNodeGroupReader(const DataNodeGroupReader& other);
      std::vector<itk::SmartPointer<mitk::BaseData>> DoRead() override;
      DataNodeGroupReader* Clone() const override;
    };
  }
}
