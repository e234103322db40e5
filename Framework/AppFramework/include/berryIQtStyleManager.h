#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace berry
{
  // Applies a Qt style sheet to the application. Registered as the service
  // "org.blueberry.service.IQtStyleManager"; the built-in style is
  // ":/org.blueberry.ui.qt/lightstyle.qss".
  class IQtStyleManager
  {
  public:
    virtual ~IQtStyleManager() = default;
    // Applies the style sheet file (a path or a resource); false, with nothing changed, when
    // the file cannot be read.
    virtual bool SetStyle(const QString& fileName) = 0;
    virtual QString GetStyle() const = 0;
    virtual QString GetStylesheet() const = 0;
    virtual QStringList GetStyles() const = 0;
    virtual void SetDefaultStyle() = 0;
  };
}

Q_DECLARE_INTERFACE(berry::IQtStyleManager, "org.blueberry.service.IQtStyleManager")
