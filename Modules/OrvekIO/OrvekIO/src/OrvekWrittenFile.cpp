/*
 * Flushes and closes a written file, keeping the first error seen, taken from errno or EIO.
 */
#include "OrvekWrittenFile.h"

#include <cerrno>

namespace Orvek
{
  namespace IO
  {
    int CloseWrittenFile(std::FILE* file)
    {
      int error = 0;
      if (std::fflush(file) != 0 || std::ferror(file))
        error = errno ? errno : EIO;
      if (std::fclose(file) != 0 && !error)
        error = errno ? errno : EIO;
      return error;
    }
  }
}
