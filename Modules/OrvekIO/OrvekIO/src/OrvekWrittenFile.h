#pragma once

#include <cstdio>

namespace Orvek
{
  namespace IO
  {
    // Flushes and closes a file that was written: the error that kept what was written from
    // reaching it whole (errno as the writes left it, or that of the flush or the close; EIO
    // where none says), 0 once all of it did. Set errno to 0 before the writes.
    int CloseWrittenFile(std::FILE* file);
  }
}
