#pragma once

#include <string>
#include <vector>

namespace mitk
{
  namespace FilePreflight
  {
    // The data files an image header names, as the header writes them (the toolkit reads a
    // relative name beside the header): the NRRD "data file" (.nrrd, .nhdr) and the MetaImage
    // ElementDataFile (.mha, .mhd), whether one name, the files of a numbered-file pattern or
    // the names of a LIST, each as the toolkit takes it; for one MetaImage data file also the
    // names with ".gz" and ".Z" that the toolkit reads when it is missing. Empty for data
    // inside the header's file and for other extensions.
    // Reads only the header (the data files need not exist); throws mitk::Exception as the
    // checks do for a header that cannot be read.
    std::vector<std::string> DetachedDataFiles(const std::string& path);
  }
}
