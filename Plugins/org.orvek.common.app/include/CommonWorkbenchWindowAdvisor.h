#pragma once

#include <QmitkExtWorkbenchWindowAdvisor.h>

#include <QList>
#include <QString>

class QMenu;

// Window advisor a product's window advisor derives from: switches the framework's menus and
// toolbars, applies the light style, prunes "&Edit", "&Help" and "&Open Perspective", and adds
// the "&View" placers (when m_ShowViewMenu) and its own "&Help" menu with the about dialog.
class CommonWorkbenchWindowAdvisor : public QmitkExtWorkbenchWindowAdvisor
{
  Q_OBJECT

public:
  CommonWorkbenchWindowAdvisor(berry::WorkbenchAdvisor* workbenchAdvisor,
                               berry::IWorkbenchWindowConfigurer::Pointer configurer);
  ~CommonWorkbenchWindowAdvisor() override;

  void PostWindowCreate() override;

  // Call once after constructing the most derived advisor, before the window opens.
  void Setup();

  virtual QList<QString> PerspectivesToExclude();
  virtual QList<QString> ViewsToExclude();

  QMenu* GetHelpMenu() const { return m_HelpMenu; }

protected:
  bool m_ShowOrientationMarker = false;
  bool m_ShowViewMenu = false;

private:
  void ApplyStyle();
  void TouchDataManagerPreference();
  void PruneMenuBar(QMainWindow* window);
  void AddViewMenu(QMainWindow* window);
  void AddHelpMenu(QMainWindow* window);

  QMenu* m_HelpMenu = nullptr;
};
