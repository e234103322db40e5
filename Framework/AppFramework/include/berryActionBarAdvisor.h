/*
 * Declares the advisor that fills a window's menu bar and the two interfaces it relies on. The
 * advisor keeps the configurer it was built with. Derived advisors reach the window configurer
 * through it, and FillMenuBar gets a menu manager that exposes the QMenuBar.
 */
#pragma once

#include <berrySmartPointer.h>

class QMenuBar;

namespace berry
{
  class IWorkbenchWindowConfigurer;

  class IMenuManager
  {
  public:
    virtual ~IMenuManager() = default;
    virtual QMenuBar* GetMenuBar() const = 0;
  };

  class IActionBarConfigurer
  {
  public:
    using Pointer = SmartPointer<IActionBarConfigurer>;
    virtual ~IActionBarConfigurer() = default;
    virtual SmartPointer<IWorkbenchWindowConfigurer> GetWindowConfigurer() const = 0;
  };

  // Fills a window's menu bar.
  class ActionBarAdvisor
  {
  public:
    explicit ActionBarAdvisor(const IActionBarConfigurer::Pointer& configurer) : m_Configurer(configurer) {}
    virtual ~ActionBarAdvisor() = default;
    // Virtual so that derived advisors can add their menus to the bar the manager returns.
    virtual void FillMenuBar(IMenuManager* menuBar);

  protected:
    IActionBarConfigurer::Pointer GetActionBarConfigurer() const { return m_Configurer; }

  private:
    IActionBarConfigurer::Pointer m_Configurer;
  };
}
