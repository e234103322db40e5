#pragma once

#include <string>

// Service interface shared by the tests and the test module.
struct UsTestService
{
  virtual ~UsTestService() = default;
  virtual std::string Name() const = 0;
};
