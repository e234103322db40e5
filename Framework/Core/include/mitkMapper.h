#pragma once

#include "mitkCommon.h"

namespace mitk
{
  class BaseData;
  class BaseRenderer;
  class DataNode;

  // Turns a node's data into something a renderer can show. The rendering library derives
  // the concrete mappers; a node holds one mapper per slot (2D, 3D).
  class Mapper : public itk::Object
  {
  public:
    mitkClassMacroItkParent(Mapper, itk::Object);

    // The node is not owned (the node owns its mappers).
    virtual void SetDataNode(DataNode* node) { m_DataNode = node; }
    DataNode* GetDataNode() const { return m_DataNode; }
    BaseData* GetData() const;
    virtual void Update(BaseRenderer* renderer);

    // Default display properties of every mapped node: "visible" true, "layer" 0.
    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    // Base of the per-renderer storages that mappers keep.
    class BaseLocalStorage
    {
    public:
      virtual ~BaseLocalStorage() = default;
    };

  protected:
    Mapper() = default;

    // Builds what the renderer draws; called by Update of the rendering library's mappers.
    virtual void GenerateDataForRenderer(BaseRenderer*) {}

    ~Mapper() override = default;

  private:
    DataNode* m_DataNode = nullptr;
  };
}
