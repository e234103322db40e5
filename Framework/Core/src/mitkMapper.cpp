/*
 * Gives mappers their base behaviour: data is reached through the data node, which may be absent.
 */
#include "mitkMapper.h"

#include "mitkDataNode.h"
#include "mitkProperties.h"
#include "mitkPropertyKeys.h"

namespace mitk
{
  BaseData* Mapper::GetData() const { return m_DataNode ? m_DataNode->GetData() : nullptr; }

  void Mapper::Update(BaseRenderer*) {}

  void Mapper::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
  {
    if (!node)
      return;
    // With overwrite false, values already on the node stay; new nodes become visible on layer 0.
    node->AddProperty(PropertyKeys::Visible, BoolProperty::New(true), renderer, overwrite);
    node->AddProperty(PropertyKeys::Layer, IntProperty::New(0), renderer, overwrite);
  }
}
