#pragma once

// The system's errors that say a write failed for want of space, and how a refusal words them.

#include <string>

namespace mitk
{
  namespace FullDisk
  {
    // Whether the system's error number says that the disk is full: no space left on the
    // device (ENOSPC) or the user's quota used up (EDQUOT).
    bool Is(int error);

    // "the disk is full (<the system's words>)", to follow "Could not save \"<path>\": ".
    std::string Reason(int error);
  }
}
