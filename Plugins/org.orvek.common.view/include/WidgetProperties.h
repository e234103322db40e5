#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <string>
#include <vector>

class QDoubleSpinBox;

namespace mitk
{
  class DataNode;
}

// Binds spin boxes of a panel to double properties of one node (the parent node), optionally
// one value per time step of the node's data, with user defaults in the application settings
// and linear interpolation between the time steps the user set by hand.
//
// A box's key is "<prefix>/<object name>", for a per-time-step box followed by "/<time step>";
// "<key>/Setted" marks a value the user set by hand. The user default of a box lives in the
// settings under its key pattern (for a per-time-step box the pattern keeps the literal "%3").
// Neither the boxes nor the node are owned; the boxes must outlive this object.
class WidgetProperties : public QObject
{
  Q_OBJECT

public:
  struct WidgetData
  {
    QString keyPattern;
    QDoubleSpinBox* spinBox = nullptr;
    double factoryDefault = 0;
    bool perTimeStep = false;
    bool interpolate = false;

    // The key for the time step (the pattern itself for a box that is not per time step).
    QString GetKey(unsigned int timeStep) const;
  };

  explicit WidgetProperties(const std::string& prefix);

  // Stores the node; nothing is loaded or stored.
  void SetParentNode(mitk::DataNode* node);
  // Registers the box and stores its value whenever it changes. Interpolation needs a box per
  // time step: otherwise throws an empty std::string and registers nothing.
  void Add(QDoubleSpinBox* spinBox, const double& factoryDefault, bool perTimeStep, bool interpolate);

  // One value per key of the box (per time step of the parent node's data): the node's value,
  // else the settings' value under the key, else the factory default. Empty without a parent
  // node with data. The name form throws the QString "Bad widget name: <name>" when no box has
  // that object name.
  std::vector<double> GetValues(const QDoubleSpinBox* spinBox);
  std::vector<double> GetValues(const QString& objectName);

  void BlockSignals(bool block);
  // Whether the parent node marks the key's value as set by hand.
  bool WasSetted(const QString& key) const;

public slots:
  // The user defaults of the settings into the boxes (and, for per-time-step boxes, into every
  // time step of the node with their marks), then every box is stored.
  void ResetToDefault();
  // The factory defaults into the boxes; nothing is stored.
  void ResetToFactoryDefault();
  // The boxes' values become the user defaults.
  void SetValuesAsDefault();
  // The node's values of the current time step into the boxes; a node never stored into gets
  // the user defaults (ResetToDefault).
  void LoadFromProperties();
  // From a box's valueChanged: stores that box as a user edit. Called directly: stores every
  // box. Nothing without a parent node.
  void StoreToProperties();
  void TimeChanged(unsigned int timeStep);

private:
  const WidgetData& WidgetDataFromFieldName(const QString& objectName) const;
  std::vector<QString> KeysFromName(const QString& objectName) const;
  std::vector<QString> Keys(const WidgetData& data) const;
  std::vector<double> Values(const WidgetData& data);
  unsigned int TimeSteps() const;
  bool PropertiesHaveNeverBeenSaved() const;
  void Store(const WidgetData& data, bool userEdit);
  void StoreAll();
  void Interpolate(const WidgetData& data);
  double Setting(const QString& key, double fallback) const;

  QString m_Prefix;
  QSettings m_Settings;
  mitk::DataNode* m_ParentNode = nullptr;
  std::vector<WidgetData> m_Widgets;
  unsigned int m_TimeStep = 0;
};
