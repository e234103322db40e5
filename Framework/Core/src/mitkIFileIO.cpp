/*
 * Destructors of the file-IO interfaces, and the service property keys under which readers and
 * writers give their description, mime type and data type.
 */
#include "mitkIFileIO.h"
#include "mitkIFileReader.h"
#include "mitkIFileWriter.h"

namespace mitk
{
  IFileIO::~IFileIO() = default;
  IFileReader::~IFileReader() = default;
  IFileWriter::~IFileWriter() = default;

  std::string IFileIO::PROP_DESCRIPTION() { return "org.mitk.IFileIO.description"; }
  std::string IFileIO::PROP_MIMETYPE() { return "org.mitk.IFileIO.mimetype"; }
  std::string IFileWriter::PROP_BASEDATA_TYPE() { return "org.mitk.IFileWriter.basedatatype"; }
}
