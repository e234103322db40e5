#pragma once

#include "berryIQtStyleManager.h"

#include <ctkServiceReference.h>

namespace berry
{
  // Style sheets of the workbench; the built-in one is the light style.
  class QtStyleManager : public QObject, public IQtStyleManager
  {
    Q_OBJECT
    Q_INTERFACES(berry::IQtStyleManager)

  public:
    static const QString LIGHT_STYLE;  // ":/org.blueberry.ui.qt/lightstyle.qss"

    bool SetStyle(const QString& fileName) override;
    QString GetStyle() const override { return m_Style; }
    QString GetStylesheet() const override { return m_Stylesheet; }
    QStringList GetStyles() const override { return {LIGHT_STYLE}; }
    void SetDefaultStyle() override;

    // Registers the process's style manager as a service (while a workbench runs).
    static void Register();
    static void Unregister();

  private:
    QString m_Style;
    QString m_Stylesheet;
  };
}
