/*
 * Shows a slider and a spin box bound to either a slice navigation controller or a time navigation
 * controller. Both controls write their value to the controller, and an ITK modified-observer on
 * the controller calls Refresh to copy its position and range back. Setting one controller drops
 * the other; when reading, the slice controller is checked first.
 */
#include "QmitkSliceNavigationWidget.h"

#include <mitkBaseRenderer.h>
#include <mitkRenderingManager.h>

#include <itkCommand.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

QmitkSliceNavigationWidget::QmitkSliceNavigationWidget(const QString& label, QWidget* parent)
  : QWidget(parent), m_Label(new QLabel(label, this)), m_Slider(new QSlider(Qt::Horizontal, this)),
    m_SpinBox(new QSpinBox(this))
{
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Label);
  layout->addWidget(m_Slider, 1);
  layout->addWidget(m_SpinBox);
  connect(m_Slider, &QSlider::valueChanged, this, &QmitkSliceNavigationWidget::OnValueChanged);
  connect(m_SpinBox, qOverload<int>(&QSpinBox::valueChanged), this, &QmitkSliceNavigationWidget::OnValueChanged);
  Refresh();
}

QmitkSliceNavigationWidget::~QmitkSliceNavigationWidget()
{
  // Detaches the observer so the controller never calls into a destroyed widget.
  Bind(nullptr);
}

void QmitkSliceNavigationWidget::SetSliceNavigationController(mitk::SliceNavigationController* controller)
{
  // Bind(nullptr) clears both controller pointers, which is why setting a slice controller also
  // drops a time controller and vice versa.
  Bind(nullptr);
  m_SliceController = controller;
  Bind(controller);
}

void QmitkSliceNavigationWidget::SetTimeNavigationController(mitk::TimeNavigationController* controller)
{
  Bind(nullptr);
  m_TimeController = controller;
  Bind(controller);
}

void QmitkSliceNavigationWidget::Bind(itk::Object* controller)
{
  if (!controller)
  {
    // The observer was added to whichever controller is set, with the slice controller checked
    // first.
    itk::Object* bound = m_SliceController ? static_cast<itk::Object*>(m_SliceController.GetPointer())
                                           : static_cast<itk::Object*>(m_TimeController.GetPointer());
    if (bound)
      bound->RemoveObserver(m_Observer);
    m_SliceController = nullptr;
    m_TimeController = nullptr;
    Refresh();
    return;
  }
  auto command = itk::SimpleMemberCommand<QmitkSliceNavigationWidget>::New();
  command->SetCallbackFunction(this, &QmitkSliceNavigationWidget::Refresh);
  // The tag is kept so the unbinding branch can remove this observer.
  m_Observer = controller->AddObserver(itk::ModifiedEvent(), command);
  Refresh();
}

int QmitkSliceNavigationWidget::GetPosition() const
{
  if (m_SliceController)
    return static_cast<int>(m_SliceController->GetSliceIndex());
  if (m_TimeController)
    return static_cast<int>(m_TimeController->GetSelectedTimeStep());
  return 0;
}

int QmitkSliceNavigationWidget::GetMaximum() const
{
  unsigned int steps = 0;
  if (m_SliceController)
    steps = m_SliceController->GetNumberOfSlices();
  else if (m_TimeController)
    steps = m_TimeController->GetNumberOfTimeSteps();
  // Zero or one step gives a maximum of 0; for example, 10 slices give 0..9.
  return steps > 0 ? static_cast<int>(steps) - 1 : 0;
}

void QmitkSliceNavigationWidget::SetPosition(int position)
{
  // Negative positions are clamped to 0 before the unsigned conversion.
  const auto value = static_cast<unsigned int>(std::max(0, position));
  if (m_SliceController)
  {
    m_SliceController->SetSliceIndex(value);
    // A slice change redraws only the controller's renderer, while a time step change redraws
    // every window.
    if (auto* renderer = m_SliceController->GetRenderer())
      renderer->RequestUpdate();
  }
  else if (m_TimeController)
  {
    m_TimeController->SetSelectedTimeStep(value);
    mitk::RenderingManager::GetInstance()->RequestUpdateAll();
  }
}

void QmitkSliceNavigationWidget::OnValueChanged(int value)
{
  // Ignores values while Refresh runs and values equal to the current position, so echoes from the
  // other control do not write again.
  if (!m_Refreshing && value != GetPosition())
    SetPosition(value);
}

void QmitkSliceNavigationWidget::Refresh()
{
  m_Refreshing = true;
  // Blocks valueChanged so setRange and setValue do not feed back into SetPosition.
  const QSignalBlocker sliderBlock(m_Slider);
  const QSignalBlocker spinBlock(m_SpinBox);
  const int maximum = GetMaximum();
  m_Slider->setRange(0, maximum);
  m_SpinBox->setRange(0, maximum);
  m_Slider->setValue(GetPosition());
  m_SpinBox->setValue(GetPosition());
  // Disabled when there is only one position to choose, including when no controller is bound.
  setEnabled(maximum > 0);
  m_Refreshing = false;
}
