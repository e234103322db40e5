#pragma once
// A data manager of its own over a test's storage, without a workbench, and the program's
// plug-ins installed: the entry tests click the entries in its context menu as a user does
// (QmitkTesting::RunContextMenuEntry).

#include <QmitkDataManagerView.h>
#include <QmitkTestingWorkbench.h>
#include <berryPlatform.h>
#include <berryTestingWorkbench.h>
#include <mitkIDataStorageService.h>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <memory>

namespace AxonelViewTest
{
  class EntryMenu
  {
  public:
    // A data manager takes the default storage when it is made: the storage becomes the default
    // one first.
    explicit EntryMenu(mitk::DataStorage* storage)
    {
      QmitkTesting::StartPlugins();
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(storage);
      m_Manager = std::make_shared<QmitkDataManagerView>();
      berry::test::AddView(m_Manager, QmitkDataManagerView::VIEW_ID, m_Window);
      m_Parent.resize(300, 400);
      m_Manager->CreatePartControl(&m_Parent);
    }

    // As the workbench closes a view: the view first, then its widgets.
    ~EntryMenu()
    {
      m_Window->m_Page->m_Views.clear();
      m_Manager.reset();
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
    }

    EntryMenu(const EntryMenu&) = delete;
    EntryMenu& operator=(const EntryMenu&) = delete;

    // Selects the nodes and clicks the entry of that text; false, with nothing run, when the
    // menu does not offer it enabled.
    bool Click(const QList<mitk::DataNode::Pointer>& nodes, const QString& entry) const
    {
      return QmitkTesting::RunContextMenuEntry(m_Manager.get(), nodes, entry);
    }

    // Whether the menu built for this selection holds the entry, enabled; with nothing selected
    // the data manager shows no menu.
    bool Offers(const QList<mitk::DataNode::Pointer>& nodes, const QString& entry) const
    {
      const std::unique_ptr<QMenu> menu = QmitkTesting::ContextMenu(m_Manager.get(), nodes);
      return menu && Holds(*menu, entry);
    }

    // Whether any entry of the menu runs the class, on whatever nodes.
    static bool IsAnEntry(const QString& className)
    {
      QmitkTesting::StartPlugins();
      const auto elements = berry::Platform::GetExtensionRegistry()->GetConfigurationElementsFor(
        QmitkDataManagerView::ContextMenuActionsExtensionPoint);
      for (const auto& element : elements)
        if (element->GetName() == "contextMenuAction" && element->GetAttribute("class") == className)
          return true;
      return false;
    }

  private:
    static bool Holds(const QMenu& menu, const QString& entry)
    {
      for (QAction* action : menu.actions())
        if (action->isEnabled() && action->isVisible() &&
            (action->menu() ? Holds(*action->menu(), entry) : action->text() == entry))
          return true;
      return false;
    }

    std::shared_ptr<berry::test::Window> m_Window = berry::test::MakeWindow();
    std::shared_ptr<QmitkDataManagerView> m_Manager;
    QWidget m_Parent;
  };
}
