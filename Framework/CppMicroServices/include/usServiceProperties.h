#pragma once

#include "usAny.h"

#include <map>
#include <string>

namespace us
{
  // Properties of a service registration, by key.
  using ServiceProperties = std::map<std::string, Any>;
}
