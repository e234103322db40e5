#pragma once

#include <string>

namespace mitk
{
  class DataNode;
}

// Tells the user, in a warning box on the main window, that the task failed for the node and
// why; the entry then goes on with its next node.
void WarnFailedFor(const mitk::DataNode* node, const char* task, const std::string& reason);
