#pragma once

namespace mitk
{
  class BaseRenderer;

  // Lets a renderer drop the per-renderer storages of mappers when it is destroyed.
  class BaseLocalStorageHandler
  {
  public:
    virtual ~BaseLocalStorageHandler() = default;
    virtual void ClearLocalStorage(BaseRenderer* renderer, bool unregisterFromRenderer = true) = 0;
  };
}
