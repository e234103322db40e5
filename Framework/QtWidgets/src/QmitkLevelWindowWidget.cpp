/*
 * Lets the user view and edit the level/window of the image held by one data node, using a
 * vertical slider, two numeric edits and a presets menu. The node's "levelwindow" property is the
 * shared state: slider moves, edits and presets all write into it through StoreLevelWindow. An ITK
 * modified-observer on that property calls UpdateDisplay, so the controls follow changes made
 * anywhere. Every write is preceded by setting the "LevelWindowChangeEnded" bool to false and
 * followed by setting it to true, with a drag holding it false from press to release, so listeners
 * can tell interim values from final ones. Nodes whose data is not an mitk::Image are treated as
 * no node, leaving the widget disabled and blank.
 */
#include "QmitkLevelWindowWidget.h"

#include <mitkImage.h>
#include <mitkLevelWindowProperty.h>
#include <mitkRenderingManager.h>

#include <itkCommand.h>

#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

// Name of the node property that holds the mitk::LevelWindowProperty read and written by this
// widget.
const char* const QmitkLevelWindowWidget::LevelWindowPropertyName = "levelwindow";
// Bool node property that is false while a change is in progress and true once it is complete.
const char* const QmitkLevelWindowWidget::LevelWindowChangeEndedPropertyName = "LevelWindowChangeEnded";

namespace
{
  const char* const AutoPreset = "Auto";
  const char* const WholeRangePreset = "Whole range";
  const char* const DefaultPreset = "Default";

  // The validator is parented to the edit, so it is deleted together with it.
  QLineEdit* MakeNumberEdit(const QString& toolTip, QWidget* parent)
  {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QDoubleValidator(edit));
    edit->setToolTip(toolTip);
    edit->setMaximumWidth(70);
    return edit;
  }
}

QmitkLevelWindowWidget::QmitkLevelWindowWidget(QWidget* parent)
  : QWidget(parent), m_Slider(new QmitkSliderLevelWindowWidget(this)), m_RangeMax(new QLabel(this)),
    m_RangeMin(new QLabel(this)), m_LevelEdit(MakeNumberEdit(tr("Level"), this)),
    m_WindowEdit(MakeNumberEdit(tr("Window"), this)), m_PresetsButton(new QToolButton(this))
{
  m_PresetsButton->setText(tr("Presets"));
  m_PresetsButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(m_PresetsButton);
  // Each action captures the preset name by value and routes it through ApplyPreset, so the menu
  // holds exactly the entries GetPresetNames returns.
  for (const QString& name : GetPresetNames())
    menu->addAction(name, this, [this, name] { ApplyPreset(name); });
  m_PresetsButton->setMenu(menu);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(m_RangeMax, 0, 0, Qt::AlignHCenter);
  layout->addWidget(m_Slider, 1, 0, Qt::AlignHCenter);
  layout->addWidget(m_RangeMin, 2, 0, Qt::AlignHCenter);
  layout->addWidget(m_LevelEdit, 3, 0);
  layout->addWidget(m_WindowEdit, 4, 0);
  layout->addWidget(m_PresetsButton, 5, 0);
  // Only the slider row takes extra vertical space; the labels, edits and button keep their
  // natural height.
  layout->setRowStretch(1, 1);

  connect(m_Slider, &QmitkSliderLevelWindowWidget::DragStarted, this, &QmitkLevelWindowWidget::OnDragStarted);
  connect(m_Slider, &QmitkSliderLevelWindowWidget::LevelWindowChanged, this,
          &QmitkLevelWindowWidget::OnSliderChanged);
  connect(m_Slider, &QmitkSliderLevelWindowWidget::DragEnded, this, &QmitkLevelWindowWidget::OnDragEnded);
  connect(m_LevelEdit, &QLineEdit::editingFinished, this, &QmitkLevelWindowWidget::OnEditsFinished);
  connect(m_WindowEdit, &QLineEdit::editingFinished, this, &QmitkLevelWindowWidget::OnEditsFinished);
  // Runs with no node yet, so the widget starts disabled with empty labels and edits.
  UpdateDisplay();
}

QmitkLevelWindowWidget::~QmitkLevelWindowWidget()
{
  // Detaches the property observer so the property never calls back into a destroyed widget.
  ForgetProperty();
}

QStringList QmitkLevelWindowWidget::GetPresetNames()
{
  return {AutoPreset, WholeRangePreset, DefaultPreset};
}

void QmitkLevelWindowWidget::SetDataNode(mitk::DataNode* node)
{
  // Setting the same node again is a no-op, so the observer is not torn down and re-added.
  if (node == m_Node.GetPointer())
    return;
  ForgetProperty();
  // A node without image data is stored as null, which disables the widget exactly like passing
  // null.
  const bool hasImage = node && dynamic_cast<mitk::Image*>(node->GetData());
  m_Node = hasImage ? node : nullptr;
  // Attaches only if the node already has the property; otherwise StoreLevelWindow attaches once
  // it creates one.
  ObserveProperty();
  UpdateDisplay();
}

mitk::LevelWindow QmitkLevelWindowWidget::GetLevelWindow() const
{
  mitk::LevelWindow levelWindow;
  if (!m_Node)
    return levelWindow;
  // A property of another type under the same name is ignored, and the fallback below is used.
  if (auto* property = dynamic_cast<mitk::LevelWindowProperty*>(m_Node->GetProperty(LevelWindowPropertyName)))
    return property->GetLevelWindow();
  // With no stored property, an automatic level/window is computed from the image on every call;
  // nothing is written to the node.
  levelWindow.SetAuto(dynamic_cast<mitk::Image*>(m_Node->GetData()));
  return levelWindow;
}

void QmitkLevelWindowWidget::SetLevelWindow(const mitk::LevelWindow& levelWindow)
{
  if (!m_Node)
    return;
  // Brackets a single write with the change-ended flag, so a one-shot change looks like a complete
  // drag to listeners.
  SetChangeEnded(false);
  StoreLevelWindow(levelWindow);
  SetChangeEnded(true);
}

bool QmitkLevelWindowWidget::ApplyPreset(const QString& name)
{
  if (!m_Node)
    return false;
  // Starts from the current value, so the presets that work on it (whole range, default) use its
  // range and stored defaults.
  mitk::LevelWindow levelWindow = GetLevelWindow();
  if (name == AutoPreset)
    levelWindow.SetAuto(dynamic_cast<mitk::Image*>(m_Node->GetData()));
  else if (name == WholeRangePreset)
    levelWindow.SetToMaxWindowSize();
  else if (name == DefaultPreset)
    levelWindow.ResetDefaultLevelWindow();
  else
    return false;
  SetLevelWindow(levelWindow);
  return true;
}

void QmitkLevelWindowWidget::OnDragStarted()
{
  // The flag stays false for the whole drag; interim slider values are stored without toggling it.
  SetChangeEnded(false);
}

void QmitkLevelWindowWidget::OnSliderChanged(const mitk::LevelWindow& levelWindow)
{
  StoreLevelWindow(levelWindow);
}

void QmitkLevelWindowWidget::OnDragEnded()
{
  SetChangeEnded(true);
}

void QmitkLevelWindowWidget::OnEditsFinished()
{
  if (!m_Node)
    return;
  bool levelOk = false;
  bool windowOk = false;
  // Parses with the current locale, matching the locale formatting UpdateDisplay writes into the
  // edits.
  const double level = QLocale().toDouble(m_LevelEdit->text(), &levelOk);
  const double window = QLocale().toDouble(m_WindowEdit->text(), &windowOk);
  mitk::LevelWindow levelWindow = GetLevelWindow();
  // Invalid or unchanged text just restores the displayed values, so leaving an edit without
  // changing it causes no write and no flag toggle.
  if (!levelOk || !windowOk || (level == levelWindow.GetLevel() && window == levelWindow.GetWindow()))
  {
    UpdateDisplay();
    return;
  }
  // Both values are applied together, even if only one edit changed.
  levelWindow.SetLevelWindow(level, window);
  SetLevelWindow(levelWindow);
}

void QmitkLevelWindowWidget::StoreLevelWindow(const mitk::LevelWindow& levelWindow)
{
  if (!m_Node)
    return;
  auto* property = dynamic_cast<mitk::LevelWindowProperty*>(m_Node->GetProperty(LevelWindowPropertyName));
  if (property)
  {
    // Changing the existing property fires its modified event, which also reaches UpdateDisplay
    // through the observer.
    property->SetLevelWindow(levelWindow);
  }
  else
  {
    // A newly created property is not yet observed; forgetting first detaches from any previous
    // property object of another type under this name before observing the new one.
    m_Node->SetProperty(LevelWindowPropertyName, mitk::LevelWindowProperty::New(levelWindow));
    ForgetProperty();
    ObserveProperty();
  }
  UpdateDisplay();
  // The level/window affects how the image is drawn, so every render window is asked to redraw.
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}

void QmitkLevelWindowWidget::SetChangeEnded(bool ended)
{
  if (m_Node)
    m_Node->SetBoolProperty(LevelWindowChangeEndedPropertyName, ended);
}

void QmitkLevelWindowWidget::ObserveProperty()
{
  if (!m_Node)
    return;
  mitk::BaseProperty* property = m_Node->GetProperty(LevelWindowPropertyName);
  if (!property)
    return;
  auto command = itk::SimpleMemberCommand<QmitkLevelWindowWidget>::New();
  command->SetCallbackFunction(this, &QmitkLevelWindowWidget::UpdateDisplay);
  // The property pointer and observer tag are kept so ForgetProperty can remove exactly this
  // observer.
  m_ObservedProperty = property;
  m_PropertyObserver = property->AddObserver(itk::ModifiedEvent(), command);
}

void QmitkLevelWindowWidget::ForgetProperty()
{
  if (m_ObservedProperty)
    m_ObservedProperty->RemoveObserver(m_PropertyObserver);
  m_ObservedProperty = nullptr;
}

void QmitkLevelWindowWidget::UpdateDisplay()
{
  setEnabled(m_Node.IsNotNull());
  const mitk::LevelWindow levelWindow = GetLevelWindow();
  // During a drag the slider keeps its own value instead of being reset from the property.
  if (!m_Slider->IsDragging())
    m_Slider->SetLevelWindow(levelWindow);
  if (!m_Node)
  {
    for (auto* label : {m_RangeMax, m_RangeMin})
      label->clear();
    for (auto* edit : {m_LevelEdit, m_WindowEdit})
      edit->clear();
    return;
  }
  // Range labels use 5 significant digits and the edits 6, all formatted with the current locale.
  m_RangeMax->setText(QLocale().toString(levelWindow.GetRangeMax(), 'g', 5));
  m_RangeMin->setText(QLocale().toString(levelWindow.GetRangeMin(), 'g', 5));
  m_LevelEdit->setText(QLocale().toString(levelWindow.GetLevel(), 'g', 6));
  m_WindowEdit->setText(QLocale().toString(levelWindow.GetWindow(), 'g', 6));
}
