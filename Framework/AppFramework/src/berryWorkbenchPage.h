#pragma once

#include "berryIPartListener.h"
#include "berryIWorkbenchPage.h"
#include "berryPageLayout.h"

#include <QDockWidget>
#include <QPointer>

#include <functional>
#include <vector>

class QMainWindow;
class QTabWidget;

namespace berry
{
  class WorkbenchWindow;

  // A view's dock: closing it closes the view (when the view may be closed).
  class ViewDockWidget : public QDockWidget
  {
    Q_OBJECT

  public:
    using QDockWidget::QDockWidget;

  signals:
    void CloseRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
  };

  class WorkbenchPage : public IWorkbenchPage, public std::enable_shared_from_this<WorkbenchPage>
  {
  public:
    WorkbenchPage(WorkbenchWindow* window, QMainWindow* mainWindow, QTabWidget* editorArea);
    ~WorkbenchPage() override;

    IViewPart::Pointer ShowView(const QString& viewId) override;
    IViewPart::Pointer FindView(const QString& viewId) const override;
    void HideView(const IViewPart::Pointer& view) override;
    QList<IViewPart::Pointer> GetViews() const override;

    IEditorPart::Pointer OpenEditor(const IEditorInput::Pointer& input, const QString& editorId, bool activate) override;
    bool CloseEditor(const IEditorPart::Pointer& editor, bool save) override;
    QList<IEditorPart::Pointer> GetEditors() const override;
    IEditorPart::Pointer GetActiveEditor() const override;

    IWorkbenchPart::Pointer GetActivePart() const override;
    void Activate(const IWorkbenchPart::Pointer& part) override;
    void BringToTop(const IWorkbenchPart::Pointer& part) override;
    bool IsPartVisible(const IWorkbenchPart::Pointer& part) const override;

    IPerspectiveDescriptor::Pointer GetPerspective() const override { return m_Perspective; }
    void SetPerspective(const IPerspectiveDescriptor::Pointer& perspective) override;
    void ResetPerspective() override;

    SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const override;

    // Lays out the perspective's views (closing the views open before).
    void BuildPerspective(const IPerspectiveDescriptor::Pointer& perspective);
    // Builds the layout a perspective factory recorded.
    void ApplyLayout(const PageLayout& layout);
    // Resizes docks to the layout's ratios; call once the window has its size.
    void ApplyPendingSizes();
    // Closes every view and editor (views last opened first).
    void CloseAll();
    IWorkbenchPartReference::Pointer GetReference(const IWorkbenchPart* part) const;
    // The part whose controls hold the widget, or null.
    IWorkbenchPart::Pointer PartOfWidget(QWidget* widget) const;
    void SetActivePartFromFocus(QWidget* focusWidget);

  private:
    struct Record;
    Record* FindRecord(const IWorkbenchPart* part) const;
    Record* FindViewRecord(const QString& id) const;
    Record* CreateViewRecord(const QString& viewId);
    void PlaceDock(QDockWidget* dock, int relationship, float ratio, QDockWidget* reference);
    void Fire(IPartListener::Events::Type type, Record* record);
    void SetActive(Record* record);
    void CloseRecord(Record* record);

    WorkbenchWindow* m_Window;
    QPointer<QMainWindow> m_MainWindow;
    QPointer<QTabWidget> m_EditorArea;
    std::vector<std::unique_ptr<Record>> m_Records;
    Record* m_Active = nullptr;
    IPerspectiveDescriptor::Pointer m_Perspective;
    std::vector<std::function<void()>> m_PendingSizes;
  };
}
