#pragma once

#include "ui_LoadTextActionDialog.h"

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <QDialog>

#include <utility>
#include <vector>

// Shows how many values a file gave and how they are clamped before they colour the streamlines:
// to the file's minimum and maximum, to the interquartile bounds, or to bounds typed in.
class LoadTextActionDialog : public QDialog, public Ui::Dialog
{
  Q_OBJECT

public:
  // The values stay the caller's and must outlive the dialog. A window of its own over the
  // parent, which becomes active again when it closes.
  LoadTextActionDialog(QWidget* parent, const std::vector<float>& values);

  // Interquartile bounds (low, high) of a sorted list: Q1 - 1.5 IQR and Q3 + 1.5 IQR. One value
  // is both bounds; no value gives (0, 0).
  std::pair<float, float> IQR(const std::vector<float>& sorted) const;
  // The bounds of the chosen mode.
  void ReadMinMax(float& low, float& high) const;
  // One value per loaded number, in file order, clamped to the bounds of the chosen mode.
  vtkSmartPointer<vtkFloatArray> GetArray() const;

public slots:
  // Counts the values below and above the bounds into the clamp labels.
  void Process();

private slots:
  void ManualToggled(bool);
  void IQRToggled(bool);
  void RawToggled(bool);

private:
  const std::vector<float>& m_Values;
  std::vector<float> m_Sorted;
  float m_Min = 0;
  float m_Max = 0;
  std::pair<float, float> m_IQRBounds{0.0f, 0.0f};
};
