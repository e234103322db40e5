/*
 * Part listener that enables the 3D window's orientation marker only while one of two particular
 * views is activated or made visible. The constructor binds the marker to the interactor of the
 * render window named stdmulti.widget3 if that window exists at that moment. Update ignores null
 * references and three framework parts, compares the wanted state with m_Shown, toggles the marker
 * only when it has an interactor, and asks the rendering manager to redraw that window.
 */
#include "StdMultiWidgetPartListener.h"

#include <mitkBaseRenderer.h>
#include <mitkRenderingManager.h>

#include <vtkOrientationMarkerWidget.h>
#include <vtkRenderWindow.h>

namespace
{
  const char* const Window3D = "stdmulti.widget3";
}

StdMultiWidgetPartListener::StdMultiWidgetPartListener(vtkOrientationMarkerWidget* widget) : m_Widget(widget)
{
  // A window that appears only after construction is never bound, because Update does not call
  // SetInteractor.
  if (vtkRenderWindow* window = mitk::BaseRenderer::GetRenderWindowByName(Window3D))
    m_Widget->SetInteractor(window->GetInteractor());
}

StdMultiWidgetPartListener::~StdMultiWidgetPartListener() = default;

berry::IPartListener::Events::Types StdMultiWidgetPartListener::GetPartEventTypes() const
{
  return Events::ACTIVATED | Events::VISIBLE;
}

void StdMultiWidgetPartListener::PartActivated(const berry::IWorkbenchPartReference::Pointer& ref)
{
  Update(ref);
}

void StdMultiWidgetPartListener::PartVisible(const berry::IWorkbenchPartReference::Pointer& ref)
{
  Update(ref);
}

bool StdMultiWidgetPartListener::ViewsToIgnore(const berry::IWorkbenchPartReference::Pointer& ref) const
{
  const QString id = ref->GetId();
  return id == "org.mitk.editors.stdmultiwidget" || id == "org.mitk.views.datamanager" ||
         id == "org.mitk.views.imagenavigator";
}

void StdMultiWidgetPartListener::Update(const berry::IWorkbenchPartReference::Pointer& ref)
{
  // The ignored parts leave both the marker and m_Shown untouched, so the marker keeps whatever
  // state the last other view gave it.
  if (!ref || ViewsToIgnore(ref))
    return;
  const QString id = ref->GetId();
  const bool show = id == "org.orvek.views.rizizorudoverurid" || id == "org.orvek.views.zodizezudeza";
  // Only a change of state does any work; a second event for a view of the same kind returns here.
  if (show == m_Shown)
    return;
  // Without an interactor the marker cannot be enabled; m_Shown still follows the wanted state
  // below.
  if (m_Widget->GetInteractor())
    m_Widget->SetEnabled(show ? 1 : 0);
  if (vtkRenderWindow* window = mitk::BaseRenderer::GetRenderWindowByName(Window3D))
    mitk::RenderingManager::GetInstance()->RequestUpdate(window);
  m_Shown = show;
}
