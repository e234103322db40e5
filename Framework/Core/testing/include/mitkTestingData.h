#pragma once

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkPixelType.h>

namespace mitk::test
{
  inline DataNode::Pointer MakeNode(BaseData* data, const char* name)
  {
    auto node = DataNode::New();
    node->SetData(data);
    node->SetName(name);
    return node;
  }

  // Adds a node holding an unsigned char image of one voxel that spans [min, max] on every axis.
  inline DataNode::Pointer AddOneVoxelImage(DataStorage* storage, double min, double max)
  {
    auto image = Image::New();
    const unsigned int dims[3] = {1, 1, 1};
    image->Initialize(MakePixelType<unsigned char>(), 3, dims);
    Vector3D spacing;
    spacing.Fill(max - min);
    image->GetGeometry(0)->SetSpacing(spacing);
    Point3D origin;
    origin.Fill((min + max) / 2);
    image->GetGeometry(0)->SetOrigin(origin);
    auto node = DataNode::New();
    node->SetData(image);
    storage->Add(node);
    return node;
  }
}
