#include "mitkMapper.h"

#include "mitkDataNode.h"

namespace mitk
{
  BaseData* Mapper::GetData() const { return m_DataNode ? m_DataNode->GetData() : nullptr; }

  void Mapper::Update(BaseRenderer*) {}
}
