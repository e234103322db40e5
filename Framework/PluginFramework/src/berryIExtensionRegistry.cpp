/*
 * Builds the extension registry from plugin.xml text, answers queries on it and implements the
 * Platform statics. AddContribution streams the XML: each <extension> under the root <plugin>
 * becomes an IExtension, and ReadElement turns its children recursively into IConfigurationElement
 * trees. The results join the registry's single list only when the whole document parsed. Queries
 * filter that list by point id in insertion order. CreateExecutableExtension links elements back
 * to the plug-in framework by starting the contributor before constructing the class by name.
 */
#include "berryIExtensionRegistry.h"

#include "berryExtensionType.h"
#include "berryPlatform.h"
#include "ctkPlugin.h"
#include "ctkPluginFramework.h"

#include <QXmlStreamReader>

#include <stdexcept>

namespace berry
{
  IConfigurationElement::IConfigurationElement(QString name, QString contributor, QString extensionPoint,
                                               IConfigurationElement* parent)
    : m_Name(std::move(name)), m_Contributor(std::move(contributor)), m_ExtensionPoint(std::move(extensionPoint)),
      m_Parent(parent)
  {
  }

  QString IConfigurationElement::GetAttribute(const QString& name) const
  {
    // Linear search in declaration order; the first matching name wins.
    for (const auto& attribute : m_Attributes)
      if (attribute.first == name)
        return attribute.second;
    return QString();
  }

  QStringList IConfigurationElement::GetAttributeNames() const
  {
    QStringList names;
    for (const auto& attribute : m_Attributes)
      names.push_back(attribute.first);
    return names;
  }

  QList<IConfigurationElement::Pointer> IConfigurationElement::GetChildren(const QString& name) const
  {
    QList<Pointer> result;
    for (const auto& child : m_Children)
      if (child->GetName() == name)
        result.push_back(child);
    return result;
  }

  QObject* IConfigurationElement::CreateExecutableExtension(const QString& propertyName) const
  {
    const QString className = GetAttribute(propertyName);
    // A missing attribute and an empty one both throw here, before any plug-in is started.
    if (className.isEmpty())
      throw std::runtime_error(QString("Element <%1> of plug-in %2 has no attribute '%3'")
                                 .arg(m_Name, m_Contributor, propertyName).toStdString());
    // With no running framework or an uninstalled contributor the start is skipped, and the class
    // must already be registered; start() on an active plug-in returns true at once.
    if (ctkPlugin* plugin = Platform::GetPlugin(m_Contributor))
      if (!plugin->start())
        throw std::runtime_error(QString("Plug-in %1 could not be started to create class %2")
                                   .arg(m_Contributor, className).toStdString());
    QObject* object = ExtensionType::construct(className);
    if (!object)
      throw std::runtime_error(QString("Class %1 of plug-in %2 is not registered")
                                 .arg(className, m_Contributor).toStdString());
    return object;
  }

  namespace
  {
    // Called with the reader on a start element; it consumes everything up to and including the
    // matching end tag, recursing for nested start elements, so the caller's loop goes on at the
    // next sibling. Parent is null for top-level elements of an extension.
    IConfigurationElement::Pointer ReadElement(QXmlStreamReader& xml, const QString& contributor,
                                               const QString& point, IConfigurationElement* parent)
    {
      auto element = std::make_shared<IConfigurationElement>(xml.name().toString(), contributor, point, parent);
      for (const auto& attribute : xml.attributes())
        element->AddAttribute(attribute.name().toString(), attribute.value().toString());
      QString text;
      // Character events between children are concatenated and trimmed at the end, e.g. "  a <b/>
      // c " gives the value "a  c".
      while (xml.readNext() != QXmlStreamReader::EndElement && !xml.hasError())
      {
        if (xml.isStartElement())
          element->AddChild(ReadElement(xml, contributor, point, element.get()));
        else if (xml.isCharacters())
          text += xml.text();
      }
      element->SetValue(text.trimmed());
      return element;
    }
  }

  bool IExtensionRegistry::AddContribution(const QByteArray& pluginXml, const QString& contributor, QString* error)
  {
    QXmlStreamReader xml(pluginXml);
    QList<IExtension::Pointer> extensions;
    bool sawRoot = false;
    while (!xml.atEnd() && !xml.hasError())
    {
      xml.readNext();
      if (!xml.isStartElement())
        continue;
      if (!sawRoot)
      {
        // raiseError records the message, so the common error path below reports it with the line
        // number.
        if (xml.name() != QLatin1String("plugin"))
        {
          xml.raiseError(QString("the root element is <%1>, not <plugin>").arg(xml.name().toString()));
          break;
        }
        sawRoot = true;
        continue;
      }
      // Elements under the root other than <extension> are skipped together with their subtrees.
      if (xml.name() != QLatin1String("extension"))
      {
        xml.skipCurrentElement();
        continue;
      }
      const auto attributes = xml.attributes();
      const QString point = attributes.value("point").toString();
      if (point.isEmpty())
      {
        xml.raiseError("an <extension> without a point attribute");
        break;
      }
      auto extension = std::make_shared<IExtension>(point, attributes.value("id").toString(),
                                                    attributes.value("name").toString(), contributor);
      // Reads the extension's direct children up to </extension>; ReadElement consumes each child
      // whole.
      while (xml.readNext() != QXmlStreamReader::EndElement && !xml.hasError())
        if (xml.isStartElement())
          extension->AddConfigurationElement(ReadElement(xml, contributor, point, nullptr));
      extensions.push_back(extension);
    }
    // An empty document, or one holding no element, fails as well.
    if (!xml.hasError() && !sawRoot)
      xml.raiseError("no <plugin> element");
    if (xml.hasError())
    {
      if (error)
        *error = QString("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
      return false;
    }
    // Extensions are appended only after the whole document parsed, so a failure leaves the
    // registry unchanged; calling again for the same contributor adds its extensions a second
    // time.
    m_Extensions += extensions;
    return true;
  }

  void IExtensionRegistry::RemoveContributions(const QString& contributor)
  {
    // Erase-remove keeps the order of the remaining extensions.
    m_Extensions.erase(std::remove_if(m_Extensions.begin(), m_Extensions.end(),
                                      [&](const IExtension::Pointer& e) { return e->GetContributor() == contributor; }),
                       m_Extensions.end());
  }

  QList<IExtension::Pointer> IExtensionRegistry::GetExtensions(const QString& extensionPointId) const
  {
    QList<IExtension::Pointer> result;
    for (const auto& extension : m_Extensions)
      if (extension->GetExtensionPointUniqueIdentifier() == extensionPointId)
        result.push_back(extension);
    return result;
  }

  QList<IConfigurationElement::Pointer> IExtensionRegistry::GetConfigurationElementsFor(const QString& extensionPointId) const
  {
    QList<IConfigurationElement::Pointer> result;
    // The elements come grouped by extension, in registry order.
    for (const auto& extension : GetExtensions(extensionPointId))
      result += extension->GetConfigurationElements();
    return result;
  }

  IExtension::Pointer IExtensionRegistry::GetExtension(const QString& extensionPointId, const QString& extensionId) const
  {
    for (const auto& extension : GetExtensions(extensionPointId))
      if (extension->GetUniqueIdentifier() == extensionId)
        return extension;
    return nullptr;
  }

  QStringList IExtensionRegistry::GetExtensionPointIds() const
  {
    QStringList ids;
    // Distinct point ids in order of first appearance; the contains() check makes this quadratic
    // in the number of extensions.
    for (const auto& extension : m_Extensions)
      if (!ids.contains(extension->GetExtensionPointUniqueIdentifier()))
        ids.push_back(extension->GetExtensionPointUniqueIdentifier());
    return ids;
  }

  IExtensionRegistry* Platform::GetExtensionRegistry()
  {
    // Created on first call and shared by every caller in the process; it needs no running
    // framework.
    static IExtensionRegistry registry;
    return &registry;
  }

  ctkPlugin* Platform::GetPlugin(const QString& symbolicName)
  {
    ctkPluginFramework* framework = ctkPluginFramework::instance();
    // Null without a running framework, which makes CreateExecutableExtension skip starting the
    // contributor.
    return framework ? framework->getPlugin(symbolicName) : nullptr;
  }

  namespace
  {
    QStringList& ApplicationArgs()
    {
      static QStringList args;
      return args;
    }
  }

  QStringList Platform::GetApplicationArgs()
  {
    return ApplicationArgs();
  }

  void Platform::SetApplicationArgs(const QStringList& args)
  {
    // Replaces the whole list; GetApplicationArgs returns a copy.
    ApplicationArgs() = args;
  }
}
