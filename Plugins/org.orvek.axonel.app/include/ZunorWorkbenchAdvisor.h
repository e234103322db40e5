/*
 * Workbench advisor templated on a plugin activator and a window advisor type. Initialize sets the
 * logo preference through the activator's instance when there is one and turns on layout save and
 * restore. CreateWorkbenchWindowAdvisor titles the window and builds and sets up the window
 * advisor. PreShutdown lets the workbench close only when the user answers Yes to a question whose
 * default is No.
 */
#pragma once

#include <berryIWorkbenchConfigurer.h>
#include <berryWorkbenchAdvisor.h>
#include <mitkWorkbenchUtil.h>
#include <OrvekMainWindow.h>

#include <QMessageBox>
#include <QString>

// Workbench advisor of the product: title and icon, no department logo, layout saved and
// restored, and a question before exit.
template <class TActivator, class TWindowAdvisor>
class ZunorWorkbenchAdvisor : public berry::QtWorkbenchAdvisor
{
public:
  ZunorWorkbenchAdvisor(const QString& productName, const QString& perspectiveId)
    : m_ProductName(productName), m_PerspectiveId(perspectiveId)
  {
  }
  ~ZunorWorkbenchAdvisor() override = default;

  void Initialize(berry::IWorkbenchConfigurer::Pointer configurer) override
  {
    berry::QtWorkbenchAdvisor::Initialize(configurer);
    // If the activator's inst is null, no plugin context is passed.
    mitk::WorkbenchUtil::SetDepartmentLogoPreference(":/Images/clear_alpha.png",
                                                     TActivator::inst ? TActivator::inst->GetPluginContext() : nullptr);
    configurer->SetSaveAndRestore(true);
  }

  bool PreShutdown() override
  {
    return QMessageBox::question(Orvek::Common::MainWindow(), "Are you sure?", "Are you sure you want to exit?",
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  }

  berry::WorkbenchWindowAdvisor* CreateWorkbenchWindowAdvisor(
    berry::IWorkbenchWindowConfigurer::Pointer configurer) override
  {
    configurer->SetTitle(m_ProductName + " 2026.07.0101");
    auto* advisor = new TWindowAdvisor(this, configurer);
    advisor->Setup();
    advisor->SetProductName(m_ProductName);
    advisor->SetWindowIcon(":/Images/logo_dravo.png");
    return advisor;
  }

  // Returns the perspective id given to the constructor.
  QString GetInitialWindowPerspectiveId() override { return m_PerspectiveId; }

private:
  const QString m_ProductName;
  const QString m_PerspectiveId;
};
