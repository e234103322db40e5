#pragma once
// Saves the visible streamlines of the registered fiber-node maps into a file or the storage.

#include "OrvekFiberNodeData.h"

#include <QString>

#include <string>

namespace Orvek
{
  class DataManager;

  namespace Fiber
  {
    class Saver
    {
    public:
      // The process-wide saver.
      static Saver& Instance();
      // Settings key of the folder of saved fibers (shared with the statistics export).
      static const QString DEFAULT_DIR;

      // realTime true: the real-time tractography map; false: the fibers manager's map. Null
      // withdraws the map.
      void AddNodes(FiberNodeMap* nodes, bool realTime);

      // Everything visible; toStorage: into a new node "Fiber bundle", else into a file.
      void Save(bool toStorage, DataManager& dataManager);
      // One dataset's visible fibers.
      void Save(const mitk::DataNode* dataset, bool toStorage, DataManager& dataManager);
      // One tract group's visible fibers.
      void Save(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup, bool toStorage,
                DataManager& dataManager);

      // The merged bundle of everything registered (never null).
      mitk::FilteredFiberBundle::Pointer FiberBundleFromVisibleStreamlines() const;
      // A dataset's visible fibers; null when it is hidden or unknown.
      mitk::FilteredFiberBundle::Pointer FiberBundleFromVisibleStreamlines(const mitk::DataNode* dataset,
                                                                          bool withColors) const;
      // A tract group's visible fibers; null when either node is hidden or the group has no part.
      mitk::FilteredFiberBundle::Pointer FiberBundleFromVisibleStreamlines(const mitk::DataNode* dataset,
                                                                          const mitk::DataNode* tractGroup,
                                                                          bool withColors) const;
      // A node whose bundle the engine does not manage (a plain mitk::FiberBundle) shows all its
      // fibers while it is visible: they are saved into a file as SaveToFile does, as a filtered
      // bundle (the .trk and .tck writers take no other).
      void SaveWholeToFile(const mitk::DataNode* node);

      // Shows "There's no visible fiber on the screen." and returns true for a null bundle or one
      // without points.
      bool Warn(const mitk::FilteredFiberBundle* bundle) const;
      // Adds a node "Fiber bundle" holding the bundle, without parent.
      void SaveToDM(mitk::FilteredFiberBundle* bundle, DataManager& dataManager) const;
      // Asks for a path (defaultName proposed) and saves the bundle there; a cancel saves nothing.
      // Errors of the framework's save reach the caller as mitk::Exception naming the path.
      void SaveToFile(const mitk::FilteredFiberBundle* bundle, const std::string& defaultName);
      // An upper bound of the points of the merged export.
      unsigned int TotalNbPoints() const;

    private:
      Saver() = default;
      // Warns about an empty bundle, else saves it into the storage or a file.
      void Deliver(mitk::FilteredFiberBundle* bundle, bool toStorage, DataManager& dataManager,
                   const std::string& defaultName);

      FiberNodeMap* m_FiberNodes = nullptr;
      FiberNodeMap* m_RealTimeNodes = nullptr;
    };
  } // namespace Fiber
} // namespace Orvek
