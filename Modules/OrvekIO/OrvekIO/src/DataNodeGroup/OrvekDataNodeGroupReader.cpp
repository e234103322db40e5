/*
 * Registers a reader for the node group mime type. Its DoRead never opens the input: every file of
 * this type yields one new DataNodeGroup, so only the file's type carries meaning.
 */
#include "DataNodeGroup/OrvekDataNodeGroupReader.h"

#include "OrvekIOMimeTypes.h"

#include <OrvekDataNodeGroup.h>

namespace Orvek
{
  namespace IO
  {
    DataNodeGroupReader::DataNodeGroupReader()
      : mitk::AbstractFileReader(GetDataNodeGroupMimeType(), GetDataNodeGroupDescription())
    {
      RegisterService();
    }

    DataNodeGroupReader::DataNodeGroupReader(const DataNodeGroupReader& other) : mitk::AbstractFileReader(other) {}
    DataNodeGroupReader::~DataNodeGroupReader() = default;
    DataNodeGroupReader* DataNodeGroupReader::Clone() const { return new DataNodeGroupReader(*this); }

    std::vector<itk::SmartPointer<mitk::BaseData>> DataNodeGroupReader::DoRead()
    {
      return {Common::DataNodeGroup::New().GetPointer()};
    }
  }
}
