/*
 * Keeps spin-box values in properties of a parent node, keyed per box and optionally per time
 * step, with user defaults held in QSettings. Add builds each key pattern and connects
 * valueChanged to StoreToProperties, which stores the edited box. For an interpolating box, Store
 * marks the current step as set by hand and lets Interpolate fill every other step linearly
 * between the nearest hand-set steps, wrapping round the ends. Values resolves each step from the
 * node, the settings and the factory default. TimeChanged and LoadFromProperties push stored
 * values back into the boxes with signals blocked, so loading never stores.
 */
#include "WidgetProperties.h"

#include <OrvekProperty.h>
#include <mitkBaseData.h>
#include <mitkDataNode.h>
#include <mitkLogMacros.h>
#include <mitkTimeGeometry.h>

#include <QDoubleSpinBox>

namespace
{
  const char* const SettedSuffix = "/Setted";
  const char* const TimeStepPlaceholder = "/%3";

  // (a - b) mod n for steps in [0, n).
  unsigned int Cyclic(long long a, long long b, unsigned int n)
  {
    // Example: a = 1, b = 3, n = 5 gives -2 % 5 = -2, corrected to 3, the backward distance from 3
    // to 1 on a ring of 5.
    const long long d = (a - b) % static_cast<long long>(n);
    return static_cast<unsigned int>(d < 0 ? d + n : d);
  }
}

QString WidgetProperties::WidgetData::GetKey(unsigned int timeStep) const
{
  if (!perTimeStep)
    return keyPattern;
  // Drops only the two characters of "%3" and keeps the slash: "P/w/%3" for step 2 becomes
  // "P/w/2".
  return keyPattern.left(keyPattern.size() - 2) + QString::number(timeStep);
}

WidgetProperties::WidgetProperties(const std::string& prefix) : m_Prefix(QString::fromUtf8(prefix.c_str())) {}

void WidgetProperties::SetParentNode(mitk::DataNode* node)
{
  m_ParentNode = node;
}

void WidgetProperties::Add(QDoubleSpinBox* spinBox, const double& factoryDefault, bool perTimeStep, bool interpolate)
{
  // Throws before anything is stored, so a bad call leaves no half-registered box behind.
  if (interpolate && !perTimeStep)
    throw std::string();
  WidgetData data;
  // With prefix "P" and a box named "w" the pattern is "P/w".
  data.keyPattern = QString("%1/%2").arg(m_Prefix, spinBox->objectName());
  if (perTimeStep)
    data.keyPattern += TimeStepPlaceholder;
  data.spinBox = spinBox;
  data.factoryDefault = factoryDefault;
  data.perTimeStep = perTimeStep;
  data.interpolate = interpolate;
  m_Widgets.push_back(data);
  // From here on every value change of the box reaches the node through StoreToProperties.
  connect(spinBox, &QDoubleSpinBox::valueChanged, this, &WidgetProperties::StoreToProperties);
}

const WidgetProperties::WidgetData& WidgetProperties::WidgetDataFromFieldName(const QString& objectName) const
{
  for (const WidgetData& data : m_Widgets)
    if (data.spinBox->objectName() == objectName)
      return data;
  // With duplicate object names the first registered box wins; an unknown name throws instead of
  // returning.
  throw QString("Bad widget name: %1").arg(objectName);
}

unsigned int WidgetProperties::TimeSteps() const
{
  const mitk::BaseData* data = m_ParentNode ? m_ParentNode->GetData() : nullptr;
  const mitk::TimeGeometry* geometry = data ? data->GetTimeGeometry() : nullptr;
  // Zero without a node, data or geometry, which makes Keys and Values empty.
  return geometry ? static_cast<unsigned int>(geometry->CountTimeSteps()) : 0;
}

std::vector<QString> WidgetProperties::Keys(const WidgetData& data) const
{
  std::vector<QString> keys;
  const unsigned int steps = TimeSteps();
  // For a box that is not per time step, GetKey ignores t, so the same key appears once per step.
  for (unsigned int t = 0; t < steps; ++t)
    keys.push_back(data.GetKey(t));
  return keys;
}

std::vector<QString> WidgetProperties::KeysFromName(const QString& objectName) const
{
  return Keys(WidgetDataFromFieldName(objectName));
}

double WidgetProperties::Setting(const QString& key, double fallback) const
{
  return m_Settings.value(key, fallback).toDouble();
}

std::vector<double> WidgetProperties::Values(const WidgetData& data)
{
  std::vector<double> values;
  for (const QString& key : Keys(data))
  {
    const double defaultValue = Setting(key, data.factoryDefault);
    // Reading has a side effect: a hand-set mark found in the settings is copied onto the node,
    // and no mark is ever cleared here.
    if (m_Settings.value(key + SettedSuffix, false).toBool())
      Orvek::Property::Set(m_ParentNode, key + SettedSuffix, true);
    // The node's value beats the settings' value, which beats the factory default.
    values.push_back(Orvek::Property::Get(m_ParentNode, key, defaultValue));
  }
  return values;
}

std::vector<double> WidgetProperties::GetValues(const QDoubleSpinBox* spinBox)
{
  for (const WidgetData& data : m_Widgets)
    if (data.spinBox == spinBox)
      return Values(data);
  // An unregistered box gives an empty vector, unlike the name form, which throws.
  return {};
}

std::vector<double> WidgetProperties::GetValues(const QString& objectName)
{
  return Values(WidgetDataFromFieldName(objectName));
}

void WidgetProperties::BlockSignals(bool block)
{
  for (const WidgetData& data : m_Widgets)
    data.spinBox->blockSignals(block);
}

bool WidgetProperties::WasSetted(const QString& key) const
{
  bool setted = false;
  return m_ParentNode && m_ParentNode->GetBoolProperty((key + SettedSuffix).toUtf8().constData(), setted) && setted;
}

void WidgetProperties::ResetToDefault()
{
  // Blocked so that setValue does not reach StoreToProperties as a user edit while defaults load.
  BlockSignals(true);
  for (const WidgetData& data : m_Widgets)
  {
    if (!data.perTimeStep)
    {
      data.spinBox->setValue(Setting(data.keyPattern, data.factoryDefault));
      continue;
    }
    // The default of a per-time-step box is read under the pattern with the literal "%3", so every
    // step gets the same value.
    const double value = Setting(data.keyPattern, data.factoryDefault);
    data.spinBox->setValue(value);
    for (const QString& key : Keys(data))
    {
      Orvek::Property::Set(m_ParentNode, key, value);
      Orvek::Property::Set(m_ParentNode, key + SettedSuffix, m_Settings.value(key + SettedSuffix, false).toBool());
    }
  }
  BlockSignals(false);
  // Stores each box at the current step as a non-user edit; interpolating boxes then rewrite all
  // steps through Values.
  StoreAll();
}

void WidgetProperties::ResetToFactoryDefault()
{
  BlockSignals(true);
  for (const WidgetData& data : m_Widgets)
    data.spinBox->setValue(data.factoryDefault);
  // The node keeps its old values until the next edit or store.
  BlockSignals(false);
}

void WidgetProperties::SetValuesAsDefault()
{
  for (const WidgetData& data : m_Widgets)
    m_Settings.setValue(data.keyPattern, data.spinBox->value());
  // Writes the settings out at once instead of waiting for QSettings to flush on its own.
  m_Settings.sync();
}

bool WidgetProperties::PropertiesHaveNeverBeenSaved() const
{
  // The first box's key for step 0 serves as the marker for the whole set; the caller ensures
  // there is a first box.
  return !Orvek::Property::HasProperty(m_ParentNode, m_Widgets.front().GetKey(0));
}

void WidgetProperties::LoadFromProperties()
{
  if (!m_ParentNode || m_Widgets.empty())
    return;
  if (PropertiesHaveNeverBeenSaved())
  {
    ResetToDefault();
    return;
  }
  BlockSignals(true);
  for (const WidgetData& data : m_Widgets)
    data.spinBox->setValue(Orvek::Property::Get(m_ParentNode, data.GetKey(m_TimeStep), data.factoryDefault));
  BlockSignals(false);
}

void WidgetProperties::StoreToProperties()
{
  // Null when called directly rather than through a connected signal, which means store
  // everything.
  QObject* source = sender();
  if (!source)
    return StoreAll();
  if (!m_ParentNode)
    return;
  // The sender by pointer: boxes may share an object name.
  for (const WidgetData& data : m_Widgets)
    if (data.spinBox == source)
      return Store(data, true);
  MITK_WARN << "WidgetProperties: \"" << source->objectName().toStdString() << "\" is no registered box";
}

void WidgetProperties::StoreAll()
{
  if (!m_ParentNode)
    return;
  for (const WidgetData& data : m_Widgets)
    Store(data, false);
}

void WidgetProperties::Store(const WidgetData& data, bool userEdit)
{
  // Always the current step set by TimeChanged, so edits land on the step the user is looking at.
  const QString key = data.GetKey(m_TimeStep);
  Orvek::Property::Set(m_ParentNode, key, data.spinBox->value());
  if (!data.interpolate)
    return;
  // Only a user edit marks the step and interpolates; the StoreAll path only rewrites resolved
  // values.
  if (userEdit)
  {
    Orvek::Property::Set(m_ParentNode, key + SettedSuffix, true);
    Interpolate(data);
  }
  // Writes every step's resolved value back, so steps that had no property get the settings' value
  // or factory default fixed on the node.
  const std::vector<QString> keys = Keys(data);
  const std::vector<double> values = Values(data);
  for (std::size_t i = 0; i < keys.size(); ++i)
    Orvek::Property::Set(m_ParentNode, keys[i], values[i]);
}

void WidgetProperties::TimeChanged(unsigned int timeStep)
{
  // Updated first so that later stores go to the new step.
  m_TimeStep = timeStep;
  BlockSignals(true);
  for (const WidgetData& data : m_Widgets)
  {
    // Without a node the boxes show factory defaults; with a node, boxes that are not per time
    // step keep their value.
    if (!m_ParentNode)
      data.spinBox->setValue(data.factoryDefault);
    else if (data.perTimeStep)
    {
      const QString key = data.GetKey(timeStep);
      // The node's value, else the settings' value under this step's own key, else the factory
      // default.
      data.spinBox->setValue(Orvek::Property::Get(m_ParentNode, key, Setting(key, data.factoryDefault)));
    }
  }
  BlockSignals(false);
}

void WidgetProperties::Interpolate(const WidgetData& data)
{
  const unsigned int n = TimeSteps();
  if (n == 0)
    return;
  // Taken before any step is overwritten, so the writes below never feed back into later steps.
  const std::vector<double> values = Values(data);
  std::vector<bool> setted(n);
  for (unsigned int i = 0; i < n; ++i)
    setted[i] = WasSetted(data.GetKey(i));

  // For each step, look backwards and forwards round the ring for the nearest hand-set step,
  // including the step itself.
  for (unsigned int j = 0; j < n; ++j)
  {
    unsigned int previous = j;
    unsigned int next = j;
    for (unsigned int step = 0; step < n; ++step)
      if (setted[Cyclic(j, step, n)])
      {
        previous = Cyclic(j, step, n);
        break;
      }
    for (unsigned int step = 0; step < n; ++step)
      if (setted[(j + step) % n])
      {
        next = (j + step) % n;
        break;
      }
    double value;
    // A hand-set step keeps its value; with a single hand-set step every step copies it; with
    // none, previous and next stay at j and each step keeps its own value.
    if (j == previous || j == next || previous == next)
      value = (j == previous || j == next) ? values[j] : values[previous];
    else
    {
      // Example: n = 5, hand-set step 1 = 10 and step 4 = 40. Step 2: distance 3, offset 1, giving
      // 20. Step 0 wraps: previous 4, next 1, distance 2, offset 1, giving 40 + (10 - 40) / 2 =
      // 25.
      const float distance = static_cast<float>(Cyclic(next, previous, n));
      const float offset = static_cast<float>(Cyclic(j, previous, n));
      const float from = static_cast<float>(values[previous]);
      const float to = static_cast<float>(values[next]);
      // The arithmetic runs in float, so interpolated values carry float precision, not double.
      value = static_cast<double>(from + (to - from) / distance * offset);
    }
    Orvek::Property::Set(m_ParentNode, data.GetKey(j), value);
  }
}
