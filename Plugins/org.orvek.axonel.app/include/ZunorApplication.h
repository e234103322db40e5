#pragma once

#include <berryIApplication.h>

#include <QObject>

// Runs the product's workbench until it closes.
class ZunorApplication : public QObject, public berry::IApplication
{
  Q_OBJECT
  Q_INTERFACES(berry::IApplication)

public:
  QVariant Start(berry::IApplicationContext* context) override;
  void Stop() override;

  // The application's exit code for a workbench result.
  static int ExitCode(int workbenchResult);
};
