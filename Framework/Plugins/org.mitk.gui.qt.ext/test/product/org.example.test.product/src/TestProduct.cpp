/*
 * Drives a scripted end-to-end run of a workbench application. The plugin activator registers the
 * application and a perspective, the application runs the workbench with an advisor, and the
 * advisor schedules Script once startup is done. Script opens a file through the File > Open
 * action, answering modal dialogs from a polling timer. It then checks the data storage and the
 * render windows and saves a screenshot. The shared g_Result carries the outcome from Script back
 * to Start, which returns it once the workbench closes.
 */
#include <QmitkExtWorkbenchWindowAdvisor.h>
#include <QmitkRenderWindow.h>
#include <QmitkTestingFileDialog.h>
#include <berryExtensionType.h>
#include <berryIApplication.h>
#include <berryIPerspectiveFactory.h>
#include <berryPlatformUI.h>
#include <berryQtWorkbenchAdvisor.h>
#include <ctkPluginActivator.h>
#include <mitkIDataStorageService.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <iostream>

// A product for the end-to-end test: its window opens the file named by AXONEL_E2E_FILE from
// the File menu, checks that the four render windows show it, saves a screenshot to
// AXONEL_E2E_SCREENSHOT and closes. Exit code 0 when all went well.
namespace
{
  // Stays 1 unless Script finishes or Fail records another code, so a run that never completes the
  // script reports failure.
  int g_Result = 1;

  // Each call overwrites the code, so the last failure wins; Script relies on this to see code 2
  // after the open action returns.
  void Fail(int code, const QString& why)
  {
    std::cerr << "end-to-end: " << why.toStdString() << std::endl;
    g_Result = code;
  }

  void Wait(int milliseconds)
  {
    QElapsedTimer timer;
    timer.start();
    // Busy-waits while letting events run in slices of at most 20 ms, so rendering and timers keep
    // working during the pause.
    while (timer.elapsed() < milliseconds)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // Pixels that differ from the corner pixel (the background).
  int ContentPixels(const QImage& image)
  {
    if (image.isNull())
      return 0;
    const QRgb background = image.pixel(0, 0);
    int count = 0;
    // Only every second row and column is sampled: a 100x100 image checks 2500 pixels, so the
    // count is a sampled figure, not a pixel total.
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2)
        if (image.pixel(x, y) != background)
          ++count;
    return count;
  }

  void Script(QMainWindow* window)
  {
    const QString file = qEnvironmentVariable("AXONEL_E2E_FILE");
    QTimer answerer;
    // Polls every 20 ms for a modal widget; it can only fire while trigger() below runs a nested
    // event loop, such as a modal dialog's.
    QObject::connect(&answerer, &QTimer::timeout, [file]() {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dialog = qobject_cast<QFileDialog*>(modal))
      {
        QmitkTesting::ChooseInFileDialog(dialog, file);
      }
      else if (auto* box = qobject_cast<QMessageBox*>(modal))
      {
        // A message box counts as a failure and is accepted so the open action can return.
        Fail(2, "message box: " + box->text());
        box->accept();
      }
    });
    answerer.start(20);
    auto* open = window->findChild<QAction*>("FileOpenAction");
    if (!open)
      return Fail(3, "no File > Open action");
    open->trigger();
    answerer.stop();
    // A message box seen during the open aborts the script with code 2 kept.
    if (g_Result == 2)
      return;
    // Loading counts as successful only if the default data storage holds a node named "e2e".
    if (mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage()->GetNamedNode("e2e") == nullptr)
      return Fail(4, "the file was not loaded");

    // Gives the render windows 1500 ms of event processing to draw before their framebuffers are
    // read.
    Wait(1500);
    const auto windows = window->findChildren<QmitkRenderWindow*>();
    int showing = 0;
    for (QmitkRenderWindow* renderWindow : windows)
    {
      const int pixels = ContentPixels(renderWindow->grabFramebuffer());
      std::cerr << renderWindow->GetName().toStdString() << ": " << pixels << " content pixels" << std::endl;
      // A window counts as showing the data when more than 50 sampled pixels differ from its
      // corner pixel.
      if (pixels > 50)
        ++showing;
    }
    // Exactly four render windows are required, and every one of them must pass the threshold.
    if (windows.size() != 4 || showing != 4)
      return Fail(5, QString("%1 render windows, %2 showing content").arg(windows.size()).arg(showing));
    const QString screenshot = qEnvironmentVariable("AXONEL_E2E_SCREENSHOT");
    if (!window->grab().save(screenshot))
      return Fail(6, "cannot save " + screenshot);
    g_Result = 0;
  }

  class TestProductAdvisor : public berry::QtWorkbenchAdvisor
  {
  public:
    berry::WorkbenchWindowAdvisor* CreateWorkbenchWindowAdvisor(berry::IWorkbenchWindowConfigurer::Pointer configurer) override
    {
      configurer->SetTitle("Test Product");
      return new QmitkExtWorkbenchWindowAdvisor(this, configurer);
    }
    QString GetInitialWindowPerspectiveId() override { return "org.example.test.product.perspective"; }
    void PostStartup() override
    {
      // The 200 ms single shot runs the script from the event loop after startup; closing the
      // workbench afterwards, whatever the outcome, ends CreateAndRunWorkbench so Start can return
      // g_Result.
      QTimer::singleShot(200, []() {
        auto* workbench = berry::PlatformUI::GetWorkbench();
        Script(qobject_cast<QMainWindow*>(workbench->GetActiveWorkbenchWindow()->GetShell()->GetControl()));
        workbench->Close();
      });
    }
  };
}

class TestProductPerspective : public QObject, public berry::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(berry::IPerspectiveFactory)

public:
  void CreateInitialLayout(berry::IPageLayout::Pointer layout) override
  {
    // Puts the data manager view to the left of the editor area with a 0.25 share.
    layout->AddView("org.mitk.views.datamanager", berry::IPageLayout::LEFT, 0.25f, layout->GetEditorArea());
  }
};

class TestProductApplication : public QObject, public berry::IApplication
{
  Q_OBJECT
  Q_INTERFACES(berry::IApplication)

public:
  QVariant Start(berry::IApplicationContext*) override
  {
    // The advisor lives on the stack for the whole workbench run, which blocks inside
    // CreateAndRunWorkbench.
    TestProductAdvisor advisor;
    berry::PlatformUI::CreateAndRunWorkbench(berry::PlatformUI::CreateDisplay(), &advisor);
    return g_Result;
  }
  void Stop() override {}
};

class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_example_test_product")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    // Both classes are registered here so the extension registry can instantiate them when the
    // product starts.
    BERRY_REGISTER_EXTENSION_CLASS(TestProductApplication, context)
    BERRY_REGISTER_EXTENSION_CLASS(TestProductPerspective, context)
  }
  void stop(ctkPluginContext*) override {}
};

#include "TestProduct.moc"
