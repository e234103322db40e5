#pragma once

#include "mitkInt64Property.h"

#include <mitkGenericPropertySerializer.h>

namespace mitk
{
  // Scene element "Generic" with the attribute "value" holding the decimal text.
  using Int64PropertySerializer = GenericPropertySerializer<Int64Property>;
}
