#pragma once

#include <CommonWorkbenchWindowAdvisor.h>

// The product window: "&View" placers on, the update menu last, maximised, fiber analysis
// view shown.
class ZunorWorkbenchWindowAdvisor : public CommonWorkbenchWindowAdvisor
{
  Q_OBJECT

public:
  ZunorWorkbenchWindowAdvisor(berry::WorkbenchAdvisor* workbenchAdvisor,
                              berry::IWorkbenchWindowConfigurer::Pointer configurer);
  ~ZunorWorkbenchWindowAdvisor() override;

  void PostWindowCreate() override;
  QList<QString> ViewsToExclude() override;
};
