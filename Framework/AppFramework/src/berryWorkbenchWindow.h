/*
 * Declares the workbench window together with the Qt main window it shows and the part and
 * selection services it owns. WorkbenchMainWindow hands the window's close request to the
 * workbench. PartService and SelectionService are plain members of WorkbenchWindow, so the
 * pointers returned for them stay valid only while that window lives. WorkbenchWindow is built by
 * Open with an advisor and a configurer, and is torn down by Dispose, which can save the layout
 * first.
 */
#pragma once

#include "berryIWorkbenchConfigurer.h"
#include "berryIWorkbenchWindow.h"
#include "berryWorkbenchPage.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <vector>

class QTabWidget;

namespace berry
{
  class Workbench;
  class WorkbenchWindowAdvisor;

  // The window's QMainWindow: closing it asks the workbench to close.
  class WorkbenchMainWindow : public QMainWindow
  {
    Q_OBJECT

  public:
    explicit WorkbenchMainWindow(Workbench* workbench);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    Workbench* m_Workbench;
  };

  // Listeners are stored as raw pointers and are not owned, so a listener must be removed before
  // it is destroyed.
  class PartService : public IPartService
  {
  public:
    void AddPartListener(IPartListener* listener) override;
    void RemovePartListener(IPartListener* listener) override;
    IWorkbenchPart::Pointer GetActivePart() const override;
    IWorkbenchPartReference::Pointer GetActivePartReference() const override { return m_Active; }

    void Fire(IPartListener::Events::Type type, const IWorkbenchPartReference::Pointer& reference);

  private:
    std::vector<IPartListener*> m_Listeners;
    // The reference returned by GetActivePartReference; GetActivePart is declared separately and
    // derives its result from the part.
    IWorkbenchPartReference::Pointer m_Active;
  };

  class SelectionService : public ISelectionService
  {
  public:
    void AddSelectionListener(ISelectionListener* listener) override;
    void RemoveSelectionListener(ISelectionListener* listener) override;
    void Publish(const IWorkbenchPart::Pointer& sourcePart, const ISelection::Pointer& selection) override;
    ISelection::Pointer GetSelection(const QString& partId) const override;
    ISelection::Pointer GetSelection() const override { return m_Last; }
    // Forgets what the part published.
    void PartClosed(const QString& partId);

  private:
    std::vector<ISelectionListener*> m_Listeners;
    // Keeps the latest selection for each part id, which is what GetSelection(partId) can answer
    // from; PartClosed drops the entry for that id.
    QHash<QString, ISelection::Pointer> m_ByPart;
    // The most recent selection published by any part; the overload without an id returns it.
    ISelection::Pointer m_Last;
  };

  // Deriving from enable_shared_from_this means the window must already be owned by a shared_ptr
  // before shared_from_this is called on it.
  class WorkbenchWindow : public IWorkbenchWindow, public Shell, public std::enable_shared_from_this<WorkbenchWindow>
  {
  public:
    explicit WorkbenchWindow(Workbench* workbench);
    ~WorkbenchWindow() override;

    Shell::Pointer GetShell() const override;
    IWorkbenchPage::Pointer GetActivePage() const override { return m_Page; }
    IPartService* GetPartService() override { return &m_PartService; }
    ISelectionService* GetSelectionService() override { return &m_SelectionService; }
    IWorkbench* GetWorkbench() const override;
    bool Close() override;

    QWidget* GetControl() const override;
    void SetText(const QString& text) override;
    QString GetText() const override;

    // Builds the window with the advisor's help and shows it.
    void Open(WorkbenchWindowAdvisor* advisor, const IWorkbenchWindowConfigurer::Pointer& configurer,
              const QString& perspectiveId, bool restore);
    // Saves the layout (when asked), closes the page and destroys the main window.
    void Dispose(bool saveLayout);
    WorkbenchWindowAdvisor* GetAdvisor() const { return m_Advisor.get(); }
    PartService& GetPartServiceImpl() { return m_PartService; }
    SelectionService& GetSelectionServiceImpl() { return m_SelectionService; }

  private:
    void Restore(const IPerspectiveDescriptor::Pointer& fallback);

    Workbench* m_Workbench;
    // QPointer turns null by itself once Qt deletes the widget, so later access can test it
    // instead of holding a dangling pointer.
    QPointer<WorkbenchMainWindow> m_MainWindow;
    QPointer<QTabWidget> m_EditorArea;
    std::shared_ptr<WorkbenchPage> m_Page;
    // The window owns the advisor that Open receives; GetAdvisor hands out a pointer that is not
    // owned.
    std::unique_ptr<WorkbenchWindowAdvisor> m_Advisor;
    PartService m_PartService;
    SelectionService m_SelectionService;
    QMetaObject::Connection m_FocusConnection;
  };
}
