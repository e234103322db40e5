#pragma once

#include "berryIEditorPart.h"
#include "mitkIPreferences.h"
#include "mitkIRenderWindowPart.h"

#include <mitkDataStorage.h>

// Base of editors that show the workbench's data storage in render windows. The editor's
// preferences node is "/<editor id>"; OnPreferencesChanged is called when one of its values
// changes.
class QmitkAbstractRenderEditor : public berry::QtEditorPart, public mitk::IRenderWindowPart
{
  Q_OBJECT

public:
  QmitkAbstractRenderEditor();
  ~QmitkAbstractRenderEditor() override;

  void CreatePartControl(QWidget* parent) override;

protected:
  mitk::DataStorage::Pointer GetDataStorage() const;
  mitk::IPreferences* GetPreferences() const;
  virtual void OnPreferencesChanged(const mitk::IPreferences* preferences);

private:
  void PreferencesChanged(const mitk::IPreferences* preferences);
  mitk::IPreferences* m_ObservedPreferences = nullptr;
};

// The input of render editors: the workbench's data storage.
class QmitkDataStorageEditorInput : public berry::IEditorInput
{
public:
  explicit QmitkDataStorageEditorInput(mitk::DataStorage* storage) : m_Storage(storage) {}
  QString GetName() const override { return "DataStorage"; }
  bool IsEqual(const berry::IEditorInput* other) const override;
  mitk::DataStorage* GetDataStorage() const { return m_Storage; }

private:
  mitk::DataStorage::Pointer m_Storage;
};
