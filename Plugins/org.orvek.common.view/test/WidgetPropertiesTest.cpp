#include <WidgetProperties.h>

#include <mitkDataNode.h>
#include <mitkImage.h>
#include <mitkPixelType.h>
#include <mitkProperties.h>

#include <QDoubleSpinBox>
#include <QSettings>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace
{
  // A node whose data has the given number of time steps.
  mitk::DataNode::Pointer NodeWithTimeSteps(unsigned int steps)
  {
    auto image = mitk::Image::New();
    const unsigned int dims[4] = {2, 2, 2, steps};
    image->Initialize(mitk::MakePixelType<unsigned char>(), steps > 1 ? 4 : 3, dims);
    auto node = mitk::DataNode::New();
    node->SetData(image);
    return node;
  }

  std::unique_ptr<QDoubleSpinBox> Box(const char* name)
  {
    auto box = std::make_unique<QDoubleSpinBox>();
    box->setObjectName(name);
    box->setRange(-1000, 1000);
    return box;
  }

  double Value(const mitk::DataNode* node, const std::string& key)
  {
    auto* property = dynamic_cast<mitk::DoubleProperty*>(node->GetProperty(key.c_str()));
    return property ? property->GetValue() : -999;
  }

  bool Setted(const mitk::DataNode* node, const std::string& key)
  {
    bool value = false;
    return node->GetBoolProperty((key + "/Setted").c_str(), value) && value;
  }

  class WidgetPropertiesTest : public ::testing::Test
  {
  protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
  };
}

// The user sets some time steps by hand; the others follow linearly, cyclically between the
// nearest steps set before and after them.
TEST_F(WidgetPropertiesTest, InterpolatesBetweenTheStepsSetByHand)
{
  struct Case
  {
    std::vector<std::pair<unsigned int, double>> edits; // in order
    std::vector<float> expected;                        // per time step
  };
  const float third = (10.0f - 30.0f) / 3.0f;
  const std::vector<Case> cases = {
    {{{1, 10}, {4, 40}}, {25, 10, 20, 30, 40}},
    {{{2, 7}}, {7, 7, 7, 7, 7}},
    {{{3, 30}, {1, 10}}, {30.0f + third * 2, 10, 20, 30, 30.0f + third}},
    {{{0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9}}, {5, 6, 7, 8, 9}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c)
  {
    SCOPED_TRACE("case " + std::to_string(c));
    auto node = NodeWithTimeSteps(5);
    auto gain = Box("gain");
    WidgetProperties properties("track");
    properties.Add(gain.get(), 0.0, true, true);
    properties.SetParentNode(node);
    std::map<unsigned int, bool> setByHand;
    for (const auto& [step, value] : cases[c].edits)
    {
      properties.TimeChanged(step);
      gain->setValue(value);
      setByHand[step] = true;
    }
    for (unsigned int t = 0; t < 5; ++t)
    {
      const std::string key = "track/gain/" + std::to_string(t);
      EXPECT_FLOAT_EQ(static_cast<float>(Value(node, key)), cases[c].expected[t]) << key;
      EXPECT_EQ(Setted(node, key), setByHand.count(t) > 0) << key;
    }
    const std::vector<double> values = properties.GetValues(gain.get());
    ASSERT_EQ(values.size(), 5u);
    EXPECT_FLOAT_EQ(static_cast<float>(values[2]), cases[c].expected[2]);
    EXPECT_EQ(properties.GetValues("gain"), values);
  }
}

TEST_F(WidgetPropertiesTest, DefaultsComeFromTheSettingsAndTimeStepsFromTheNode)
{
  auto node = NodeWithTimeSteps(3);
  auto gain = Box("gain");     // per time step
  auto offset = Box("offset"); // one value
  WidgetProperties properties("track");
  properties.Add(gain.get(), 1.5, true, false);
  properties.Add(offset.get(), 2.5, false, false);
  properties.SetParentNode(node);

  // A fresh node takes the user defaults (none yet: the factory ones) into every time step.
  properties.LoadFromProperties();
  EXPECT_EQ(gain->value(), 1.5);
  EXPECT_EQ(offset->value(), 2.5);
  for (const char* key : {"track/gain/0", "track/gain/1", "track/gain/2"})
    EXPECT_EQ(Value(node, key), 1.5) << key;
  EXPECT_EQ(Value(node, "track/offset"), 2.5);

  // The user defaults live under the key pattern, "%3" included.
  gain->setValue(4);
  offset->setValue(5);
  properties.SetValuesAsDefault();
  EXPECT_EQ(QSettings().value("track/gain/%3").toDouble(), 4.0);
  EXPECT_EQ(QSettings().value("track/offset").toDouble(), 5.0);

  // Factory defaults reach the boxes only; the node keeps its values until the next store.
  properties.ResetToFactoryDefault();
  EXPECT_EQ(gain->value(), 1.5);
  EXPECT_EQ(offset->value(), 2.5);
  EXPECT_EQ(Value(node, "track/gain/0"), 4.0);
  EXPECT_EQ(Value(node, "track/offset"), 5.0);

  // Time steps: the node's value of the step, else the settings' value of that step's key,
  // else the factory default; the pattern's user default is not read here.
  auto fresh = NodeWithTimeSteps(3);
  properties.SetParentNode(fresh);
  QSettings().setValue("track/gain/2", 8.0);
  fresh->SetProperty("track/gain/1", mitk::DoubleProperty::New(6.0));
  struct
  {
    unsigned int step;
    double gain;
  } const steps[] = {{1, 6.0}, {2, 8.0}, {0, 1.5}};
  offset->setValue(9); // stored under the one key
  for (const auto& entry : steps)
  {
    properties.TimeChanged(entry.step);
    EXPECT_EQ(gain->value(), entry.gain) << "step " << entry.step;
    EXPECT_EQ(offset->value(), 9.0) << "a box that is not per time step keeps its value";
  }

  // ResetToDefault reads the pattern's user default back into every step, then stores.
  properties.ResetToDefault();
  EXPECT_EQ(gain->value(), 4.0);
  EXPECT_EQ(offset->value(), 5.0);
  for (const char* key : {"track/gain/0", "track/gain/1", "track/gain/2"})
    EXPECT_EQ(Value(fresh, key), 4.0) << key;
  EXPECT_EQ(Value(fresh, "track/offset"), 5.0);

  // Stored values come back with LoadFromProperties, for the current time step.
  fresh->SetProperty("track/gain/0", mitk::DoubleProperty::New(3.0));
  properties.TimeChanged(0);
  properties.ResetToFactoryDefault();
  EXPECT_EQ(gain->value(), 1.5);
  properties.LoadFromProperties();
  EXPECT_EQ(gain->value(), 3.0);
}

// Two boxes may share an object name: an edit stores the value of the box that changed.
TEST_F(WidgetPropertiesTest, AnEditStoresTheBoxThatChangedEvenWhenNamesRepeat)
{
  auto node = NodeWithTimeSteps(1);
  auto first = Box("same");
  auto second = Box("same");
  WidgetProperties properties("panel");
  properties.Add(first.get(), 1.0, false, false);
  properties.Add(second.get(), 2.0, false, false);
  properties.SetParentNode(node);
  first->setValue(3);
  EXPECT_EQ(Value(node, "panel/same"), 3.0);
  second->setValue(7);
  EXPECT_EQ(Value(node, "panel/same"), 7.0);

  // The name lookup of the interface still finds the first box only.
  EXPECT_EQ(properties.GetValues("same"), std::vector<double>{7.0});
  try
  {
    properties.GetValues("missing");
    ADD_FAILURE() << "no exception";
  }
  catch (const QString& error)
  {
    EXPECT_EQ(error, "Bad widget name: missing");
  }

  // Interpolation needs a box per time step; such a box is not registered.
  auto lonely = Box("lonely");
  EXPECT_THROW(properties.Add(lonely.get(), 0.0, false, true), std::string);
  lonely->setValue(5);
  EXPECT_EQ(node->GetProperty("panel/lonely"), nullptr);

  // Another object's signal on the slot stores nothing and throws nothing.
  QDoubleSpinBox stranger;
  stranger.setObjectName("stranger");
  QObject::connect(&stranger, &QDoubleSpinBox::valueChanged, &properties, &WidgetProperties::StoreToProperties);
  stranger.setValue(11);
  EXPECT_EQ(node->GetProperty("panel/stranger"), nullptr);
  EXPECT_EQ(Value(node, "panel/same"), 7.0);
}

TEST_F(WidgetPropertiesTest, WithoutNodeDataOrBoxesNothingIsReadOrStored)
{
  auto gain = Box("gain");
  WidgetProperties properties("track");
  properties.LoadFromProperties(); // no box, no node
  properties.Add(gain.get(), 1.5, true, true);

  // No parent node: the slots keep to the boxes.
  gain->setValue(3);
  properties.StoreToProperties();
  properties.LoadFromProperties();
  properties.ResetToDefault();
  EXPECT_EQ(gain->value(), 1.5);
  properties.TimeChanged(2);
  EXPECT_EQ(gain->value(), 1.5);
  EXPECT_TRUE(properties.GetValues(gain.get()).empty());

  // A node without data has no time steps: an edit stores its key only.
  auto empty = mitk::DataNode::New();
  properties.SetParentNode(empty);
  properties.TimeChanged(0);
  gain->setValue(4);
  EXPECT_EQ(Value(empty, "track/gain/0"), 4.0);
  EXPECT_TRUE(properties.GetValues(gain.get()).empty());
  EXPECT_FALSE(properties.WasSetted("track/gain/1"));

  WidgetProperties none("none");
  none.SetParentNode(empty);
  none.LoadFromProperties();
  none.StoreToProperties();
  none.ResetToDefault();
}
