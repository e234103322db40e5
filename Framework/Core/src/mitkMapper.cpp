#include "mitkMapper.h"

#include "mitkDataNode.h"
#include "mitkProperties.h"

namespace mitk
{
  BaseData* Mapper::GetData() const { return m_DataNode ? m_DataNode->GetData() : nullptr; }

  void Mapper::Update(BaseRenderer*) {}

  void Mapper::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
  {
    if (!node)
      return;
    node->AddProperty("visible", BoolProperty::New(true), renderer, overwrite);
    node->AddProperty("layer", IntProperty::New(0), renderer, overwrite);
  }
}
