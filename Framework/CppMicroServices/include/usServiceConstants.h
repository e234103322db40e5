#pragma once

#include <string>

namespace us
{
  // Keys of the properties every service carries.
  struct ServiceConstants
  {
    // The interface names the service was registered under (std::vector<std::string>).
    static const std::string& OBJECTCLASS();
    // Unique, increasing id of the registration (long).
    static const std::string& SERVICE_ID();
    // Preference among services of one interface (int, default 0; higher wins).
    static const std::string& SERVICE_RANKING();
  };
}
