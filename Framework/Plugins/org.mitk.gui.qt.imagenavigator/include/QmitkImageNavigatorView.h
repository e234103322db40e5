#pragma once

#include <QmitkAbstractView.h>
#include <berryIPartListener.h>

class QmitkSliceNavigationWidget;

namespace mitk
{
  class IRenderWindowPart;
}

// The view "org.mitk.views.imagenavigator": sliders for the axial, sagittal and coronal
// slices and the time step of the page's render-window part. It binds to the part when it
// is built and whenever a render-window part opens or becomes active, and lets go when that
// part closes.
class QmitkImageNavigatorView : public QmitkAbstractView, public berry::IPartListener
{
  Q_OBJECT

public:
  static const QString VIEW_ID;

  QmitkImageNavigatorView();
  ~QmitkImageNavigatorView() override;

  void SetFocus() override;

  // Binds the sliders to the part's 2D windows and time steps; null unbinds them.
  void SetRenderWindowPart(mitk::IRenderWindowPart* part);
  mitk::IRenderWindowPart* GetBoundRenderWindowPart() const { return m_Part; }
  QmitkSliceNavigationWidget* GetAxialSlider() const { return m_Axial; }
  QmitkSliceNavigationWidget* GetSagittalSlider() const { return m_Sagittal; }
  QmitkSliceNavigationWidget* GetCoronalSlider() const { return m_Coronal; }
  QmitkSliceNavigationWidget* GetTimeSlider() const { return m_Time; }

  Events::Types GetPartEventTypes() const override;
  void PartActivated(const berry::IWorkbenchPartReference::Pointer& ref) override;
  void PartOpened(const berry::IWorkbenchPartReference::Pointer& ref) override;
  void PartClosed(const berry::IWorkbenchPartReference::Pointer& ref) override;

protected:
  void CreateQtPartControl(QWidget* parent) override;

private:
  mitk::IRenderWindowPart* m_Part = nullptr;
  berry::IPartService* m_PartService = nullptr;
  QmitkSliceNavigationWidget* m_Axial = nullptr;
  QmitkSliceNavigationWidget* m_Sagittal = nullptr;
  QmitkSliceNavigationWidget* m_Coronal = nullptr;
  QmitkSliceNavigationWidget* m_Time = nullptr;
};
