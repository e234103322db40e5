/*
 * Holds the property keys the registry sets on every registration. Each is a function-local
 * static, so it exists even when first used during another library's static initialisation.
 */
#include "usServiceConstants.h"

namespace us
{
  const std::string& ServiceConstants::OBJECTCLASS()
  {
    static const std::string key("objectclass");
    return key;
  }

  const std::string& ServiceConstants::SERVICE_ID()
  {
    static const std::string key("service.id");
    return key;
  }

  const std::string& ServiceConstants::SERVICE_RANKING()
  {
    static const std::string key("service.ranking");
    return key;
  }
}
