#pragma once

#include "berryIPerspectiveRegistry.h"
#include "berryIViewRegistry.h"

#include <berryIConfigurationElement.h>

namespace berry
{
  // Views of "org.blueberry.ui.views" (elements <view>).
  class ViewRegistry : public IViewRegistry
  {
  public:
    ViewRegistry();
    IViewDescriptor::Pointer Find(const QString& id) const override;
    QList<IViewDescriptor::Pointer> GetViews() const override;

  private:
    QList<IViewDescriptor::Pointer> m_Views;
  };

  // Perspectives of "org.blueberry.ui.perspectives" (elements <perspective>).
  class PerspectiveRegistry : public IPerspectiveRegistry
  {
  public:
    PerspectiveRegistry();
    IPerspectiveDescriptor::Pointer FindPerspectiveWithId(const QString& id) const override;
    QList<IPerspectiveDescriptor::Pointer> GetPerspectives() const override;
    QString GetDefaultPerspective() const override { return m_Default; }
    void SetDefaultPerspective(const QString& id) override { m_Default = id; }

  private:
    QList<IPerspectiveDescriptor::Pointer> m_Perspectives;
    QString m_Default;
  };

  // An editor of "org.blueberry.ui.editors" (elements <editor id name class default>).
  struct EditorDescriptor
  {
    QString id;
    QString label;
    IConfigurationElement::Pointer element;
  };

  class EditorRegistry
  {
  public:
    EditorRegistry();
    const EditorDescriptor* Find(const QString& id) const;
    // The editor marked default="true", else the first; null when there is none.
    const EditorDescriptor* GetDefaultEditor() const;

  private:
    QList<EditorDescriptor> m_Editors;
  };

  // An icon attribute: a resource path of the contributing plug-in (":/<id>/<path>"), or a
  // path as given.
  QIcon IconOf(const IConfigurationElement& element, const QString& attribute = "icon");
}
