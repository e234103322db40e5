/*
 * Builds the default page: the data manager is docked left of the editor area and cannot be
 * closed, with the image navigator below it.
 */
#include "CommonPerspective.h"

void CommonPerspective::CreateInitialLayout(berry::IPageLayout::Pointer layout)
{
  const QString editorArea = layout->GetEditorArea();
  layout->AddView("org.mitk.views.datamanager", berry::IPageLayout::LEFT, 0.3f, editorArea);
  layout->GetViewLayout("org.mitk.views.datamanager")->SetCloseable(false);
  layout->AddView("org.mitk.views.imagenavigator", berry::IPageLayout::BOTTOM, 0.5f,
                  "org.mitk.views.datamanager");
}
