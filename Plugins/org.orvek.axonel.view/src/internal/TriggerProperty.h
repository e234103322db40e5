#pragma once

#include <string>

namespace mitk
{
  class DataNode;
}

// Writes a request into a trigger property of the node's default property list. The observer
// installed on the property acts inside the setter and puts the idle value back. When nothing
// consumed the request (no observer on this node, "DisableCallback", an observer of the same
// table already running, or an observer that threw), the idle value is put back here, so the
// next identical request is again a change and no scene stores a pending request; a property
// the node did not have before is removed again. Exceptions of the observer pass through.
void SetTrigger(mitk::DataNode* node, const char* key, bool request, bool idle);
void SetTrigger(mitk::DataNode* node, const char* key, int request, int idle);
void SetTrigger(mitk::DataNode* node, const char* key, const std::string& request, const std::string& idle);
