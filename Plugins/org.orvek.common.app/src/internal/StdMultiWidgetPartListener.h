#pragma once

#include <berryIPartListener.h>

class vtkOrientationMarkerWidget;

// Shows the orientation marker of the 3D window while the fiber analysis or the real-time
// tractography view is the active part, hides it when another view becomes active, and
// ignores the editor, the data manager and the image navigator.
class StdMultiWidgetPartListener : public berry::IPartListener
{
public:
  // The widget is not owned; it gets the interactor of the 3D window when that exists.
  explicit StdMultiWidgetPartListener(vtkOrientationMarkerWidget* widget);
  ~StdMultiWidgetPartListener() override;

  Events::Types GetPartEventTypes() const override;
  void PartActivated(const berry::IWorkbenchPartReference::Pointer& ref) override;
  void PartVisible(const berry::IWorkbenchPartReference::Pointer& ref) override;

  bool ViewsToIgnore(const berry::IWorkbenchPartReference::Pointer& ref) const;

private:
  void Update(const berry::IWorkbenchPartReference::Pointer& ref);

  vtkOrientationMarkerWidget* m_Widget;
  bool m_Shown = false;
};
