#pragma once

#include <QmitkExtWorkbenchWindowAdvisor.h>

#include <vtkSmartPointer.h>

#include <QList>
#include <QString>

#include <memory>

class QMenu;
class StdMultiWidgetPartListener;
class vtkAnnotatedCubeActor;
class vtkOrientationMarkerWidget;
class vtkRenderWindowInteractor;

namespace berry
{
  class IPartService;
}

// Window advisor a product's window advisor derives from: switches the framework's menus and
// toolbars, applies the light style, prunes "&Edit", "&Help" and "&Open Perspective", and adds
// the "&View" placers (when m_ShowViewMenu), the orientation marker of the 3D window (when
// m_ShowOrientationMarker) and its own "&Help" menu with the about dialog.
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
  vtkOrientationMarkerWidget* GetOrientationMarkerWidget() const;

protected:
  // The cube in the 3D window "stdmulti.widget3" and the part listener that shows it while
  // a fiber view is active; replaces a previous marker.
  void BuildOrientationMarker();

  bool m_ShowOrientationMarker = false;
  bool m_ShowViewMenu = false;

private:
  void ApplyStyle();
  void TouchDataManagerPreference();
  void PruneMenuBar(QMainWindow* window);
  void AddViewMenu(QMainWindow* window);
  void AddHelpMenu(QMainWindow* window);

  void RemovePartListener();

  QMenu* m_HelpMenu = nullptr;
  vtkSmartPointer<vtkAnnotatedCubeActor> m_CubeActor;
  // The widget does not hold its interactor, and the editor's windows close before this
  // advisor goes: keep the interactor until the widget is gone.
  vtkSmartPointer<vtkRenderWindowInteractor> m_MarkerInteractor;
  vtkSmartPointer<vtkOrientationMarkerWidget> m_MarkerWidget;
  std::unique_ptr<StdMultiWidgetPartListener> m_PartListener;
  // Where m_PartListener is registered; the window owns this advisor, so it outlives it.
  berry::IPartService* m_PartService = nullptr;
};
