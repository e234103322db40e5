#pragma once
// Scenarios the probe runs after its own steps, chosen by AXONEL_PROBE_SCENARIO.

#include <QString>
#include <QVariant>

#include <functional>

class QMainWindow;

// Adds a "key=value" line to the probe's report.
using ProbeWrite = std::function<void(const QString& key, const QVariant& value)>;

// "rtt": real-time tracking from a dragged cuboid (RealTimeScenario.cpp).
void RunRealTimeScenario(QMainWindow* window, const ProbeWrite& write);
