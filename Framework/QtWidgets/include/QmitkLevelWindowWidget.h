#pragma once

#include "QmitkSliderLevelWindowWidget.h"

#include <mitkDataNode.h>

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// Level-window control of one image node: the range bar with the range's ends, fields for
// level and window, and a menu of presets. Changes go to the node's "levelwindow" property.
// While the bar is dragged the node's bool "LevelWindowChangeEnded" is false; it becomes
// true when the drag ends. A change from the fields or a preset is a finished change: the
// flag passes through false to true around it.
class QmitkLevelWindowWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QmitkLevelWindowWidget(QWidget* parent = nullptr);
  ~QmitkLevelWindowWidget() override;

  // The node whose image is controlled; null (or a node without image) disables the control.
  void SetDataNode(mitk::DataNode* node);
  mitk::DataNode* GetDataNode() const { return m_Node; }

  // A finished change of the node's level window.
  void SetLevelWindow(const mitk::LevelWindow& levelWindow);
  // The shown level window (the node's, or one fitted to its image when it has none).
  mitk::LevelWindow GetLevelWindow() const;

  // "Auto" fits the window to the image's values, "Whole range" opens it to the range,
  // "Default" restores the default window. False for an unknown name or without node.
  bool ApplyPreset(const QString& name);
  static QStringList GetPresetNames();

  QmitkSliderLevelWindowWidget* GetSlider() const { return m_Slider; }
  QLineEdit* GetLevelEdit() const { return m_LevelEdit; }
  QLineEdit* GetWindowEdit() const { return m_WindowEdit; }
  QToolButton* GetPresetsButton() const { return m_PresetsButton; }

  static const char* const LevelWindowPropertyName;
  static const char* const LevelWindowChangeEndedPropertyName;

private:
  void OnDragStarted();
  void OnSliderChanged(const mitk::LevelWindow& levelWindow);
  void OnDragEnded();
  void OnEditsFinished();
  void StoreLevelWindow(const mitk::LevelWindow& levelWindow);
  void SetChangeEnded(bool ended);
  void ObserveProperty();
  void ForgetProperty();
  void UpdateDisplay();

  mitk::DataNode::Pointer m_Node;
  itk::SmartPointer<itk::Object> m_ObservedProperty;
  unsigned long m_PropertyObserver = 0;
  QmitkSliderLevelWindowWidget* m_Slider;
  QLabel* m_RangeMax;
  QLabel* m_RangeMin;
  QLineEdit* m_LevelEdit;
  QLineEdit* m_WindowEdit;
  QToolButton* m_PresetsButton;
};
