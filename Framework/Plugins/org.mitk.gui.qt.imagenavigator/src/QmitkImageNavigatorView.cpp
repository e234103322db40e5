/*
 * Implements a navigator view that stacks four slice sliders and keeps them bound to a
 * render-window part. CreateQtPartControl builds the sliders, registers the view as a part
 * listener and binds to the current part. The listener callbacks then rebind or unbind through
 * SetRenderWindowPart, the one place where sliders are connected to controllers. The destructor
 * removes the listener registered at creation.
 */
#include "QmitkImageNavigatorView.h"

#include <QmitkRenderWindow.h>
#include <QmitkSliceNavigationWidget.h>

#include <berryIWorkbenchWindow.h>
#include <mitkIRenderWindowPart.h>

#include <QVBoxLayout>

const QString QmitkImageNavigatorView::VIEW_ID = "org.mitk.views.imagenavigator";

QmitkImageNavigatorView::QmitkImageNavigatorView() = default;

QmitkImageNavigatorView::~QmitkImageNavigatorView()
{
  // m_PartService is set only when the view had a site and a window, so a view never built has
  // nothing to remove.
  if (m_PartService)
    m_PartService->RemovePartListener(this);
}

void QmitkImageNavigatorView::CreateQtPartControl(QWidget* parent)
{
  auto* content = new QWidget(parent);
  auto* layout = new QVBoxLayout(content);
  m_Axial = new QmitkSliceNavigationWidget(tr("Axial"), content);
  m_Sagittal = new QmitkSliceNavigationWidget(tr("Sagittal"), content);
  m_Coronal = new QmitkSliceNavigationWidget(tr("Coronal"), content);
  m_Time = new QmitkSliceNavigationWidget(tr("Time"), content);
  for (auto* slider : {m_Axial, m_Sagittal, m_Coronal, m_Time})
    layout->addWidget(slider);
  layout->addStretch(1);
  // The workbench may hand over a container that already has its layout.
  if (!parent->layout())
    new QVBoxLayout(parent);
  parent->layout()->addWidget(content);

  if (auto site = GetSite())
    if (auto window = site->GetWorkbenchWindow())
    {
      m_PartService = window->GetPartService();
      m_PartService->AddPartListener(this);
    }
  // Binds to whichever render-window part is current now; if there is none the sliders stay
  // unbound until a part opens or activates.
  SetRenderWindowPart(GetRenderWindowPart());
}

void QmitkImageNavigatorView::SetFocus()
{
  if (m_Axial)
    m_Axial->setFocus();
}

void QmitkImageNavigatorView::SetRenderWindowPart(mitk::IRenderWindowPart* part)
{
  m_Part = part;
  // Before the controls exist only the part is remembered; CreateQtPartControl binds again after
  // building the sliders.
  if (!m_Axial)
    return;
  QmitkSliceNavigationWidget* sliders[3] = {m_Axial, m_Sagittal, m_Coronal};
  const mitk::AnatomicalPlane planes[3] = {mitk::AnatomicalPlane::Axial, mitk::AnatomicalPlane::Sagittal,
                                           mitk::AnatomicalPlane::Coronal};
  for (int i = 0; i < 3; ++i)
  {
    mitk::SliceNavigationController* controller = nullptr;
    // For each plane the last 2D window whose controller looks along that plane wins; 3D windows
    // are skipped by mapper ID, and no match leaves the slider unbound.
    if (part)
      for (QmitkRenderWindow* window : part->GetQmitkRenderWindows())
      {
        auto* candidate = window->GetSliceNavigationController();
        if (window->GetRenderer()->GetMapperID() == mitk::BaseRenderer::Standard2D &&
            candidate->GetViewDirection() == planes[i])
          controller = candidate;
      }
    sliders[i]->SetSliceNavigationController(controller);
  }
  m_Time->SetTimeNavigationController(part ? part->GetTimeNavigationController() : nullptr);
}

QmitkImageNavigatorView::Events::Types QmitkImageNavigatorView::GetPartEventTypes() const
{
  return Events::ACTIVATED | Events::OPENED | Events::CLOSED;
}

void QmitkImageNavigatorView::PartActivated(const berry::IWorkbenchPartReference::Pointer& ref)
{
  // Parts that are not render-window parts are ignored, and reactivating the bound part does not
  // rebind.
  if (auto* part = dynamic_cast<mitk::IRenderWindowPart*>(ref->GetPart().get()); part && part != m_Part)
    SetRenderWindowPart(part);
}

void QmitkImageNavigatorView::PartOpened(const berry::IWorkbenchPartReference::Pointer& ref)
{
  PartActivated(ref);
}

void QmitkImageNavigatorView::PartClosed(const berry::IWorkbenchPartReference::Pointer& ref)
{
  // Only closing the bound part unbinds; closing any other part leaves the sliders as they are.
  if (m_Part && dynamic_cast<mitk::IRenderWindowPart*>(ref->GetPart().get()) == m_Part)
    SetRenderWindowPart(nullptr);
}
