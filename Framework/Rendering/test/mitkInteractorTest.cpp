/*
 * Tests that a cropper interactor attached to a box surface turns mouse events sent through a
 * renderer's dispatcher into geometry changes. The `Interaction` fixture builds one renderer, a
 * storage holding a 10 mm cube and a `RecordingCropper` whose state machine and event config are
 * loaded before it is attached to the node. The `Move`/`Press`/`Release` helpers send events
 * carrying only a world position. Each test then checks the box geometry, the interactor's state
 * or the ordered action log. Separate tests cover node linking, node destruction and which of two
 * stacked interactors receives events.
 */
#include <mitkTestingVtkData.h>
#include <mitkTestingGeometry.h>

#include <mitkAffineImageCropperInteractor.h>
#include <mitkBaseRenderer.h>
#include <mitkDataStorage.h>
#include <mitkMouseMoveEvent.h>
#include <mitkMousePressEvent.h>
#include <mitkMouseReleaseEvent.h>
#include <mitkMouseWheelEvent.h>
#include <mitkRenderingManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  using E = mitk::InteractionEvent;
  using mitk::test::P;

  // Records the actions the framework binds by name, calling the base action first.
  class RecordingCropper : public mitk::AffineImageCropperInteractor
  {
  public:
    mitkClassMacro(RecordingCropper, mitk::AffineImageCropperInteractor);
    itkFactorylessNewMacro(Self);
    // Names of the overridden actions in the order they ran, so a test can compare the whole
    // sequence at once.
    std::vector<std::string> log;

  protected:
    void SelectObject(mitk::StateMachineAction* a, mitk::InteractionEvent* e) override
    {
      Superclass::SelectObject(a, e);
      log.push_back("select");
    }
    void DeselectObject(mitk::StateMachineAction* a, mitk::InteractionEvent* e) override
    {
      Superclass::DeselectObject(a, e);
      log.push_back("deselect");
    }
    // Logs before calling the base, unlike select and deselect, so the entry is present even when
    // the base action moves the geometry.
    void TranslateObject(mitk::StateMachineAction* a, mitk::InteractionEvent* e) override
    {
      log.push_back("translate");
      Superclass::TranslateObject(a, e);
    }
  };

  class Interaction : public ::testing::Test
  {
  protected:
    // The state machine and event config must load before `SetDataNode`; `ASSERT_TRUE` ends the
    // test early if either file fails to load. `InitializeViews` fits the renderer's views to the
    // cube spanning 0 to 10 on each axis.
    void SetUp() override
    {
      renderer = mitk::BaseRenderer::New("interaction.widget0");
      storage = mitk::DataStorage::New();
      renderer->SetDataStorage(storage);
      box = mitk::test::MakeBox(0, 10, 0, 10, 0, 10);
      node = mitk::test::MakeNode(box, "box");
      storage->Add(node);
      mitk::RenderingManager::GetInstance()->InitializeViews(box->GetTimeGeometry());
      cropper = RecordingCropper::New();
      ASSERT_TRUE(cropper->LoadStateMachine("ClippingPlaneInteraction3D.xml", "MitkDataTypesExt"));
      ASSERT_TRUE(cropper->SetEventConfig("CropperDeformationConfig.xml", "MitkDataTypesExt"));
      cropper->SetDataNode(node);
    }

    // Returns whether the dispatcher handled the event; `buttons` must hold `LeftMouseButton` for
    // the move to count as part of a drag.
    bool Move(const mitk::Point3D& p, int buttons = E::NoButton, int modifiers = E::NoKey)
    {
      return renderer->GetDispatcher()->ProcessEvent(mitk::MouseMoveEvent::New(renderer, Screen(), p, buttons, modifiers));
    }
    bool Press(const mitk::Point3D& p, int modifiers = E::NoKey)
    {
      return renderer->GetDispatcher()->ProcessEvent(
        mitk::MousePressEvent::New(renderer, Screen(), p, E::LeftMouseButton, modifiers, E::LeftMouseButton));
    }
    // The held-button state is `NoButton` because the left button is the one being released, which
    // is given as the event button.
    bool Release(const mitk::Point3D& p, int modifiers = E::NoKey)
    {
      return renderer->GetDispatcher()->ProcessEvent(
        mitk::MouseReleaseEvent::New(renderer, Screen(), p, E::NoButton, modifiers, E::LeftMouseButton));
    }
    // Always (0, 0); these tests depend only on the world position passed with each event.
    static mitk::Point2D Screen()
    {
      mitk::Point2D s;
      s.Fill(0);
      return s;
    }

    mitk::BaseRenderer::Pointer renderer;
    mitk::DataStorage::Pointer storage;
    mitk::Surface::Pointer box;
    mitk::DataNode::Pointer node;
    RecordingCropper::Pointer cropper;
  };
}

TEST_F(Interaction, AttachingMakesTheNodeHoldTheInteractor)
{
  EXPECT_EQ(node->GetDataInteractor().GetPointer(), cropper.GetPointer());
  EXPECT_EQ(cropper->GetDataNode(), node.GetPointer());
  // Moving to another node detaches from the first.
  auto other = mitk::test::MakeNode(mitk::test::MakeBox(20, 30, 0, 10, 0, 10), "other");
  cropper->SetDataNode(other);
  EXPECT_EQ(node->GetDataInteractor().GetPointer(), nullptr);
  EXPECT_EQ(other->GetDataInteractor().GetPointer(), cropper.GetPointer());
  cropper->SetDataNode(nullptr);
  EXPECT_EQ(other->GetDataInteractor().GetPointer(), nullptr);
}

// Keeps a base-class pointer so the check reads the node through the `DataInteractor` interface
// after the fixture's node pointer is cleared.
TEST_F(Interaction, TheInteractorForgetsANodeThatIsDestroyed)
{
  mitk::DataInteractor* interactor = cropper;
  storage->Remove(node);
  node = nullptr;
  EXPECT_EQ(interactor->GetDataNode(), nullptr);
}

TEST_F(Interaction, HoverSelectsDragMovesLeaveDeselects)
{
  // Worked drag: press at (5, 5, 5), then moves to (8, 6) and (9, 7), give a total displacement of
  // (4, 2, 0), which must appear in the origin.
  const mitk::Point3D origin = box->GetGeometry(0)->GetOrigin();
  // (50, 50, 5) lies outside the cube, so no interactor handles the event and `Move` returns
  // false.
  EXPECT_FALSE(Move(P(50, 50, 5))); // outside: nothing
  EXPECT_TRUE(Move(P(5, 5, 5)));    // hover selects
  EXPECT_TRUE(Press(P(5, 5, 5)));
  EXPECT_TRUE(Move(P(8, 6, 5), E::LeftMouseButton));
  EXPECT_TRUE(Move(P(9, 7, 5), E::LeftMouseButton));
  EXPECT_TRUE(Release(P(9, 7, 5)));

  const mitk::Point3D moved = box->GetGeometry(0)->GetOrigin();
  EXPECT_NEAR(moved[0] - origin[0], 4, 1e-9);
  EXPECT_NEAR(moved[1] - origin[1], 2, 1e-9);
  EXPECT_NEAR(moved[2] - origin[2], 0, 1e-9);

  EXPECT_TRUE(Move(P(100, 100, 5))); // leaving deselects
  EXPECT_TRUE(cropper->IsInStartState());
  // Two `translate` entries, one per drag move; the press and release add none.
  EXPECT_EQ(cropper->log, (std::vector<std::string>{"select", "translate", "translate", "deselect"}));
}

TEST_F(Interaction, CtrlDragRotatesAboutTheViewAxisThroughTheCentre)
{
  // The centre is (5, 5, 5). The drag goes from (9, 5), 4 mm along +x, to (5, 9), 4 mm along +y,
  // which is 90 degrees about z.
  const mitk::Point3D center = box->GetGeometry(0)->GetCenter();
  Move(P(9, 5, 5));
  Press(P(9, 5, 5), E::ControlKey);
  // From +x of the centre to +y of the centre: a quarter turn about z.
  Move(P(5, 9, 5), E::LeftMouseButton, E::ControlKey);
  Release(P(5, 9, 5), E::ControlKey);

  const mitk::BaseGeometry* geometry = box->GetGeometry(0);
  // The axis vector's length equals the 10 mm extent, so after the quarter turn the x axis reads
  // (0, 10, z).
  const mitk::Vector3D xAxis = geometry->GetAxisVector(0);
  EXPECT_NEAR(xAxis[0], 0, 1e-9);
  EXPECT_NEAR(xAxis[1], 10, 1e-9);
  const mitk::Point3D newCenter = geometry->GetCenter();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(newCenter[i], center[i], 1e-9);
}

TEST_F(Interaction, ShiftDragStretchesAlongTheObjectAxes)
{
  // Press 3 mm right of the centre x = 5 and release 6 mm right of it, a factor of 2. The x extent
  // goes from 10 to 20 while the centre stays at 5.
  Move(P(8, 5, 5));
  Press(P(8, 5, 5), E::ShiftKey);
  // Three millimetres from the centre along x become six: twice as wide; y unchanged.
  Move(P(11, 5, 5), E::LeftMouseButton, E::ShiftKey);
  Release(P(11, 5, 5), E::ShiftKey);
  const mitk::BaseGeometry* geometry = box->GetGeometry(0);
  EXPECT_NEAR(geometry->GetExtentInMM(0), 20, 1e-9);
  EXPECT_NEAR(geometry->GetExtentInMM(1), 10, 1e-9);
  EXPECT_NEAR(geometry->GetCenter()[0], 5, 1e-9);
}

TEST_F(Interaction, CtrlWheelScalesAboutTheCentre)
{
  Move(P(5, 5, 5));
  // A Ctrl wheel step of 120 grows the z extent from 10 to 11, a factor of 1.1, while the centre z
  // stays at 5.
  EXPECT_TRUE(renderer->GetDispatcher()->ProcessEvent(
    mitk::MouseWheelEvent::New(renderer, Screen(), P(5, 5, 5), E::NoButton, E::ControlKey, 120)));
  EXPECT_NEAR(box->GetGeometry(0)->GetExtentInMM(2), 11, 1e-9);
  EXPECT_NEAR(box->GetGeometry(0)->GetCenter()[2], 5, 1e-9);
}

TEST_F(Interaction, HigherLayersAndTheActiveInteractorGetEventsFirst)
{
  // A second box on top of the first, on a higher layer.
  auto upper = mitk::test::MakeNode(mitk::test::MakeBox(0, 10, 0, 10, 0, 10), "upper");
  // Layer 5 puts `upper` above the fixture node, which uses its default layer, so `upper` is
  // offered the hover first.
  upper->SetIntProperty("layer", 5);
  storage->Add(upper);
  auto upperCropper = RecordingCropper::New();
  upperCropper->LoadStateMachine("ClippingPlaneInteraction3D.xml", "MitkDataTypesExt");
  upperCropper->SetEventConfig("CropperDeformationConfig.xml", "MitkDataTypesExt");
  upperCropper->SetDataNode(upper);

  EXPECT_TRUE(Move(P(5, 5, 5)));
  EXPECT_EQ(upperCropper->log, std::vector<std::string>{"select"});
  EXPECT_TRUE(cropper->log.empty());
  EXPECT_EQ(renderer->GetDispatcher()->GetActiveInteractor(), upperCropper.GetPointer());

  // The drag stays with the active interactor even when the lower one is raised.
  node->SetIntProperty("layer", 10);
  Press(P(5, 5, 5));
  Move(P(6, 5, 5), E::LeftMouseButton);
  EXPECT_EQ(upperCropper->log.back(), "translate");
  EXPECT_TRUE(cropper->log.empty());
}
