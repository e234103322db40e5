/*
 * Lays out the product perspective around the editor area, with a data manager on the left, the
 * fiber view on the right and the image navigator under the data manager, each at its own split
 * ratio and none of them closeable.
 */
#include "AxonelPerspective.h"

void AxonelPerspective::CreateInitialLayout(berry::IPageLayout::Pointer layout)
{
  const QString editorArea = layout->GetEditorArea();
  layout->AddView("org.mitk.views.datamanager", berry::IPageLayout::LEFT, 0.25f, editorArea);
  layout->GetViewLayout("org.mitk.views.datamanager")->SetCloseable(false);
  layout->AddView("org.orvek.views.rizizorudoverurid", berry::IPageLayout::RIGHT, 0.6f, editorArea);
  layout->GetViewLayout("org.orvek.views.rizizorudoverurid")->SetCloseable(false);
  layout->AddView("org.mitk.views.imagenavigator", berry::IPageLayout::BOTTOM, 0.5f, "org.mitk.views.datamanager");
  layout->GetViewLayout("org.mitk.views.imagenavigator")->SetCloseable(false);
}
