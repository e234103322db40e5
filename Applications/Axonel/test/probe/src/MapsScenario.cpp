// "Binary image" and "Density image" as a user makes them on a large tractogram: open an anatomy
// (AXONEL_PROBE_ANATOMY) and a tractogram (AXONEL_PROBE_FILE, same folder) with File > Open, take
// the anatomy as the reference, show every streamline, and click each entry in the tractogram's
// context menu AXONEL_PROBE_REPEAT times (default 1). For each run the report gives the time from
// the click on the entry to its end, to the first progress shown, the longest time the window
// did not answer, and whether the cursor showed the window busy.
//
// With AXONEL_PROBE_INPUT=1, while the first density map is made, with the window active as a
// user's is, a right click on the tractogram's row, a click where that menu's first entry
// ("Remove") would be, and keys (Delete, Return, Ctrl+O, Ctrl+Q) are sent through the X server
// (xdotool), as a user clicks and types while waiting, and the window is asked to close as its
// title bar's close button asks; the report tells which nodes changed, whether the exit question
// ("input_quit_question", answered No) or a file dialog ("input_open_dialog", cancelled) came and
// which keys reached the window's widgets ("input_keys_reached"). The same keys are sent before the
// maps, with the window idle ("idle_..."), so the run shows that they reach the window.
#include "ProbeSupport.h"

#include <QmitkDataStorageComboBox.h>
#include <QmitkTestingWorkbench.h>
#include <QmitkDataManagerView.h>
#include <QmitkDataStorageTreeModel.h>
#include <mitkDataStorage.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkIDataStorageService.h>
#include <mitkNodePredicateDataType.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace
{
  mitk::DataStorage::Pointer Storage()
  {
    return mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
  }

  std::multiset<std::string> NodeNames()
  {
    std::multiset<std::string> names;
    const mitk::DataStorage::SetOfObjects::ConstPointer nodes = Storage()->GetAll();
    for (const auto& node : *nodes)
      names.insert(node->GetName());
    return names;
  }

  // What the event loop shows while an entry works: when a menu entry was released, every pass
  // of the loop (a 5 ms timer), when a progress bar was first seen, and whether the cursor said
  // busy meanwhile.
  class EntryWatch : public QObject
  {
  public:
    explicit EntryWatch(QMainWindow* window) : m_Window(window)
    {
      connect(&m_Timer, &QTimer::timeout, this, &EntryWatch::Tick);
      m_Timer.start(5);
      qApp->installEventFilter(this);
    }
    ~EntryWatch() override { qApp->removeEventFilter(this); }

    qint64 clickedAt = 0;
    qint64 firstProgressAt = 0;
    qint64 longestGap = 0;
    bool busyCursor = false;
    bool menuWithProgress = false;
    std::function<void()> onFirstProgress;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
      if (clickedAt == 0 && event->type() == QEvent::MouseButtonRelease && qobject_cast<QMenu*>(watched))
      {
        clickedAt = probe::Now();
        m_LastTick = clickedAt;
      }
      return false;
    }

  private:
    void Tick()
    {
      const qint64 now = probe::Now();
      if (clickedAt == 0)
        return;
      longestGap = std::max(longestGap, now - m_LastTick);
      m_LastTick = now;
      if (!probe::ProgressShown(m_Window))
        return;
      if (const QCursor* cursor = QApplication::overrideCursor();
          cursor && (cursor->shape() == Qt::BusyCursor || cursor->shape() == Qt::WaitCursor))
        busyCursor = true;
      if (probe::ShownMenu())
        menuWithProgress = true;
      if (firstProgressAt == 0)
      {
        firstProgressAt = now;
        if (onFirstProgress)
          onFirstProgress();
      }
    }

    QMainWindow* m_Window;
    QTimer m_Timer;
    qint64 m_LastTick = 0;
  };

  // The keys a user types while waiting: two for the focused widget, then the keys of File > Open
  // and of the exit.
  const QStringList Keys = {"key", "Delete", "key", "Return", "key", "ctrl+o", "key", "ctrl+q"};

  // A user's right click on the row, a click where its menu's first entry would open, and the
  // keys, through the X server; returns once the X server has them.
  bool ClickWhileBusy(QTreeView* tree, const QModelIndex& row)
  {
    const QPoint at = tree->viewport()->mapToGlobal(tree->visualRect(row).center());
    const QStringList arguments = QStringList{"mousemove", QString::number(at.x()), QString::number(at.y()),
                                              "click", "3", "sleep", "0.05", "mousemove",
                                              QString::number(at.x() + 30), QString::number(at.y() + 10), "click", "1"} +
                                  Keys;
    return probe::XdoTool(arguments);
  }

  // The keys other than modifiers that reach a widget of the window (the busy window's filter,
  // installed later, sees them first), as their names.
  class KeySpy : public QObject
  {
  public:
    explicit KeySpy(QMainWindow* window) : m_Window(window) { qApp->installEventFilter(this); }
    ~KeySpy() override { qApp->removeEventFilter(this); }

    QString Reached() const { return QStringList(m_Keys.begin(), m_Keys.end()).join(' '); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
      if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
          static_cast<QWidget*>(watched)->window() != m_Window)
        return false;
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
        m_Keys.insert(QKeySequence(key).toString());
      return false;
    }

  private:
    QMainWindow* m_Window;
    std::set<QString> m_Keys;
  };

  // What keys may open, answered as a user who changed their mind: a file dialog is cancelled,
  // the exit question answered No.
  struct KeyAnswers
  {
    bool fileDialog = false;
    bool quitQuestion = false;
    probe::ModalAnswerer answerer{[this](QFileDialog* dialog) {
                                    fileDialog = true;
                                    dialog->reject();
                                  },
                                  [this](QMessageBox* box) {
                                    if (box->text().contains("exit"))
                                    {
                                      quitQuestion = true;
                                      box->button(QMessageBox::No)->click();
                                    }
                                  }};
  };

  // The keys typed with the window active and idle: they reach the focused widget, Ctrl+O opens
  // the file dialog and Ctrl+Q asks whether to exit.
  void TypeWhileIdle(probe::Run& run, QTreeView* tree)
  {
    KeySpy spy(run.window);
    KeyAnswers answers;
    bool active = true;
    for (int k = 0; k < Keys.size(); k += 2)
    {
      // Each key as a user types it into the window: active again once a dialog closed.
      active = probe::ActivateWindow(run.window) && active;
      tree->setFocus(Qt::OtherFocusReason);
      if (!probe::XdoTool(Keys.mid(k, 2)))
        return run.write("error", "xdotool failed");
      probe::Wait(1000);
    }
    run.write("idle_window_active", active ? 1 : 0);
    run.write("idle_keys_reached", spy.Reached());
    run.write("idle_open_dialog", answers.fileDialog ? 1 : 0);
    run.write("idle_quit_question", answers.quitQuestion ? 1 : 0);
  }

  void Play(probe::Run& run)
  {
    const QString anatomyFile = qEnvironmentVariable("AXONEL_PROBE_ANATOMY");
    const QString tractogramFile = qEnvironmentVariable("AXONEL_PROBE_FILE");
    const int repeat = std::max(1, qEnvironmentVariable("AXONEL_PROBE_REPEAT").toInt());
    const bool input = qEnvironmentVariable("AXONEL_PROBE_INPUT") == "1";
    if (!probe::OpenFiles(run, {anatomyFile, tractogramFile}))
      return run.write("error", "no File > Open action");
    probe::Wait(500);
    const mitk::DataNode::Pointer anatomy =
      Storage()->GetNamedNode(QFileInfo(anatomyFile).completeBaseName().section('.', 0, 0).toStdString());
    const mitk::DataNode::Pointer bundle =
      Storage()->GetNode(mitk::NodePredicateDataType::New("FilteredFiberBundle").GetPointer());
    if (!anatomy || !bundle)
      return run.write("error", "the anatomy or the tractogram did not open");
    auto* box = run.window->findChild<QmitkDataStorageComboBox*>("cboAnatImage");
    auto* showAll = run.window->findChild<QCheckBox*>("chkShowAll");
    if (!box || !showAll)
      return run.write("error", "no reference anatomy box or show-all box in the analysis view");
    box->SetSelectedNode(anatomy);
    if (!showAll->isChecked())
      QTest::mouseClick(showAll, Qt::LeftButton, Qt::NoModifier, QPoint(8, showAll->height() / 2));
    probe::Wait(300 + qEnvironmentVariable("AXONEL_PROBE_SETTLE_MS").toInt());
    run.write("visible_fibers",
              static_cast<qulonglong>(dynamic_cast<mitk::FilteredFiberBundle*>(bundle->GetData())->m_VisibleFibers.size()));

    const QmitkTesting::WorkbenchPage page;
    QmitkDataManagerView* manager = page.GetDataManager();
    if (input)
      TypeWhileIdle(run, manager->GetTreeView());
    for (int k = 0; k < repeat; ++k)
      for (const auto& [label, key] : {std::pair{"Binary image", "binary"}, std::pair{"Density image", "density"}})
      {
        if (const QString only = qEnvironmentVariable("AXONEL_PROBE_MAPS"); !only.isEmpty() && only != key)
          continue;
        const bool sendInput = input && k == 0 && std::string(key) == "density";
        const std::multiset<std::string> before = NodeNames();
        EntryWatch watch(run.window);
        bool sent = false;
        bool active = false;
        std::optional<KeySpy> spy;
        std::optional<KeyAnswers> answers;
        if (sendInput)
        {
          spy.emplace(run.window);
          answers.emplace();
          watch.onFirstProgress = [&] {
            active = probe::ActivateWindow(run.window);
            sent = ClickWhileBusy(manager->GetTreeView(), manager->GetModel()->GetIndex(bundle)) &&
                   probe::CloseFromTitleBar(run.window);
          };
        }
        const qint64 start = probe::Now();
        if (!page.RunContextMenuEntry({bundle}, label))
          return run.write("error", QString("no \"%1\" entry on the tractogram").arg(label));
        const qint64 end = probe::Now();
        const QString prefix = QString("%1.%2.").arg(key).arg(k);
        run.write(prefix + "entry_ms", end - (watch.clickedAt ? watch.clickedAt : start));
        run.write(prefix + "first_progress_ms", watch.firstProgressAt ? watch.firstProgressAt - watch.clickedAt : -1);
        run.write(prefix + "longest_unanswered_ms", watch.longestGap);
        run.write(prefix + "busy_cursor", watch.busyCursor ? 1 : 0);
        run.write(prefix + "menu_with_progress", watch.menuWithProgress ? 1 : 0);
        probe::Wait(500);
        if (sendInput)
        {
          run.write("input_sent", sent ? 1 : 0);
          run.write("input_window_active", active ? 1 : 0);
          run.write("input_keys_reached", spy->Reached());
          run.write("input_open_dialog", answers->fileDialog ? 1 : 0);
          run.write("input_quit_question", answers->quitQuestion ? 1 : 0);
          std::multiset<std::string> expected = before;
          expected.insert(std::string(label) == "Binary image" ? "Binary Map" : "Density Map");
          const std::multiset<std::string> after = NodeNames();
          std::vector<std::string> gone, added;
          std::set_difference(expected.begin(), expected.end(), after.begin(), after.end(), std::back_inserter(gone));
          std::set_difference(after.begin(), after.end(), expected.begin(), expected.end(), std::back_inserter(added));
          QStringList changed;
          for (const auto& name : gone)
            changed << "-" + QString::fromStdString(name);
          for (const auto& name : added)
            changed << "+" + QString::fromStdString(name);
          run.write("input_changed_nodes", changed.join(' '));
          run.write("input_menu_open", probe::ShownMenu() ? 1 : 0);
          while (QMenu* open = probe::ShownMenu())
            open->close();
        }
      }
    run.write("maps_done", 1);
  }

  [[maybe_unused]] const bool registered = probe::AddScenario("maps", &Play);
}
