/*
 * Checks node predicates. NodePredicateDataType matches the class name of a node's data.
 * NodePredicateProperty matches a property by type and value through the node's lookup. And, Or
 * and Not combine them. NodeWith wraps a data object in a new node.
 */
#include "mitkDataNode.h"
#include "mitkImage.h"
#include "mitkMultiLabelSegmentation.h"
#include "mitkNodePredicateAnd.h"
#include "mitkNodePredicateDataType.h"
#include "mitkNodePredicateNot.h"
#include "mitkNodePredicateOr.h"
#include "mitkNodePredicateProperty.h"
#include "mitkProperties.h"
#include "mitkStringProperty.h"
#include "mitkSurface.h"

#include <gtest/gtest.h>

namespace
{
  mitk::DataNode::Pointer NodeWith(mitk::BaseData* data)
  {
    auto node = mitk::DataNode::New();
    node->SetData(data);
    return node;
  }
}

TEST(NodePredicateDataType, MatchesTheExactClassName)
{
  auto image = NodeWith(mitk::Image::New());
  auto labels = NodeWith(mitk::MultiLabelSegmentation::New());
  auto surface = NodeWith(mitk::Surface::New());
  auto empty = mitk::DataNode::New();

  struct Case
  {
    const char* type;
    const mitk::DataNode* node;
    bool match;
  };
  // Matching is case sensitive, and a derived class does not match its base name. A node without
  // data and a null node match nothing. The segmentation must answer to both
  // "MultiLabelSegmentation" and "LabelSetImage".
  const Case cases[] = {
    {"Image", image, true},
    {"Image", labels, false},  // a derived class does not match its base
    {"MultiLabelSegmentation", labels, true},
    {"LabelSetImage", labels, true},
    {"image", image, false},
    {"Surface", surface, true},
    {"Surface", empty, false},
    {"Surface", nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mitk::NodePredicateDataType::New(c.type)->CheckNode(c.node), c.match)
      << c.type << " on " << (c.node && c.node->GetData() ? c.node->GetData()->GetNameOfClass() : "none");
}

TEST(NodePredicateProperty, SameTypeAndValueThroughTheNodeLookup)
{
  auto data = mitk::Image::New();
  data->SetProperty("fromData", mitk::BoolProperty::New(true));
  auto node = NodeWith(data);
  node->SetBoolProperty("flag", true);
  node->SetIntProperty("count", 1);

  struct Case
  {
    const char* key;
    mitk::BaseProperty::Pointer value;
    bool match;
  };
  // A property matches only with the same type and value, so IntProperty 1 does not match
  // UIntProperty 1 or FloatProperty 1. The lookup falls back to the data's properties, as
  // "fromData" shows. A null value checks only that the key exists.
  const Case cases[] = {
    {"flag", mitk::BoolProperty::New(true), true},
    {"flag", mitk::BoolProperty::New(false), false},
    {"count", mitk::IntProperty::New(1), true},
    {"count", mitk::UIntProperty::New(1), false},
    {"count", mitk::FloatProperty::New(1), false},
    {"missing", mitk::BoolProperty::New(false), false},
    {"fromData", mitk::BoolProperty::New(true), true},
    {"flag", nullptr, true},
    {"missing", nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mitk::NodePredicateProperty::New(c.key, c.value)->CheckNode(node), c.match) << c.key;
}

TEST(NodePredicateComposite, AndOrNot)
{
  auto node = NodeWith(mitk::Image::New());
  node->SetBoolProperty("helper object", true);
  auto isImage = mitk::NodePredicateDataType::New("Image");
  auto isSurface = mitk::NodePredicateDataType::New("Surface");
  auto isHelper = mitk::NodePredicateProperty::New("helper object", mitk::BoolProperty::New(true));
  // Not over a property predicate is true when the property is absent, as the plain node shows.
  auto notHelper = mitk::NodePredicateNot::New(isHelper);

  EXPECT_TRUE(mitk::NodePredicateAnd::New(isImage, isHelper)->CheckNode(node));
  EXPECT_FALSE(mitk::NodePredicateAnd::New(isImage, notHelper)->CheckNode(node));
  EXPECT_TRUE(mitk::NodePredicateOr::New(isSurface, isImage)->CheckNode(node));
  EXPECT_FALSE(mitk::NodePredicateOr::New(isSurface, notHelper)->CheckNode(node));

  auto plain = NodeWith(mitk::Image::New());
  EXPECT_TRUE(notHelper->CheckNode(plain)) << "an absent property matches the negation";

  // An Or created with no predicates gets them through AddPredicate, and matches once any added
  // one matches.
  auto any = mitk::NodePredicateOr::New();
  any->AddPredicate(isSurface);
  EXPECT_FALSE(any->CheckNode(node));
  any->AddPredicate(isImage);
  EXPECT_TRUE(any->CheckNode(node));
}
