/*
 * Tests the product plug-in with GoogleTest inside one QApplication. Perspectives are checked
 * against a layout that records their calls. The updater menu is checked against a local https
 * server whose self-made certificate the process trusts. Whole workbenches run through
 * ProductAdvisor, whose body runs once the window is up and then closes the workbench. A
 * QuestionAnswerer polls for modal boxes and clicks them, so the exit confirmation and the version
 * question never block a test. The ProductWorkbench fixture registers TestView under the product's
 * view ids and the product perspective once per process.
 */
#include "AboutDialog.h"
#include "AxonelPerspective.h"
#include "CommonPerspective.h"
#include "UpdaterMenu.h"
#include "ViewPlacerAction.h"
#include "ZunorApplication.h"
#include "ZunorWorkbenchAdvisor.h"
#include "ZunorWorkbenchWindowAdvisor.h"

#include <QmitkAbstractView.h>
#include <mitkLog.h>
#include <berryAbstractUICTKPlugin.h>
#include <berryExtensionType.h>
#include <berryIApplication.h>
#include <berryPlatform.h>
#include <berryPlatformUI.h>
#include <ctkPluginFramework.h>

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace
{
  // Records the calls a perspective makes on its page layout.
  class RecordingLayout : public berry::IPageLayout
  {
  public:
    // Starts closeable, so a test can tell that SetCloseable(false) took effect; moving is always
    // reported as allowed.
    struct ViewLayout : berry::IViewLayout
    {
      bool closeable = true;
      bool GetCloseable() const override { return closeable; }
      void SetCloseable(bool value) override { closeable = value; }
      bool GetMoveable() const override { return true; }
      void SetMoveable(bool) override {}
    };

    // Records each call as "id relationship ratio reference", so order and arguments compare as
    // one string list; 0.25f prints as "0.25". Adding the same id again replaces its layout.
    void AddView(const QString& viewId, int relationship, float ratio, const QString& refId) override
    {
      added.push_back(QString("%1 %2 %3 %4").arg(viewId).arg(relationship).arg(ratio).arg(refId));
      views[viewId] = std::make_shared<ViewLayout>();
    }
    QString GetEditorArea() const override { return "editor"; }
    // For an id that AddView never saw, std::map::operator[] inserts an empty entry and returns
    // it, so a perspective has to add a view before configuring it.
    berry::IViewLayout::Pointer GetViewLayout(const QString& viewId) override { return views[viewId]; }
    void SetEditorAreaVisible(bool) override {}
    bool IsEditorAreaVisible() const override { return true; }
    QString GetDescriptorId() const override { return "recording"; }

    QStringList added;
    std::map<QString, std::shared_ptr<ViewLayout>> views;
  };

  // The product perspective must make every view non-closeable. The common perspective fixes only
  // the data manager, at 0.3, and leaves the navigator closeable.
  TEST(Perspectives, PlaceTheirViewsWithTheirRatiosAndCloseability)
  {
    const int left = berry::IPageLayout::LEFT, right = berry::IPageLayout::RIGHT, bottom = berry::IPageLayout::BOTTOM;
    auto product = std::make_shared<RecordingLayout>();
    AxonelPerspective().CreateInitialLayout(product);
    EXPECT_EQ(product->added,
              (QStringList{QString("org.mitk.views.datamanager %1 0.25 editor").arg(left),
                           QString("org.orvek.views.rizizorudoverurid %1 0.6 editor").arg(right),
                           QString("org.mitk.views.imagenavigator %1 0.5 org.mitk.views.datamanager").arg(bottom)}));
    // Covers every recorded layout, so any view added to the product perspective later must also
    // be made non-closeable.
    for (const auto& [id, layout] : product->views)
      EXPECT_FALSE(layout->closeable) << id.toStdString();

    auto common = std::make_shared<RecordingLayout>();
    CommonPerspective().CreateInitialLayout(common);
    EXPECT_EQ(common->added,
              (QStringList{QString("org.mitk.views.datamanager %1 0.3 editor").arg(left),
                           QString("org.mitk.views.imagenavigator %1 0.5 org.mitk.views.datamanager").arg(bottom)}));
    EXPECT_FALSE(common->views["org.mitk.views.datamanager"]->closeable);
    EXPECT_TRUE(common->views["org.mitk.views.imagenavigator"]->closeable);
  }

  TEST(UpdateMenu, ComparesDatesAndNeverReadsMissingParts)
  {
    // Uses the shipped addresses; only NewerVersion is exercised.
    UpdaterMenu menu(nullptr);
    // Cases against 2026.07.01: the same date is not newer, a .99 suffix is refused, month 13 is
    // invalid, unpadded parts parse, two parts or one part are too few, the empty text and
    // non-numbers give no date, a fourth part is ignored, and an int-overflowing year becomes 0,
    // which is invalid.
    const struct
    {
      const char* remote;
      bool newer;
    } cases[] = {
      {"2026.07.01", false}, {"2026.07.02", true},  {"2026.08.01.99", false}, {"2026.13.01", false},
      {"2027.1.1", true},    {"2026.06.30", false}, {"2026.07", false},       {"2027", false},
      {"", false},           {"x.y.z", false},      {"2026.07.02.5", true},  {"99999999999.1.1", false},
    };
    for (const auto& c : cases)
      EXPECT_EQ(menu.NewerVersion("2026.07.01", c.remote), c.newer) << c.remote;
  }

  // An empty address, plain http and a file URL all fail before a network manager exists. The
  // reply stays null and the action stays hidden, while the title is still set because setTitle
  // runs before the check.
  TEST(UpdateMenu, ShippedAndUnsafeAddressesMakeNoRequestAndStayHidden)
  {
    for (const QString& address : {QString(), QString("http://example.org/v"), QString("file:///etc/passwd")})
    {
      UpdaterMenu menu(nullptr, address, QString());
      EXPECT_EQ(menu.GetReply(), nullptr) << address.toStdString();
      EXPECT_FALSE(menu.menuAction()->isVisible());
      EXPECT_EQ(menu.title(), "Update available!");
    }
  }

  // What is written to standard output while it lives.
  class CapturedOutput
  {
  public:
    // m_Text is declared before m_Old, so it is already constructed when m_Old's initializer takes
    // its buffer.
    CapturedOutput() : m_Old(std::cout.rdbuf(m_Text.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(m_Old); }
    std::string Text() const { return m_Text.str(); }

  private:
    std::ostringstream m_Text;
    std::streambuf* m_Old;
  };

  // An https server on 127.0.0.1 that answers every request with the given body (empty by
  // default). Its certificate is made for the run (openssl) and trusted by the process's default
  // TLS configuration while the server lives.
  class VersionServer
  {
  public:
    // Without a certificate the constructor returns early. The server then never listens and the
    // default TLS configuration is left untouched, which is why tests assert CertificateMade first
    // and print Report.
    explicit VersionServer(QByteArray body = QByteArray())
      : m_OldDefault(QSslConfiguration::defaultConfiguration()), m_Body(std::move(body))
    {
      const QString key = m_Dir.filePath("key.pem"), certificate = m_Dir.filePath("certificate.pem");
      QProcess openssl;
      openssl.setProcessChannelMode(QProcess::MergedChannels);
      openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                "-keyout", key, "-out", certificate});
      // Success needs the process to finish within 30 seconds with a normal exit and code 0.
      m_Made = openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
      // Kept whatever the outcome, combining the process error text with the merged output
      // channels.
      m_Report = openssl.errorString().toStdString() + ": " + openssl.readAll().toStdString();
      QFile keyFile(key), certificateFile(certificate);
      if (!m_Made || !keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return;
      const QSslCertificate issued(certificateFile.readAll());
      // Starting from the old default keeps the process's other TLS settings on the server side.
      QSslConfiguration served = m_OldDefault;
      served.setLocalCertificate(issued);
      served.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
      m_Server.setSslConfiguration(served);
      // Drains every pending connection on each signal, so connections that arrive together are
      // all served.
      QObject::connect(&m_Server, &QTcpServer::pendingConnectionAvailable, [this] {
        while (QTcpSocket* socket = m_Server.nextPendingConnection())
          Serve(socket);
      });
      // The client side trusts the certificate by adding it to the process default, which the
      // updater's requests use. The destructor restores the old default, so the server must
      // outlive any request to it.
      QSslConfiguration trusting = m_OldDefault;
      trusting.addCaCertificate(issued);
      QSslConfiguration::setDefaultConfiguration(trusting);
      // Port 0 lets the system pick a free port, which Address then reads back.
      m_Server.listen(QHostAddress::LocalHost, 0);
    }
    ~VersionServer() { QSslConfiguration::setDefaultConfiguration(m_OldDefault); }

    bool CertificateMade() const { return m_Made; }
    // What openssl said.
    const std::string& Report() const { return m_Report; }
    bool IsListening() const { return m_Server.isListening(); }
    QString Address(const QString& path) const { return QString("https://127.0.0.1:%1%2").arg(m_Server.serverPort()).arg(path); }
    // The request lines received.
    QStringList requests;

  private:
    // Each socket gets its own buffer, shared by the lambda's copies. The socket is the context
    // object, so the handler goes away with it.
    void Serve(QTcpSocket* socket)
    {
      auto received = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
        received->append(socket->readAll());
        // Waits for the blank line that ends the headers, so a request split across reads is
        // answered once; request bodies are never read.
        if (!received->contains("\r\n\r\n"))
          return;
        // Stores only the request line, e.g. "GET /version HTTP/1.1".
        requests << QString::fromLatin1(received->left(received->indexOf("\r\n")));
        received->clear();
        // Content-Length comes from the body and the connection is closed, so the client knows
        // where the answer ends.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_Body.size()) +
                      "\r\nConnection: close\r\n\r\n" + m_Body);
        socket->disconnectFromHost();
      });
    }

    // Declared first, so the key and certificate files exist before the constructor body needs
    // them and are removed last.
    QTemporaryDir m_Dir;
    QSslConfiguration m_OldDefault;
    QByteArray m_Body;
    QSslServer m_Server;
    bool m_Made = false;
    std::string m_Report;
  };

  // An empty body makes replyFinished report instead of comparing. The real TLS library number is
  // nonzero here because the handshake worked, so only the offline line appears and nothing is
  // logged.
  TEST(UpdateMenu, AnEmptyReplyFromTheVersionAddressIsReportedAsOffline)
  {
    VersionServer server;
    ASSERT_TRUE(server.CertificateMade()) << "openssl made no test certificate: " << server.Report();
    ASSERT_TRUE(server.IsListening());
    mitk::ScopedLogCapture log;
    CapturedOutput output;
    UpdaterMenu menu(nullptr, server.Address("/version"), QString());
    ASSERT_NE(menu.GetReply(), nullptr);
    // qWaitFor keeps the event loop running, so the request, the answer and replyFinished happen
    // during the wait.
    const auto reported = [&output] { return output.Text().find("Skipping") != std::string::npos; };
    EXPECT_TRUE(QTest::qWaitFor(reported, 20000));

    // Exactly one request line was received.
    EXPECT_EQ(server.requests, QStringList{"GET /version HTTP/1.1"});
    // The echoed version is empty because the empty text fails the plain-version match.
    EXPECT_EQ(output.Text(), "Version string: \nSkipping version check because you are currently offline.\n");
    // No error came first: the reply is kept and the menu stays hidden.
    ASSERT_NE(menu.GetReply(), nullptr);
    EXPECT_EQ(menu.GetReply()->error(), QNetworkReply::NoError);
    EXPECT_FALSE(menu.menuAction()->isVisible());
    EXPECT_FALSE(log.Contains("Support SSL"));
  }

  TEST(UpdateMenu, AnEmptyReplyWithoutAnSslLibraryNamesOpenSslAndLogsTheSslVersions)
  {
    // Built from the same QSslSocket calls the code logs, so the expectation matches whatever TLS
    // library the machine has.
    const std::string versions =
      std::string("Support SSL:  ") + (QSslSocket::supportsSsl() ? "true" : "false") +
      "\nLib Version Number: " + std::to_string(QSslSocket::sslLibraryVersionNumber()) +
      "\nLib Version String: " + QSslSocket::sslLibraryVersionString().toStdString() +
      "\nLib Build Version Number: " + std::to_string(QSslSocket::sslLibraryBuildVersionNumber()) +
      "\nLib Build Version String: " + QSslSocket::sslLibraryBuildVersionString().toStdString();
    // Zero gets the OpenSSL wording and one info entry with all five values; a nonzero number gets
    // only the offline wording and no log entry.
    const struct
    {
      long sslLibraryVersion;
      std::string output;
      std::vector<std::string> logged;
    } cases[] = {
      {0, "Skipping version check because OpenSSL is not installed or you are currently offline.\n", {versions}},
      {0x30000020L, "Skipping version check because you are currently offline.\n", {}},
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.sslLibraryVersion);
      mitk::ScopedLogCapture log;
      CapturedOutput output;
      UpdaterMenu::ReportEmptyReply(c.sslLibraryVersion);
      EXPECT_EQ(output.Text(), c.output);
      EXPECT_EQ(log.Lines(mitk::LogLevel::Info), c.logged);
      // Checks the count across all levels, so no entry at another level slips through.
      EXPECT_EQ(log.Lines().size(), c.logged.size());
    }
  }

  // Every workbench result other than restart, including unstartable and emergency close, maps to
  // EXIT_OK.
  TEST(Application, RestartIsTheOnlyResultNotReportedAsOk)
  {
    EXPECT_EQ(ZunorApplication::ExitCode(berry::PlatformUI::RETURN_RESTART), berry::IApplication::EXIT_RESTART);
    for (int result : {berry::PlatformUI::RETURN_OK, berry::PlatformUI::RETURN_UNSTARTABLE,
                       berry::PlatformUI::RETURN_EMERGENCY_CLOSE})
      EXPECT_EQ(ZunorApplication::ExitCode(result), berry::IApplication::EXIT_OK);
  }

  // The dialog has fixed texts, bold version labels, a 280 by 280 logo, no help button and a fixed
  // size.
  TEST(About, ShowsBothVersionsInBoldAndCannotBeResized)
  {
    QWidget parent;
    AboutDialog dialog(&parent);
    EXPECT_EQ(dialog.axonelVersionLabel->text(), "2026.07.0101");
    EXPECT_EQ(dialog.mitkVersionLabel->text(), "2025.12.02");
    EXPECT_TRUE(dialog.axonelVersionLabel->font().bold());
    EXPECT_TRUE(dialog.mitkVersionLabel->font().bold());
    EXPECT_EQ(dialog.label_2->text(), " Axonel version:");
    EXPECT_TRUE(dialog.label_2->alignment() & Qt::AlignRight);
    EXPECT_EQ(dialog.closeButton->text(), "Close");
    EXPECT_EQ(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);
    EXPECT_FALSE(dialog.logo->pixmap().isNull());
    EXPECT_EQ(dialog.logo->pixmap().size(), QSize(280, 280));
    EXPECT_NE(dialog.windowTitle(), "Dialog");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    // A null argument clears the product version label.
    dialog.Version(nullptr);
    EXPECT_EQ(dialog.axonelVersionLabel->text(), "");
    // The zero-delay click only fires once exec has started its loop, so exec returns Accepted
    // instead of blocking.
    QTimer::singleShot(0, dialog.closeButton, &QPushButton::click);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  }

  // Has an empty part control; the contribution below registers it under every view id the product
  // opens, so the workbench can open those views here.
  class TestView : public QmitkAbstractView
  {
    Q_OBJECT

  public:
    void SetFocus() override {}

  protected:
    void CreateQtPartControl(QWidget*) override {}
  };

  // Mirrors PluginActivator's static inst, kept null, so the advisor template can be instantiated
  // without the product activator.
  struct TestActivator
  {
    static berry::AbstractUICTKPlugin* inst;
  };
  berry::AbstractUICTKPlugin* TestActivator::inst = nullptr;

  // The product's advisors in a workbench; the body runs once the window is up, then the
  // workbench is asked to close.
  class ProductAdvisor : public ZunorWorkbenchAdvisor<TestActivator, ZunorWorkbenchWindowAdvisor>
  {
  public:
    // Uses the same product name and perspective id as ZunorApplication::Start.
    ProductAdvisor() : ZunorWorkbenchAdvisor("Axonel", "org.orvek.zunor.axonelperspective") {}
    std::function<void(QMainWindow*)> body;
    QString title;
    ZunorWorkbenchWindowAdvisor* window = nullptr;

    // Wraps the base method to keep the configurer's title and the window advisor. The static_cast
    // holds because the template's window advisor type is ZunorWorkbenchWindowAdvisor.
    berry::WorkbenchWindowAdvisor* CreateWorkbenchWindowAdvisor(berry::IWorkbenchWindowConfigurer::Pointer configurer) override
    {
      auto* advisor = ZunorWorkbenchAdvisor::CreateWorkbenchWindowAdvisor(configurer);
      title = configurer->GetTitle();
      window = static_cast<ZunorWorkbenchWindowAdvisor*>(advisor);
      return advisor;
    }
    // Runs body with the active window's main window; body has to close the workbench, or
    // CreateAndRunWorkbench would not return.
    void PostStartup() override
    {
      auto window = berry::PlatformUI::GetWorkbench()->GetActiveWorkbenchWindow();
      // qobject_cast gives null if the shell's control is not a QMainWindow.
      body(qobject_cast<QMainWindow*>(window->GetShell()->GetControl()));
    }
  };

  // Skips separators but not hidden actions, so a hidden menu still shows up in the list.
  QStringList Texts(const QList<QAction*>& actions)
  {
    QStringList texts;
    for (QAction* action : actions)
      if (!action->isSeparator())
        texts.push_back(action->text());
    return texts;
  }

  // Presses the given button of every question box that comes up, counting them and keeping
  // their parents.
  class QuestionAnswerer : public QObject
  {
  public:
    QList<QMessageBox::StandardButton> answers;
    QStringList seen;
    QList<const QWidget*> parents;
    QuestionAnswerer()
    {
      // The timer also fires inside nested loops such as QMessageBox::exec, which is how boxes
      // opened from within a test body get answered.
      connect(&m_Timer, &QTimer::timeout, this, [this]() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        {
          seen.push_back(box->windowTitle() + "|" + box->text() + "|" +
                         (box->defaultButton() == box->button(QMessageBox::No) ? "No" : "?"));
          parents.push_back(box->parentWidget());
          box->button(answers.isEmpty() ? QMessageBox::Yes : answers.takeFirst())->click();
        }
      });
      m_Timer.start(20);
    }

  private:
    QTimer m_Timer;
  };

  class ProductWorkbench : public ::testing::Test
  {
  protected:
    // The extension registry outlives each test, so only the first ProductWorkbench test in the
    // process registers the classes and the contribution.
    void SetUp() override
    {
      static bool registered = false;
      if (registered)
        return;
      registered = true;
      // Registered without a plug-in context, the same way the activator registers them with its
      // own.
      BERRY_REGISTER_EXTENSION_CLASS(TestView, nullptr)
      BERRY_REGISTER_EXTENSION_CLASS(AxonelPerspective, nullptr)
      berry::Platform::GetExtensionRegistry()->AddContribution(R"(<plugin>
  <extension point="org.blueberry.ui.views">
    <view id="org.mitk.views.datamanager" name="Data Manager" class="TestView"/>
    <view id="org.mitk.views.imagenavigator" name="Image Navigator" class="TestView"/>
    <view id="org.orvek.views.rizizorudoverurid" name="Fiber Analysis" class="TestView"/>
    <view id="org.axonel.test.other" name="Other" class="TestView"/>
  </extension>
  <extension point="org.blueberry.ui.perspectives">
    <perspective id="org.orvek.zunor.axonelperspective" name="Dravo" class="AxonelPerspective"/>
  </extension>
</plugin>)", "org.axonel.test.product");
    }
  };
}

// Everything is read inside body while the window is up. Close then raises the exit question,
// which the answerer confirms with Yes.
TEST_F(ProductWorkbench, WindowTitleMenusAndMaximisedWindowWithTheFiberViewActive)
{
  ProductAdvisor advisor;
  QuestionAnswerer answerer;
  QStringList menus, viewMenu, helpMenu, windowMenu;
  bool maximised = false, updateVisible = true;
  QString activeView;
  QList<QString> excluded;
  bool closePerspectiveItem = true, memoryIndicator = false;
  advisor.body = [&](QMainWindow* window) {
    excluded = advisor.window->GetViewExcludeList();
    closePerspectiveItem = advisor.window->GetShowClosePerspectiveMenuItem();
    memoryIndicator = advisor.window->GetShowMemoryIndicator();
    // Lets pending window and view events arrive before the state is read.
    QApplication::processEvents();
    // Accepts either the widget's own report or the window-state flag.
    maximised = window->isMaximized() || window->windowState().testFlag(Qt::WindowMaximized);
    menus = Texts(window->menuBar()->actions());
    for (QAction* action : window->menuBar()->actions())
    {
      if (action->text() == "&View")
        viewMenu = Texts(action->menu()->actions());
      else if (action->text() == "&Help")
        helpMenu = Texts(action->menu()->actions());
      else if (action->text() == "Window")
        windowMenu = Texts(action->menu()->actions());
      else if (action->text() == "Update available!")
        updateVisible = action->isVisible();
    }
    auto page = berry::PlatformUI::GetWorkbench()->GetActiveWorkbenchWindow()->GetActivePage();
    // The active part's site id names the view that PostWindowCreate brought to the front.
    if (auto part = page ? page->GetActivePart() : nullptr)
      if (part->GetSite())
        activeView = part->GetSite()->GetId();
    berry::PlatformUI::GetWorkbench()->Close();
  };
  berry::PlatformUI::CreateAndRunWorkbench(berry::PlatformUI::CreateDisplay(), &advisor);

  EXPECT_EQ(advisor.title, "Axonel 2026.07.0101");
  EXPECT_TRUE(maximised);
  EXPECT_EQ(activeView, "org.orvek.views.rizizorudoverurid");
  EXPECT_FALSE(menus.contains("&Edit"));
  EXPECT_EQ(menus.count("&Help"), 1);
  ASSERT_GE(menus.size(), 3);
  // The updater entry comes after View and Help because PostWindowCreate adds it after the base
  // has built its menus; Texts lists it even though it is hidden.
  EXPECT_EQ(menus.mid(menus.size() - 3), (QStringList{"&View", "&Help", "Update available!"}));
  // It stays hidden because no reply with a newer version has arrived.
  EXPECT_FALSE(updateVisible);
  EXPECT_EQ(viewMenu, (QStringList{"Left", "Right", "Superior", "Inferior", "Anterior", "Posterior"}));
  EXPECT_EQ(helpMenu, (QStringList{"&About"}));
  EXPECT_FALSE(windowMenu.contains("&Open Perspective"));
  // The six entries of the base list come first, followed by the three that ViewsToExclude
  // appends, in that order.
  EXPECT_EQ(excluded,
            (QList<QString>{"org.blueberry.views.helpcontents", "org.blueberry.views.helpindex",
                            "org.blueberry.views.helpsearch", "org.blueberry.views.logview",
                            "org.mitk.views.datamanager", "org.mitk.views.modules",
                            "org.orvek.views.rizizorudoverurid", "org.mitk.views.deformableclippingplane",
                            "org.mitk.views.moviemaker"}));
  EXPECT_FALSE(closePerspectiveItem);
  EXPECT_TRUE(memoryIndicator);
  // Exactly one box appeared, the exit confirmation, with No as its default button.
  ASSERT_EQ(answerer.seen.size(), 1);
  EXPECT_EQ(answerer.seen.front(), "Are you sure?|Are you sure you want to exit?|No");
}

// The window advisor gives the application the light style sheet through the workbench's style
// manager, found in the plug-in framework the program runs.
TEST_F(ProductWorkbench, TheLightStyleSheetIsApplied)
{
  // The expected text is the light style resource itself, so the test follows any change to it.
  QFile light(":/org.blueberry.ui.qt/lightstyle.qss");
  ASSERT_TRUE(light.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString expected = QString::fromUtf8(light.readAll());
  ASSERT_FALSE(expected.trimmed().isEmpty());

  // Without the plug-in framework there is no style manager to ask: the style is left alone.
  qApp->setStyleSheet(QString());
  // The sentinel makes the first check fail if body never ran.
  QString applied = "not run";
  ProductAdvisor advisor;
  QuestionAnswerer answerer;
  advisor.body = [&](QMainWindow*) {
    applied = qApp->styleSheet();
    berry::PlatformUI::GetWorkbench()->Close();
  };
  // The first run has no plug-in framework, so the style sheet cleared above must stay empty.
  berry::PlatformUI::CreateAndRunWorkbench(berry::PlatformUI::CreateDisplay(), &advisor);
  EXPECT_TRUE(applied.isEmpty());

  {
    // Scoped so that the framework outlives the second workbench and goes away right after it.
    ctkPluginFramework framework;
    ProductAdvisor styled;
    // The copied body captures applied by reference, so the second run overwrites the same string.
    styled.body = advisor.body;
    berry::PlatformUI::CreateAndRunWorkbench(berry::PlatformUI::CreateDisplay(), &styled);
  }
  EXPECT_EQ(applied, expected);
  // Cleared again so that later tests start without the style sheet.
  qApp->setStyleSheet(QString());
}

TEST_F(ProductWorkbench, AnsweringNoToTheQuitQuestionKeepsTheWorkbench)
{
  ProductAdvisor advisor;
  QuestionAnswerer answerer;
  // The first Close gets No and the second gets Yes.
  answerer.answers = {QMessageBox::No, QMessageBox::Yes};
  bool stillRunning = false;
  advisor.body = [&](QMainWindow*) {
    berry::PlatformUI::GetWorkbench()->Close();
    // Read right after the first Close returns, which is after the box was answered with No.
    stillRunning = berry::PlatformUI::IsWorkbenchRunning();
    berry::PlatformUI::GetWorkbench()->Close();
  };
  berry::PlatformUI::CreateAndRunWorkbench(berry::PlatformUI::CreateDisplay(), &advisor);
  EXPECT_TRUE(stillRunning);
  // Both Close calls asked, so two boxes were seen.
  EXPECT_EQ(answerer.seen.size(), 2);
}

// The quit question and the new-version question are boxes of the main window, like every other
// box of the product.
TEST_F(ProductWorkbench, TheQuitAndNewVersionQuestionsBelongToTheMainWindow)
{
  // A far newer date makes replyFinished ask about the new version.
  VersionServer server("2099.01.01");
  ASSERT_TRUE(server.CertificateMade()) << "openssl made no test certificate: " << server.Report();
  ASSERT_TRUE(server.IsListening());
  ProductAdvisor advisor;
  QuestionAnswerer answerer;
  // No answers the version question and ends that check; Yes then confirms the exit.
  answerer.answers = {QMessageBox::No, QMessageBox::Yes};
  const QWidget* main = nullptr;
  advisor.body = [&](QMainWindow* window) {
    main = window;
    CapturedOutput output;
    // The menu has no parent, so the version box can reach the main window only through its own
    // parent choice.
    UpdaterMenu menu(nullptr, server.Address("/version"), QString());
    // The wait returns once the version box has been recorded and answered.
    EXPECT_TRUE(QTest::qWaitFor([&answerer] { return !answerer.seen.isEmpty(); }, 20000));
    berry::PlatformUI::GetWorkbench()->Close();
  };
  berry::PlatformUI::CreateAndRunWorkbench(berry::PlatformUI::CreateDisplay(), &advisor);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(answerer.seen.size(), 2);
  EXPECT_TRUE(answerer.seen[0].startsWith("Axonel|Axonel 2099.01.01 is available.")) << answerer.seen[0].toStdString();
  EXPECT_EQ(answerer.seen[1], "Are you sure?|Are you sure you want to exit?|No");
  // Both boxes are parented to the window that the workbench created.
  EXPECT_EQ(answerer.parents, (QList<const QWidget*>{main, main}));
}

TEST(ViewPlacers, TextsAndSingleKeyShortcuts)
{
  const char* texts[] = {"Left", "Right", "Superior", "Inferior", "Anterior", "Posterior"};
  const char* keys[] = {"L", "R", "S", "I", "A", "P"};
  // Casting the index relies on the ViewPosition order matching the text and key arrays.
  for (int position = 0; position < 6; ++position)
  {
    ViewPlacerAction action(static_cast<ViewPlacerAction::ViewPosition>(position), nullptr);
    EXPECT_EQ(action.text(), texts[position]);
    EXPECT_EQ(action.shortcut(), QKeySequence(keys[position]));
    action.Run(); // no 3D window: nothing happens
  }
}

int main(int argc, char** argv)
{
  // Set before QApplication, so any settings the workbench writes go under the test names.
  QApplication::setOrganizationName("AxonelTests");
  QApplication::setApplicationName("AxonelAppTests");
  // Created before GoogleTest parses arguments, because QApplication removes the Qt options it
  // recognises from argv.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "AxonelAppTest.moc"
