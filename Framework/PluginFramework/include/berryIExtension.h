/*
 * Holds one extension's identity (point id, own id, label, contributing plug-in) and its top-level
 * configuration elements, which the registry's parser appends while reading a plugin.xml; every
 * getter returns its value by value.
 */
#pragma once

#include "berryIConfigurationElement.h"

namespace berry
{
  // One <extension point="..."> element of a plugin.xml.
  class IExtension
  {
  public:
    using Pointer = SmartPointer<IExtension>;

    IExtension(QString pointId, QString id, QString name, QString contributor)
      : m_PointId(std::move(pointId)), m_Id(std::move(id)), m_Name(std::move(name)), m_Contributor(std::move(contributor))
    {
    }

    QString GetExtensionPointUniqueIdentifier() const { return m_PointId; }
    // The extension's id attribute (may be empty).
    QString GetUniqueIdentifier() const { return m_Id; }
    QString GetLabel() const { return m_Name; }
    QString GetContributor() const { return m_Contributor; }
    QList<IConfigurationElement::Pointer> GetConfigurationElements() const { return m_Elements; }
    // The registry calls this once per top-level child of the <extension>, so
    // GetConfigurationElements keeps the order of the declarations.
    void AddConfigurationElement(IConfigurationElement::Pointer element) { m_Elements.push_back(std::move(element)); }

  private:
    QString m_PointId;
    QString m_Id;
    QString m_Name;
    QString m_Contributor;
    QList<IConfigurationElement::Pointer> m_Elements;
  };
}
