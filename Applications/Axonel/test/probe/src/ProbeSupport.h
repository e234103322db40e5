#pragma once

#include <mitkDataNode.h>

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>

class QFileDialog;
class QMainWindow;
class QMenu;
class QMessageBox;
class QWidget;
class QmitkRenderWindow;

// What the probe and its scenarios share: time, waiting, pixels, windows and the answers to the
// modal windows the program opens.
namespace probe
{
  qint64 Now();
  // Runs the event loop for that long.
  void Wait(int milliseconds);
  // Pixels of mixed strong colours: fibers coloured by orientation. The slice planes' outlines
  // in the 3D window are pure red, green or blue and do not count.
  int FiberPixels(const QImage& image);
  // The render window of that name ("stdmulti.widget0" to "stdmulti.widget3"), or null.
  QmitkRenderWindow* RenderWindow(QMainWindow* window, const QString& name);

  // While alive, answers modal windows every 20 ms: a file dialog with the file handler, a
  // message box with the message handler (which must close it). Other windows are left alone.
  class ModalAnswerer : public QObject
  {
  public:
    ModalAnswerer(std::function<void(QFileDialog*)> fileDialog, std::function<void(QMessageBox*)> messageBox);

  private:
    QTimer m_Timer;
  };

  // The menu that is shown (a popped-up or a menu bar's), or null.
  QMenu* ShownMenu();
  // Whether a progress bar of the window is shown.
  bool ProgressShown(QMainWindow* window);
  // Makes the window the active one, as a user's click on it does; false when it did not become
  // active within two seconds.
  bool ActivateWindow(QWidget* window);
  // Runs the event loop until the condition holds, for that long at most; the condition then.
  bool WaitFor(const std::function<bool()>& condition, int milliseconds);
  // A left click at the widget's point through the X server, as a user's; false when xdotool
  // failed. Lets the window take it.
  bool ClickThroughX(QWidget* widget, const QPoint& at);
  // Clicks the title of the menu bar's menu and then its entry (texts without '&') through the
  // X server; false when there is no such entry or the menu did not open.
  bool ClickMenuEntryThroughX(QMainWindow* window, const QString& title, const QString& entry);
  // Runs xdotool with the arguments (input through the X server, as a user's); true when it
  // succeeded, once the X server has the input.
  bool XdoTool(const QStringList& arguments);

  // Asks the window to close as a window manager does when its title bar's close button is
  // clicked: WM_DELETE_WINDOW through the X server. False without an X server.
  bool CloseFromTitleBar(QWidget* window);

  // "Num. of fibers: visible / total" of the first bundle in the statistics box, -1 when not
  // shown.
  int VisibleInStatistics(QMainWindow* window);
  // "Create new tract group..." on the bundle in the data manager's menu, ticking the region in
  // the dialog and confirming it; what went wrong, empty when the group was made.
  QString CreateTractGroup(const mitk::DataNode::Pointer& bundle, const mitk::DataNode::Pointer& region);

  struct Run;
  // Opens the files (all in one folder) in one File > Open clicked in the menu, typing their
  // names into the file dialog; a message box is reported under the key and closed. False when
  // the window has no File > Open.
  bool OpenFiles(Run& run, const QStringList& paths, const QString& messageKey = "message");
  // Opens one file in one File > Open, the dialog answered by the testing kit, and lets the
  // window settle; false when the window has no File > Open.
  bool OpenFile(Run& run, const QString& path);

  // A scenario the probe plays in the running program instead of its default run, when
  // AXONEL_PROBE_SCENARIO names it. It gets the workbench window and writes "key=value" lines
  // into the report.
  struct Run
  {
    QMainWindow* window = nullptr;
    std::function<void(const QString&, const QVariant&)> write;
  };
  using Scenario = void (*)(Run&);

  // What a user sees of the session, under these keys after the prefix: the data manager's rows
  // ("tree"), the regions, the tract groups with their regions, the first bundle's "visible" and
  // "total" fibers and the "statistics" box. Lets the window settle first.
  void DescribeSession(Run& run, const QString& prefix);
  // "Create selection cuboid" on "ROIs", the cuboid's size of 30 mm typed into the panel, and a
  // tract group of the bundle with it; what went wrong, empty when the group was made.
  QString MakeCuboidGroup(Run& run, const mitk::DataNode::Pointer& bundle);
  // Selects the cuboid in the data manager and widens it to 60 mm in the "Selection objects"
  // panel; the visible fibers of the statistics then, or -1 after writing an "error".
  int WidenCuboid(Run& run);

  // Registers a scenario when the probe loads (a static initialiser of its own file); returns
  // true.
  bool AddScenario(const char* name, Scenario scenario);
  // The scenario of that name, or null.
  Scenario FindScenario(const QString& name);
}
