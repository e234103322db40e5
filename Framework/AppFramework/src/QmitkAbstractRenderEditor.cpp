/*
 * Base render editor that finds its data storage and its preferences node, and passes preference
 * changes to a virtual hook. CreatePartControl subscribes to the node after the Qt controls exist.
 * The destructor unsubscribes from that same stored node.
 */
#include "QmitkAbstractRenderEditor.h"

#include "mitkIDataStorageService.h"

QmitkAbstractRenderEditor::QmitkAbstractRenderEditor() = default;

QmitkAbstractRenderEditor::~QmitkAbstractRenderEditor()
{
  if (m_ObservedPreferences)
    m_ObservedPreferences->OnChanged.RemoveListener(
      mitk::MessageDelegate1<QmitkAbstractRenderEditor, const mitk::IPreferences*>(
        this, &QmitkAbstractRenderEditor::PreferencesChanged));
}

void QmitkAbstractRenderEditor::CreatePartControl(QWidget* parent)
{
  berry::QtEditorPart::CreatePartControl(parent);
  m_ObservedPreferences = GetPreferences();
  m_ObservedPreferences->OnChanged.AddListener(
    mitk::MessageDelegate1<QmitkAbstractRenderEditor, const mitk::IPreferences*>(
      this, &QmitkAbstractRenderEditor::PreferencesChanged));
}

mitk::DataStorage::Pointer QmitkAbstractRenderEditor::GetDataStorage() const
{
  // An editor input of the data-storage kind with a non-null storage wins. Any other input falls
  // back to the workbench's shared default storage.
  if (auto* input = dynamic_cast<QmitkDataStorageEditorInput*>(GetEditorInput().get()))
    if (input->GetDataStorage())
      return input->GetDataStorage();
  return mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
}

mitk::IPreferences* QmitkAbstractRenderEditor::GetPreferences() const
{
  // The node is named by the site id, or by the Qt class name before a site exists. For example,
  // id a.b gives node /a.b.
  const QString id = GetSite() ? GetSite()->GetId() : QString(metaObject()->className());
  return mitk::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("/" + id.toStdString());
}

void QmitkAbstractRenderEditor::OnPreferencesChanged(const mitk::IPreferences*) {}

void QmitkAbstractRenderEditor::PreferencesChanged(const mitk::IPreferences* preferences)
{
  OnPreferencesChanged(preferences);
}

bool QmitkDataStorageEditorInput::IsEqual(const berry::IEditorInput* other) const
{
  auto* input = dynamic_cast<const QmitkDataStorageEditorInput*>(other);
  // Equal only when both are data-storage inputs holding the same storage pointer.
  return input && input->m_Storage == m_Storage;
}
