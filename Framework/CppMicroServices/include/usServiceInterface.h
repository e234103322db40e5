#pragma once

#include <string>
#include <typeinfo>

namespace us
{
  // The name under which services of interface T are registered and looked up. The mangled
  // type name is the same in every library of the process.
  template <class T>
  std::string ServiceInterfaceId()
  {
    return typeid(T).name();
  }
}
