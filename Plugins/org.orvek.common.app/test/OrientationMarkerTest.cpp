/*
 * Google Test cases for the orientation marker built by CommonWorkbenchWindowAdvisor and for
 * StdMultiWidgetPartListener. A fake configurer hands out a fake window whose part service records
 * listeners in a vector, so the tests can see registration and removal. MarkerAdvisor switches the
 * marker on and exposes BuildOrientationMarker. Make3DWindow shows a real render window under the
 * name the listener looks up, and CubePixels counts strongly coloured pixels in its lower-left
 * corner to tell whether the marker is really drawn.
 */
#include "CommonWorkbenchWindowAdvisor.h"
#include "StdMultiWidgetPartListener.h"

#include <QmitkRenderWindow.h>
#include <berryIWorkbenchWindow.h>
#include <mitkDataStorage.h>

#include <QApplication>

#include <vtkOrientationMarkerWidget.h>
#include <vtkRenderWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
  // Keeps registered listeners in insertion order; RemovePartListener drops every copy of the
  // pointer, and there is never an active part.
  class RecordingPartService : public berry::IPartService
  {
  public:
    void AddPartListener(berry::IPartListener* listener) override { listeners.push_back(listener); }
    void RemovePartListener(berry::IPartListener* listener) override
    {
      listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }
    berry::IWorkbenchPart::Pointer GetActivePart() const override { return nullptr; }
    berry::IWorkbenchPartReference::Pointer GetActivePartReference() const override { return nullptr; }

    std::vector<berry::IPartListener*> listeners;
  };

  class FakeWindow : public berry::IWorkbenchWindow
  {
  public:
    berry::Shell::Pointer GetShell() const override { return nullptr; }
    berry::IWorkbenchPage::Pointer GetActivePage() const override { return nullptr; }
    berry::IPartService* GetPartService() override { return &parts; }
    berry::ISelectionService* GetSelectionService() override { return nullptr; }
    berry::IWorkbench* GetWorkbench() const override { return nullptr; }
    bool Close() override { return false; }

    RecordingPartService parts;
  };

  class FakeConfigurer : public berry::IWorkbenchWindowConfigurer
  {
  public:
    berry::IWorkbenchWindow::Pointer GetWindow() const override { return window; }
    berry::IWorkbenchConfigurer::Pointer GetWorkbenchConfigurer() const override { return nullptr; }
    QString GetTitle() const override { return {}; }
    void SetTitle(const QString&) override {}
    void SetShowMenuBar(bool) override {}
    bool GetShowMenuBar() const override { return true; }
    void SetShowStatusLine(bool) override {}
    bool GetShowStatusLine() const override { return true; }
    void SetInitialSize(int, int) override {}

    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  };

  // Carries only an id, which also serves as the part name; no part or page stands behind it.
  class PartReference : public berry::IWorkbenchPartReference
  {
  public:
    explicit PartReference(QString id) : m_Id(std::move(id)) {}
    QString GetId() const override { return m_Id; }
    QString GetPartName() const override { return m_Id; }
    berry::IWorkbenchPart::Pointer GetPart(bool) override { return nullptr; }
    berry::SmartPointer<berry::IWorkbenchPage> GetPage() const override { return nullptr; }

  private:
    QString m_Id;
  };

  class MarkerAdvisor : public CommonWorkbenchWindowAdvisor
  {
  public:
    explicit MarkerAdvisor(const std::shared_ptr<FakeConfigurer>& configurer)
      : CommonWorkbenchWindowAdvisor(nullptr, configurer)
    {
      // Set in the constructor so that each later BuildOrientationMarker call in the tests creates
      // the marker.
      m_ShowOrientationMarker = true;
    }
    using CommonWorkbenchWindowAdvisor::BuildOrientationMarker;
  };

  // A 3D window named as the four-window editor names its 3D window.
  std::unique_ptr<QmitkRenderWindow> Make3DWindow()
  {
    // The same name the listener and CommonView look up, so both find this window.
    auto window = std::make_unique<QmitkRenderWindow>(nullptr, "stdmulti.widget3");
    window->GetRenderer()->SetMapperID(mitk::BaseRenderer::Standard3D);
    window->GetRenderer()->SetDataStorage(mitk::DataStorage::New());
    window->resize(300, 300);
    window->show();
    // Lets the window be exposed and rendered before anyone grabs its framebuffer.
    QApplication::processEvents();
    return window;
  }

  // Pure red, green or blue pixels of the lower-left fifth, where the marker sits.
  int CubePixels(QmitkRenderWindow* window)
  {
    QApplication::processEvents();
    const QImage image = window->grabFramebuffer();
    int count = 0;
    // For a 300 by 300 window this scans y 240 to 299 and x 0 to 59, 3600 pixels in all.
    for (int y = image.height() * 4 / 5; y < image.height(); ++y)
      for (int x = 0; x < image.width() / 5; ++x)
      {
        const QColor c = image.pixelColor(x, y);
        const int channels[] = {c.red(), c.green(), c.blue()};
        const int high = *std::max_element(channels, channels + 3);
        const int low = *std::min_element(channels, channels + 3);
        // A pixel counts when one channel is strong and another weak: (200, 30, 20) counts, grey
        // (150, 150, 150) does not because its lowest channel is 150.
        if (high > 100 && low < 40)
          ++count;
      }
    return count;
  }
}

TEST(OrientationMarker, CubeIsShownInThe3DWindowRightAfterItIsBuilt)
{
  auto configurer = std::make_shared<FakeConfigurer>();
  auto window = Make3DWindow();
  // Baseline: before any marker exists the corner holds no coloured pixels.
  EXPECT_EQ(CubePixels(window.get()), 0);

  auto advisor = std::make_unique<MarkerAdvisor>(configurer);
  advisor->BuildOrientationMarker();
  vtkOrientationMarkerWidget* marker = advisor->GetOrientationMarkerWidget();
  ASSERT_NE(marker, nullptr);
  // The build must bind the marker to the real window's interactor, not to a new one.
  EXPECT_EQ(marker->GetInteractor(), window->GetRenderWindow()->GetInteractor());
  EXPECT_TRUE(marker->GetEnabled());
  // More than 50 coloured pixels is taken as proof that the cube is drawn, not merely enabled.
  EXPECT_GT(CubePixels(window.get()), 50);

  // The editor closes its windows before the window advisor goes.
  window.reset();
  advisor.reset();
  // Destroying the advisor is expected to unregister its listener from the window's part service.
  EXPECT_TRUE(configurer->window->parts.listeners.empty());
}

TEST(OrientationMarker, FollowsTheActiveFiberViewAndIgnoresEditorAndFrameworkViews)
{
  auto configurer = std::make_shared<FakeConfigurer>();
  auto window = Make3DWindow();
  MarkerAdvisor advisor(configurer);
  advisor.BuildOrientationMarker();
  vtkOrientationMarkerWidget* marker = advisor.GetOrientationMarkerWidget();
  // Building registers exactly one listener, which the steps below drive directly.
  ASSERT_EQ(configurer->window->parts.listeners.size(), 1u);
  berry::IPartListener* listener = configurer->window->parts.listeners.front();
  EXPECT_EQ(listener->GetPartEventTypes(),
            berry::IPartListener::Events::ACTIVATED | berry::IPartListener::Events::VISIBLE);

  enum Event
  {
    Activated,
    Visible
  };
  // Each step sends one event for one id and gives the expected state afterwards; order matters
  // because the listener acts only on changes. Trace of the first step: m_Shown starts false,
  // another view also wants false, so Update returns early and the marker stays enabled as the
  // build left it.
  const struct
  {
    Event event;
    const char* id;
    bool shown;
  } steps[] = {
    // Shown once built; until a fiber view was active another view leaves it as it is.
    {Activated, "org.axonel.test.other", true},
    {Activated, "org.orvek.views.rizizorudoverurid", true},
    {Activated, "org.axonel.test.other", false},
    {Activated, "org.mitk.editors.stdmultiwidget", false},
    {Visible, "org.orvek.views.zodizezudeza", true},
    {Activated, "org.mitk.views.datamanager", true},
    {Visible, "org.mitk.views.imagenavigator", true},
    {Visible, "org.axonel.test.other", false},
    {Activated, "org.orvek.views.rizizorudoverurid", true},
  };
  for (const auto& step : steps)
  {
    auto reference = std::make_shared<PartReference>(step.id);
    if (step.event == Activated)
      listener->PartActivated(reference);
    else
      listener->PartVisible(reference);
    // Checks the enabled flag and, on the next line, the drawn pixels, so a marker that is enabled
    // but never redrawn fails too; the id labels a failure.
    EXPECT_EQ(static_cast<bool>(marker->GetEnabled()), step.shown) << step.id;
    EXPECT_EQ(CubePixels(window.get()) > 50, step.shown) << step.id;
  }
}

TEST(OrientationMarker, TheAdvisorRemovesItsPartListenerBeforeDeletingIt)
{
  auto configurer = std::make_shared<FakeConfigurer>();
  std::vector<berry::IPartListener*>& listeners = configurer->window->parts.listeners;
  {
    // The inner scope ends the advisor's life before the final check.
    MarkerAdvisor advisor(configurer);
    advisor.BuildOrientationMarker();
    ASSERT_EQ(listeners.size(), 1u);
    // Without a 3D window the widget exists but stays off.
    EXPECT_EQ(advisor.GetOrientationMarkerWidget()->GetInteractor(), nullptr);
    EXPECT_FALSE(advisor.GetOrientationMarkerWidget()->GetEnabled());

    // A second build replaces the listener; the count staying at 1 shows the old one was removed
    // first.
    advisor.BuildOrientationMarker();
    ASSERT_EQ(listeners.size(), 1u) << "the replaced listener is still registered";
    // Drives the replacement listener: without an interactor it only records the state and must
    // not touch the marker.
    listeners.front()->PartActivated(std::make_shared<PartReference>("org.orvek.views.rizizorudoverurid"));
  }
  // Leaving the scope destroyed the advisor, which must have unregistered its listener.
  EXPECT_TRUE(listeners.empty());
}

TEST(OrientationMarker, ListenerTakesThe3DWindowsInteractorAndIgnoresFrameworkParts)
{
  auto window = Make3DWindow();
  auto widget = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
  // The smart pointer converts to the raw pointer the listener keeps; the test keeps ownership.
  StdMultiWidgetPartListener listener(widget);
  EXPECT_EQ(widget->GetInteractor(), window->GetRenderWindow()->GetInteractor());
  for (const char* id : {"org.mitk.editors.stdmultiwidget", "org.mitk.views.datamanager", "org.mitk.views.imagenavigator"})
    EXPECT_TRUE(listener.ViewsToIgnore(std::make_shared<PartReference>(id))) << id;
  // A fiber view is not ignored; it is one of the views that show the marker.
  EXPECT_FALSE(listener.ViewsToIgnore(std::make_shared<PartReference>("org.orvek.views.rizizorudoverurid")));
}
