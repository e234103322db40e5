#pragma once

#include <QmitkAbstractRenderEditor.h>
#include <QmitkLevelWindowWidget.h>
#include <QmitkStdMultiWidget.h>
#include <berryISelectionService.h>

#include <QPointer>

// The editor "org.mitk.editors.stdmultiwidget": the four render windows "stdmulti.widget0"
// to "stdmulti.widget3" (axial, sagittal, coronal, 3D) over the workbench's storage, with the
// level-window control beside them. The control follows the first image of the data
// manager's selection; without one it keeps its image, or takes the image added last. The
// preference "crosshair gap size" of the editor's node sets the crosshair gap in pixels.
class QmitkStdMultiWidgetEditor : public QmitkAbstractRenderEditor, public berry::ISelectionListener
{
  Q_OBJECT

public:
  static const QString EDITOR_ID;
  static const char* const CrosshairGapSizePreference;
  static constexpr int DefaultCrosshairGapSize = 32;

  QmitkStdMultiWidgetEditor();
  ~QmitkStdMultiWidgetEditor() override;

  QmitkStdMultiWidget* GetMultiWidget() const { return m_MultiWidget; }
  QmitkLevelWindowWidget* GetLevelWindowWidget() const { return m_LevelWindowWidget; }

  void SetFocus() override;

  QmitkRenderWindow* GetActiveQmitkRenderWindow() const override;
  QHash<QString, QmitkRenderWindow*> GetQmitkRenderWindows() const override;
  QmitkRenderWindow* GetQmitkRenderWindow(const QString& id) const override;
  mitk::Point3D GetSelectedPosition(const QString& id = QString()) const override;
  void SetSelectedPosition(const mitk::Point3D& position, const QString& id = QString()) override;
  mitk::TimeNavigationController* GetTimeNavigationController() const override;
  void RequestUpdate() override;
  void ForceImmediateUpdate() override;

  void SelectionChanged(const berry::IWorkbenchPart::Pointer& part, const berry::ISelection::Pointer& selection) override;

protected:
  void CreateQtPartControl(QWidget* parent) override;
  void OnPreferencesChanged(const mitk::IPreferences* preferences) override;

private:
  void NodeAdded(const mitk::DataNode* node);
  void NodeRemoved(const mitk::DataNode* node);
  // The image added last that is not a helper object, skipping one node; null when none.
  mitk::DataNode* LastImage(const mitk::DataNode* skipped) const;

  QPointer<QmitkStdMultiWidget> m_MultiWidget;
  QPointer<QmitkLevelWindowWidget> m_LevelWindowWidget;
  mitk::DataStorage::Pointer m_Storage;
  berry::ISelectionService* m_SelectionService = nullptr;
};
