#pragma once

#include "mitkDataStorage.h"
#include "mitkPropertyList.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace mitk
{
  // Saves data nodes with their data, properties and source links as one scene file (a zip
  // archive, extension ".mitk") and loads them back.
  //
  // Each node's data is stored by the serializer named after the data's class (or the
  // closest base class) with "Serializer" appended, found through the image toolkit's object
  // factories; each property by "<property class>Serializer". A node whose data has no
  // serializer, or whose serializer fails, is stored without data file; the rest of the scene
  // is still saved. Loading reopens the data files with the ordinary readers
  // (IOUtil::Load), gives nodes the default properties and then the stored ones, and adds
  // the nodes with their source links restored.
  class SceneIO : public itk::Object
  {
  public:
    mitkClassMacroItkParent(SceneIO, itk::Object);
    itkFactorylessNewMacro(Self);

    using FailedBaseDataListType = DataStorage::SetOfObjects;

    // A node whose data SaveScene could not store: the node's name and why, in words for the
    // user (the serializer's reason, say).
    struct NodeFailure
    {
      std::string nodeName;
      std::string reason;
    };
    using NodeFailureList = std::vector<NodeFailure>;

    // Saves the given nodes (all nodes of the storage when null); links to sources outside
    // the set are not kept. The archive is written beside the target and replaces it only
    // when complete, with the replaced file's group and permissions, readable meanwhile by no
    // more users than that file (FileReplacement): a failure leaves an existing file intact
    // and throws mitk::Exception, as does a temporary folder too long to hold the data files;
    // a full disk is said as "Could not save \"<filename>\": the disk is full (<the system's
    // words>)".
    // Saving into a folder, like loading from it, removes the files that killed saves left
    // there, known by the mark in their lock; a save still running in any process keeps its
    // files, and a whole project named like them stays.
    // Returns false when some data or properties could not be stored (GetFailedNodes with
    // GetNodeFailures, GetFailedProperties).
    virtual bool SaveScene(DataStorage::SetOfObjects::ConstPointer sceneNodes, const DataStorage* storage,
                           const std::string& filename);

    // Loads the scene into the storage (a new one when null), after removing everything from
    // it when asked. A missing, damaged or foreign file throws mitk::Exception and changes
    // nothing. Nodes whose data file cannot be read come without data (GetFailedNodes).
    // Only the index, the data files it names and the data files that image headers among
    // them name (NRRD, MetaImage) are unpacked, each stage once it fits in the free space
    // (FolderSpace); a header naming a data file by a path leaves its node without data.
    virtual DataStorage::Pointer LoadScene(const std::string& filename, DataStorage* storage = nullptr,
                                           bool clearStorageFirst = false);

    const FailedBaseDataListType* GetFailedNodes() const { return m_FailedNodes; }
    // Why the last SaveScene stored no data for each node of GetFailedNodes, in the same order
    // (empty after LoadScene).
    const NodeFailureList& GetNodeFailures() const { return m_NodeFailures; }
    // The properties that could not be stored or restored, under "<node name>/<key>".
    const PropertyList* GetFailedProperties() const { return m_FailedProperties; }

  protected:
    SceneIO();
    ~SceneIO() override;

    // The space of the folder a scene is unpacked into, as std::filesystem::space gives it
    // (tests give other figures).
    virtual std::filesystem::space_info FolderSpace(const std::filesystem::path& folder, std::error_code& error) const;

  private:
    FailedBaseDataListType::Pointer m_FailedNodes;
    NodeFailureList m_NodeFailures;
    PropertyList::Pointer m_FailedProperties;
  };
}
