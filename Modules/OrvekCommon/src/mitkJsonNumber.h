#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace mitk
{
  // The value of a JSON number (signed, unsigned or floating) as T; any other JSON value
  // (booleans included) throws the JSON library's type error 302.
  template <typename T>
  T JsonNumber(const nlohmann::json& j)
  {
    if (!j.is_number())
      throw nlohmann::json::type_error::create(302, "type must be number, but is " + std::string(j.type_name()), &j);
    return j.get<T>();
  }
}
