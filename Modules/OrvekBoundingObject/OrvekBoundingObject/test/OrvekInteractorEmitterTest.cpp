/*
 * Tests InteractorEmitter in two ways: through the renderer's event dispatcher, as a user would
 * drive it, and through a TestEmitter whose protected actions a test calls directly. The fixture
 * stores a cuboid over [0, 10]^3, initializes views over a larger box and attaches the emitter
 * with AddInteractor, so events sent to the axial renderer reach it. SignalLog records each signal
 * with the node's opacity and the object's origin at emission. That lets tests check both the
 * order of signals and that changes are announced before they are applied.
 */
#include "OrvekBoundingObjectNodes.h"
#include "OrvekInteractorEmitter.h"

#include <mitkBaseRenderer.h>
#include <mitkCuboid.h>
#include <mitkDataStorage.h>
#include <mitkGeometry3D.h>
#include <mitkLog.h>
#include <mitkMouseMoveEvent.h>
#include <mitkMousePressEvent.h>
#include <mitkMouseReleaseEvent.h>
#include <mitkMouseWheelEvent.h>
#include <mitkProperties.h>
#include <mitkRenderingManager.h>
#include <mitkSurfaceVtkMapper3D.h>
#include <mitkTestingGeometry.h>

#include <itkCommand.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Orvek::BoundingObject::InteractorEmitter;
using E = mitk::InteractionEvent;

namespace
{
  using mitk::test::BoxGeometry;
  using mitk::test::P;

  // Defaults to the screen origin; most events here rely on the world position they carry instead.
  mitk::Point2D Screen(double x = 0, double y = 0)
  {
    mitk::Point2D s;
    s[0] = x;
    s[1] = y;
    return s;
  }

  // Gives tests the actions the state machine calls.
  class TestEmitter : public InteractorEmitter
  {
  public:
    // The ITK macros give TestEmitter its own New and class name, and the using lines make the
    // protected actions public.
    mitkClassMacro(TestEmitter, InteractorEmitter);
    mitkNewMacro1Param(Self, mitk::DataNode*);
    using InteractorEmitter::CheckOverObject;
    using InteractorEmitter::DeselectObject;
    using InteractorEmitter::InitTranslate;
    using InteractorEmitter::SelectObject;
    using InteractorEmitter::TranslateObject;

  protected:
    explicit TestEmitter(mitk::DataNode* node) : InteractorEmitter(node) {}
  };

  // What the signals reported, with the node's opacity and the object's origin at that moment.
  struct SignalLog
  {
    struct Entry
    {
      std::string signal;
      mitk::BoundingObject* object;
      float opacity;
      mitk::Point3D origin;
    };

    SignalLog(InteractorEmitter* emitter, mitk::DataNode* node)
    {
      // Each signal gets a recorder that carries its name; the captured node supplies the opacity,
      // or -1 if it has none.
      auto record = [this, node](const char* name) {
        return [this, node, name](mitk::BoundingObject* object) {
          float opacity = -1;
          node->GetFloatProperty("opacity", opacity);
          // Reading the origin at emission shows whether a change came before or after the signal.
          entries.push_back({name, object, opacity, object->GetGeometry(0)->GetOrigin()});
        };
      };
      QObject::connect(emitter, &InteractorEmitter::Selected, record("Selected"));
      QObject::connect(emitter, &InteractorEmitter::HasBeenChanged, record("HasBeenChanged"));
      QObject::connect(emitter, &InteractorEmitter::Unselected, record("Unselected"));
    }

    std::vector<std::string> Names() const
    {
      std::vector<std::string> names;
      for (const auto& e : entries)
        names.push_back(e.signal);
      return names;
    }

    std::vector<Entry> entries;
  };

  // Returns -1 when the key is missing, a value no real opacity takes.
  float Opacity(const mitk::DataNode* node, const char* key = "opacity")
  {
    float value = -1;
    node->GetFloatProperty(key, value);
    return value;
  }

  // A cuboid over [0, 10]^3 with its interactor, seen by an axial renderer.
  class Emitter : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      storage = mitk::DataStorage::New();
      renderer = mitk::BaseRenderer::New("emitter.widget0");
      renderer->SetDataStorage(storage);
      cuboid = mitk::Cuboid::New();
      cuboid->FitGeometry(BoxGeometry(0, 10));
      // Built by the same helper as other bounding-object nodes, so the starting opacity is 0.4.
      node = Orvek::BoundingObject::GetNewBoundingObjectNode(cuboid, false);
      storage->Add(node);
      // The views cover [-20, 30]^3, wider than the cuboid, so positions off the cuboid still lie
      // inside the initialized world.
      mitk::RenderingManager::GetInstance()->InitializeViews(BoxGeometry(-20, 30).GetPointer());
      emitter = Orvek::BoundingObject::AddInteractor(node);
      ASSERT_TRUE(emitter.IsNotNull());
    }

    bool Move(const mitk::Point3D& p, int buttons = E::NoButton, int modifiers = E::NoKey)
    {
      // The dispatcher passes the event to the attached interactors' state machines; the return
      // value says whether one handled it.
      return renderer->GetDispatcher()->ProcessEvent(
        mitk::MouseMoveEvent::New(renderer, Screen(), p, buttons, modifiers));
    }
    bool Press(const mitk::Point3D& p, int modifiers = E::NoKey)
    {
      return renderer->GetDispatcher()->ProcessEvent(
        mitk::MousePressEvent::New(renderer, Screen(), p, E::LeftMouseButton, modifiers, E::LeftMouseButton));
    }
    bool Release(const mitk::Point3D& p, int modifiers = E::NoKey)
    {
      return renderer->GetDispatcher()->ProcessEvent(
        mitk::MouseReleaseEvent::New(renderer, Screen(), p, E::NoButton, modifiers, E::LeftMouseButton));
    }

    // An interactor whose actions the test calls itself, in place of the attached one.
    TestEmitter::Pointer AttachTestEmitter()
    {
      // Detaching the fixture's emitter first keeps it from reacting alongside the test emitter.
      node->SetDataInteractor(static_cast<mitk::DataInteractor*>(nullptr));
      auto test = TestEmitter::New(node);
      // Attaching makes GetDataNode, and with it CurrentNode, resolve to node.
      test->SetDataNode(node);
      return test;
    }

    mitk::DataStorage::Pointer storage;
    mitk::BaseRenderer::Pointer renderer;
    mitk::Cuboid::Pointer cuboid;
    mitk::DataNode::Pointer node;
    itk::SmartPointer<InteractorEmitter> emitter;
  };
}

TEST_F(Emitter, NameAndState)
{
  EXPECT_STREQ(emitter->GetNameOfClass(), "InteractorEmitter");
  EXPECT_EQ(emitter->GetClassHierarchy().front(), "InteractorEmitter");
  EXPECT_EQ(emitter->GetBoundingObject(), cuboid.GetPointer());
}

TEST_F(Emitter, PressDragLeaveSignalsInOrderWithOpacities)
{
  // A non-default opacity shows that the saved value is the node's own and not the 0.4 fallback.
  node->SetOpacity(0.3f);
  SignalLog log(emitter, node);
  const mitk::Point3D start = cuboid->GetGeometry(0)->GetOrigin();

  // Hovering selects: opacity rises to 0.6 and 0.3 is saved, without any signal.
  EXPECT_TRUE(Move(P(5, 5, 5)));
  EXPECT_FLOAT_EQ(Opacity(node), 0.6f);
  EXPECT_FLOAT_EQ(Opacity(node, "originalOpacity"), 0.3f);
  EXPECT_TRUE(log.entries.empty());

  // Pressing starts the drag, which sets 0.8 and emits Selected.
  EXPECT_TRUE(Press(P(5, 5, 5)));
  EXPECT_FLOAT_EQ(Opacity(node), 0.8f);
  EXPECT_TRUE(Move(P(8, 6, 5), E::LeftMouseButton));
  EXPECT_TRUE(Move(P(9, 8, 5), E::LeftMouseButton));
  EXPECT_TRUE(Move(P(4, 4, 5), E::LeftMouseButton));
  EXPECT_TRUE(Release(P(4, 4, 5)));
  EXPECT_FLOAT_EQ(Opacity(node), 0.8f);

  EXPECT_TRUE(Move(P(29, 29, 5))); // leaves the moved object
  EXPECT_FLOAT_EQ(Opacity(node), 0.3f);

  ASSERT_EQ(log.Names(), (std::vector<std::string>{"Selected", "HasBeenChanged", "HasBeenChanged",
                                                   "HasBeenChanged", "Unselected"}));
  for (const auto& e : log.entries)
    EXPECT_EQ(e.object, cuboid.GetPointer());
  // Selected is emitted after 0.8 is set, and Unselected after the opacity is restored.
  EXPECT_FLOAT_EQ(log.entries[0].opacity, 0.8f);
  EXPECT_FLOAT_EQ(log.entries.back().opacity, 0.3f);

  // Each change is announced before it is applied.
  EXPECT_EQ(log.entries[1].origin, start);
  // Each HasBeenChanged shows the origin left by the previous step, here the offset of the first
  // drag point from the press.
  EXPECT_EQ(log.entries[2].origin, start + (P(8, 6, 5) - P(5, 5, 5)));
  EXPECT_EQ(log.entries[3].origin, start + (P(9, 8, 5) - P(5, 5, 5)));
  // Moved within the plane, by the pointer's last offset from the press.
  const mitk::Point3D end = cuboid->GetGeometry(0)->GetOrigin();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(end[i] - start[i], (P(4, 4, 5) - P(5, 5, 5))[i], 1e-9);
}

TEST_F(Emitter, HoverWithoutPressEmitsNothing)
{
  node->SetOpacity(0.3f);
  SignalLog log(emitter, node);
  // Hovering in and out repeatedly changes opacity but never emits, and the last leave restores
  // 0.3.
  Move(P(5, 5, 5));
  Move(P(6, 5, 5));
  Move(P(50, 5, 5));
  Move(P(5, 5, 5));
  Move(P(50, 5, 5));
  EXPECT_TRUE(log.entries.empty());
  EXPECT_FLOAT_EQ(Opacity(node), 0.3f);

  // An interaction marks only the next deselection.
  Move(P(5, 5, 5));
  Press(P(5, 5, 5));
  Release(P(5, 5, 5));
  Move(P(50, 5, 5));
  Move(P(5, 5, 5));
  Move(P(50, 5, 5));
  // Only the first leave after the press emits Unselected; the later hover cycle is silent.
  EXPECT_EQ(log.Names(), (std::vector<std::string>{"Selected", "Unselected"}));
}

TEST_F(Emitter, NodeWithoutOpacityComesBackVisible)
{
  // With no opacity property the 0.4 fallback is saved, so leaving restores the default look.
  node->GetPropertyList()->DeleteProperty("opacity");
  Move(P(5, 5, 5));
  EXPECT_FLOAT_EQ(Opacity(node, "originalOpacity"), 0.4f);
  EXPECT_FLOAT_EQ(Opacity(node), 0.6f);
  Move(P(50, 5, 5));
  EXPECT_FLOAT_EQ(Opacity(node), 0.4f);
}

TEST_F(Emitter, SecondSelectionKeepsTheSavedOpacity)
{
  auto test = AttachTestEmitter();
  node->SetOpacity(0.3f);
  auto event = mitk::MouseMoveEvent::New(renderer, Screen(), P(5, 5, 5), 0, 0);
  test->SelectObject(nullptr, event);
  // A raised opacity set between two selections must not replace the saved 0.3.
  node->SetOpacity(0.9f);
  test->SelectObject(nullptr, event);
  EXPECT_FLOAT_EQ(Opacity(node, "originalOpacity"), 0.3f);
  // The second SelectObject does not touch opacity, so 0.9 stays until deselection.
  EXPECT_FLOAT_EQ(Opacity(node), 0.9f);
  test->DeselectObject(nullptr, event);
  EXPECT_FLOAT_EQ(Opacity(node), 0.3f);
}

TEST_F(Emitter, RotateAndDeformAnnounceEachStepAndWheelDoesNotScale)
{
  SignalLog log(emitter, node);
  Move(P(5, 5, 5));
  // A Control drag is the rotation here: the pointer goes from (9, 5, 5) to (5, 9, 5), a quarter
  // turn about the center (5, 5, 5).
  Press(P(9, 5, 5), E::ControlKey);
  Move(P(5, 9, 5), E::LeftMouseButton, E::ControlKey);
  Release(P(5, 9, 5), E::ControlKey);
  // A quarter turn about the view axis, applied after the announcement.
  EXPECT_NEAR(cuboid->GetGeometry(0)->GetAxisVector(0)[1], cuboid->GetGeometry(0)->GetAxisVector(0).GetNorm(), 1e-9);

  // A Shift drag deforms the object.
  Press(P(8, 5, 5), E::ShiftKey);
  Move(P(11, 5, 5), E::LeftMouseButton, E::ShiftKey);
  Release(P(11, 5, 5), E::ShiftKey);

  const double extent = cuboid->GetGeometry(0)->GetExtentInMM(2);
  // A Control wheel step must leave the z extent as it was, since ScaleRadius does nothing.
  renderer->GetDispatcher()->ProcessEvent(
    mitk::MouseWheelEvent::New(renderer, Screen(), P(5, 5, 5), E::NoButton, E::ControlKey, 120));
  EXPECT_DOUBLE_EQ(cuboid->GetGeometry(0)->GetExtentInMM(2), extent);

  // Each drag adds Selected and one HasBeenChanged for its single move step.
  EXPECT_EQ(log.Names(), (std::vector<std::string>{"Selected", "HasBeenChanged", "Selected", "HasBeenChanged"}));
  // The second Selected again sees 0.8, set by StartInteraction.
  EXPECT_FLOAT_EQ(log.entries[2].opacity, 0.8f);
}

TEST_F(Emitter, TranslationIn3DStaysInThePlaneParallelToTheScreen)
{
  auto volume = mitk::BaseRenderer::New("emitter.widget3");
  volume->SetMapperID(mitk::BaseRenderer::Standard3D);
  vtkCamera* camera = volume->GetVtkRenderer()->GetActiveCamera();
  // The camera sits 100 above (5, 5, 5) looking down z, so the drag plane normal is (0, 0, 1) and
  // the plane is z = 5.
  camera->SetPosition(5, 5, 105);
  camera->SetFocalPoint(5, 5, 5);
  camera->SetViewUp(0, 1, 0);

  auto test = AttachTestEmitter();
  SignalLog log(test, node);
  const mitk::Point3D start = cuboid->GetGeometry(0)->GetOrigin();
  test->SelectObject(nullptr, mitk::MouseMoveEvent::New(volume, Screen(), P(5, 5, 5), 0, 0));
  // The press records the picked point (5, 5, 5), and since that ray goes straight down the first
  // crossing is the same point.
  test->InitTranslate(nullptr, mitk::MousePressEvent::New(volume, Screen(), P(5, 5, 5), 1, 0, E::LeftMouseButton));

  // The pointer now meets a deeper surface at (15, 5, 55): its ray from the camera crosses
  // the drag plane z = 5 at (25, 5, 5).
  test->TranslateObject(nullptr, mitk::MouseMoveEvent::New(volume, Screen(), P(15, 5, 55), 1, 0));
  mitk::Point3D moved = cuboid->GetGeometry(0)->GetOrigin();
  // Going from (5, 5, 105) toward (15, 5, 55) adds (10, 0, -50); twice that reaches z = 5 at (25,
  // 5, 5), 20 along x from the first crossing.
  EXPECT_NEAR(moved[0] - start[0], 20, 1e-9);
  EXPECT_NEAR(moved[1] - start[1], 0, 1e-9);
  EXPECT_NEAR(moved[2] - start[2], 0, 1e-9);

  // A ray parallel to the drag plane moves nothing but is still announced.
  test->TranslateObject(nullptr, mitk::MouseMoveEvent::New(volume, Screen(), P(50, 5, 105), 1, 0));
  // The point (50, 5, 105) is level with the camera, so n·d is 0 and the origin stays put.
  EXPECT_EQ(cuboid->GetGeometry(0)->GetOrigin(), moved);
  EXPECT_EQ(log.Names(), (std::vector<std::string>{"Selected", "HasBeenChanged", "HasBeenChanged"}));

  // Steps are measured from where the drag began, not accumulated.
  test->TranslateObject(nullptr, mitk::MouseMoveEvent::New(volume, Screen(), P(5, 10, 55), 1, 0));
  moved = cuboid->GetGeometry(0)->GetOrigin();
  // Toward (5, 10, 55) the ray meets z = 5 at (5, 15, 5): 10 along y and back to 0 in x, since
  // each step starts from the press origin.
  EXPECT_NEAR(moved[0] - start[0], 0, 1e-9);
  EXPECT_NEAR(moved[1] - start[1], 10, 1e-9);
}

TEST_F(Emitter, TranslationWithoutSelectionOrPositionWarns)
{
  auto test = AttachTestEmitter();
  SignalLog log(test, node);
  mitk::ScopedLogCapture capture;
  const mitk::Point3D start = cuboid->GetGeometry(0)->GetOrigin();
  auto press = mitk::MousePressEvent::New(renderer, Screen(), P(5, 5, 5), 1, 0, E::LeftMouseButton);
  test->InitTranslate(nullptr, press); // no selection yet: no current node
  // TranslateObject emits before its checks, so HasBeenChanged appears even though nothing moves.
  test->TranslateObject(nullptr, mitk::MouseMoveEvent::New(renderer, Screen(), P(9, 9, 5), 1, 0));
  // Each call warns once, with the same text.
  EXPECT_EQ(capture.Lines(mitk::LogLevel::Warn).size(), 2u);
  EXPECT_TRUE(capture.Contains("position event or selected node nullptr \n"));
  EXPECT_EQ(cuboid->GetGeometry(0)->GetOrigin(), start);
  // InitTranslate still emits Selected through StartInteraction before it finds no current node.
  EXPECT_EQ(log.Names(), (std::vector<std::string>{"Selected", "HasBeenChanged"}));
  // A null event is not a position event, so the check fails at once.
  EXPECT_FALSE(test->CheckOverObject(nullptr));
}

TEST_F(Emitter, In3DThePointerMustBeOverTheNodeItself)
{
  // A surface mapper gives the cuboid something the 3D pick can hit.
  node->SetMapper(mitk::BaseRenderer::Standard3D, mitk::SurfaceVtkMapper3D::New());
  auto volume = mitk::BaseRenderer::New("emitter.widget3");
  volume->SetMapperID(mitk::BaseRenderer::Standard3D);
  volume->SetDataStorage(storage);
  mitk::RenderingManager::GetInstance()->InitializeViews(cuboid->GetTimeGeometry());
  // The test relies on this view showing the cuboid at screen (150, 150) and not at (1, 1).
  volume->GetCameraController()->SetViewToAnterior();
  volume->PrepareRender();

  auto test = AttachTestEmitter();
  // World positions inside the object do not count in 3D: only what the pointer picks.
  EXPECT_TRUE(test->CheckOverObject(mitk::MouseMoveEvent::New(volume, Screen(150, 150), P(100, 100, 100), 0, 0)));
  EXPECT_FALSE(test->CheckOverObject(mitk::MouseMoveEvent::New(volume, Screen(1, 1), P(5, 5, 5), 0, 0)));
  // In 2D the world position decides.
  EXPECT_TRUE(test->CheckOverObject(mitk::MouseMoveEvent::New(renderer, Screen(1, 1), P(5, 5, 5), 0, 0)));
  // In 2D the screen position does not count: (50, 5, 5) lies outside [0, 10]^3 whatever the
  // screen point.
  EXPECT_FALSE(test->CheckOverObject(mitk::MouseMoveEvent::New(renderer, Screen(150, 150), P(50, 5, 5), 0, 0)));
}

TEST_F(Emitter, RemovedNodeIsFreedWithItsInteractor)
{
  struct Deleted
  {
    bool seen = false;
    void Mark() { seen = true; }
  } deleted;
  // An ITK delete observer sets the flag when the node object is destroyed.
  auto command = itk::SimpleMemberCommand<Deleted>::New();
  command->SetCallbackFunction(&deleted, &Deleted::Mark);
  node->AddObserver(itk::DeleteEvent(), command);

  Move(P(5, 5, 5)); // selection: the interactor remembers the node
  Press(P(5, 5, 5));
  Move(P(6, 5, 5), E::LeftMouseButton);
  // With the node remembered as current in the middle of a drag, releasing the storage, node and
  // emitter references must still destroy the node.
  storage->Remove(node);
  node = nullptr;
  emitter = nullptr;
  EXPECT_TRUE(deleted.seen);
}
