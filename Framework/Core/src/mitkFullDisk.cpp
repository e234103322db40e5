/*
 * Tells whether an error number means the disk or the user's quota is full, and words it.
 */
#include "mitkFullDisk.h"

#include <cerrno>
#include <cstring>

namespace mitk
{
  namespace FullDisk
  {
    bool Is(int error) { return error == ENOSPC || error == EDQUOT; }

    std::string Reason(int error) { return "the disk is full (" + std::string(std::strerror(error)) + ")"; }
  }
}
