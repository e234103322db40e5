// Makes the scene reader and writer find the serializers of the 64-bit integer and matrix
// properties while this library is loaded.

#include "mitkInt64PropertySerializer.h"
#include "mitkMatrix3DPropertySerializer.h"
#include "mitkUInt64PropertySerializer.h"

#include <mitkSerializerMacros.h>

MITK_REGISTER_SERIALIZER(Int64PropertySerializer)
MITK_REGISTER_SERIALIZER(UInt64PropertySerializer)
MITK_REGISTER_SERIALIZER(Matrix3DPropertySerializer)
