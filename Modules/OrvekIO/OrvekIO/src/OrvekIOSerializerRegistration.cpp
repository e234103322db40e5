// Scene serializers of the module, registered at library load in this order.
#include "BoundingObject/mitkBoundingObjectSerializer.h"
#include "DataNodeGroup/mitkDataNodeGroupSerializer.h"

#include <mitkSerializerMacros.h>

MITK_REGISTER_SERIALIZER_AS(CuboidSerializer, BoundingObjectSerializer)
MITK_REGISTER_SERIALIZER_AS(EllipsoidSerializer, BoundingObjectSerializer)
MITK_REGISTER_SERIALIZER_AS(ConeSerializer, BoundingObjectSerializer)
MITK_REGISTER_SERIALIZER_AS(CylinderSerializer, BoundingObjectSerializer)
MITK_REGISTER_SERIALIZER(DataNodeGroupSerializer)
