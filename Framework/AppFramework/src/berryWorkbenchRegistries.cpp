/*
 * Reads view, perspective and editor contributions from the platform extension registry into
 * lists, filled once in each registry's constructor. View and perspective descriptors keep their
 * configuration element and read its attributes on every call, so id, label, description and icon
 * always reflect that element. For views and perspectives an element with an empty id is skipped
 * and, for a repeated id, only the first is kept; editors skip only empty ids, so for a repeated
 * editor id lookups return the first. Every lookup is a linear scan in registration order.
 */
#include "berryWorkbenchRegistries.h"

#include "berryIViewPart.h"
#include "berryIPerspectiveFactory.h"

#include <berryPlatform.h>

#include <QFile>

#include <stdexcept>

namespace berry
{
  // The resource path is tried first: contributor "p" with icon "icons/a.png" gives
  // ":/p/icons/a.png", used only if that resource exists, else "icons/a.png" is used as given; an
  // empty attribute gives a null icon.
  QIcon IconOf(const IConfigurationElement& element, const QString& attribute)
  {
    const QString icon = element.GetAttribute(attribute);
    if (icon.isEmpty())
      return QIcon();
    const QString resource = ":/" + element.GetContributor() + "/" + icon;
    return QIcon(QFile::exists(resource) ? resource : icon);
  }

  namespace
  {
    // The name attribute, or the id when there is no name.
    QString LabelOf(const IConfigurationElement& element)
    {
      const QString name = element.GetAttribute("name");
      return name.isEmpty() ? element.GetAttribute("id") : name;
    }

    class ViewDescriptor : public IViewDescriptor
    {
    public:
      explicit ViewDescriptor(IConfigurationElement::Pointer element) : m_Element(std::move(element)) {}
      QString GetId() const override { return m_Element->GetAttribute("id"); }
      QString GetLabel() const override { return LabelOf(*m_Element); }
      QString GetDescription() const override
      {
        // The loop returns on its first pass, so only the first description child counts.
        for (const auto& child : m_Element->GetChildren("description"))
          return child->GetValue();
        return QString();
      }
      QStringList GetCategoryPath() const override
      {
        // Empty segments are dropped: "a//b/" gives the path a, b.
        return m_Element->GetAttribute("category").split('/', Qt::SkipEmptyParts);
      }
      QIcon GetImageDescriptor() const override { return IconOf(*m_Element); }
      // Only the exact text "true" allows several instances; "TRUE" or "1" do not.
      bool GetAllowMultiple() const override { return m_Element->GetAttribute("allowMultiple") == "true"; }
      IViewPart* CreateView() const override
      {
        // A null extension becomes a runtime_error naming the class and view id; an exception
        // thrown by the creation itself passes through to the caller.
        IViewPart* view = m_Element->CreateExecutableExtension<IViewPart>("class");
        if (!view)
          throw std::runtime_error(
            QString("Class %1 of view %2 is not a view").arg(m_Element->GetAttribute("class"), GetId()).toStdString());
        return view;
      }

    private:
      IConfigurationElement::Pointer m_Element;
    };

    class PerspectiveDescriptor : public IPerspectiveDescriptor
    {
    public:
      explicit PerspectiveDescriptor(IConfigurationElement::Pointer element) : m_Element(std::move(element)) {}
      QString GetId() const override { return m_Element->GetAttribute("id"); }
      QString GetLabel() const override { return LabelOf(*m_Element); }
      QString GetDescription() const override
      {
        // The attribute is only the fallback: any description child replaces it, and with several
        // children the last one wins.
        QString description = m_Element->GetAttribute("description");
        for (const auto& child : m_Element->GetChildren("description"))
          description = child->GetValue();
        return description;
      }
      QIcon GetImageDescriptor() const override { return IconOf(*m_Element); }
      IPerspectiveFactory* CreateFactory() const override
      {
        // Unlike CreateView, any std::exception here turns into null, so callers must check the
        // result.
        try
        {
          return m_Element->CreateExecutableExtension<IPerspectiveFactory>("class");
        }
        catch (const std::exception&)
        {
          return nullptr;
        }
      }

    private:
      IConfigurationElement::Pointer m_Element;
    };
  }

  ViewRegistry::ViewRegistry()
  {
    // Find runs on the list as it is being filled, so the first element with an id wins and later
    // ones are dropped.
    for (const auto& element : Platform::GetExtensionRegistry()->GetConfigurationElementsFor("org.blueberry.ui.views"))
      if (element->GetName() == "view" && !element->GetAttribute("id").isEmpty() && !Find(element->GetAttribute("id")))
        m_Views.push_back(std::make_shared<ViewDescriptor>(element));
  }

  IViewDescriptor::Pointer ViewRegistry::Find(const QString& id) const
  {
    for (const auto& view : m_Views)
      if (view->GetId() == id)
        return view;
    return nullptr;
  }

  QList<IViewDescriptor::Pointer> ViewRegistry::GetViews() const
  {
    return m_Views;
  }

  PerspectiveRegistry::PerspectiveRegistry()
  {
    for (const auto& element :
         Platform::GetExtensionRegistry()->GetConfigurationElementsFor("org.blueberry.ui.perspectives"))
      if (element->GetName() == "perspective" && !element->GetAttribute("id").isEmpty() &&
          !FindPerspectiveWithId(element->GetAttribute("id")))
        m_Perspectives.push_back(std::make_shared<PerspectiveDescriptor>(element));
    // The default is the first perspective in registry order, and stays empty when none is
    // registered.
    if (!m_Perspectives.isEmpty())
      m_Default = m_Perspectives.front()->GetId();
  }

  IPerspectiveDescriptor::Pointer PerspectiveRegistry::FindPerspectiveWithId(const QString& id) const
  {
    for (const auto& perspective : m_Perspectives)
      if (perspective->GetId() == id)
        return perspective;
    return nullptr;
  }

  QList<IPerspectiveDescriptor::Pointer> PerspectiveRegistry::GetPerspectives() const
  {
    return m_Perspectives;
  }

  EditorRegistry::EditorRegistry()
  {
    // No duplicate check here, and the label is the raw name attribute, which may be empty because
    // there is no fallback to the id.
    for (const auto& element : Platform::GetExtensionRegistry()->GetConfigurationElementsFor("org.blueberry.ui.editors"))
      if (element->GetName() == "editor" && !element->GetAttribute("id").isEmpty())
        m_Editors.push_back(EditorDescriptor{element->GetAttribute("id"), element->GetAttribute("name"), element});
  }

  // The pointer is into m_Editors, which is filled only in the constructor, so it stays valid as
  // long as the registry lives.
  const EditorDescriptor* EditorRegistry::Find(const QString& id) const
  {
    for (const auto& editor : m_Editors)
      if (editor.id == id)
        return &editor;
    return nullptr;
  }

  const EditorDescriptor* EditorRegistry::GetDefaultEditor() const
  {
    for (const auto& editor : m_Editors)
      if (editor.element->GetAttribute("default") == "true")
        return &editor;
    // With no editor marked default, the first registered one is used.
    return m_Editors.isEmpty() ? nullptr : &m_Editors.front();
  }
}
