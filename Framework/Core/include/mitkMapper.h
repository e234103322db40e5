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

  protected:
    Mapper() = default;
    ~Mapper() override = default;

  private:
    DataNode* m_DataNode = nullptr;
  };
}
