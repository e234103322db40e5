/*
 * Keeps the storages in a map keyed by renderer pointer: GetLocalStorage creates one on first
 * request and registers the handler with that renderer, ClearLocalStorage removes one, and the
 * destructor unregisters from each renderer still in the map.
 */
#pragma once

#include "mitkBaseLocalStorageHandler.h"
#include "mitkBaseRenderer.h"

#include <map>
#include <memory>

namespace mitk
{
  // One storage of type L per renderer, created on first use and dropped with the renderer.
  template <class L>
  class LocalStorageHandler : public BaseLocalStorageHandler
  {
  public:
    LocalStorageHandler() = default;
    // Copying is deleted because renderers hold this handler's address and each storage has a
    // single owner.
    LocalStorageHandler(const LocalStorageHandler&) = delete;
    LocalStorageHandler& operator=(const LocalStorageHandler&) = delete;

    ~LocalStorageHandler() override
    {
      for (auto& entry : m_Storages)
        entry.first->UnregisterLocalStorageHandler(this);
    }

    L* GetLocalStorage(BaseRenderer* renderer)
    {
      auto it = m_Storages.find(renderer);
      if (it != m_Storages.end())
        return it->second.get();
      auto storage = std::make_unique<L>();
      L* result = storage.get();
      m_Storages.emplace(renderer, std::move(storage));
      // Only a newly created storage registers, so a renderer is registered once however often it
      // asks; a null renderer gets a storage but no registration.
      if (renderer)
        renderer->RegisterLocalStorageHandler(this);
      return result;
    }

    // The storage of the renderer if it exists, without creating one.
    L* FindLocalStorage(BaseRenderer* renderer) const
    {
      auto it = m_Storages.find(renderer);
      return it == m_Storages.end() ? nullptr : it->second.get();
    }

    void ClearLocalStorage(BaseRenderer* renderer, bool unregisterFromRenderer = true) override
    {
      auto it = m_Storages.find(renderer);
      if (it == m_Storages.end())
        return;
      // False erases the storage without calling back into the renderer.
      if (unregisterFromRenderer && renderer)
        renderer->UnregisterLocalStorageHandler(this);
      m_Storages.erase(it);
    }

    std::size_t GetNumberOfStorages() const { return m_Storages.size(); }

  private:
    std::map<BaseRenderer*, std::unique_ptr<L>> m_Storages;
  };
}
