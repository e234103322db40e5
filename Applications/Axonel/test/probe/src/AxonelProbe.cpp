/*
 * Hooks the probe in as a plugin whose activator builds a Probe only when a report path is set.
 * The Probe notices the main window in two ways: through an application-wide expose filter and
 * through a 100 ms poll. On the next event-loop turn it then either plays a named scenario, or
 * opens one file while timing each render window's first frame. In both cases it finishes by
 * closing the workbench. Every result goes through Write, which flushes after each line, so lines
 * already written stay in the file even if the program ends abruptly.
 */
#include "ProbeSupport.h"

#include <QmitkRenderWindow.h>
#include <QmitkTestingWorkbench.h>
#include <berryIWorkbench.h>
#include <berryIWorkbenchWindow.h>
#include <berryPlatformUI.h>
#include <ctkPluginActivator.h>
#include <mitkIDataStorageService.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>

// Drives the program from inside for tests and timings. Does nothing unless
// AXONEL_PROBE_REPORT names a file; then it records when the main window is first shown,
// opens AXONEL_PROBE_FILE (when set) through File > Open, records when each render window
// shows its first frame after the file's node was added, counts the fiber pixels of the 3D
// window before and after, saves AXONEL_PROBE_SCREENSHOT (when set), and closes the program,
// answering Yes to the quit question. When AXONEL_PROBE_SCENARIO names a scenario (see
// ProbeSupport.h), that scenario runs instead of the file open. Results are "key=value" lines
// in the report.
namespace
{
  using probe::FiberPixels;
  using probe::Now;
  using probe::Wait;

  class Probe : public QObject
  {
  public:
    explicit Probe(const QString& reportPath) : m_Report(reportPath)
    {
      // Truncate clears any report left by an earlier run; the start time is the first line
      // written.
      m_Report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
      Write("probe_started_ms", Now());
      // What the shared modal scripts find wrong ends up in the report.
      m_SavedFailureReport = QmitkTesting::ModalFailureReport();
      QmitkTesting::ModalFailureReport() = [this](const std::string& message) {
        Write("error", QString::fromStdString(message));
      };
      // An application-wide filter also sees the events of QWindow objects, which is where Expose
      // arrives.
      qApp->installEventFilter(this);
      // The first expose can come before the window carries its name: look again until it is seen.
      connect(&m_ShownPoll, &QTimer::timeout, this, [this]() {
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (widget->objectName() == "WorkbenchWindow" && widget->windowHandle() &&
              widget->windowHandle()->isExposed())
            return Shown();
      });
      m_ShownPoll.start(100);
    }

    ~Probe() override { QmitkTesting::ModalFailureReport() = m_SavedFailureReport; }

    void Write(const QString& key, const QVariant& value)
    {
      // A temporary stream is made per call, and the flush puts each key=value line on disk at
      // once.
      QTextStream(&m_Report) << key << '=' << value.toString() << '\n';
      m_Report.flush();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
      // Once m_Shown is set, expose events are ignored; returning false always lets every event
      // reach its target.
      if (!m_Shown && event->type() == QEvent::Expose)
      {
        auto* window = qobject_cast<QWindow*>(watched);
        if (window && window->isExposed() && IsWorkbenchWindow(window))
          Shown();
      }
      return false;
    }

  private:
    // Both the event filter and the poll can call this, and the m_Shown guard makes only the first
    // call count. The single-shot timer defers Run until the current event or timeout has
    // finished.
    void Shown()
    {
      if (m_Shown)
        return;
      m_Shown = true;
      m_ShownPoll.stop();
      Write("window_shown_ms", Now());
      QTimer::singleShot(0, this, &Probe::Run);
    }

    static bool IsWorkbenchWindow(const QWindow* window)
    {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "WorkbenchWindow" && widget->windowHandle() == window)
          return true;
      return false;
    }

    QMainWindow* MainWindow() const
    {
      return QmitkTesting::WorkbenchPage().GetMainWindow();
    }

    void Run()
    {
      QElapsedTimer started;
      started.start();
      QMainWindow* window = MainWindow();
      // Waits up to 30 s in 50 ms steps for the workbench page to report its main window.
      while (!window && started.elapsed() < 30000)
      {
        Wait(50);
        window = MainWindow();
      }
      if (!window)
        return Write("error", "no workbench window");
      Wait(1000);
      const QString scenarioName = qEnvironmentVariable("AXONEL_PROBE_SCENARIO");
      // A scenario replaces the whole default path of render-window counting, file open and
      // fiber-pixel counts.
      if (!scenarioName.isEmpty())
        return PlayScenario(window, scenarioName);
      const auto renderWindows = window->findChildren<QmitkRenderWindow*>();
      Write("render_windows", renderWindows.size());
      QmitkRenderWindow* window3D = probe::RenderWindow(window, "stdmulti.widget3");
      if (window3D)
        Write("fiber_pixels_before", FiberPixels(window3D->grabFramebuffer()));

      const QString file = qEnvironmentVariable("AXONEL_PROBE_FILE");
      if (!file.isEmpty())
        Open(window, renderWindows, file);
      if (window3D)
        Write("fiber_pixels_after", FiberPixels(window3D->grabFramebuffer()));
      const QString screenshot = qEnvironmentVariable("AXONEL_PROBE_SCREENSHOT");
      if (!screenshot.isEmpty())
        Write("screenshot_saved", window->grab().save(screenshot) ? 1 : 0);
      Close();
    }

    void PlayScenario(QMainWindow* window, const QString& name)
    {
      const probe::Scenario scenario = probe::FindScenario(name);
      if (!scenario)
        Write("error", "no scenario " + name);
      else
      {
        probe::Run run;
        run.window = window;
        run.write = [this](const QString& key, const QVariant& value) { Write(key, value); };
        scenario(run);
      }
      const QString screenshot = qEnvironmentVariable("AXONEL_PROBE_SCREENSHOT");
      if (!screenshot.isEmpty())
        Write("screenshot_saved", window->grab().save(screenshot) ? 1 : 0);
      Close();
    }

    void Open(QMainWindow* window, const QList<QmitkRenderWindow*>& renderWindows, const QString& file)
    {
      mitk::DataStorage::Pointer storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
      // The node count before the open is the baseline; a frame counts as "first" only after the
      // storage has grown past it.
      const unsigned int nodesBefore = storage->GetAll()->Size();
      std::map<QmitkRenderWindow*, qint64> firstFrame;
      std::vector<QMetaObject::Connection> connections;
      for (QmitkRenderWindow* renderWindow : renderWindows)
        connections.push_back(connect(renderWindow, &QOpenGLWidget::frameSwapped, this, [=, &firstFrame]() {
          if (!firstFrame.count(renderWindow) && storage->GetAll()->Size() > nodesBefore)
            firstFrame[renderWindow] = Now();
        }));

      qint64 accepted = 0;
      int fileDialogTicks = 0;
      // The file-dialog callback counts its own calls; after 100 it rejects the dialog. Otherwise
      // it stamps accepted, the time every later duration is measured from, and chooses the file.
      // Message boxes are logged and accepted.
      auto answerer = std::make_unique<probe::ModalAnswerer>(
        [&](QFileDialog* dialog) {
          // A dialog that does not take the file ends the open with an error, not a stall.
          if (++fileDialogTicks > 100)
          {
            Write("error", "the file dialog did not take " + file);
            dialog->reject();
            return;
          }
          accepted = Now();
          QmitkTesting::ChooseInFileDialog(dialog, file);
        },
        [this](QMessageBox* box) {
          Write("message", box->text().simplified());
          box->accept();
        });
      QAction* open = window->findChild<QAction*>("FileOpenAction");
      if (!open)
        return Write("error", "no File > Open action");
      if (!QmitkTesting::ClickAction(window, open))
        return Write("error", "File > Open could not be clicked");
      const qint64 returned = Now();
      // Dropping the answerer after the click returns stops it from answering dialogs that appear
      // later.
      answerer.reset();
      Write("open_returned_after_ms", returned - accepted);
      Write("nodes_added", storage->GetAll()->Size() - nodesBefore);

      QElapsedTimer waited;
      waited.start();
      const bool added = storage->GetAll()->Size() > nodesBefore;
      // Waits in 10 ms steps, up to 600000 ms (ten minutes), for every render window to draw, but
      // only if the open added nodes.
      while (added && firstFrame.size() < static_cast<size_t>(renderWindows.size()) && waited.elapsed() < 600000)
        Wait(10);
      for (const auto& connection : connections)
        disconnect(connection);
      qint64 last = 0;
      for (const auto& [renderWindow, time] : firstFrame)
      {
        Write("first_frame_after_ms." + renderWindow->GetName(), time - accepted);
        last = std::max(last, time);
      }
      Write("windows_with_first_frame", static_cast<int>(firstFrame.size()));
      // last stays zero when no window drew a qualifying frame, and then the all-windows time is
      // left out.
      if (last)
        Write("first_frame_in_all_windows_after_ms", last - accepted);
      Wait(500);
    }

    void Close()
    {
      // The timer is local, so it answers only message boxes shown while the workbench close below
      // is running: every 20 ms it logs the active modal box and clicks its Yes button.
      QTimer answerer;
      connect(&answerer, &QTimer::timeout, this, [this]() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        {
          Write("quit_question", box->text());
          box->button(QMessageBox::Yes)->click();
        }
      });
      answerer.start(20);
      // done is written before the close starts, so it is in the report even if the program ends
      // inside the close.
      Write("done", 1);
      berry::PlatformUI::GetWorkbench()->Close();
    }

    QFile m_Report;
    QmitkTesting::FailureReport m_SavedFailureReport;
    QTimer m_ShownPoll;
    bool m_Shown = false;
  };
}

class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_axonel_test_probe")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext*) override
  {
    // With no report path the plugin creates nothing and the program runs untouched.
    const QString report = qEnvironmentVariable("AXONEL_PROBE_REPORT");
    if (!report.isEmpty())
      m_Probe = std::make_unique<Probe>(report);
  }
  // Resetting the Probe runs its destructor, which restores the saved failure handler.
  void stop(ctkPluginContext*) override { m_Probe.reset(); }

private:
  std::unique_ptr<Probe> m_Probe;
};

#include "AxonelProbe.moc"
