#pragma once
// The testing helpers in GoogleTest programs: what the modal scripts find wrong fails the
// running test.

#include <QmitkTestingModalScript.h>

#include <gtest/gtest.h>

namespace QmitkTesting
{
  inline const bool ModalFailuresFailTheTest = [] {
    ModalFailureReport() = [](const std::string& message) { ADD_FAILURE() << message; };
    return true;
  }();
}
