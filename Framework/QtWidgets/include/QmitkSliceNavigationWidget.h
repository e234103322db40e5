#pragma once

#include <mitkSliceNavigationController.h>
#include <mitkTimeNavigationController.h>

#include <QWidget>

class QLabel;
class QSlider;
class QSpinBox;

// A labelled slider and spin box bound to one stepper: the slice of a slice navigation
// controller or the time step of a time navigation controller. It follows changes made
// elsewhere and is disabled while there is nothing to step through.
class QmitkSliceNavigationWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QmitkSliceNavigationWidget(const QString& label, QWidget* parent = nullptr);
  ~QmitkSliceNavigationWidget() override;

  // Binds to one controller (replacing any other); null unbinds.
  void SetSliceNavigationController(mitk::SliceNavigationController* controller);
  void SetTimeNavigationController(mitk::TimeNavigationController* controller);

  int GetPosition() const;
  int GetMaximum() const;
  // Moves the bound controller (clamped by it).
  void SetPosition(int position);

  QSlider* GetSlider() const { return m_Slider; }
  QSpinBox* GetSpinBox() const { return m_SpinBox; }

private:
  void Bind(itk::Object* controller);
  void Refresh();
  void OnValueChanged(int value);

  mitk::SliceNavigationController::Pointer m_SliceController;
  mitk::TimeNavigationController::Pointer m_TimeController;
  unsigned long m_Observer = 0;
  bool m_Refreshing = false;
  QLabel* m_Label;
  QSlider* m_Slider;
  QSpinBox* m_SpinBox;
};
