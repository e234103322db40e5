#pragma once

#include "berryIExtension.h"

#include <QByteArray>

namespace berry
{
  // The extensions of every installed plug-in, by extension point, in installation order and,
  // within a plug-in, in declaration order.
  class IExtensionRegistry
  {
  public:
    // Parses a plugin.xml of the given plug-in and adds its extensions. On a parse error
    // nothing is added and false is returned with the reason (line and message) in *error.
    bool AddContribution(const QByteArray& pluginXml, const QString& contributor, QString* error = nullptr);
    void RemoveContributions(const QString& contributor);

    QList<IExtension::Pointer> GetExtensions(const QString& extensionPointId) const;
    // The top-level elements of all extensions of the point.
    QList<IConfigurationElement::Pointer> GetConfigurationElementsFor(const QString& extensionPointId) const;
    IExtension::Pointer GetExtension(const QString& extensionPointId, const QString& extensionId) const;
    QStringList GetExtensionPointIds() const;

  private:
    QList<IExtension::Pointer> m_Extensions;
  };
}
