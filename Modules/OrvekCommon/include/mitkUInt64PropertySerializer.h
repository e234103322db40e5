#pragma once

#include "mitkUInt64Property.h"

#include <mitkGenericPropertySerializer.h>

namespace mitk
{
  // Scene element "Generic" with the attribute "value" holding the decimal text. Reading a
  // leading minus sign wraps around ("-1" reads as 18446744073709551615).
  using UInt64PropertySerializer = GenericPropertySerializer<UInt64Property>;
}
