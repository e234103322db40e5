/*
 * Shared view base: the constructor wires the data manager to the view's storage and zeroes the
 * crosshair gap preference. The helpers read render state through MITK singletons and the view's
 * site rather than through widgets the view owns. IsReinited and GetPlaneGeometry walk a chain of
 * objects that may each be missing and give false or null at the first gap. OnSelectionChanged
 * forwards to the pure DMSelectionChanged, and NodeAdded does nothing unless a derived view
 * overrides it.
 */
#include "CommonView.h"

#include <QmitkStdMultiWidget.h>
#include <QmitkStdMultiWidgetEditor.h>
#include <QmitkRenderWindow.h>
#include <mitkBaseRenderer.h>
#include <mitkIPreferences.h>
#include <mitkIRenderWindowPart.h>
#include <mitkPropertyKeys.h>
#include <mitkRenderingManager.h>
#include <mitkSliceNavigationController.h>
#include <mitkTimeNavigationController.h>
#include <usGetModuleContext.h>
#include <usModuleContext.h>

namespace
{
  const char* const StdMultiWidgetPreferencesNode = "org.mitk.editors.stdmultiwidget";
  const char* const Window3DName = "stdmulti.widget3";

  // The preferences service as this plug-in's module sees it; the framework's own when the
  // module registry has none yet.
  mitk::IPreferencesService* PreferencesService()
  {
    // The module's service reference is tried first; any gap along the way falls back to the core
    // services.
    if (us::ModuleContext* context = us::GetModuleContext())
    {
      auto reference = context->GetServiceReference<mitk::IPreferencesService>();
      if (reference)
        if (auto* service = context->GetService(reference))
          return service;
    }
    return mitk::CoreServices::GetPreferencesService();
  }

  bool IsTrue(const mitk::DataNode* node, const char* key)
  {
    bool value = false;
    // False both when the property is missing and when it is false.
    return node->GetBoolProperty(key, value) && value;
  }
}

// Runs on every view construction, so the preference is rewritten each time a view is created.
CommonView::CommonView() : m_DataManager(GetDataStorage().GetPointer())
{
  // The standard display draws its crosshair without a gap while the product runs.
  PreferencesService()->GetSystemPreferences()->Node(StdMultiWidgetPreferencesNode)->PutInt(
    QmitkStdMultiWidgetEditor::CrosshairGapSizePreference, 0);
}

CommonView::~CommonView() = default;

void CommonView::CallNodeAddedOnAllNodes()
{
  // Calls the virtual NodeAdded, so a derived view's override receives each node that survives the
  // filter.
  for (mitk::DataNode* node : m_DataManager.GetAll(std::string()))
    if (!IsTrue(node, "undeletable") && !IsTrue(node, mitk::PropertyKeys::HelperObject))
      NodeAdded(node);
}

bool CommonView::IsReinited(const mitk::DataNode* node) const
{
  const mitk::BaseData* data = node ? node->GetData() : nullptr;
  const mitk::TimeGeometry* timeGeometry = data ? data->GetTimeGeometry() : nullptr;
  // Only time step 0 is compared; later steps of time-resolved data play no part.
  const mitk::BaseGeometry::Pointer nodeGeometry = timeGeometry ? timeGeometry->GetGeometryForTimeStep(0) : nullptr;
  if (nodeGeometry.IsNull() || !nodeGeometry->GetBoundingBox())
    return false;
  vtkRenderWindow* window = mitk::BaseRenderer::GetRenderWindowByName(Window3DName);
  mitk::BaseRenderer* renderer = window ? mitk::BaseRenderer::GetInstance(window) : nullptr;
  mitk::SliceNavigationController* navigation = renderer ? renderer->GetSliceNavigationController() : nullptr;
  const mitk::BaseGeometry* viewGeometry = navigation ? navigation->GetCurrentGeometry3D() : nullptr;
  if (!viewGeometry || !viewGeometry->GetBoundingBox())
    return false;
  // Bounds must match within mitk::eps; the last argument turns off diagnostic output on a
  // mismatch.
  return mitk::Equal(*nodeGeometry->GetBoundingBox(), *viewGeometry->GetBoundingBox(), mitk::eps, false);
}

QmitkStdMultiWidget* CommonView::GetStdMultiWidget()
{
  auto site = GetSite();
  auto page = site ? site->GetPage() : nullptr;
  if (!page)
    return nullptr;
  // The first editor of the multi-widget type wins; editors of other types are skipped.
  for (const auto& editor : page->GetEditors())
    if (auto* multiWidgetEditor = dynamic_cast<QmitkStdMultiWidgetEditor*>(editor.get()))
      return multiWidgetEditor->GetMultiWidget();
  return nullptr;
}

mitk::PlaneGeometry* CommonView::GetPlaneGeometry(const char* renderWindowName) const
{
  mitk::IRenderWindowPart* part = GetRenderWindowPart();
  // The name is read as UTF-8 to build the QString the part looks up.
  QmitkRenderWindow* window = part ? part->GetQmitkRenderWindow(QString::fromUtf8(renderWindowName)) : nullptr;
  mitk::SliceNavigationController* navigation = window ? window->GetSliceNavigationController() : nullptr;
  return navigation ? navigation->GetCurrentPlaneGeometry() : nullptr;
}

unsigned int CommonView::GetCurrentTimeStep() const
{
  return mitk::RenderingManager::GetInstance()->GetTimeNavigationController()->GetSelectedTimeStep();
}

void CommonView::GlobalReinit()
{
  // Uses the view's storage, so all render windows fit the bounding objects of every visible node.
  mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(GetDataStorage());
}

void CommonView::Reinit(mitk::DataNode* node)
{
  mitk::BaseData* data = node ? node->GetData() : nullptr;
  if (!data)
    return;
  // REQUEST_UPDATE_ALL redraws every window; true resets the cameras.
  mitk::RenderingManager::GetInstance()->InitializeViews(data->GetTimeGeometry(),
                                                         mitk::RenderingManager::REQUEST_UPDATE_ALL, true);
}

void CommonView::OnSelectionChanged(berry::IWorkbenchPart::Pointer, const QList<mitk::DataNode::Pointer>& nodes)
{
  DMSelectionChanged(nodes);
}

// Empty default, so views that do not care about added nodes need no override.
void CommonView::NodeAdded(const mitk::DataNode*) {}
