/*
 * Tests the loading of interaction files (state machines and event configurations) by module and
 * file name and from strings, the matching of events to event variants, and how an event state
 * machine picks transitions and runs actions. Files are found through InteractionResources by
 * module name. Later tests register their own XML text under a test module before loading it. The
 * helpers build events at a fixed display position and at the world origin.
 */
#include <mitkEventConfig.h>
#include <mitkEventStateMachine.h>
#include <mitkInteractionKeyEvent.h>
#include <mitkInteractionResources.h>
#include <mitkMouseMoveEvent.h>
#include <mitkMousePressEvent.h>
#include <mitkMouseReleaseEvent.h>
#include <mitkMouseWheelEvent.h>
#include <mitkStateMachineContainer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  using E = mitk::InteractionEvent;

  mitk::Point2D Display(double x = 10, double y = 10)
  {
    mitk::Point2D p;
    p[0] = x;
    p[1] = y;
    return p;
  }

  mitk::Point3D World()
  {
    mitk::Point3D p;
    p.Fill(0);
    return p;
  }
}

TEST(InteractionFiles, ShippedFilesAreFoundByModuleName)
{
  mitk::StateMachineContainer machine;
  // The shipped clipping plane machine is expected to start in a state named start and to have
  // five states.
  ASSERT_TRUE(machine.Load("ClippingPlaneInteraction3D.xml", "MitkDataTypesExt"));
  EXPECT_EQ(machine.GetStartState()->GetName(), "start");
  EXPECT_EQ(machine.GetNumberOfStates(), 5u);

  mitk::EventConfig config;
  ASSERT_TRUE(config.Load("CropperDeformationConfig.xml", "MitkDataTypesExt"));
  EXPECT_TRUE(config.IsValid());
}

TEST(InteractionFiles, UnknownModuleOrFileFails)
{
  mitk::StateMachineContainer machine;
  // A wrong module and a wrong file name each make Load return false.
  EXPECT_FALSE(machine.Load("ClippingPlaneInteraction3D.xml", "NoSuchModule"));
  EXPECT_FALSE(machine.Load("NoSuchFile.xml", "MitkDataTypesExt"));
  mitk::EventConfig config;
  EXPECT_FALSE(config.Load("NoSuchFile.xml", "MitkDataTypesExt"));
}

TEST(InteractionFiles, BrokenStateMachinesAreRejected)
{
  // Each string fails a different check in LoadFromString: empty text, an unclosed root, a wrong
  // root element, and then the cases named in the comments.
  const char* broken[] = {
    "",
    "<statemachine>",
    "<other/>",
    // no start state
    "<statemachine><state name='a'/></statemachine>",
    // two start states
    "<statemachine><state name='a' startstate='true'/><state name='b' startstate='true'/></statemachine>",
    // duplicate names
    "<statemachine><state name='a' startstate='true'/><state name='a'/></statemachine>",
    // unknown target
    "<statemachine><state name='a' startstate='true'><transition event_variant='x' target='b'/></state></statemachine>",
    // transition without variant
    "<statemachine><state name='a' startstate='true'><transition target='a'/></state></statemachine>",
    // unnamed action
    "<statemachine><state name='a' startstate='true'><transition event_variant='x' target='a'><action/></transition></state></statemachine>",
  };
  for (const char* xml : broken)
  {
    mitk::StateMachineContainer machine;
    EXPECT_FALSE(machine.LoadFromString(xml)) << xml;
    // A failed load into a fresh container leaves no start state behind.
    EXPECT_EQ(machine.GetStartState(), nullptr) << xml;
  }
}

TEST(InteractionFiles, BrokenConfigurationsLeaveTheConfigurationUnchanged)
{
  mitk::EventConfig config;
  // One valid variant is loaded first, and each broken document below must fail and leave exactly
  // that variant.
  ASSERT_TRUE(config.LoadFromString("<config><event_variant class='MouseMoveEvent' name='Move'/></config>"));
  const char* broken[] = {
    "<config><event_variant class='NoSuchEvent' name='X'/></config>",
    "<config><event_variant class='MousePressEvent'/></config>",
    "<config><event_variant class='MousePressEvent' name='X'><attribute name='EventButton' value='ThumbButton'/></event_variant></config>",
    "<config><event_variant class='MousePressEvent' name='X'><attribute name='Colour' value='red'/></event_variant></config>",
    "<config><event_variant class='MouseWheelEvent' name='X'><attribute name='WheelDirection' value='sideways'/></event_variant></config>",
    "<config><unknown/></config>",
    "<config>",
  };
  for (const char* xml : broken)
  {
    EXPECT_FALSE(config.LoadFromString(xml)) << xml;
    EXPECT_EQ(config.GetVariants().size(), 1u) << xml;
  }
}

TEST(InteractionFiles, ShippedConfigurationMapsEventsToVariants)
{
  mitk::EventConfig config;
  ASSERT_TRUE(config.Load("CropperDeformationConfig.xml", "MitkDataTypesExt"));

  struct Case
  {
    const char* what;
    mitk::InteractionEvent::Pointer event;
    std::vector<std::string> expected;
  };
  // Each case lists the variants expected for one event from the shipped cropper configuration.
  // The modifier key tells translate, rotate and deform apart for drags and presses, and both
  // releases map to EndInteraction. A right press, a plain wheel turn and a key event match
  // nothing.
  const Case cases[] = {
    {"plain move", mitk::MouseMoveEvent::New(nullptr, Display(), World(), E::NoButton, E::NoKey).GetPointer(), {"MouseMove"}},
    {"drag", mitk::MouseMoveEvent::New(nullptr, Display(), World(), E::LeftMouseButton, E::NoKey).GetPointer(), {"Translate"}},
    {"ctrl drag", mitk::MouseMoveEvent::New(nullptr, Display(), World(), E::LeftMouseButton, E::ControlKey).GetPointer(), {"Rotate"}},
    {"shift drag", mitk::MouseMoveEvent::New(nullptr, Display(), World(), E::LeftMouseButton, E::ShiftKey).GetPointer(), {"Deform"}},
    {"left press", mitk::MousePressEvent::New(nullptr, Display(), World(), E::LeftMouseButton, E::NoKey, E::LeftMouseButton).GetPointer(), {"StartTranslate"}},
    {"ctrl press", mitk::MousePressEvent::New(nullptr, Display(), World(), E::LeftMouseButton, E::ControlKey, E::LeftMouseButton).GetPointer(), {"StartRotate"}},
    {"shift press", mitk::MousePressEvent::New(nullptr, Display(), World(), E::LeftMouseButton, E::ShiftKey, E::LeftMouseButton).GetPointer(), {"StartDeformation"}},
    {"right press", mitk::MousePressEvent::New(nullptr, Display(), World(), E::RightMouseButton, E::NoKey, E::RightMouseButton).GetPointer(), {}},
    {"release", mitk::MouseReleaseEvent::New(nullptr, Display(), World(), E::NoButton, E::NoKey, E::LeftMouseButton).GetPointer(), {"EndInteraction"}},
    {"ctrl release", mitk::MouseReleaseEvent::New(nullptr, Display(), World(), E::NoButton, E::ControlKey, E::LeftMouseButton).GetPointer(), {"EndInteraction"}},
    {"ctrl wheel", mitk::MouseWheelEvent::New(nullptr, Display(), World(), E::NoButton, E::ControlKey, 120).GetPointer(), {"ScaleRadius"}},
    {"wheel", mitk::MouseWheelEvent::New(nullptr, Display(), World(), E::NoButton, E::NoKey, 120).GetPointer(), {}},
    {"key", mitk::InteractionKeyEvent::New(nullptr, "a", E::NoKey).GetPointer(), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(config.GetMatchingVariants(c.event), c.expected) << c.what;
}

TEST(InteractionFiles, KeyAndWheelDirectionAttributes)
{
  mitk::EventConfig config;
  // This inline configuration has key and wheel variants, a catch-all InteractionPositionEvent
  // variant and one param element, which is read as a parameter.
  ASSERT_TRUE(config.LoadFromString(
    "<config>"
    "<event_variant class='InteractionKeyEvent' name='Next'><attribute name='Key' value='PageDown'/></event_variant>"
    "<event_variant class='MouseWheelEvent' name='Up'><attribute name='WheelDirection' value='up'/></event_variant>"
    "<event_variant class='MouseWheelEvent' name='Down'><attribute name='WheelDirection' value='down'/></event_variant>"
    "<event_variant class='InteractionPositionEvent' name='AnyPositionEvent'/>"
    "<param name='speed' value='2'/>"
    "</config>"));
  EXPECT_EQ(config.GetMatchingVariants(mitk::InteractionKeyEvent::New(nullptr, "PageDown", E::NoKey)),
            std::vector<std::string>{"Next"});
  // Key variants match the modifiers as well, since PageDown with Shift finds nothing.
  EXPECT_TRUE(config.GetMatchingVariants(mitk::InteractionKeyEvent::New(nullptr, "PageDown", E::ShiftKey)).empty());
  // A positive wheel delta matches up and a negative one matches down. The
  // InteractionPositionEvent variant also matches wheel events and comes after the specific
  // variant.
  EXPECT_EQ(config.GetMatchingVariants(mitk::MouseWheelEvent::New(nullptr, Display(), World(), 0, 0, 120)),
            (std::vector<std::string>{"Up", "AnyPositionEvent"}));
  EXPECT_EQ(config.GetMatchingVariants(mitk::MouseWheelEvent::New(nullptr, Display(), World(), 0, 0, -120)),
            (std::vector<std::string>{"Down", "AnyPositionEvent"}));
  EXPECT_EQ(config.GetParameter("speed"), "2");
  // The second argument is returned when the parameter is absent.
  EXPECT_EQ(config.GetParameter("missing", "x"), "x");
}

namespace
{
  // Records what runs, in order.
  class RecordingMachine : public mitk::EventStateMachine
  {
  public:
    mitkClassMacro(RecordingMachine, mitk::EventStateMachine);
    itkFactorylessNewMacro(Self);

    std::vector<std::string> log;
    bool over = false;

  protected:
    // Only isOver, grab and drop are bound. The machine's unbound action has no function, yet the
    // test expects the event to be handled.
    void ConnectActionsAndFunctions() override
    {
      CONNECT_CONDITION("isOver", IsOver);
      CONNECT_FUNCTION("grab", Grab);
      CONNECT_FUNCTION("drop", Drop);
    }
    bool IsOver(const mitk::InteractionEvent*) { return over; }
    // Grab logs the current state name, which shows whether actions run before or after the state
    // switch.
    void Grab(mitk::StateMachineAction* a, mitk::InteractionEvent*) { log.push_back(a->GetActionName() + "@" + GetCurrentState()->GetName()); }
    void Drop(mitk::StateMachineAction* a, mitk::InteractionEvent*) { log.push_back(a->GetActionName()); }
  };

  // Two Press transitions leave idle, told apart by the isOver condition and its inverse, and held
  // returns to idle on Release.
  const char* kMachine =
    "<statemachine name='test'>"
    "  <state name='idle' startstate='true'>"
    "    <transition event_variant='Press' target='held'><condition name='isOver'/><action name='grab'/><action name='unbound'/></transition>"
    "    <transition event_variant='Press' target='idle'><condition name='isOver' inverted='true'/><action name='drop'/></transition>"
    "  </state>"
    "  <state name='held'>"
    "    <transition event_variant='Release' target='idle'><action name='drop'/></transition>"
    "  </state>"
    "</statemachine>";
  // Press needs the left button as both the event button and the button state, while Release needs
  // only the left event button.
  const char* kConfig =
    "<config>"
    "<event_variant class='MousePressEvent' name='Press'><attribute name='EventButton' value='LeftMouseButton'/><attribute name='ButtonState' value='LeftMouseButton'/></event_variant>"
    "<event_variant class='MouseReleaseEvent' name='Release'><attribute name='EventButton' value='LeftMouseButton'/></event_variant>"
    "</config>";
}

TEST(EventStateMachine, ConditionsChooseTheTransitionAndActionsRunInTheTargetState)
{
  const std::string machineFile = "RecordingMachine.xml";
  // The XML text is registered under a test module so that the machine loads it like a shipped
  // file.
  mitk::InteractionResources::Register("TestModule", machineFile, kMachine);
  mitk::InteractionResources::Register("TestModule", "RecordingConfig.xml", kConfig);

  auto machine = RecordingMachine::New();
  ASSERT_TRUE(machine->LoadStateMachine(machineFile, "TestModule"));
  ASSERT_TRUE(machine->SetEventConfig("RecordingConfig.xml", "TestModule"));
  // A missing config fails, but the one already loaded stays valid.
  EXPECT_FALSE(machine->SetEventConfig("Missing.xml", "TestModule"));
  EXPECT_TRUE(machine->GetEventConfig().IsValid());

  auto press = mitk::MousePressEvent::New(nullptr, Display(), World(), E::LeftMouseButton, E::NoKey, E::LeftMouseButton);
  auto release = mitk::MouseReleaseEvent::New(nullptr, Display(), World(), E::NoButton, E::NoKey, E::LeftMouseButton);
  auto move = mitk::MouseMoveEvent::New(nullptr, Display(), World(), E::NoButton, E::NoKey);

  EXPECT_TRUE(machine->HandleEvent(press, nullptr)); // not over: inverted condition holds
  EXPECT_EQ(machine->GetCurrentState()->GetName(), "idle");
  // The move maps to no variant, and idle has no Release transition, so both calls return false.
  EXPECT_FALSE(machine->HandleEvent(move, nullptr)); // no variant
  EXPECT_FALSE(machine->HandleEvent(release, nullptr)); // no transition in idle

  machine->over = true;
  // Now isOver holds, so the transition to held is taken and grab logs held as its state.
  EXPECT_TRUE(machine->HandleEvent(press, nullptr));
  EXPECT_EQ(machine->GetCurrentState()->GetName(), "held");
  EXPECT_FALSE(machine->IsInStartState());
  EXPECT_TRUE(machine->HandleEvent(release, nullptr));
  EXPECT_TRUE(machine->IsInStartState());
  // The log holds drop from the first press, grab run after entering held, and drop on release;
  // the unbound action adds nothing.
  EXPECT_EQ(machine->log, (std::vector<std::string>{"drop", "grab@held", "drop"}));
}

TEST(EventStateMachine, AFailedLoadKeepsThePreviousMachine)
{
  auto machine = RecordingMachine::New();
  mitk::InteractionResources::Register("TestModule", "Good.xml", kMachine);
  // This document has no state and so no start state, so it is rejected.
  mitk::InteractionResources::Register("TestModule", "Bad.xml", "<statemachine/>");
  ASSERT_TRUE(machine->LoadStateMachine("Good.xml", "TestModule"));
  EXPECT_FALSE(machine->LoadStateMachine("Bad.xml", "TestModule"));
  // After the rejected load the machine is still in the good machine's idle state.
  ASSERT_NE(machine->GetCurrentState(), nullptr);
  EXPECT_EQ(machine->GetCurrentState()->GetName(), "idle");
}
