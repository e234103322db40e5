#pragma once

#include <memory>

namespace berry
{
  // Shared ownership of workbench objects.
  template <class T>
  using SmartPointer = std::shared_ptr<T>;
}
