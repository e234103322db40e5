/*
 * Shared helpers for the probe's scenarios: event-loop waiting, pixel counting, finding widgets,
 * input sent through the X server with xdotool, answering modal windows, opening files, and a
 * registry of scenarios by name. Every waiting helper polls through Wait, so the program keeps
 * handling events while the probe waits. ModalAnswerer polls the active modal widget and hands
 * file dialogs and message boxes to handlers; OpenFiles pairs it with a click on File > Open.
 * Scenarios register during static initialisation and are looked up later by FindScenario.
 */
#include "ProbeSupport.h"

#include <OrvekActiveROIsDialogBox.h>
#include <QmitkRenderWindow.h>
#include <QmitkTestingModalScript.h>
#include <QmitkTestingWorkbench.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace probe
{
  qint64 Now()
  {
    return QDateTime::currentMSecsSinceEpoch();
  }

  // Handles events for at most 20 ms per pass until the time has passed; zero or a negative time
  // returns at once.
  void Wait(int milliseconds)
  {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // The "middle" channel is the sum minus the highest and the lowest. For (200, 150, 40): 200 - 40
  // = 160 and middle 150, so the pixel counts. Pure red (255, 0, 0) has middle 0 and grey (128,
  // 128, 128) has spread 0, so neither counts.
  int FiberPixels(const QImage& image)
  {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
      {
        const QColor c = image.pixelColor(x, y);
        const int channels[] = {c.red(), c.green(), c.blue()};
        const int high = *std::max_element(channels, channels + 3);
        const int low = *std::min_element(channels, channels + 3);
        const int middle = channels[0] + channels[1] + channels[2] - high - low;
        if (high - low > 60 && middle > 60)
          ++count;
      }
    return count;
  }

  QmitkRenderWindow* RenderWindow(QMainWindow* window, const QString& name)
  {
    // Returns the first render window whose name matches.
    for (QmitkRenderWindow* renderWindow : window->findChildren<QmitkRenderWindow*>())
      if (renderWindow->GetName() == name)
        return renderWindow;
    return nullptr;
  }

  QMenu* ShownMenu()
  {
    // A popped-up menu is its own top-level widget, so only top-level widgets are searched.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
        return menu;
    return nullptr;
  }

  bool ProgressShown(QMainWindow* window)
  {
    for (QProgressBar* bar : window->findChildren<QProgressBar*>())
      if (bar->isVisible())
        return true;
    return false;
  }

  bool ActivateWindow(QWidget* window)
  {
    // Raising and activating are only requests, so activation is polled every 20 ms for up to two
    // seconds.
    window->raise();
    window->activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != window && waited.elapsed() < 2000)
      Wait(20);
    return QApplication::activeWindow() == window;
  }

  // The condition is tested every 20 ms, and once more at the end, so the result is its state when
  // the wait ends, even after a timeout.
  bool WaitFor(const std::function<bool()>& condition, int milliseconds)
  {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < milliseconds)
      Wait(20);
    return condition();
  }

  bool ClickThroughX(QWidget* widget, const QPoint& at)
  {
    // xdotool needs screen coordinates, so the widget's point is mapped to global ones. The 100 ms
    // wait lets the window receive the click.
    const QPoint global = widget->mapToGlobal(at);
    if (!XdoTool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"}))
      return false;
    Wait(100);
    return true;
  }

  bool ClickMenuEntryThroughX(QMainWindow* window, const QString& title, const QString& entry)
  {
    QMenuBar* bar = window->menuBar();
    for (QAction* menuTitle : bar->actions())
    {
      QMenu* menu = menuTitle->menu();
      // Mnemonic marks are removed before comparing, so "&File" matches "File".
      if (!menu || menuTitle->text().remove('&') != title)
        continue;
      for (QAction* action : menu->actions())
      {
        if (action->text().remove('&') != entry)
          continue;
        // The entry can only be clicked once its menu is visible, so the title is clicked first
        // and the menu is awaited for up to two seconds.
        if (!ClickThroughX(bar, bar->actionGeometry(menuTitle).center()) ||
            !WaitFor([menu] { return menu->isVisible(); }, 2000))
          return false;
        return ClickThroughX(menu, menu->actionGeometry(action).center());
      }
    }
    return false;
  }

  bool XdoTool(const QStringList& arguments)
  {
    // QProcess::execute blocks until xdotool exits; only exit code 0 counts as success.
    return QProcess::execute("xdotool", arguments) == 0;
  }

  int VisibleInStatistics(QMainWindow* window)
  {
    auto* stats = window->findChild<QPlainTextEdit*>("txtFibersStats");
    if (!stats)
      return -1;
    // The count may end in "k": "Num. of fibers: 12k /" gives 12000, and "850 /" gives 850. Only
    // the first match is used.
    const QRegularExpressionMatch match =
      QRegularExpression("Num\\. of fibers: (\\d+)(k?) /").match(stats->toPlainText());
    if (!match.hasMatch())
      return -1;
    return match.captured(1).toInt() * (match.captured(2).isEmpty() ? 1 : 1000);
  }

  QString CreateTractGroup(const mitk::DataNode::Pointer& bundle, const mitk::DataNode::Pointer& region)
  {
    bool ticked = false;
    // The script lives until this function returns, so it covers the dialog opened by the context
    // menu entry. The flag is set only when the script handled the expected dialog.
    QmitkTesting::ModalScript script({[&ticked, region](QWidget* modal) {
      auto* dialog = dynamic_cast<Orvek::Fiber::ActiveROIsDialogBox*>(modal);
      if (!dialog)
        return QmitkTesting::RejectUnexpected(modal, "the active regions dialog");
      dialog->GetUILines().at(region).m_Active->setChecked(true);
      dialog->findChild<QPushButton*>()->click();
      ticked = true;
    }});
    if (!QmitkTesting::WorkbenchPage().RunContextMenuEntry({bundle}, "Create new tract group..."))
      return "no \"Create new tract group...\" entry on the bundle";
    return ticked ? QString() : "the active regions dialog did not come";
  }

  ModalAnswerer::ModalAnswerer(std::function<void(QFileDialog*)> fileDialog,
                               std::function<void(QMessageBox*)> messageBox)
  {
    // The handlers are copied into the lambda, and the lambda runs on each 20 ms tick.
    connect(&m_Timer, &QTimer::timeout, this, [fileDialog, messageBox]() {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dialog = qobject_cast<QFileDialog*>(modal))
      {
        // From a timer of its own: a message box the dialog opens is still answered here.
        if (fileDialog)
          QTimer::singleShot(0, dialog, [dialog, fileDialog]() {
            if (dialog->isVisible())
              fileDialog(dialog);
          });
      }
      else if (auto* box = qobject_cast<QMessageBox*>(modal))
      {
        if (messageBox)
          messageBox(box);
      }
    });
    // Polling starts at construction and ends when the object, and so its timer, is destroyed.
    m_Timer.start(20);
  }

  bool OpenFiles(Run& run, const QStringList& paths, const QString& messageKey)
  {
    QAction* open = run.window->findChild<QAction*>("FileOpenAction");
    if (!open || paths.isEmpty())
      return false;
    // The handlers refer to paths, run and messageKey, and the answerer lives only until the click
    // returns, so only dialogs opened during ClickAction are answered.
    ModalAnswerer answerer(
      [&paths](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
          return dialog->reject();
        // Only file names are typed, quoted and separated by spaces, for example "a.nii" "b.trk",
        // in the first path's folder; this is why all the files must be in one folder.
        dialog->setDirectory(QFileInfo(paths.front()).absolutePath());
        QStringList quoted;
        for (const QString& path : paths)
          quoted << '"' + QFileInfo(path).fileName() + '"';
        name->setText(quoted.join(' '));
        static_cast<QDialog*>(dialog)->accept();
      },
      [&run, &messageKey](QMessageBox* box) {
        // simplified() joins a multi-line message into one line for the report.
        run.write(messageKey, box->text().simplified());
        box->accept();
      });
    return QmitkTesting::ClickAction(run.window, open);
  }

  bool OpenFile(Run& run, const QString& path)
  {
    QAction* open = run.window->findChild<QAction*>("FileOpenAction");
    if (!open)
      return false;
    {
      // The script is scoped to this block, so it ends before the settling wait.
      QmitkTesting::ModalScript script({QmitkTesting::AnswerFileDialog(nullptr, path)});
      if (!QmitkTesting::ClickAction(run.window, open))
        return false;
    }
    Wait(300);
    return true;
  }

  namespace
  {
    std::map<QString, Scenario>& Scenarios()
    {
      // A function-local static is built on first use, so registrations from other files' static
      // initialisers work whatever order those initialisers run in.
      static std::map<QString, Scenario> scenarios;
      return scenarios;
    }
  }

  bool AddScenario(const char* name, Scenario scenario)
  {
    // Registering a name twice keeps the later scenario. The constant true lets the call
    // initialise a namespace-scope constant.
    Scenarios()[QString::fromLatin1(name)] = scenario;
    return true;
  }

  Scenario FindScenario(const QString& name)
  {
    const auto found = Scenarios().find(name);
    return found != Scenarios().end() ? found->second : nullptr;
  }
}
