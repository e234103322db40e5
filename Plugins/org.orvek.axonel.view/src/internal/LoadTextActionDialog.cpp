/*
 * The dialog holds the file's values in file order by reference, plus a sorted copy. The sorted
 * copy gives the raw minimum and maximum, the interquartile bounds and, by binary search, the
 * clamp counts. Three radio buttons pick the bounds. Raw and IQR push their bounds into disabled
 * spin boxes, and manual enables the boxes. The boxes' valueChanged signals rerun Process.
 * GetArray applies the chosen bounds after the dialog is accepted.
 */
#include "LoadTextActionDialog.h"

#include <algorithm>
#include <cstdint>

LoadTextActionDialog::LoadTextActionDialog(QWidget* parent, const std::vector<float>& values)
  : QDialog(parent), m_Values(values), m_Sorted(values)
{
  std::sort(m_Sorted.begin(), m_Sorted.end());
  // With no values, the minimum and maximum stay 0.
  if (!m_Sorted.empty())
  {
    m_Min = m_Sorted.front();
    m_Max = m_Sorted.back();
  }
  m_IQRBounds = IQR(m_Sorted);

  setupUi(this);
  lblNbLoaded->setText(QString("%1 values loaded ").arg(m_Values.size()));
  // The spin boxes clamp what is set into them, so values below the file minimum or above its
  // maximum cannot be entered.
  dsbMin->setMinimum(m_Min);
  dsbMax->setMaximum(m_Max);

  connect(rbManual, &QRadioButton::toggled, this, &LoadTextActionDialog::ManualToggled);
  connect(rbIQR, &QRadioButton::toggled, this, &LoadTextActionDialog::IQRToggled);
  connect(rbRaw, &QRadioButton::toggled, this, &LoadTextActionDialog::RawToggled);
  connect(dsbMin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &LoadTextActionDialog::Process);
  connect(dsbMax, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &LoadTextActionDialog::Process);
  // The last step, so that the other members are set before any handler runs.
  rbRaw->setChecked(true);
}

std::pair<float, float> LoadTextActionDialog::IQR(const std::vector<float>& sorted) const
{
  const auto n = static_cast<std::uint32_t>(sorted.size());
  if (n == 0)
    return {0.0f, 0.0f};
  // Needed because the odd-count path below reads index 1, which one value does not have.
  if (n == 1)
    return {sorted[0], sorted[0]};
  // For example, n=5 gives h=2, q=1, i=1, j=3; n=4 gives the same indices.
  const std::uint32_t h = n / 2, q = n / 4, i = h - q, j = h + q;
  float q1 = sorted[i], q3 = sorted[j];
  // For [1,2,3,4,5] this gives Q1=2.5 and Q3=4.5, so the range is 2 and the bounds are (-0.5,
  // 7.5). For [1,2,3,4], Q1=2 and Q3=4, giving (-1, 7). Two values give the second value twice.
  if (n % 2 == 1)
  {
    q1 = (sorted[i] + sorted[i + 1]) / 2;
    q3 = (sorted[j] + sorted[j + 1]) / 2;
  }
  // The range and the bounds are computed in double and cast back to float.
  const double range = static_cast<double>(q3) - q1;
  return {static_cast<float>(q1 - 1.5 * range), static_cast<float>(q3 + 1.5 * range)};
}

void LoadTextActionDialog::ReadMinMax(float& low, float& high) const
{
  // Raw and IQR read the stored bounds, not the spin boxes, so a spin box clamp does not change
  // them.
  if (rbIQR->isChecked())
  {
    low = m_IQRBounds.first;
    high = m_IQRBounds.second;
  }
  else if (rbRaw->isChecked())
  {
    low = m_Min;
    high = m_Max;
  }
  else
  {
    low = static_cast<float>(dsbMin->value());
    high = static_cast<float>(dsbMax->value());
  }
}

vtkSmartPointer<vtkFloatArray> LoadTextActionDialog::GetArray() const
{
  float low = 0, high = 0;
  ReadMinMax(low, high);
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetNumberOfComponents(1);
  // Reserves one slot per value; 1000 is the step by which the array grows.
  array->Allocate(static_cast<vtkIdType>(m_Values.size()), 1000);
  for (float v : m_Values)
    array->InsertNextValue(v < low ? low : (v > high ? high : v));
  return array;
}

void LoadTextActionDialog::Process()
{
  float low = 0, high = 0;
  ReadMinMax(low, high);
  // Values equal to a bound are not counted as clamped. For [1,2,3,4,5] with bounds 2 and 4, one
  // value is counted below and one above.
  const auto below = std::lower_bound(m_Sorted.begin(), m_Sorted.end(), low);
  const auto above = std::upper_bound(below, m_Sorted.end(), high);
  lblLowClamp->setText(QString("%1 values clamped").arg(below - m_Sorted.begin()));
  lblHighClamp->setText(QString("%1 values clamped").arg(m_Sorted.end() - above));
}

// The flag is ignored, so each handler also runs when its button is turned off.
void LoadTextActionDialog::ManualToggled(bool)
{
  dsbMin->setEnabled(true);
  dsbMax->setEnabled(true);
  // Called directly, since enabling the boxes changes no value and so emits no signal.
  Process();
}

void LoadTextActionDialog::IQRToggled(bool)
{
  dsbMin->setEnabled(false);
  dsbMax->setEnabled(false);
  dsbMin->setValue(m_IQRBounds.first);
  // These settings emit valueChanged only if the values change, which in turn reruns Process.
  dsbMax->setValue(m_IQRBounds.second);
}

void LoadTextActionDialog::RawToggled(bool)
{
  dsbMin->setEnabled(false);
  dsbMax->setEnabled(false);
  dsbMin->setValue(m_Min);
  dsbMax->setValue(m_Max);
}
