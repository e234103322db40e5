/*
 * In-memory implementations of the workbench window interfaces for tests that need a view or
 * editor with a site but no running workbench. MakeWindow builds a Window and links its Page back
 * to it. AddView and AddEditor then give each part a PartSite on that window and append it to the
 * page's lists. The page only finds, removes and activates what was added: ShowView creates
 * nothing, and OpenEditor returns the first editor already present. Selections published through
 * the window's SelectionService go straight to its listeners.
 */
#pragma once

#include <berryIWorkbenchWindow.h>

#include <QList>
#include <QMap>

#include <algorithm>

namespace berry::test
{
  // Passes every published selection to the listeners and remembers the last one per part.
  class SelectionService : public ISelectionService
  {
  public:
    void AddSelectionListener(ISelectionListener* listener) override { m_Listeners.push_back(listener); }
    void RemoveSelectionListener(ISelectionListener* listener) override { m_Listeners.removeAll(listener); }
    void Publish(const IWorkbenchPart::Pointer& part, const ISelection::Pointer& selection) override
    {
      // The selection is stored under the publishing part's site id, or under an empty id when the
      // part or its site is null.
      const QString id = part && part->GetSite() ? part->GetSite()->GetId() : QString();
      m_Selections[id] = selection;
      m_Last = selection;
      // Iterates over a copy, so a listener may add or remove listeners while it is being
      // notified.
      const auto listeners = m_Listeners;
      for (auto* listener : listeners)
        listener->SelectionChanged(part, selection);
    }
    // An unknown id gives a null selection.
    ISelection::Pointer GetSelection(const QString& partId) const override { return m_Selections.value(partId); }
    ISelection::Pointer GetSelection() const override { return m_Last; }

  private:
    QList<ISelectionListener*> m_Listeners;
    QMap<QString, ISelection::Pointer> m_Selections;
    ISelection::Pointer m_Last;
  };

  class PartService : public IPartService
  {
  public:
    void AddPartListener(IPartListener* listener) override { m_Listeners.push_back(listener); }
    void RemovePartListener(IPartListener* listener) override { m_Listeners.removeAll(listener); }
    IWorkbenchPart::Pointer GetActivePart() const override { return m_Active; }
    // Always null; only the active part is tracked, and it is set directly through m_Active.
    IWorkbenchPartReference::Pointer GetActivePartReference() const override { return nullptr; }

    QList<IPartListener*> m_Listeners;
    IWorkbenchPart::Pointer m_Active;
  };

  // A page that holds the parts a test adds; it opens nothing by itself.
  class Page : public IWorkbenchPage
  {
  public:
    // Returns an already added view or null; it never creates one.
    IViewPart::Pointer ShowView(const QString& id) override { return FindView(id); }
    IViewPart::Pointer FindView(const QString& id) const override
    {
      for (const auto& view : m_Views)
        if (view->GetSite() && view->GetSite()->GetId() == id)
          return view;
      return nullptr;
    }
    void HideView(const IViewPart::Pointer& view) override { m_Views.removeAll(view); }
    QList<IViewPart::Pointer> GetViews() const override { return m_Views; }
    IEditorPart::Pointer OpenEditor(const IEditorInput::Pointer&, const QString&, bool) override
    {
      // Ignores the input and the editor id, and gives the first editor added, or null when there
      // is none.
      return m_Editors.isEmpty() ? nullptr : m_Editors.front();
    }
    // True only when the editor was in the list.
    bool CloseEditor(const IEditorPart::Pointer& editor, bool) override { return m_Editors.removeAll(editor) > 0; }
    QList<IEditorPart::Pointer> GetEditors() const override { return m_Editors; }
    IEditorPart::Pointer GetActiveEditor() const override { return m_Editors.isEmpty() ? nullptr : m_Editors.front(); }
    IWorkbenchPart::Pointer GetActivePart() const override { return m_Active; }
    void Activate(const IWorkbenchPart::Pointer& part) override { m_Active = part; }
    void BringToTop(const IWorkbenchPart::Pointer&) override {}
    bool IsPartVisible(const IWorkbenchPart::Pointer&) const override { return true; }
    IPerspectiveDescriptor::Pointer GetPerspective() const override { return nullptr; }
    void SetPerspective(const IPerspectiveDescriptor::Pointer&) override {}
    void ResetPerspective() override {}
    SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const override { return m_Window.lock(); }

    QList<IViewPart::Pointer> m_Views;
    QList<IEditorPart::Pointer> m_Editors;
    IWorkbenchPart::Pointer m_Active;
    // Weak, because the window owns the page through m_Page.
    std::weak_ptr<IWorkbenchWindow> m_Window;
  };

  class Window : public IWorkbenchWindow, public std::enable_shared_from_this<Window>
  {
  public:
    // There is no shell or workbench, and Close always refuses.
    Shell::Pointer GetShell() const override { return nullptr; }
    IWorkbenchPage::Pointer GetActivePage() const override { return m_Page; }
    IPartService* GetPartService() override { return &m_PartService; }
    ISelectionService* GetSelectionService() override { return &m_SelectionService; }
    IWorkbench* GetWorkbench() const override { return nullptr; }
    bool Close() override { return false; }

    SelectionService m_SelectionService;
    PartService m_PartService;
    // The page is created together with the window, but its back link is set only by MakeWindow.
    std::shared_ptr<Page> m_Page = std::make_shared<Page>();
  };

  class PartSite : public IWorkbenchPartSite
  {
  public:
    // Holds the window strongly and the part as a raw pointer that the site does not own.
    PartSite(QString id, std::shared_ptr<Window> window, IWorkbenchPart* part)
      : m_Id(std::move(id)), m_Window(std::move(window)), m_Part(part)
    {
    }
    QString GetId() const override { return m_Id; }
    // The page comes from the window, so a site also sees views added to that page later.
    SmartPointer<IWorkbenchPage> GetPage() const override { return m_Window->m_Page; }
    SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const override { return m_Window; }
    IWorkbenchPart* GetPart() const override { return m_Part; }

  private:
    QString m_Id;
    std::shared_ptr<Window> m_Window;
    IWorkbenchPart* m_Part;
  };

  inline std::shared_ptr<Window> MakeWindow()
  {
    auto window = std::make_shared<Window>();
    // Sets the back link that Page::GetWorkbenchWindow reads; a Window made with make_shared alone
    // leaves it empty.
    window->m_Page->m_Window = window;
    return window;
  }

  // Gives the view a site on the window's page and adds it to the page.
  template <class View>
  void AddView(const std::shared_ptr<View>& view, const QString& id, const std::shared_ptr<Window>& window)
  {
    // The site is given before the view joins the page, so FindView can match it by id from the
    // start.
    view->InitSite(std::make_shared<PartSite>(id, window, view.get()));
    window->m_Page->m_Views.push_back(view);
  }

  // Works like AddView but fills the editor list. The first editor added is the one OpenEditor and
  // GetActiveEditor return.
  template <class Editor>
  void AddEditor(const std::shared_ptr<Editor>& editor, const QString& id, const std::shared_ptr<Window>& window)
  {
    editor->InitSite(std::make_shared<PartSite>(id, window, editor.get()));
    window->m_Page->m_Editors.push_back(editor);
  }
}
