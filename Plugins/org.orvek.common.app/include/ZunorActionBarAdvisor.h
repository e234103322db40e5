#pragma once

#include <berryActionBarAdvisor.h>

// An action-bar advisor that adds nothing.
class ZunorActionBarAdvisor : public berry::ActionBarAdvisor
{
public:
  explicit ZunorActionBarAdvisor(const berry::IActionBarConfigurer::Pointer& configurer);

  void FillMenuBar(berry::IMenuManager* menuBar) override;
};
